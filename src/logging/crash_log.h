#pragma once

// The crash log: "panic.log" in the log folder, plain text, only ever
// appended to, so that a crash leaves a trace even when the structured logger
// is not running yet or can no longer write.

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace larkspire::logging {

inline constexpr std::string_view kCrashLogName = "panic.log";

// Makes dir (mode 0700) and "panic.log" in it (mode 0600), and from then on
// has fatal signals append a "CRASH" section with a backtrace to it before the
// process ends. To be called first thing at start-up.
base::Err InstallCrashLog(const std::string& dir);

// Runs the program's start-up function body and returns its result. An
// exception escaping body is recorded as a "PANIC" section (the version, the
// exception's text and the stack where it was thrown) and thrown on, so the
// process still ends
// abnormally.
int GuardMain(const std::string& dir, const std::string& version, const std::function<int()>& body);

// Appends "\n=== <title> at <local time> ===\n<body>\n" to "panic.log" in dir,
// making both when missing. Failures are swallowed: the program is already
// failing.
void AppendCrash(const std::string& dir, std::string_view title, std::string_view body);

}  // namespace larkspire::logging
