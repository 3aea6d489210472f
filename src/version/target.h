#pragma once

// The operating system and processor the program was built for, named the
// way the diagnostics summary reports them ("linux", "amd64").

#include <string_view>

namespace larkspire::version {

inline constexpr std::string_view TargetOS =
#if defined(__linux__)
    "linux";
#elif defined(__APPLE__)
    "darwin";
#elif defined(_WIN32)
    "windows";
#elif defined(__FreeBSD__)
    "freebsd";
#else
    "unknown";
#endif

inline constexpr std::string_view TargetArch =
#if defined(__x86_64__)
    "amd64";
#elif defined(__aarch64__)
    "arm64";
#elif defined(__i386__)
    "386";
#elif defined(__arm__)
    "arm";
#elif defined(__riscv) && __riscv_xlen == 64
    "riscv64";
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        "ppc64le";
#elif defined(__s390x__)
        "s390x";
#else
        "unknown";
#endif

}  // namespace larkspire::version
