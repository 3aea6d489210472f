#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <mutex>

#include "base/strings.h"
#include "service/ai/ai_repo_fixture.h"
#include "testing/matchers.h"

namespace larkspire::service {
namespace {

using larkspire::testing::HasCode;
using larkspire::testing::IsOk;
using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view kTruncated = "\n… [truncated] …";

std::string rules(std::string_view styleRule) {
  return "Generate a Git commit message for the changes below.\n\n"
         "Rules:\n"
         "- Return only the commit message, without code fences or commentary.\n"
         "- Subject line at most 72 characters, imperative mood.\n"
         "- Explain why the change is needed in the body when it is not obvious.\n" +
         std::string(styleRule) + "- Do not invent files or changes that are not in the diff.\n\n";
}

const std::string kConventional = "- Use Conventional Commits: type(scope): subject.\n";
const std::string kPlain = "- Use a plain sentence-case subject.\n";

class CommitDraftTest : public AIRepoFixture {};

// Nothing staged: every unstaged and untracked change goes in; once
// something is staged, only the staged changes (a binary one by name alone).
// The agent gets these exact texts, streams its reply, and the fences around
// it are removed.
TEST_F(CommitDraftTest, PromptsSentByteForByte) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
  useAgent();
  repo_.Write("README.md", "hello\nworld\n");
  repo_.Write("notes.txt", "one\ntwo\n");
  reply("```text\nfeat: add notes\n```\n");
  std::mutex mu;
  std::string streamed;
  auto draft = ai_->GenerateCommitMessageStream(ctx_, id_, [&](const model::AIEvent& e) {
    std::lock_guard lock(mu);
    if (e.Kind == model::ai_event_kind::Message) streamed += e.Text;
  });
  ASSERT_THAT(draft.Err, IsOk());
  EXPECT_EQ(draft.Message, "feat: add notes");
  EXPECT_EQ(draft.Files, 2);
  EXPECT_EQ(streamed, "```text\nfeat: add notes\n```\n");
  EXPECT_THAT(logs_.handler->TakeLines(),
              Contains(HasSubstr("ai commit message generated files=2 bytes=15")));
  EXPECT_EQ(sentPrompt(), rules(kConventional) + "Repository: " + repo_.Root() +
                              "\nBranch: main\n"
                              "Scope: all uncommitted changes\n"
                              "Files: 2 (+1 -0)\n"
                              "Recent subjects: Add the readme\n"
                              "\n~~~diff\n"
                              "diff --git a/README.md b/README.md\n"
                              "@@ -1 +1,2 @@\n"
                              " hello\n"
                              "+world\n"
                              "diff --git a/notes.txt b/notes.txt\n"
                              "@@ -0,0 +1,2 @@\n"
                              "+one\n"
                              "+two\n"
                              "\n~~~\n");

  repo_.Write("logo.bin", std::string("\x89PNG\0\0\x01\x02", 8));
  repo_.Git({"add", "notes.txt", "logo.bin"});
  setStyle("plain");
  reply("fix: y");
  draft = ai_->GenerateCommitMessage(ctx_, id_);
  ASSERT_THAT(draft.Err, IsOk());
  EXPECT_EQ(draft.Message, "fix: y");
  EXPECT_EQ(sentPrompt(), rules(kPlain) + "Repository: " + repo_.Root() +
                              "\nBranch: main\n"
                              "Scope: staged changes\n"
                              "Files: 2 (+2 -0)\n"
                              "Recent subjects: Add the readme\n"
                              "\n~~~diff\n"
                              "diff --git a/logo.bin b/logo.bin\n[binary file]\n"
                              "diff --git a/notes.txt b/notes.txt\n"
                              "@@ -0,0 +1,2 @@\n"
                              "+one\n"
                              "+two\n"
                              "\n~~~\n");
  ASSERT_OK_AND_ASSIGN(auto scope, ai_->PrepareCommitMessage(ctx_, id_));
  EXPECT_EQ(scope.Files, 2);
  EXPECT_EQ(scope.Binary, 1);
  EXPECT_EQ(scope.Bytes, static_cast<int64_t>(sentPrompt().size()));
  EXPECT_FALSE(scope.Truncated);
  EXPECT_EQ(scope.FilesLimit, 40);
  EXPECT_EQ(scope.BytesLimit, 98'304);
}

// Text that looks like a secret is named in the scope the user confirms,
// and goes only in the prompt prepared for that confirmation: a draft whose
// prompt had to be built anew sends nothing.
TEST_F(CommitDraftTest, SecretsAreNamedAndSentOnlyAsConfirmed) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
  useAgent();
  repo_.Write("deploy.env", "GITHUB_TOKEN=ghp_0123456789abcdefghijklmnopqrstuvwxyz\n");
  repo_.Write("notes.txt", "password=old\n");
  repo_.Git({"add", "deploy.env", "notes.txt"});
  repo_.Git({"commit", "-q", "-m", "Add the files"});
  repo_.Write("deploy.env", "GITHUB_TOKEN=ghp_0123456789abcdefghijklmnopqrstuvwxyz\nX=1\n");
  repo_.Write("notes.txt", "fine\n");  // the secret only on a removed line, which goes too
  repo_.Git({"add", "deploy.env", "notes.txt"});
  reply("chore: deploy");

