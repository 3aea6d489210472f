/*
 * Answers -h, --help and --version with the text to print, so that the caller can print it and
 * exit without starting the program.
 */
#include "app/command_line.h"

#include <algorithm>

namespace larkspire::app {
namespace {

constexpr std::string_view kUsage =
    "Usage: larkspire [options] [folder...]\n"
    "\n"
    "Starts the program and opens each folder named (a Git repository or a\n"
    "plain folder). While the program runs, a new launch only brings its\n"
    "window forward: the folders are not opened there (the window says so).\n"
    "\n"
    "Options:\n"
    "  -h, --help   print this usage and exit\n"
    "  --version    print the version and exit\n"
    "  --           every argument after it is a folder\n";

}  // namespace

std::optional<std::string> CommandLineAnswer(const std::vector<std::string>& args,
                                             std::string_view version) {
  // With no -- among the arguments this is the end of the list. For -- --help the range searched
  // is empty, so --help counts as a folder name and nothing is answered.
  const auto end = std::ranges::find(args, "--");
  const auto asked = [&](std::string_view option) {
    return std::find(args.begin(), end, option) != end;
  };
  if (asked("-h") || asked("--help")) return std::string(kUsage);
  if (asked("--version")) return "Larkspire " + std::string(version) + "\n";
  return std::nullopt;
}

}  // namespace larkspire::app
