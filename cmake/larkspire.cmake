# Helpers shared by every package: one static library per package, one test
# binary per package, the same warnings everywhere.

set(LARKSPIRE_WARNINGS -Wall -Wextra -Werror)

# larkspire_library(<package> SOURCES ... DEPS ...)
function(larkspire_library package)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(target larkspire_${package})
  add_library(${target} STATIC ${ARG_SOURCES})
  add_library(larkspire::${package} ALIAS ${target})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE ${LARKSPIRE_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# larkspire_tests(<package> SOURCES ... DEPS ...): the package's test binary,
# every test registered with ctest by name.
function(larkspire_tests package)
  if(NOT LARKSPIRE_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(target larkspire_${package}_test)
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${LARKSPIRE_WARNINGS})
  target_link_libraries(${target} PRIVATE larkspire::${package} larkspire::testing_main ${ARG_DEPS})
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()
