// The configuration and output filters and "Copy all" without Git: what a
// filter keeps (key, value, origin, arguments, error output; trimmed and
// in any letter case), the order kept, the copied text, and the command
// line and "exit · ms" of an output entry.

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "views/gitconfig/gitconfig_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

const std::vector<model::GitConfigEntry> entries = {
    {"/home/u/.gitconfig", "user.name", "Ada Lovelace"},
    {".git/config", "core.bare", "false"},
    {".git/config", "remote.origin.url", "https://example.com/r.git"},
    {"command line:", "core.sparsecheckout", ""},
    {".git/config", "alias.lg", "log --graph\n--oneline"},
};

std::vector<std::string> keysOf(const std::vector<const model::GitConfigEntry*>& kept) {
  std::vector<std::string> out;
  for (const auto* e : kept) out.push_back(e->Key);
  return out;
}

TEST(GitConfigFilter, KeepsByKeyValueOrOriginInOrder) {
  const struct {
    const char* filter;
    std::vector<std::string> want;
  } cases[] = {
      {"", {"user.name", "core.bare", "remote.origin.url", "core.sparsecheckout", "alias.lg"}},
      {"   ", {"user.name", "core.bare", "remote.origin.url", "core.sparsecheckout", "alias.lg"}},
      {"CORE", {"core.bare", "core.sparsecheckout"}},
      {" lovelace ", {"user.name"}},  // value, trimmed, any case
      {".gitconfig", {"user.name"}},  // origin only
      {".git/config", {"core.bare", "remote.origin.url", "alias.lg"}},
      {"command line", {"core.sparsecheckout"}},
      {"--oneline", {"alias.lg"}},  // past the value's line feed
      {"nothing like this", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keysOf(filterGitConfigEntries(entries, c.filter)), c.want) << '"' << c.filter << '"';
  }
}

TEST(GitConfigFilter, CopiesKeyEqualsValueOrTheBareKey) {
  EXPECT_EQ(gitConfigCopyText(filterGitConfigEntries(entries, "core")),
            "core.bare=false\ncore.sparsecheckout");
  EXPECT_EQ(gitConfigCopyText(filterGitConfigEntries(entries, "alias")),
            "alias.lg=log --graph\n--oneline");
  EXPECT_EQ(gitConfigCopyText({}), "");
}

TEST(GitConfigFilter, CopyAllCopiesTheFilteredLinesAndNothingWhenNoneIsKept) {
  FakeHost host;
  auto app = newOnePart(&host, registerGitConfig);
  app->gitConfigEntries = entries;
  app->gitConfigSearch = "core.";
  app->copyGitConfig();
  ASSERT_EQ(host.copied.size(), 1u);
  EXPECT_EQ(host.copied[0], "core.bare=false\ncore.sparsecheckout");
  EXPECT_EQ(app->toastMsg(), L::WorkbenchCopied());
  app->clearToast();
  app->gitConfigSearch = "no such entry";
  app->copyGitConfig();
  EXPECT_EQ(host.copied.size(), 1u);
  EXPECT_TRUE(app->toastMsg().empty());
}

model::CommandRecord record(std::vector<std::string> args, std::string err, int64_t exit,
                            int64_t ms) {
  model::CommandRecord r;
  r.Args = std::move(args);
  r.Stderr = std::move(err);
  r.ExitCode = exit;
  r.DurationMS = ms;
  return r;
}

TEST(GitOutputFilter, KeepsByJoinedArgumentsOrErrorOutput) {
  const std::vector<model::CommandRecord> records = {
      record({"status", "--porcelain=v2"}, "", 0, 12),
      record({"fetch", "origin"}, "fatal: Could not read from remote", 128, 3400),
      record({"log", "-n", "50"}, "", 0, 8),
  };
  const struct {
    const char* filter;
    std::vector<size_t> want;
  } cases[] = {
      {"", {0, 1, 2}},         {"  ", {0, 1, 2}},
      {"FETCH ORIGIN", {1}},                        // across the joining space, any case
      {"could not read", {1}},                      // the error output only
      {"-n 50", {2}},          {"git status", {}},  // "git " is not part of the arguments
      {"porcelain", {0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(filterOutputIndexes(records, c.filter), c.want) << '"' << c.filter << '"';
  }
  EXPECT_EQ(outputCommandLine(records[1]), "git fetch origin");
  EXPECT_EQ(outputExitText(records[1]), "exit 128 · 3400ms");
  EXPECT_EQ(outputExitText(record({}, "", -1, 0)), "exit -1 · 0ms");
}

}  // namespace
}  // namespace larkspire::views
