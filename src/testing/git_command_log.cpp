/*
 * Records git command lines through a shell wrapper and reads them back for tests. The constructor
 * writes the wrapper, which appends one line per run to the log. Each query reads the log file
 * afresh through logged() and strips the leading options with split, so a result covers what was
 * written up to that call.
 */
#include "testing/git_command_log.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "testing/isolation.h"

namespace larkspire::testing {
namespace {

// A command line split where the program's own options end: "-c
// key=value" pairs, the Git folder, work tree, pathspec and lock options
// before the subcommand.
struct splitLine {
  bool noOptionalLocks = false;
  std::string rest;  // from the subcommand on
};

splitLine split(const std::string& line) {
  std::istringstream words(line);
  std::string word;
  splitLine out;
  // True until the first word that is no known option; from there on words are kept even if they
  // look like one. "-c a=b --no-optional-locks status -c" gives rest "status -c" with
  // noOptionalLocks set.
  bool prefix = true;
  while (words >> word) {
    if (prefix && word == "-c") {
      words >> word;
      continue;
    }
    if (prefix && word == "--no-optional-locks") {
      out.noOptionalLocks = true;
      continue;
    }
    if (prefix && (word.starts_with("--git-dir=") || word.starts_with("--work-tree=") ||
                   word == "--literal-pathspecs")) {
      continue;
    }
    prefix = false;
    if (!out.rest.empty()) out.rest += ' ';
    out.rest += word;
  }
  return out;
}

}  // namespace

// Members are initialised in declaration order: dir_ must exist before the paths inside it, and
// wrapper_ before env_ publishes it.
GitCommandLog::GitCommandLog()
    : log_(dir_.Join("log")), wrapper_(dir_.Join("git")), env_("LARKSPIRE_GIT", wrapper_.c_str()) {
  std::ofstream(log_).flush();
  {
    std::ofstream script(wrapper_);
    // "$*" joins the arguments into one log line, while "$@" passes them on unchanged; exec makes
    // git's exit status the wrapper's own.
    script << "#!/bin/sh\nprintf '%s\\n' \"$*\" >>'" << log_ << "'\nexec '" << GitPath()
           << "' \"$@\"\n";
  }
  ::chmod(wrapper_.c_str(), 0755);
}

std::vector<std::string> GitCommandLog::lines() const {
  std::vector<std::string> out;
  for (const std::string& line : logged()) out.push_back(split(line).rest);
  return out;
}

std::vector<std::string> GitCommandLog::takingOptionalLocks(size_t from) const {
  std::vector<std::string> all = logged();
  std::vector<std::string> out;
  // Indexes whole lines, which match lines() one to one, so a count() taken earlier is a valid
  // from.
  for (size_t i = from; i < all.size(); ++i) {
    splitLine s = split(all[i]);
    if (!s.noOptionalLocks) out.push_back(std::move(s.rest));
  }
  return out;
}

std::vector<std::string> GitCommandLog::logged() const {
  std::vector<std::string> out;
  std::ifstream in(log_);
  for (std::string line; std::getline(in, line);) {
    // The program's probe of the executable is no command of a repository.
    if (line == "--version") continue;
    out.push_back(std::move(line));
  }
  return out;
}

std::vector<std::string> GitCommandLog::since(size_t from) const {
  std::vector<std::string> all = lines();
  if (from >= all.size()) return {};
  return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
}

}  // namespace larkspire::testing
