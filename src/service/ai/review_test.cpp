#include "service/ai/review.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "base/path.h"
#include "service/ai/ai.h"
#include "service/core/digest.h"
#include "service/git.h"
#include "testing/log_capture.h"
#include "testing/matchers.h"
#include "testing/node_peers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

namespace larkspire::service {
namespace {

using larkspire::testing::bg;
using larkspire::testing::HasCode;
using larkspire::testing::IsOk;
using larkspire::testing::IsOkAndHolds;
using larkspire::testing::nodePeers;
using larkspire::testing::ScopedEnv;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

std::string sha(std::string_view data) {
  auto hex = Sha256Hex(data);
  EXPECT_THAT(hex, IsOk());
  return hex ? *hex : std::string();
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string lines(int from, int to, std::string_view prefix) {
  std::string out;
  for (int i = from; i <= to; ++i) out += std::string(prefix) + std::to_string(i) + "\n";
  return out;
}

TEST(ReviewPathRulesTest, SecretGeneratedSourceAndTests) {
  struct Case {
    std::string path;
    bool secret, generated, source;
  };
  const std::vector<Case> cases = {
      {".env", true, false, false},
      {"app/.ENV.local", true, false, false},
      {"app/.envrc", false, false, false},
      {"certs/server.PEM", true, false, false},
      {"tls/site.key", true, false, false},
      {"store.p12", true, false, false},
      {"store.pfx", true, false, false},
      {"home/.ssh/id_rsa", true, false, false},
      {"id_ed25519", true, false, false},
      {"id_ecdsa", true, false, false},
      {"id_rsa.pub", false, false, false},
      {"config/credentials.json", true, false, false},
      {"config/AWS_Credentials", true, false, false},
      {"docs/credentials.md", false, false, false},
      {"docs/credentials.MD", false, false, false},
      {"keys/", false, false, false},
      {"go.sum", false, true, false},
      {"web/Yarn.lock", false, true, false},
      {"package-lock.json", false, true, false},
      {"web/dist/app.js", false, true, true},
      {"dist", false, true, false},
      {"a/node_modules/x/index.js", false, true, true},
      {"distant/app.js", false, false, true},
      {"ui/app.min.js", false, true, true},
      {"ui/app.min.css", false, true, false},
      {"api/v1.pb.go", false, true, true},
      {"db/models_generated.go", false, true, true},
      {"src/Schema.Generated.cs", false, true, false},
      {"src/app.ts", false, false, true},
      {"src/App.TS", false, false, false},
      {"tool.py", false, false, true},
      {"pkg/x_test.go", false, false, false},
      {"src/app.test.ts", false, false, false},
      {"src/app.spec.tsx", false, false, false},
      {"test_tool.py", false, false, false},
      {"tool_test.py", false, false, true},
      {"lib.mjs", false, false, true},
      {"Makefile", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(looksSecretPath(c.path), c.secret) << c.path;
    EXPECT_EQ(looksGeneratedPath(c.path), c.generated) << c.path;
    EXPECT_EQ(isSourcePath(c.path), c.source) << c.path;
  }
}

TEST(ReviewPathRulesTest, TestCandidatesByLanguage) {
  struct Case {
    std::string path;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"pkg/server.go", {"pkg/server_test.go"}},
      {"main.go", {"main_test.go"}},
      {"tools/run.py", {"tools/test_run.py", "tools/run_test.py"}},
      {"src/app.ts",
       {"src/app.test.ts", "src/app.spec.ts", "src/__tests__/app.test.ts",
        "src/__tests__/app.spec.ts"}},
      {"index.jsx",
       {"index.test.jsx", "index.spec.jsx", "__tests__/index.test.jsx",
        "__tests__/index.spec.jsx"}},
      {"web/a.b.cjs",
       {"web/a.b.test.cjs", "web/a.b.spec.cjs", "web/__tests__/a.b.test.cjs",
        "web/__tests__/a.b.spec.cjs"}},
      {"README.md", {}},
      {"Makefile", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(testCandidates(c.path), c.want) << c.path;
}

TEST(ReviewPathRulesTest, CutKeepsWholeCharacters) {
  const std::string text =
      "ab\xC3\xA9"
      "c\xE2\x82\xAC";  // a b é c €
  struct Case {
    size_t n;
    std::string want;
  };
  const std::vector<Case> cases = {
      {0, ""},
      {2, "ab"},
      {3, "ab"},
      {4, "ab\xC3\xA9"},
      {6,
       "ab\xC3\xA9"
       "c"},
      {7,
       "ab\xC3\xA9"
       "c"},
      {8, text},
      {100, text},
  };
  for (const Case& c : cases) EXPECT_EQ(cutUTF8(text, c.n), c.want) << c.n;
}

TEST(ReviewIdentityTest, AgentAndModelFromSettingsAndEnvironment) {
  auto profile = [](std::string id, std::string command, std::string model) {
    config::AgentProfile p;
    p.ID = std::move(id);
    p.Command = std::move(command);
    p.Model = std::move(model);
    return p;
  };
  struct Case {
    std::string name;
    config::AISettings ai;
    const char* env;
    std::string agent, model;
  };
  std::vector<Case> cases;
  {
    config::AISettings ai;
    ai.Command = " /usr/local/bin/agent-x ";
    ai.Model = " big ";
    cases.push_back({"settings alone", ai, "ignored", "agent-x", "big"});
  }
  {
    config::AISettings ai;
    ai.Command = "global";
    ai.Model = "global-model";
    ai.Profiles = {profile("a", "/opt/first", "m1"), profile("b", " /opt/second ", "")};
    ai.ActiveProfile = "b";
    cases.push_back(
        {"active profile, model from the settings", ai, nullptr, "second", "global-model"});
    ai.ActiveProfile = "missing";
    cases.push_back({"no profile matches: the first", ai, nullptr, "first", "m1"});
    ai.ActiveProfile = "";
    cases.push_back({"no active profile: the first", ai, nullptr, "first", "m1"});
  }
  {
    config::AISettings ai;
    ai.Profiles = {profile("a", "  ", "m")};
    cases.push_back({"from the environment", ai, " /bin/env-agent ", "env-agent", "m"});
    cases.push_back({"no command at all", ai, nullptr, ".", "m"});
  }
  for (const Case& c : cases) {
    std::optional<ScopedEnv> env;
    env.emplace("LARKSPIRE_ACP_COMMAND", c.env ? c.env : "");
    const ReviewIdentity who = reviewIdentity(c.ai);
    EXPECT_EQ(who.Agent, c.agent) << c.name;
    EXPECT_EQ(who.Model, c.model) << c.name;
  }
}

// A diff of one hunk holding body lines, each added.
model::Diff addedDiff(const std::string& path, const std::vector<std::string>& body) {
  model::Diff d;
  d.Path = path;
  model::Hunk h;
  h.Header = "@@ -0,0 +1," + std::to_string(body.size()) + " @@";
  for (const std::string& line : body) h.Lines.push_back({.Kind = '+', .Text = line});
  d.Hunks.push_back(std::move(h));
  return d;
}

std::vector<model::Change> changesNamed(int n) {
  std::vector<model::Change> out;
  for (int i = 0; i < n; ++i) {
    model::Change c;
    c.Path = "f" + std::to_string(100 + i) + ".txt";
    out.push_back(c);
  }
  return out;
}

TEST(ReviewPromptTest, FileAndByteLimits) {
  // 41 small files: 40 go in, the last one is skipped.
  {
    const auto selected = changesNamed(41);
    ReviewPrompt p = buildReviewPrompt("/r", "main", selected, false, 0, [](const auto& c) {
      return base::Result<model::Diff>(addedDiff(c.Path, {"x"}));
    });
    EXPECT_EQ(p.Scope.Files, 40);
    EXPECT_EQ(p.Scope.Skipped, 1);
    EXPECT_TRUE(p.Scope.Truncated);
    EXPECT_EQ(p.Files.size(), 40u);
    EXPECT_THAT(p.Text, HasSubstr("\nFiles: 40\n\n~~~diff\ndiff --git a/f100.txt b/f100.txt\n"));
    EXPECT_THAT(p.Text, Not(HasSubstr("f140.txt")));
    EXPECT_EQ(p.Scope.Bytes, static_cast<int64_t>(p.Text.size()));
    EXPECT_EQ(p.Scope.FilesLimit, 40);
    EXPECT_EQ(p.Scope.BytesLimit, 98'304);
  }
  // One long file: its hunk text is cut at 16 KiB, back to the start of the
  // "é" that straddles the limit; the receipt covers the text as sent.
  {
    std::string longLine(16'384 - std::string("@@ -0,0 +1,1 @@\n+").size() - 1, 'a');
    longLine += "\xC3\xA9 and more";
    const auto selected = changesNamed(1);
    ReviewPrompt p = buildReviewPrompt("/r", "main", selected, true, 0, [&](const auto& c) {
      return base::Result<model::Diff>(addedDiff(c.Path, {longLine}));
    });
    const std::string body =
        "@@ -0,0 +1,1 @@\n+" + longLine.substr(0, longLine.size() - 11) + "\n… [truncated] …";
    EXPECT_EQ(body.size(), 16'383u + std::string("\n… [truncated] …").size());
    EXPECT_THAT(p.Text, HasSubstr("Scope: staged changes\nFiles: 1\n\n~~~diff\n"
                                  "diff --git a/f100.txt b/f100.txt\n" +
                                  body + "\n~~~\n"));
    EXPECT_TRUE(p.Scope.Truncated);
    EXPECT_EQ(p.Scope.Skipped, 0);
    ASSERT_EQ(p.Files.size(), 1u);
    EXPECT_EQ(p.Files[0].Digest, sha("f100.txt" + std::string(1, '\0') + body));
    EXPECT_TRUE(p.Files[0].Staged);
  }
  // Files of about 16 KiB each: sections stop once the diff text holds 96
  // KiB, and the diff text past 96 KiB is cut off in the prompt.
  {
    const auto selected = changesNamed(8);
    const std::vector<std::string> big(16, std::string(1'100, 'z'));
    ReviewPrompt p = buildReviewPrompt("/r", "main", selected, false, 2, [&](const auto& c) {
      return base::Result<model::Diff>(addedDiff(c.Path, big));
    });
    EXPECT_EQ(p.Scope.Files, 6);
    EXPECT_EQ(p.Scope.Skipped, 2);
    EXPECT_EQ(p.Scope.Conflicts, 2);
    EXPECT_TRUE(p.Scope.Truncated);
    const std::string open = "~~~diff\n", close = "\n… [truncated] …\n~~~\n";
    ASSERT_TRUE(p.Text.ends_with(close));
    const size_t start = p.Text.find(open) + open.size();
    EXPECT_EQ(p.Text.size() - close.size() - start, 98'304u);
  }
}

TEST(ReviewPromptTest, BinaryAndUnreadableFiles) {
  std::vector<model::Change> selected = changesNamed(3);
  selected[1].Binary = true;  // flagged by the statistics, whatever the diff says
  ReviewPrompt p = buildReviewPrompt("/r", "", selected, false, 0, [](const model::Change& c) {
    if (c.Path == "f100.txt") {
      model::Diff d;
      d.Binary = true;
      return base::Result<model::Diff>(d);
    }
    if (c.Path == "f102.txt") return base::Result<model::Diff>(base::Fail(base::New("gone")));
    return base::Result<model::Diff>(addedDiff(c.Path, {"x"}));
  });
  EXPECT_THAT(p.Text, HasSubstr("Branch: \nScope: all uncommitted changes\nFiles: 3\n\n~~~diff\n"
                                "diff --git a/f100.txt b/f100.txt\n[binary file]\n"
                                "diff --git a/f101.txt b/f101.txt\n[binary file]\n"
                                "diff --git a/f102.txt b/f102.txt\n\n~~~\n"));
  EXPECT_EQ(p.Scope.Binary, 2);
  EXPECT_FALSE(p.Scope.Truncated);
  ASSERT_EQ(p.Files.size(), 3u);
  EXPECT_EQ(p.Files[0].Digest, sha(std::string("f100.txt\0[binary file]\n", 23)));
  EXPECT_EQ(p.Files[2].Digest, sha(std::string("f102.txt\0", 9)));
}

// The window's Git and AI services over a real repository.
class ReviewServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = config::Store::Open(dir.Join("settings.json"));
    ASSERT_EQ(opened.Err, nullptr);
    cfg = opened.Store;
    GitParts parts = DefaultGitParts(cfg, nullptr, logs.logger);
    git = Git::NewGit(cfg, nullptr, logs.logger, parts);
    ai = AI::NewAI(cfg, git, parts.Repos, logs.logger, "1.0.0");
    repo.CommitFile("notes.txt", "one\ntwo\nthree\n", "first");
  }

  std::string open() {
    auto r = git->Open(bg, repo.Root());
    EXPECT_THAT(r, IsOk());
    if (!r) return {};
    root = r->GitRoot;
    return r->ID;
  }

  // Runs the test agent's canned scenario: the prompt lands in promptPath,
  // the agent answers with reply in pieces of 7 bytes.
  void cannedAgent(const std::string& reply) {
    std::ofstream(dir.Join("reply.txt"), std::ios::binary) << reply;
    promptEnv.emplace("ACP_PROMPT_OUT", promptPath.c_str());
    replyEnv.emplace("ACP_REPLY", dir.Join("reply.txt").c_str());
    chunkEnv.emplace("ACP_CHUNK", "7");
    auto updated = cfg->Update([&](config::Settings& s) {
      s.AI.Enabled = true;
      s.AI.Command = nodePeers().node;
      s.AI.Args =
          std::vector<std::string>{nodePeers().path("acp_test_agent.mjs"), "--scenario=canned"};
      s.AI.Model = "";
      return base::Err{};
    });
    ASSERT_EQ(updated.Err, nullptr);
  }

  larkspire::testing::TempDir dir;
  larkspire::testing::TempRepo repo;
  larkspire::testing::RecordingLogger logs;
  std::shared_ptr<config::Store> cfg;
  std::shared_ptr<Git> git;
  std::shared_ptr<AI> ai;
  std::string root;
  std::string promptPath = dir.Join("prompt.txt");
  std::optional<ScopedEnv> promptEnv, replyEnv, chunkEnv;
};

TEST_F(ReviewServiceTest, MapOfUnstagedChangesWithRisksAndFolders) {
  repo.Write("big.txt", lines(1, 300, "old "));
  repo.Write("mid.txt", lines(1, 300, "old "));
  repo.Write("logo.bin", std::string("\0\1\2bin", 6));
  repo.Commit("base");
  // 250 added and 150 removed lines: large; 399 in all: not.
  repo.Write("big.txt", lines(151, 300, "old ") + lines(1, 250, "new "));
  repo.Write("mid.txt", lines(151, 300, "old ") + lines(1, 249, "new "));
  repo.Write("logo.bin", std::string("\0\1\2BIN", 6));
  for (const char* path :
       {"src/app.ts", "src/app.test.ts", "lib/util.ts", "pkg/x_test.go", "web/dist/app.js", "dist",
        "config/credentials.md", "config/credentials.json", ".env.local"}) {
    repo.Write(path, "x\n");
  }
  const std::string id = open();
  auto map = ai->ReviewMap(bg, id);
  ASSERT_THAT(map, IsOk());
  EXPECT_FALSE(map->StagedOnly);

  struct Want {
    std::string path, dir;
    std::vector<std::string> risks;
  };
  const std::vector<Want> want = {
      {".env.local", ".", {"secret"}},
      {"big.txt", ".", {"large"}},
      {"config/credentials.json", "config", {"secret"}},
      {"config/credentials.md", "config", {}},
      {"dist", ".", {"generated"}},
      {"lib/util.ts", "lib", {"test-missing"}},
      {"logo.bin", ".", {"binary"}},
      {"mid.txt", ".", {}},
      {"pkg/x_test.go", "pkg", {}},
      {"src/app.test.ts", "src", {}},
      {"src/app.ts", "src", {}},
      {"web/dist/app.js", "web/dist", {"generated", "test-missing"}},
  };
  ASSERT_EQ(map->Changes.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const model::ChangeReview& r = map->Changes[i];
    EXPECT_EQ(r.Path, want[i].path);
    EXPECT_EQ(r.Dir, want[i].dir) << r.Path;
    EXPECT_EQ(r.Risks, want[i].risks) << r.Path;
  }
  const model::ChangeReview& big = map->Changes[1];
  EXPECT_EQ(big.Additions, 250);
  EXPECT_EQ(big.Deletions, 150);
  EXPECT_TRUE(big.Unstaged);
  EXPECT_TRUE(map->Changes[0].Untracked);
  EXPECT_TRUE(map->Changes[6].Binary);

  EXPECT_EQ(map->Files, 12);
  EXPECT_EQ(map->Additions, 499);
  EXPECT_EQ(map->Deletions, 300);
  std::vector<std::string> dirs;
  for (const model::ChangeDir& d : map->Dirs) dirs.push_back(d.Path);
  EXPECT_THAT(dirs, ElementsAre(".", "config", "lib", "pkg", "src", "web/dist"));
  const model::ChangeDir& top = map->Dirs[0];
  EXPECT_EQ(top.Files, 5);
  EXPECT_EQ(top.Risky, 4);
  EXPECT_EQ(top.Additions, 499);
  EXPECT_EQ(map->Dirs[1].Risky, 1);
}

// After a merge that stopped on a conflict, the cleanly merged file is
// staged: it alone is reviewed, the conflicted file is only counted and the
// unstaged edit is left out.
TEST_F(ReviewServiceTest, StagedChangesOnlyAndConflictsCounted) {
  repo.CommitFile("other.txt", "o\n", "other");
  repo.Git({"checkout", "-q", "-b", "side"});
  repo.Write("notes.txt", "one\nside\nthree\n");
  repo.Write("side.txt", "from side\n");
  repo.Commit("side");
  repo.Git({"checkout", "-q", "main"});
  repo.CommitFile("notes.txt", "one\nmain\nthree\n", "main");
  EXPECT_NE(larkspire::testing::RunGit(repo.Root(), {"merge", "-q", "side"}).ExitStatus, 0);
  repo.Write("other.txt", "edited\n");
  const std::string id = open();

  auto map = ai->ReviewMap(bg, id);
  ASSERT_THAT(map, IsOk());
  EXPECT_TRUE(map->StagedOnly);
  ASSERT_EQ(map->Changes.size(), 1u);
  EXPECT_EQ(map->Changes[0].Path, "side.txt");
  EXPECT_TRUE(map->Changes[0].Staged);
  EXPECT_EQ(map->Changes[0].Additions, 1);

  // Without an agent the review fails, yet says what it would have sent.
  auto run = ai->ReviewChangesStream(bg, id, {"side.txt"}, nullptr);
  EXPECT_THAT(run.Err, HasCode("ai_unconfigured"));
  EXPECT_EQ(run.Outcome.Scope.Files, 1);
  EXPECT_EQ(run.Outcome.Scope.Conflicts, 1);
  EXPECT_TRUE(run.Outcome.Receipt.StagedOnly);
  ASSERT_EQ(run.Outcome.Receipt.Files.size(), 1u);
  EXPECT_TRUE(run.Outcome.Receipt.Files[0].Staged);
  EXPECT_EQ(run.Outcome.Receipt.Files[0].Digest,
            sha("side.txt" + std::string(1, '\0') + "@@ -0,0 +1 @@\n+from side\n"));

  // The conflicted and the unstaged file cannot be selected.
  EXPECT_THAT(ai->ReviewFingerprint(bg, id, {"notes.txt"}),
              HasCode("validation", "ai.review", "selected files are not in the current changes"));
  EXPECT_THAT(ai->ReviewFingerprint(bg, id, {"side.txt", "other.txt"}),
              HasCode("validation", "ai.review", "some selected files are no longer changed"));
}

TEST_F(ReviewServiceTest, SelectionErrors) {
  repo.Write("notes.txt", "one\n");
  repo.Write("done.txt", "d\n");
  const std::string id = open();
  repo.Git({"add", "done.txt"});
  repo.Git({"commit", "-q", "-m", "done", "--", "done.txt"});
  struct Case {
    std::vector<std::string> paths;
    std::string msg;
  };
  const std::vector<Case> cases = {
      {{}, "no files selected"},
      {{" ", ""}, "no files selected"},
      {{"done.txt"}, "selected files are not in the current changes"},
      {{"notes.txt", "done.txt"}, "some selected files are no longer changed"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(ai->ReviewFingerprint(bg, id, c.paths), HasCode("validation", "ai.review", c.msg))
        << c.msg;
    EXPECT_THAT(ai->ReviewChangesStream(bg, id, c.paths, nullptr).Err,
                HasCode("validation", "ai.review", c.msg))
        << c.msg;
  }
  EXPECT_THAT(ai->ReviewFingerprint(bg, id, {" notes.txt "}), IsOk());
  EXPECT_THAT(ai->ReviewMap(bg, repo.Path("nowhere")), HasCode("git_not_repo"));
  EXPECT_THAT(ai->ReviewFingerprint(bg, repo.Path("nowhere"), {"notes.txt"}),
              HasCode("git_not_repo"));
}

// The scope of a selection names the files whose sent text looks secret,
// as a review of it would send it, without asking the agent.
TEST_F(ReviewServiceTest, ScopeNamesTheFilesWhoseTextLooksSecret) {
  repo.Write("deploy.sh", "export GITHUB_TOKEN=ghp_0123456789abcdefghijklmnopqrstuvwxyz\n");
  repo.Write("notes.txt", "one\nTWO\nthree\n");
  const std::string id = open();
  auto scope = ai->ReviewScope(bg, id, {"notes.txt", "deploy.sh"});
  ASSERT_THAT(scope, IsOk());
  EXPECT_THAT(scope->Secrets, ElementsAre("deploy.sh"));
  EXPECT_EQ(scope->Files, 2);
  scope = ai->ReviewScope(bg, id, {"notes.txt"});
  ASSERT_THAT(scope, IsOk());
  EXPECT_TRUE(scope->Secrets.empty());
}

TEST_F(ReviewServiceTest, ReviewThroughTheAgentWithReceiptAndFingerprint) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
  repo.Write("logo.bin", std::string("\0\1\2bin", 6));
  repo.Commit("logo");
  repo.Write("notes.txt", "one\nTWO\nthree\n");
  repo.Write("logo.bin", std::string("\0\1\2BIN", 6));
  repo.Write("src/new.py", "print(\"hi\")\nprint(\"bye\")\n");
  repo.Write("unselected.txt", "left out\n");
  const std::string id = open();
  const std::string reply = "\n  ## Summary\nOne edit, one new script.\n## Risks\nNone.\n\n";
  cannedAgent(reply);

  std::mutex mu;
  std::string streamed;
  const std::vector<std::string> paths = {"src/new.py", "notes.txt", "logo.bin"};
  auto run = ai->ReviewChangesStream(bg, id, paths, [&](const model::AIEvent& e) {
    std::lock_guard lock(mu);
    if (e.Kind == model::ai_event_kind::Message) streamed += e.Text;
  });
  ASSERT_THAT(run.Err, IsOk());

  const std::string golden =
      "Review these uncommitted changes as one delivery unit.\n\n"
      "Output exactly these sections, terse and concrete:\n"
      "## Summary\n## Risks\n## Suggested checks\n## Suggested commit groups\n"
      "For each commit group give a subject line and the exact file paths. Only propose a plan.\n"
      "Do not stage, commit, push or modify files. Do not claim to have run tests.\n"
      "Mark any statement that is an inference, not visible in the diff.\n\n"
      "Repository: " +
      root +
      "\nBranch: main\n"
      "Scope: all uncommitted changes\nFiles: 3\n\n"
      "~~~diff\n"
      "diff --git a/logo.bin b/logo.bin\n"
      "[binary file]\n"
      "diff --git a/notes.txt b/notes.txt\n"
      "@@ -1,3 +1,3 @@\n"
      " one\n"
      "-two\n"
      "+TWO\n"
      " three\n"
      "diff --git a/src/new.py b/src/new.py\n"
      "@@ -0,0 +1,2 @@\n"
      "+print(\"hi\")\n"
      "+print(\"bye\")\n"
      "\n~~~\n";
  const std::string sent = readAll(promptPath);
  EXPECT_EQ(sent, golden);

  const model::ReviewOutcome& out = run.Outcome;
  EXPECT_EQ(out.Text, "## Summary\nOne edit, one new script.\n## Risks\nNone.");
  EXPECT_EQ(streamed, reply);
  EXPECT_EQ(out.Scope.Files, 3);
  EXPECT_EQ(out.Scope.Binary, 1);
  EXPECT_EQ(out.Scope.Skipped, 0);
  EXPECT_FALSE(out.Scope.Truncated);
  EXPECT_EQ(out.Scope.Bytes, static_cast<int64_t>(golden.size()));

  const model::ReviewReceipt& receipt = out.Receipt;
  EXPECT_EQ(receipt.Digest, sha(golden));
  EXPECT_EQ(receipt.Agent, base::BaseName(nodePeers().node));
  EXPECT_EQ(receipt.Model, "");
  EXPECT_EQ(receipt.Bytes, out.Scope.Bytes);
  EXPECT_FALSE(receipt.StagedOnly);
  EXPECT_FALSE(receipt.Truncated);
  EXPECT_NE(receipt.CreatedAt, base::Time());
  std::vector<std::string> files;
  for (const auto& f : receipt.Files) files.push_back(f.Path);
  EXPECT_THAT(files, ElementsAre("logo.bin", "notes.txt", "src/new.py"));
  EXPECT_EQ(receipt.Files[0].Digest, sha(std::string("logo.bin\0[binary file]\n", 23)));
  EXPECT_EQ(receipt.Files[1].Digest, sha("notes.txt" + std::string(1, '\0') +
                                         "@@ -1,3 +1,3 @@\n one\n-two\n+TWO\n three\n"));

  const std::string log = [&] {
    std::string all;
    for (const auto& line : logs.handler->TakeLines()) all += line + "\n";
    return all;
  }();
  EXPECT_THAT(log,
              HasSubstr("INFO ai changes reviewed files=3 bytes=" + std::to_string(golden.size()) +
                        " digest=" + receipt.Digest.substr(0, 8)));
  EXPECT_THAT(log, Not(HasSubstr("TWO")));

  // Nothing changed: the fingerprint is the receipt's digest; an edit of a
  // selected file makes it differ, an edit of another file does not.
  EXPECT_THAT(ai->ReviewFingerprint(bg, id, paths), IsOkAndHolds(receipt.Digest));
  repo.Write("unselected.txt", "changed again\n");
  EXPECT_THAT(ai->ReviewFingerprint(bg, id, paths), IsOkAndHolds(receipt.Digest));
  repo.Write("src/new.py", "print(\"hi\")\n");
  auto after = ai->ReviewFingerprint(bg, id, paths);
  ASSERT_THAT(after, IsOk());
  EXPECT_NE(*after, receipt.Digest);
  EXPECT_EQ(after->size(), 64u);
}

}  // namespace
}  // namespace larkspire::service
