#pragma once

// Test-only: every git process the program starts, as a log of command
// lines. A wrapper script stands in for git (through LARKSPIRE_GIT, which the
// program's search of the executable takes first), writes its arguments to
// the log and runs the real git. The test's own git commands (RunGit,
// TempRepo) run the real git directly and are not logged.

#include <cstddef>
#include <string>
#include <vector>

#include "testing/scoped_env.h"
#include "testing/temp_repo.h"

namespace larkspire::testing {

class GitCommandLog {
 public:
  // Installs the wrapper; a service made from now on runs it.
  GitCommandLog();
  GitCommandLog(const GitCommandLog&) = delete;
  GitCommandLog& operator=(const GitCommandLog&) = delete;

  // Every command line logged so far, oldest first, without the options the
  // program puts before the subcommand ("-c key=value", the Git folder, ...).
  std::vector<std::string> lines() const;
  // Those of the lines logged after the first from that git ran without
  // --no-optional-locks.
  std::vector<std::string> takingOptionalLocks(size_t from) const;
  // The lines logged after the first from.
  std::vector<std::string> since(size_t from) const;
  size_t count() const { return lines().size(); }

 private:
  std::vector<std::string> logged() const;  // whole lines, without the probe

  TempDir dir_;
  std::string log_;
  std::string wrapper_;
  ScopedEnv env_;
};

}  // namespace larkspire::testing
