#include "service/core/classify.h"

#include <gtest/gtest.h>

#include "apperr/error.h"
#include "git/discover.h"
#include "git/runner.h"
#include "service/core/registry.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"

namespace larkspire::service {
namespace {

base::Err commandError(const std::string& stderrText, const std::string& stdoutText = "") {
  return std::make_shared<const git::CommandError>(std::vector<std::string>{"x"}, 1, stdoutText,
                                                   stderrText, base::New("exit status 1"));
}

TEST(ServiceClassifyTest, GitTextDecidesTheCodeInRuleOrder) {
  struct Case {
    std::string op, stderrText, stdoutText, code;
  } cases[] = {
      {"git.status", "fatal: not a git repository (or any parent)", "", "git_not_repo"},
      {"git.stage", "fatal: Unable to create '/r/.git/index.lock': File exists.", "", "git_locked"},
      {"git.stage", "error: unable to create ref lock", "", "git_locked"},
      {"git.fetch", "fatal: Authentication failed for 'https://host/r'", "", "git_auth"},
      {"git.fetch", "fatal: could not read Username for 'https://host': terminal prompts disabled",
       "", "git_auth"},
      {"git.fetch", "git@host: Permission denied (publickey).", "", "git_auth"},
      {"git.fetch", "fatal: unable to access: Could not resolve host: example.invalid", "",
       "git_network"},
      {"git.push", " ! [rejected] main -> main (fetch first)", "", "git_rejected"},
      {"git.push", "remote: error: GH006: Protected branch update failed", "", "git_rejected"},
      // A server-side hook refusal names both: rejected wins.
      {"git.push", "remote: hook declined\n ! [remote rejected] main", "", "git_rejected"},
      {"git.pull",
       "error: Your local changes to the following files would be overwritten by merge:\n"
       "  a.txt\nCONFLICT would follow",
       "", "git_dirty"},
      {"git.checkout", "error: you have unstaged changes.", "", "git_dirty"},
      {"git.merge", "", "CONFLICT (content): Merge conflict in a.txt", "git_conflict"},
      {"git.commit", "error: Committing is not possible because you have unmerged files.", "",
       "git_conflict"},
      {"git.apply", "error: patch failed: a.txt:1\nerror: a.txt: patch does not apply", "",
       "git_patch"},
      {"git.apply", "error: No valid patches in input (allow with \"--allow-empty\")", "",
       "git_patch"},
      {"git.commit", "Author identity unknown\n*** Please tell me who you are.", "",
       "git_identity"},
      {"git.commit", "error: gpg failed to sign the data\nfatal: failed to write commit object", "",
       "git_signing"},
      {"git.commit", "husky > pre-commit hook failed (add --no-verify to bypass)", "", "git_hook"},
      {"git.commit.check", "fatal: cannot exec '.git/hooks/commit-msg': Permission denied", "",
       "git_hook"},
      {"git.merge", "fatal: cannot exec '.git/hooks/pre-merge-commit': Permission denied", "",
       "git"},
      {"git.status", "fatal: something new", "", "git"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stderrText + c.stdoutText);
    base::Err in = commandError(c.stderrText, c.stdoutText);
    base::Err out = classify(base::Context::Background(), c.op, in);
    EXPECT_EQ(apperr::CodeOf(out), c.code);
    auto e = apperr::AsError(out);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Op, c.op);
    EXPECT_EQ(e->Msg, "");
    EXPECT_TRUE(base::Is(out, in)) << "the command's failure stays the cause";
  }
}

TEST(ServiceClassifyTest, OnlyARefusalByTheRemoteCarriesWhatTheRemoteSaid) {
  struct Case {
    std::string name, stderrText, stdoutText, said;  // said empty: no refusal
  } cases[] = {
      {"pre-receive hook with its lines",
       "remote: Policy: commits must be signed        \nremote: See the wiki        \n"
       "error: failed to push some refs to '../o.git'\n",
       "To ../o.git\n!\trefs/heads/main:refs/heads/main\t[remote rejected] (pre-receive hook "
       "declined)\nDone\n",
       "Policy: commits must be signed\nSee the wiki"},
      {"hook that printed nothing", "error: failed to push some refs to 'o'\n",
       "!\trefs/heads/main:refs/heads/main\t[remote rejected] (pre-receive hook declined)\n",
       "pre-receive hook declined"},
      {"credentials in the remote's words are masked",
       "remote: mirror https://bob:hunter2@example.com/r failed\n",
       "!\trefs/heads/main:refs/heads/main\t[remote rejected] (hook declined)\n",
       "mirror https://***@example.com/r failed"},
      {"non-fast-forward", "hint: Updates were rejected because the tip is behind\n",
       "!\trefs/heads/main:refs/heads/main\t[rejected] (non-fast-forward)\n", ""},
      {"fetch first", " ! [rejected] main -> main (fetch first)\n", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::Err in = commandError(c.stderrText, c.stdoutText);
    base::Err out = classify(base::Context::Background(), "git.push", in);
    EXPECT_EQ(apperr::CodeOf(out), "git_rejected");
    EXPECT_TRUE(base::Is(out, in));
    EXPECT_EQ(out.what(), apperr::Wrap(apperr::codes::GitRejected, "git.push", in).what());
    auto refusal = base::As<apperr::RemoteRefusal>(out);
    EXPECT_EQ(refusal ? refusal->Said : "", c.said);
  }
}

TEST(ServiceClassifyTest, ErrorsThatAreNotGitText) {
  auto bg = base::Context::Background();
  EXPECT_FALSE(classify(bg, "git.x", nullptr));
  // Cancellation wins over whatever git printed.
  base::Err killed = std::make_shared<const git::CommandError>(
      std::vector<std::string>{"fetch"}, -1, "", "fatal: rejected", base::Canceled);
  EXPECT_EQ(apperr::CodeOf(classify(bg, "git.fetch", killed)), "cancelled");
  EXPECT_EQ(apperr::CodeOf(classify(bg, "git.fetch", base::Wrap(base::DeadlineExceeded, "x"))),
            "cancelled");
  EXPECT_EQ(apperr::CodeOf(classify(bg, "git.open", git::NotARepository)), "git_not_repo");
  EXPECT_EQ(apperr::CodeOf(classify(bg, "git.open", base::SystemError(13, "open", "/x"))), "git");
}

TEST(ServiceClassifyTest, EmptyHistoryIsReadFromStandardErrorOnly) {
  EXPECT_TRUE(isEmptyHistory(
      commandError("fatal: your current branch 'main' does not have any commits yet")));
  EXPECT_FALSE(isEmptyHistory(commandError("", "does not have any commits yet")));
  EXPECT_FALSE(isEmptyHistory(nullptr));
  EXPECT_FALSE(isEmptyHistory(base::New("does not have any commits yet")));
}

}  // namespace
}  // namespace larkspire::service

