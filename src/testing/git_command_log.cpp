#include "testing/git_command_log.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "testing/isolation.h"

namespace larkspire::testing {
namespace {

// The command line without what the program puts before the subcommand:
// "-c key=value" pairs and the Git folder, work tree and pathspec options.
std::string withoutPrefix(const std::string& line) {
  std::istringstream words(line);
  std::string word;
  std::string rest;
  bool prefix = true;
  while (words >> word) {
    if (prefix && word == "-c") {
      words >> word;
      continue;
    }
    if (prefix && (word.starts_with("--git-dir=") || word.starts_with("--work-tree=") ||
                   word == "--literal-pathspecs")) {
      continue;
    }
    prefix = false;
    if (!rest.empty()) rest += ' ';
    rest += word;
  }
  return rest;
}

}  // namespace

GitCommandLog::GitCommandLog()
    : log_(dir_.Join("log")), wrapper_(dir_.Join("git")), env_("LARKSPIRE_GIT", wrapper_.c_str()) {
  std::ofstream(log_).flush();
  {
    std::ofstream script(wrapper_);
    script << "#!/bin/sh\nprintf '%s\\n' \"$*\" >>'" << log_ << "'\nexec '" << GitPath()
           << "' \"$@\"\n";
  }
  ::chmod(wrapper_.c_str(), 0755);
}

std::vector<std::string> GitCommandLog::lines() const {
  std::vector<std::string> out;
  std::ifstream in(log_);
  for (std::string line; std::getline(in, line);) {
    // The program's probe of the executable is no command of a repository.
    if (line == "--version") continue;
    out.push_back(withoutPrefix(line));
  }
  return out;
}

std::vector<std::string> GitCommandLog::since(size_t from) const {
  std::vector<std::string> all = lines();
  if (from >= all.size()) return {};
  return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
}

}  // namespace larkspire::testing
