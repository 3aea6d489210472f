#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "service/ai/ai.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"

namespace larkspire::service {
namespace {

using larkspire::testing::ScopedEnv;

// A file at path with mode, its folders made first.
void program(const std::string& path, mode_t mode = 0755) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, "#!/bin/sh\n", 10), 10);
  ::close(fd);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

void link(const std::string& target, const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

// (ID, Command, Args) of each candidate, for comparing whole lists.
std::vector<std::string> described(const std::vector<model::AgentCandidate>& found) {
  std::vector<std::string> out;
  for (const auto& c : found) {
    std::string line = c.ID + " " + c.Name + " " + c.Command;
    for (const auto& a : c.Args) line += " " + a;
    out.push_back(line);
  }
  return out;
}

// A home folder with agents installed here and there, and a search path of
// one folder: what is found, where, in table order, and what is passed over.
TEST(DetectAgentsTest, FindsInstalledAgents) {
  larkspire::testing::TempDir dir;
  const std::string home = dir.Join("home"), bin = dir.Join("bin");
  std::error_code ec;
  std::filesystem::create_directories(bin, ec);

  program(bin + "/opencode");                // on the search path
  program(bin + "/kimi", 0644);              // not executable on the path ...
  program(home + "/.local/bin/kimi", 0755);  // ... but in ~/.local/bin
  program(home + "/.bun/bin/goose", 0644);   // no execute bit: not found
  std::filesystem::create_directories(home + "/.cargo/bin/qwen", ec);  // a folder: not found
  program(home + "/.npm-global/bin/gemini", 0701);  // an execute bit for others only
  program(home + "/.cargo/bin/codex-acp", 0710);    // for the group only
  program(dir.Join("opt/claude/cli.js"));           // two names for one program:
  link(dir.Join("opt/claude/cli.js"), bin + "/claude-agent-acp");
  link("../../../opt/claude/cli.js", home + "/.local/bin/claude-code-acp");  // one candidate
  link(dir.Join("opt/missing"), bin + "/copilot");  // a dangling link: not found
  program(bin + "/agent");                          // some other "agent": no Cursor
  program(home + "/Library/pnpm/auggie");
  program(home + "/.local/share/pnpm/cline");
  program(home + "/.opencode/bin/pi-acp");
  program(home + "/.kimi-code/bin/kimi-cli");

  ScopedEnv path("PATH", bin.c_str());
  ScopedEnv homeEnv("HOME", home.c_str());
  auto ai = AI::NewAI(nullptr, nullptr, nullptr, {}, "1");
  std::vector<model::AgentCandidate> found = ai->DetectAgents();
  // Only what this test made: the system folders may hold anything.
  std::erase_if(found, [&](const auto& c) { return !c.Command.starts_with(dir.Path()); });
  EXPECT_THAT(described(found),
              ::testing::ElementsAre(
                  "opencode OpenCode " + bin + "/opencode acp",
                  "kimi Kimi " + home + "/.local/bin/kimi acp",
                  "kimi-cli Kimi CLI " + home + "/.kimi-code/bin/kimi-cli acp",
                  "claude-agent Claude Code " + bin + "/claude-agent-acp",
                  "codex Codex " + home + "/.cargo/bin/codex-acp",
                  "gemini Gemini CLI " + home + "/.npm-global/bin/gemini --experimental-acp",
                  "auggie Augment " + home + "/Library/pnpm/auggie --acp",
                  "cline Cline " + home + "/.local/share/pnpm/cline --acp",
                  "pi Pi " + home + "/.opencode/bin/pi-acp"));
}

// The Cursor agent under its short name counts once: alone when it is the
// only one, not at all beside cursor-agent that is the same program.
TEST(DetectAgentsTest, CursorUnderTheShortName) {
  larkspire::testing::TempDir dir;
  const std::string bin = dir.Join("bin");
  program(dir.Join("versions/cursor-agent/1.2/run"));
  link(dir.Join("versions/cursor-agent/1.2/run"), bin + "/agent");
  {
    ScopedEnv path("PATH", bin.c_str());
    EXPECT_THAT(described(detectAgentsIn({})),
                ::testing::ElementsAre("cursor Cursor " + bin + "/agent acp"));
  }
  link(dir.Join("versions/cursor-agent/1.2/run"), bin + "/cursor-agent");
  ScopedEnv path("PATH", bin.c_str());
  EXPECT_THAT(described(detectAgentsIn({})),
              ::testing::ElementsAre("cursor Cursor " + bin + "/cursor-agent acp"));
}

// Two rows reaching one program with the same arguments are one agent; with
// other arguments they are two.
TEST(DetectAgentsTest, DedupeKey) {
  larkspire::testing::TempDir dir;
  program(dir.Join("real/tool"));
  link(dir.Join("real/tool"), dir.Join("a"));
  link("real/tool", dir.Join("b"));
  const std::string real = std::filesystem::canonical(dir.Join("real/tool")).string();
  EXPECT_EQ(agentDedupeKey(dir.Join("a"), {"acp"}), agentDedupeKey(dir.Join("b"), {"acp"}));
  EXPECT_EQ(agentDedupeKey(dir.Join("a"), {}), real + std::string(1, '\0'));
  EXPECT_EQ(agentDedupeKey(real, {"--acp", "--stdio"}), real + std::string("\0--acp\0--stdio", 14));
  EXPECT_NE(agentDedupeKey(dir.Join("a"), {"--acp", "--stdio"}),
            agentDedupeKey(dir.Join("b"), {"--acp --stdio"}));
  EXPECT_EQ(agentDedupeKey(dir.Join("gone"), {"x"}), dir.Join("gone") + std::string("\0x", 2));
}

TEST(DetectAgentsTest, CursorProgramTest) {
  larkspire::testing::TempDir dir;
  program(dir.Join("cursor-agent/bin/agent"));
  program(dir.Join("tools/cursor-agent"));
  program(dir.Join("tools/my-cursor-agent"));
  link(dir.Join("tools/cursor-agent"), dir.Join("agent-link"));
  link(dir.Join("tools/my-cursor-agent"), dir.Join("other-link"));
  struct Case {
    std::string path;
    bool cursor;
  };
  const std::vector<Case> cases = {
      {dir.Join("cursor-agent/bin/agent"), true},  // inside a cursor-agent folder
      {dir.Join("tools/cursor-agent"), true},      // named so
      {dir.Join("agent-link"), true},              // through a link
      {dir.Join("tools/my-cursor-agent"), false},
      {dir.Join("other-link"), false},
      {"/nowhere/cursor-agent", true},  // unresolvable: judged as given
      {"/nowhere/agent", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isCursorCLI(c.path), c.cursor) << c.path;
}

// The fixed folders below the home folder, then the system's; without a
// home folder only the system's.
TEST(DetectAgentsTest, SearchFolders) {
  EXPECT_THAT(
      agentSearchFolders("/home/u"),
      ::testing::ElementsAre("/home/u/.opencode/bin", "/home/u/.kimi-code/bin",
                             "/home/u/.local/bin", "/home/u/.npm-global/bin", "/home/u/.bun/bin",
                             "/home/u/.cargo/bin", "/home/u/Library/pnpm",
                             "/home/u/.local/share/pnpm", "/opt/homebrew/bin", "/usr/local/bin"));
  for (std::string_view home : {"", "relative/home"}) {
    EXPECT_THAT(agentSearchFolders(home),
                ::testing::ElementsAre("/opt/homebrew/bin", "/usr/local/bin"));
  }
}

// The search path wins over the folders, which are looked in in order;
// nothing found gives an empty path.
TEST(DetectAgentsTest, FindCommandOrder) {
  larkspire::testing::TempDir dir;
  program(dir.Join("path/goose"));
  program(dir.Join("f1/goose"));
  program(dir.Join("f1/qwen"), 0644);
  program(dir.Join("f2/qwen"));
  ScopedEnv path("PATH", dir.Join("path").c_str());
  const std::vector<std::string> folders = {dir.Join("f1"), dir.Join("f2")};
  EXPECT_EQ(findAgentCommand("goose", folders), dir.Join("path/goose"));
  EXPECT_EQ(findAgentCommand("qwen", folders), dir.Join("f2/qwen"));
  EXPECT_EQ(findAgentCommand("pi-acp", folders), "");
  EXPECT_EQ(knownAgents().size(), 15u);
}

}  // namespace
}  // namespace larkspire::service