  auto unconfirmed = ai_->GenerateCommitMessage(ctx_, id_);
  EXPECT_THAT(unconfirmed.Err,
              HasCode(apperr::codes::Validation, "ai.commit-message",
                      "the changes hold a possible secret that was not confirmed"));
  EXPECT_EQ(sentPrompt(), "");  // the agent was never asked

  ASSERT_OK_AND_ASSIGN(auto scope, ai_->PrepareCommitMessage(ctx_, id_));
  EXPECT_EQ(scope.Secrets, (std::vector<std::string>{"deploy.env", "notes.txt"}));
  auto confirmed = ai_->GenerateCommitMessage(ctx_, id_);
  ASSERT_THAT(confirmed.Err, IsOk());
  EXPECT_THAT(sentPrompt(), HasSubstr("GITHUB_TOKEN=ghp_"));
}

// Replies that hold no message fail as a protocol error with no message to
// suggest; the error of an agent that fails keeps what it had written.
TEST_F(CommitDraftTest, RepliesWithoutAMessage) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
  useAgent();
  repo_.Write("README.md", "changed\n");
  for (const std::string text : {"```\n```", "```text\n\n```", "  \n\n\t", "Commit message:\n\n"}) {
    SCOPED_TRACE(text);
    reply(text);
    auto draft = ai_->GenerateCommitMessage(ctx_, id_);
    EXPECT_THAT(draft.Err,
                HasCode("ai_protocol", "ai.commit-message", "the agent returned an empty message"));
    EXPECT_EQ(draft.Message, "");
    EXPECT_EQ(draft.Files, 1);
  }
  useAgent([](config::AISettings& s) { s.Enabled = false; });
  auto off = ai_->GenerateCommitMessage(ctx_, id_);
  EXPECT_THAT(off.Err, HasCode("ai_unconfigured", "ai.run"));
}

TEST(CleanCommitMessageTest, FencesLabelsAndBlankLines) {
  struct Case {
    std::string reply, want;
  };
  const std::vector<Case> cases = {
      {"```text\nfeat: add x\n```", "feat: add x"},
      {"Commit Message:\n\nfix: y", "fix: y"},
      {"```git\nfeat: z\n```", "git\nfeat: z"},
      {"```\nfeat: a\n\nWhy it matters.\n```", "feat: a\n\nWhy it matters."},
      {"\n\ncommit message:\n  \nCOMMIT MESSAGE:\nfeat: b\n  body  \n\n", "feat: b\n  body"},
      {"Commit message: feat: d", "Commit message: feat: d"},
      {"feat: c\nCommit message:", "feat: c\nCommit message:"},  // only leading lines go
      {"```\n```", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cleanCommitMessage(c.reply), c.want) << base::Quote(c.reply);
  }
}