namespace larkspire::service {
namespace {

TEST(ServiceClassifyTest, AStoppedMergeIsAConflictWhateverGitSaid) {
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "base\n", "base");
  repo.Git({"checkout", "-q", "-b", "side"});
  repo.CommitFile("a.txt", "side\n", "side");
  repo.Git({"checkout", "-q", "main"});
  repo.CommitFile("a.txt", "main\n", "main");

  auto git = std::make_shared<Registry>(nullptr, logging::SLogger{});
  auto bg = base::Context::Background();
  ASSERT_TRUE(git->Open(bg, repo.Root()));
  auto st = git->state(repo.Root()).value();
  auto merge = st->runner.Run(bg, {"merge", "side"});
  ASSERT_TRUE(merge.Err);
  // Even a failure whose text names no conflict is a conflict while files are unmerged.
  EXPECT_EQ(apperr::CodeOf(classifyWithStatus(bg, *st, "git.merge", base::New("opaque"))),
            "git_conflict");
  EXPECT_EQ(apperr::CodeOf(classifyWithStatus(bg, *st, "git.merge", merge.Err)), "git_conflict");
  ASSERT_FALSE(st->runner.RunOK(bg, {"merge", "--abort"}));
  EXPECT_EQ(apperr::CodeOf(classifyWithStatus(bg, *st, "git.merge", base::New("opaque"))), "git");
  EXPECT_FALSE(classifyWithStatus(bg, *st, "git.merge", nullptr));
}

}  // namespace
}  // namespace larkspire::service
