# Helpers shared by every package: one static library per package, one test
# binary per package, the same warnings everywhere.

# Warnings fail the development build; the release build, which users make
# with whatever compiler they have, reports them without stopping (the
# optimiser's own analyses there give false alarms the checked build never sees).
option(LARKSPIRE_WERROR "Treat compiler warnings as errors" ON)
set(LARKSPIRE_WARNINGS -Wall -Wextra)
if(LARKSPIRE_WERROR)
  list(APPEND LARKSPIRE_WARNINGS -Werror)
endif()

option(LARKSPIRE_UNITY_TESTS "Compile each test program's files in batches" ON)
# The sanitizers check the libraries, that is all of the program's code,
# however a test reaches it; the test files themselves are compiled without
# them, which takes about 40% less time (the runtime is still linked in).
option(LARKSPIRE_SANITIZE_TESTS "Instrument the test files too" OFF)
set(LARKSPIRE_UNITY_BATCH 6 CACHE STRING "Test files per batch of a unity build")
option(LARKSPIRE_UNITY_LIBS "Compile each library's files in batches" ON)
set(LARKSPIRE_UNITY_LIBS_BATCH 8 CACHE STRING "Library files per batch of a unity build")

# larkspire_library(<package> SOURCES ... DEPS ...)
function(larkspire_library package)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(target larkspire_${package})
  add_library(${target} STATIC ${ARG_SOURCES})
  add_library(larkspire::${package} ALIAS ${target})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE ${LARKSPIRE_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  # Compiled a few files at a time as one translation unit, like the tests:
  # parsing the standard library, Qt and the project's headers is most of a
  # source file's compile time, and a batch parses them once.
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ${LARKSPIRE_UNITY_LIBS} UNITY_BUILD_BATCH_SIZE ${LARKSPIRE_UNITY_LIBS_BATCH})
  if(LARKSPIRE_UNITY_LIBS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # In a batch every source file is an included one, and GCC then takes a
    # class of that file holding a type of its anonymous namespace for a
    # header's mistake.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# larkspire_tests(<package> [SHARDS n] SOURCES ... DEPS ...): the package's
# test binary, registered with ctest as n entries ("<binary>/<i>"), each
# running every n-th test in one process (GoogleTest's sharding). Starting a
# sanitized test program costs about half a second, more than most tests, so
# one process per test would spend most of the run starting programs. Give a
# package about one shard per 12 seconds of its tests, so that shards run in
# parallel and none comes near the time limit on a slow machine.
function(larkspire_tests package)
  if(NOT LARKSPIRE_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SHARDS" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  set(target larkspire_${package}_test)
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${LARKSPIRE_WARNINGS})
  if(NOT LARKSPIRE_SANITIZE_TESTS)
    target_compile_options(${target} PRIVATE -fno-sanitize=all)
  endif()
  target_link_libraries(${target} PRIVATE larkspire::${package} larkspire::testing_main ${ARG_DEPS})
  # Test files are compiled a few at a time as one translation unit: parsing
  # GoogleTest, the standard library and the project's headers is most of a
  # small test file's compile time, and a batch parses them once.
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ${LARKSPIRE_UNITY_TESTS} UNITY_BUILD_BATCH_SIZE ${LARKSPIRE_UNITY_BATCH})
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(shard RANGE ${last})
    add_test(NAME ${target}/${shard} COMMAND ${target})
    set_tests_properties(${target}/${shard} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
  endforeach()
endfunction()
