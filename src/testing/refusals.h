#pragma once

// Test-only: calls that must be refused before any Git command runs. A
// refusal is checked one call at a time: the call fails as it says, the count
// of Git commands run stays where it was, and no option slipped through to
// create the marker file.

#include <gmock/gmock.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "git/runner.h"
#include "testing/matchers.h"

namespace larkspire::testing {

// One call to refuse, and how its failure must look (any failure by default).
struct Refusal {
  std::string name;
  std::function<base::Err()> call;
  ::testing::Matcher<const base::Err&> fails = ::testing::Not(IsOk());
};

// How many Git commands have run so far.
using CommandCount = std::function<size_t()>;

// Counts the commands runner runs from now on, still handing each record to
// the Record hook it had.
inline CommandCount CountCommands(git::Runner& runner) {
  auto count = std::make_shared<size_t>(0);
  runner.Record = [count, before = std::move(runner.Record)](const git::CommandRecord& rec) {
    ++*count;
    if (before) before(rec);
  };
  return [count] { return *count; };
}

// Values Git would read as options, each of which writes marker or runs a
// command that creates it, then the given extra values (short options, ones
// hidden behind blanks).
std::vector<std::string> OptionLikeValues(const std::string& marker,
                                          const std::vector<std::string>& extra);

// Every call fed every value, named "<call> <quoted value>".
using ValueCall = std::function<base::Err(const std::string& value)>;
std::vector<Refusal> EachWith(const std::vector<std::pair<std::string, ValueCall>>& calls,
                              const std::vector<std::string>& values);

// Makes each call and checks that it failed as it says, that commandsRun()
// did not change and, when marker is given, that no file stands there.
void ExpectRefusedBeforeGitRuns(const std::vector<Refusal>& refusals,
                                const CommandCount& commandsRun, const std::string& marker = "");

}  // namespace larkspire::testing