TEST(CutUTF8Test, NeverInsideACharacter) {
  struct Case {
    std::string text;
    size_t n;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"abcdef", 10, "abcdef"},
      {"abcdef", 3, "abc"},
      {"ab€cd", 3, "ab"},  // € is bytes 2..4
      {"ab€cd", 4, "ab"},
      {"ab€cd", 5, "ab€"},
      {"😀x", 3, ""},
      {std::string(6, '\x80'), 4, std::string(4, '\x80')},  // not UTF-8: cut where asked
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cutUTF8(c.text, c.n), c.want) << base::Quote(c.text) << " " << c.n;
  }
}

// What goes in when there is more than the limits allow.
TEST_F(CommitDraftTest, Limits) {
  // 41 changed files: the last is left out.
  for (int i = 0; i <= 40; ++i) repo_.Write(fmt::format("f{:02}.txt", i), "x\n");
  auto p = built();
  EXPECT_EQ(p.files, 40);
  EXPECT_EQ(p.scope.Files, 40);
  EXPECT_EQ(p.scope.Skipped, 1);
  EXPECT_TRUE(p.scope.Truncated);
  EXPECT_EQ(p.scope.FilesLimit, 40);
  EXPECT_EQ(p.scope.Bytes, static_cast<int64_t>(p.prompt.size()));
  EXPECT_THAT(p.prompt, HasSubstr("Files: 40 (+0 -0)\n"));
  EXPECT_THAT(p.prompt, Not(HasSubstr("f40")));
  for (int i = 0; i <= 40; ++i)
    ASSERT_EQ(::unlink(repo_.Path(fmt::format("f{:02}.txt", i)).c_str()), 0);

  // One diff of 20,000 bytes of three-byte characters: cut at a character
  // boundary at most 16,384 bytes in.
  std::string euros;
  for (int i = 0; i < 6'666; ++i) euros += "€";
  repo_.Write("big.txt", euros + "\n");
  p = built();
  const size_t start = p.prompt.find("~~~diff\n") + 8;
  const size_t mark = p.prompt.find(kTruncated, start);
  ASSERT_NE(mark, std::string::npos);
  EXPECT_GE(mark - start, 16'382u);
  EXPECT_LE(mark - start, 16'384u);
  EXPECT_TRUE(base::ValidUTF8(p.prompt));
  EXPECT_THAT(p.prompt, EndsWith(std::string(kTruncated) + "\n\n~~~\n"));
  EXPECT_TRUE(p.scope.Truncated);
  EXPECT_EQ(p.scope.Skipped, 0);
  ASSERT_EQ(::unlink(repo_.Path("big.txt").c_str()), 0);

  // Seven files of 16,000 bytes: the seventh still goes in (the text was
  // below the limit before it), then the block is cut; no file was cut or
  // left out.
  std::string lines;
  for (int i = 0; i < 159; ++i) lines += std::string(99, 'y') + "\n";
  for (int i = 0; i < 7; ++i) repo_.Write(fmt::format("s{}.txt", i), lines);
  p = built();
  EXPECT_EQ(p.scope.Files, 7);
  EXPECT_EQ(p.scope.Skipped, 0);
  EXPECT_FALSE(p.scope.Truncated);
  const size_t blockStart = p.prompt.find("~~~diff\n") + 8;
  EXPECT_EQ(p.prompt.size() - blockStart, 98'304 + kTruncated.size() + 5);
  EXPECT_THAT(p.prompt, EndsWith(std::string(kTruncated) + "\n~~~\n"));
}

// A conflict is never sent: alone it leaves nothing to summarize; beside
// other changes it is counted.
TEST_F(CommitDraftTest, ConflictsAreLeftOut) {
  repo_.Git({"checkout", "-q", "-b", "other"});
  repo_.CommitFile("README.md", "theirs\n", "theirs");
  repo_.Git({"checkout", "-q", "main"});
  repo_.CommitFile("README.md", "ours\n", "ours");
  EXPECT_NE(testing::RunGit(repo_.Root(), {"merge", "-q", "other"}).ExitStatus, 0);
  EXPECT_THAT(ai_->PrepareCommitMessage(ctx_, id_),
              HasCode("validation", "ai.commit-scope", "nothing to summarize"));
  EXPECT_THAT(ai_->GenerateCommitMessage(ctx_, id_).Err,
              HasCode("validation", "ai.commit-message", "nothing to summarize"));
  repo_.Write("new.txt", "n\n");
  ASSERT_OK_AND_ASSIGN(auto scope, ai_->PrepareCommitMessage(ctx_, id_));
  EXPECT_EQ(scope.Files, 1);
  EXPECT_EQ(scope.Conflicts, 1);
  const std::string prompt = built().prompt;
  EXPECT_THAT(prompt, Not(HasSubstr("theirs")));
  EXPECT_THAT(prompt, Not(HasSubstr("<<<<<<<")));
  EXPECT_THAT(ai_->PrepareCommitMessage(ctx_, "no-such-repo"),
              HasCode("git_not_repo", "git.repo", "repository is not open"));
}

// A prepared prompt is taken once, and only while the changes it was built
// from are exactly as they were and it is at most two minutes old.
TEST_F(CommitDraftTest, PreparedPromptReuse) {
  struct Case {
    std::string name;
    std::function<void()> between;
    bool staged;  // the side asked for
    bool reused;
  };
  base::Time clock = base::Time::FromUnix(1'700'000'000, 0);
  ai_->setClock([&] { return clock; });
  const std::vector<Case> cases = {
      {"right away", [] {}, false, true},
      {"within 120 s", [&] { clock = clock.Add(std::chrono::seconds(120)); }, false, true},
      {"after 121 s", [&] { clock = clock.Add(std::chrono::seconds(121)); }, false, false},
      {"after a touch",
       [&] {
         struct timespec t[2] = {{1'000'000, 0}, {1'000'000, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, repo_.Path("README.md").c_str(), t, 0), 0);
       },
       false, false},
      {"another file changed", [&] { repo_.Write("more.txt", "m\n"); }, false, false},
      {"the other side", [] {}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    repo_.Write("README.md", "edited " + c.name + "\n");
    ASSERT_THAT(ai_->PrepareCommitMessage(ctx_, id_), IsOk());
    const std::string prepared = built().prompt;
    c.between();
    ASSERT_OK_AND_ASSIGN(auto in, ai_->commitInputs(ctx_, id_));
    ASSERT_OK_AND_ASSIGN(auto fp, ai_->diffFingerprint(ctx_, id_, c.staged));
    auto taken = ai_->takePrepared(id_, c.staged, in.changes, fp);
    EXPECT_EQ(taken.has_value(), c.reused);
    if (taken) {
      EXPECT_EQ(taken->prompt, prepared);
    }
    // Taken or thrown away, it is gone.
    EXPECT_FALSE(ai_->takePrepared(id_, c.staged, in.changes, fp).has_value());
    ::unlink(repo_.Path("more.txt").c_str());
  }
}

// Generating right after preparing sends the kept prompt without reading
// the diffs again; the next generation builds anew.
TEST_F(CommitDraftTest, GenerationUsesThePreparedPromptOnce) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
  useAgent();
  for (int i = 0; i < 5; ++i) repo_.Write(fmt::format("f{}.txt", i), "x\n");
  reply("feat: five files");
  ASSERT_OK_AND_ASSIGN(auto st, svc_.repos().state(id_));
  ASSERT_THAT(ai_->PrepareCommitMessage(ctx_, id_), IsOk());
  const uint64_t before = st->commandsRun();
  ASSERT_THAT(ai_->GenerateCommitMessage(ctx_, id_).Err, IsOk());
  const uint64_t reused = st->commandsRun() - before;
  const std::string first = sentPrompt();
  ASSERT_THAT(ai_->GenerateCommitMessage(ctx_, id_).Err, IsOk());
  const uint64_t rebuilt = st->commandsRun() - before - reused;
  EXPECT_EQ(sentPrompt(), first);
  EXPECT_GE(rebuilt, reused + 5);  // at least one diff read per file
}

}  // namespace
}  // namespace larkspire::service
