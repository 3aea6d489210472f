/*
 * Runs diff explanations through the service against a real repository and checks both ends: the
 * prompt the agent received and the result the caller gets. Tests that need an answer first set up
 * an agent with useAgent, and where the wording matters queue it with reply; sentPrompt then gives
 * back what was sent. The refusal test instead names a command that does not exist, so reaching
 * the agent would show as a different error. The last test swaps in another agent script to
 * compare which files may be read during an explanation and during a commit message draft.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

// Written out again rather than shared with the service, so that a change of the prompt's wording
// fails the byte-for-byte comparison.
constexpr std::string_view kHead =
    "Explain this Git diff to a developer. Output three short sections: Summary, Risks, "
    "Suggested checks.\n"
    "Do not claim to have run tests. Do not output shell commands unless the user asked for "
    "them.\n\n";

class ExplainTest : public AIRepoFixture {
 protected:
  // One line of context keeps the hunks small and fixes the line numbers in the expected headers.
  model::DiffRequest request(std::string path, bool staged) const {
    model::DiffRequest req;
    req.RepoID = id_;
    req.Path = std::move(path);
    req.Staged = staged;
    req.Context = 1;
    return req;
  }
};

// The diff goes to the agent exactly as the viewer asked for it, staged and
// unstaged sides apart; the streamed answer comes back trimmed.
TEST_F(ExplainTest, PromptSentByteForByteAndReplyTrimmed) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
  useAgent();
  repo_.CommitFile("code.txt", "a\nb\nc\nd\ne\n", "Add code");
  repo_.Write("code.txt", "a\nb\nC\nd\ne\n");
  repo_.Git({"add", "code.txt"});
  repo_.Write("code.txt", "a\nb\nC\nd\nE\n");
  reply("\n\n  ## Summary\nThe third line is upper case.\n\n\n");
  std::mutex mu;
  std::string streamed;
  auto staged = ai_->ExplainDiffStream(ctx_, request("code.txt", true), "", [&](const auto& e) {
    std::lock_guard lock(mu);
    if (e.Kind == model::ai_event_kind::Message) streamed += e.Text;
  });
  ASSERT_THAT(staged.Err, IsOk());
  EXPECT_EQ(staged.Text, "## Summary\nThe third line is upper case.");
  // Events carry the reply as it arrived; only the returned text is trimmed.
  EXPECT_EQ(streamed, "\n\n  ## Summary\nThe third line is upper case.\n\n\n");
  EXPECT_THAT(logs_.handler->TakeLines(),
              Contains(HasSubstr("ai diff explained bytes=" + std::to_string(streamed.size()))));
  EXPECT_EQ(sentPrompt(), std::string(kHead) +
                              "File: code.txt\n"
                              "~~~diff\n"
                              "@@ -2,3 +2,3 @@ a\n"
                              " b\n"
                              "-c\n"
                              "+C\n"
                              " d\n"
                              "\n~~~\n");

  auto unstaged = ai_->ExplainDiff(ctx_, request("code.txt", false), "");
  ASSERT_THAT(unstaged.Err, IsOk());
  EXPECT_EQ(sentPrompt(), std::string(kHead) +
                              "File: code.txt\n"
                              "~~~diff\n"
                              "@@ -4,2 +4,2 @@ C\n"
                              " d\n"
                              "-e\n"
                              "+E\n"
                              "\n~~~\n");
}

// What cannot be explained is refused before any agent starts.
TEST_F(ExplainTest, Refusals) {
  useAgent([](config::AISettings& s) { s.Command = "larkspire-no-such-agent"; });
  repo_.Write("empty.txt", "");
  // The length is given because the text starts with a NUL, which would otherwise end it at once;
  // that NUL also makes Git take the file as binary.
  repo_.Write("blob.bin", std::string("\0\x01\x02\x03", 4));
  repo_.Git({"add", "empty.txt", "blob.bin"});
  struct Case {
    std::string name;
    model::DiffRequest req;
    std::string code, op, msg;
  };
  model::DiffRequest elsewhere = request("README.md", false);
  elsewhere.RepoID = "no-such-repo";
  const std::vector<Case> cases = {
      {"binary", request("blob.bin", true), "validation", "ai.explain",
       "binary diffs cannot be explained"},
      {"added empty file", request("empty.txt", true), "validation", "ai.explain",
       "there is no diff to explain"},
      {"unchanged file", request("README.md", false), "validation", "ai.explain",
       "there is no diff to explain"},
      {"repository not open", elsewhere, "git_not_repo", "git.repo", "repository is not open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = ai_->ExplainDiff(ctx_, c.req, "");
    EXPECT_THAT(got.Err, HasCode(c.code, c.op, c.msg));
    EXPECT_EQ(got.Text, "");
  }
}

// A diff of 200,000 bytes is cut at a character boundary to at most 98,304
// bytes of diff text.
TEST_F(ExplainTest, LongDiffIsCut) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
  useAgent();
  std::string body;
  while (body.size() < 200'000) body += "é line of text é\n";
  repo_.Write("long.txt", body);
  reply("ok");
  model::DiffRequest req = request("long.txt", false);
  req.NoTruncate = true;
  ASSERT_THAT(ai_->ExplainDiff(ctx_, req, "").Err, IsOk());
  const std::string sent = sentPrompt();
  const std::string open = "File: long.txt\n~~~diff\n";
  const size_t start = sent.find(open) + open.size();
  // The cut mark followed by the closing fence: the mark stands inside the fence, after the last
  // piece of diff.
  const std::string tail = "\n… [truncated] …\n~~~\n";
  ASSERT_THAT(sent, EndsWith(tail));
  // What is left between the opening and the tail is the diff text alone, without the mark.
  const size_t diffBytes = sent.size() - tail.size() - start;
  EXPECT_LE(diffBytes, 98'304u);
  // A UTF-8 character has at most four bytes, so backing up to a boundary drops at most three:
  // 98,304 - 3 = 98,301.
  EXPECT_GE(diffBytes, 98'301u);
  EXPECT_TRUE(base::ValidUTF8(sent));
}

// While it explains, the agent may read the explained file and nothing else;
// while it drafts a commit message, any file of the repository.
TEST_F(ExplainTest, OnlyTheExplainedFileIsReadable) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
  useAgent([](config::AISettings& s) {
    s.Args = std::vector<std::string>{testing::nodePeers().path("ai_explain_agent.mjs")};
  });
  repo_.CommitFile("code.txt", "a\n", "Add code");
  repo_.Write("code.txt", "b\n");
  // Two paths, one per line: the explained file and another in the same repository. The variable
  // stays set to the end of the test, so the draft below asks for the same two.
  testing::ScopedEnv reads("ACP_READS",
                           (repo_.Path("code.txt") + "\n" + repo_.Path("README.md")).c_str());
  auto explained = ai_->ExplainDiff(ctx_, request("code.txt", false), "");
  ASSERT_THAT(explained.Err, IsOk());
  std::vector<std::string> lines;
  // Splits the answer at newlines. The last piece has no newline: end becomes npos, the rest is
  // taken, and the condition stops the loop before the wrapped value of at is used.
  for (size_t at = 0, end = 0; end != std::string::npos; at = end + 1) {
    end = explained.Text.find('\n', at);
    lines.push_back(explained.Text.substr(at, end == std::string::npos ? end : end - at));
  }
  ASSERT_EQ(lines.size(), 2u) << explained.Text;
  // In the raw string \n is a backslash and an n, as in JSON, so file content does not break the
  // answer's lines. The content b is the uncommitted one.
  EXPECT_THAT(lines[0], HasSubstr(R"("ok":"b\n")"));
  EXPECT_THAT(lines[1], HasSubstr("path is outside the current request scope"));

  auto draft = ai_->GenerateCommitMessage(ctx_, id_);
  ASSERT_THAT(draft.Err, IsOk());
  EXPECT_THAT(draft.Message, HasSubstr(R"("ok":"b\n")"));
  // README.md, refused above, is readable here.
  EXPECT_THAT(draft.Message, HasSubstr(R"("ok":"hello\n")"));
}

}  // namespace
}  // namespace larkspire::service
