#pragma once

// Test-only: long linear histories made in one Git process, for the range
// patch limit and the automated bisect's tests, in the service and on the
// screens.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/strings.h"
#include "testing/temp_repo.h"

namespace larkspire::testing {

// Adds count commits on main (on top of what main holds, if anything), commit
// i (1-based) setting file "n" to "i\n", then checks main out. Returns the new
// commits' hashes, oldest first.
inline std::vector<std::string> LinearHistory(const TempRepo& repo, int count) {
  const auto tip = RunGit(repo.Root(), {"rev-parse", "--verify", "-q", "main"});
  std::string stream;
  for (int i = 1; i <= count; ++i) {
    const std::string msg = "step " + std::to_string(i) + "\n";
    const std::string content = std::to_string(i) + "\n";
    stream += "commit refs/heads/main\nmark :" + std::to_string(i) +
              "\ncommitter T <t@example.com> " + std::to_string(1'700'000'000 + i) +
              " +0000\ndata " + std::to_string(msg.size()) + "\n" + msg;
    if (i > 1) {
      stream += "from :" + std::to_string(i - 1) + "\n";
    } else if (tip.ExitStatus == 0) {
      stream += "from " + std::string(base::TrimSpace(tip.Stdout)) + "\n";
    }
    stream += "M 100644 inline n\ndata " + std::to_string(content.size()) + "\n" + content + "\n";
  }
  auto run = RunGit(repo.Root(), {"fast-import", "--quiet"}, stream);
  EXPECT_EQ(run.ExitStatus, 0) << run.Stderr;
  repo.Git({"reset", "-q", "--hard", "main"});
  std::vector<std::string> hashes;
  std::istringstream in(repo.Git({"rev-list", "--reverse", "-n", std::to_string(count), "main"}));
  for (std::string line; std::getline(in, line);) hashes.push_back(line);
  return hashes;
}

}  // namespace larkspire::testing
