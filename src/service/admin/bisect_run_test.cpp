#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "apperr/codes.h"
#include "base/file.h"
#include "base/strings.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "testing/linear_history.h"
#include "testing/log_capture.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"

// Cases name only the fields that matter.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::service {
namespace {

using ::testing::Contains;
using testing::HasCode;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::IsOk;
using ::testing::Not;
namespace codes = apperr::codes;

class ServiceBisectRunTest : public ServiceRepoFixture {
 protected:
  ServiceBisectRunTest() {
    svc_ = NewTestService(nullptr, nullptr, log_.logger);
    git_ = svc_.git;
  }
  void SetUp() override {
    hashes_ = testing::LinearHistory(repo_, 1000);
    open();
  }
  // No bisect is in progress, main is checked out at its tip and the work
  // tree is clean.
  void expectUntouched() {
    EXPECT_FALSE(std::filesystem::exists(repo_.Path(".git/BISECT_LOG")));
    EXPECT_FALSE(std::filesystem::exists(repo_.Path(".git/BISECT_START")));
    EXPECT_EQ(repo_.Git({"symbolic-ref", "HEAD"}), "refs/heads/main\n");
    EXPECT_EQ(repo_.Head(), hashes_.back());
    EXPECT_EQ(repo_.Git({"status", "--porcelain"}), "");
  }
  // The run left its bisect in progress: the status reports it and another
  // run is refused until the user aborts it; the abort ends it and puts the
  // branch back where it was.
  void expectLeftInPlaceThenAbort() {
    auto status = git_->Status(ctx_, id_);
    ASSERT_THAT(status, IsOk());
    EXPECT_EQ(status->Operation.Kind, "bisect");
    EXPECT_THAT(run("exit 0").Err, HasCode(codes::GitBisectBusy, "git.bisect.run",
                                           "an operation is already in progress: bisect"));
    EXPECT_THAT(git_->AbortOperation(ctx_, id_), IsOk());
    expectUntouched();
  }
  model::BisectRunResult run(const std::string& command,
                             const BisectAPI::BisectEventFunc& onEvent = {}) {
    return git_->BisectRun(ctx_, id_, hashes_.front(), "main", command, onEvent);
  }

  testing::RecordingLogger log_;
  std::vector<std::string> hashes_;
};

TEST_F(ServiceBisectRunTest, FindsThePlantedBadCommitOverAThousandCommits) {
  std::vector<model::BisectEvent> events;
  auto got =
      run("test \"$(cat n)\" -lt 617", [&](const model::BisectEvent& e) { events.push_back(e); });
  ASSERT_THAT(got.Err, IsOk());
  EXPECT_EQ(got.Status, model::bisect_run_status::Found);
  EXPECT_EQ(got.FirstBad, hashes_[616]);
  EXPECT_EQ(got.Subject, "step 617");
  EXPECT_EQ(got.Good, hashes_.front());
  EXPECT_EQ(got.Bad, hashes_.back());
  EXPECT_GE(got.Steps, 9);
  EXPECT_LE(got.Steps, 11);
  EXPECT_EQ(got.ExitCode, 0);
  EXPECT_THAT(events, Contains(::testing::Field(&model::BisectEvent::Line,
                                                HasSubstr("is the first bad commit"))));
  // The bisect stays on its answer, for the user to inspect.
  EXPECT_EQ(repo_.Git({"rev-parse", "refs/bisect/bad"}), hashes_[616] + "\n");
  expectLeftInPlaceThenAbort();
}

TEST_F(ServiceBisectRunTest, ACancelledRunLeavesTheRangeResumable) {
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  ctx_ = ctx;
  // The command says it runs, then waits; its first line cancels the run.
  auto got = run("echo waiting; exec sleep 600", [&](const model::BisectEvent& e) {
    if (e.Line == "waiting") cancel();
  });
  EXPECT_THAT(got.Err, HasCode(codes::Cancelled, "git.bisect.run"));
  // The range it had reached comes back with the error.
  EXPECT_EQ(got.Good, hashes_.front());
  EXPECT_EQ(got.Bad, hashes_.back());
  EXPECT_TRUE(got.Status.empty());
  ctx_ = base::Context::Background();
  // The range stays: marking the remaining commits by hand goes on from it.
  EXPECT_THAT(repo_.Git({"bisect", "log"}), HasSubstr("git bisect start"));
  expectLeftInPlaceThenAbort();
}

TEST_F(ServiceBisectRunTest, EndsAsTheCommandDecides) {
  // Every candidate skipped: the possible first bad commits are reported.
  auto skipped = git_->BisectRun(ctx_, id_, hashes_[995], "main", "exit 125", {});
  ASSERT_THAT(skipped.Err, IsOk());
  EXPECT_EQ(skipped.Status, model::bisect_run_status::Skipped);
  EXPECT_THAT(skipped.Candidates, Not(IsEmpty()));
  EXPECT_EQ(skipped.Skipped, skipped.Steps);
  expectLeftInPlaceThenAbort();

  // A status Git treats as fatal stops the run; that is no error.
  auto stopped = run("exit 200");
  ASSERT_THAT(stopped.Err, IsOk());
  EXPECT_EQ(stopped.Status, model::bisect_run_status::Failed);
  EXPECT_EQ(stopped.CommandExitCode, 200);
  EXPECT_TRUE(stopped.FirstBad.empty());
  EXPECT_THAT(log_.handler->TakeLines(),
              Contains(HasSubstr("automated bisect aborted by command")));
  expectLeftInPlaceThenAbort();

  // What the command prints is not Git's word: text that looks like Git's
  // only-skipped or stop messages changes nothing.
  auto mimic =
      run("echo \"There are only 'skip'ped commits left to test.\"; echo 'We cannot bisect more!';"
          " echo 'exit code 7 from x'; exit 255");
  ASSERT_THAT(mimic.Err, IsOk());
  EXPECT_EQ(mimic.Status, model::bisect_run_status::Failed);
  EXPECT_EQ(mimic.CommandExitCode, 255);
  EXPECT_TRUE(mimic.Candidates.empty());
  expectLeftInPlaceThenAbort();
}

// Git's bisect log ends its comment lines with the subjects of the commits it
// marks, text whoever made them chose: a subject that reads like Git's own
// words leaves a stopped run stopped.
TEST_F(ServiceBisectRunTest, ACommitSubjectNeverDecidesHowTheRunEnded) {
  // The tip, marked bad, speaks last.
  for (const char* subject :
       {"# only skipped commits left to test", "There are only 'skip'ped commits left to test."}) {
    repo_.Git({"commit", "-q", "--allow-empty", "-m", subject});
  }
  auto got = git_->BisectRun(ctx_, id_, hashes_[995], "main", "exit 255", {});
  ASSERT_THAT(got.Err, IsOk());
  EXPECT_EQ(got.Status, model::bisect_run_status::Failed);
  EXPECT_EQ(got.CommandExitCode, 255);
  EXPECT_TRUE(got.Candidates.empty());
  EXPECT_THAT(repo_.Git({"bisect", "log"}), HasSubstr("left to test"));
  EXPECT_THAT(git_->AbortOperation(ctx_, id_), IsOk());
}

// The command runs in the user's environment, as it would from a terminal:
// neither the repository Git was pointed at nor the settings and locale
// pinned for reading Git's output reach it. A script that makes a repository
// of its own then works there, not in the one being bisected.
TEST_F(ServiceBisectRunTest, TheCommandRunsInTheUsersEnvironment) {
  testing::TempDir scratch;
  testing::ScopedEnv place("BISECT_SCRATCH", scratch.Path().c_str());
  testing::ScopedEnv lang("LANG", "C.UTF-8");
  testing::ScopedEnv all("LC_ALL", nullptr);
  // A value the shell must not read as code.
  testing::ScopedEnv pager("GIT_PAGER", "less '-R' \"$HOME\" $(exit 3) ${1}");
  const std::string before = repo_.Git({"config", "--list", "--local"});
  const std::string refsBefore = repo_.Git({"for-each-ref"});
  auto got =
      run("test \"$(cat n)\" -lt 617; verdict=$?; cd \"$BISECT_SCRATCH\" && rm -rf r &&"
          " git init -q r && cd r && git config user.name Scratch &&"
          " git commit -q --allow-empty -m scratch && env > ../env.txt; exit $verdict");
  ASSERT_THAT(got.Err, IsOk());
  EXPECT_EQ(got.FirstBad, hashes_[616]);
  expectLeftInPlaceThenAbort();
  EXPECT_EQ(repo_.Git({"config", "--list", "--local"}), before);
  EXPECT_EQ(repo_.Git({"for-each-ref"}), refsBefore);
  EXPECT_EQ(testing::RunGit(scratch.Join("r"), {"config", "--local", "user.name"}).Stdout,
            "Scratch\n");
  EXPECT_EQ(testing::RunGit(scratch.Join("r"), {"log", "--format=%s"}).Stdout, "scratch\n");

  // Git's own pins are gone, what the user has set is there unchanged.
  std::map<std::string, std::string> env;
  std::istringstream lines(base::ReadFile(scratch.Join("env.txt")).value_or(""));
  for (std::string line; std::getline(lines, line);) {
    if (auto eq = line.find('='); eq != std::string::npos) {
      env[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  EXPECT_EQ(env["BISECT_SCRATCH"], scratch.Path());
  EXPECT_EQ(env["LANG"], "C.UTF-8");
  for (const char* key : {"GIT_DIR", "GIT_WORK_TREE", "GIT_CONFIG_PARAMETERS", "LC_ALL",
                          "GIT_PAGER", "GIT_EDITOR", "GIT_TERMINAL_PROMPT"}) {
    const char* mine = ::getenv(key);
    EXPECT_EQ(env.contains(key), mine != nullptr) << key;
    if (mine) {
      EXPECT_EQ(env[key], mine) << key;
    }
  }
}

TEST_F(ServiceBisectRunTest, LongLinesReachTheCallerCut) {
  std::vector<std::string> lines;
  auto got = run("printf '%020000d\\n' 0; exit 0", [&](const model::BisectEvent& e) {
    if (e.Stream == model::bisect_stream::Stdout && e.Line.starts_with("000")) {
      lines.push_back(e.Line);
    }
  });
  ASSERT_THAT(got.Err, IsOk());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), std::string(16'384, '0') + "…");
  expectLeftInPlaceThenAbort();
}

TEST_F(ServiceBisectRunTest, ChecksComeBeforeAnyBisect) {
  auto errOf = [](const model::BisectRunResult& r) { return r.Err; };
  const std::string good = hashes_.front(), tip = hashes_.back();
  repo_.Git({"checkout", "-q", "-b", "side", hashes_[10]});
  repo_.CommitFile("s.txt", "s\n", "side");
  repo_.Git({"checkout", "-q", "main"});
  struct Case {
    std::string name;
    std::string good, bad, command;
    std::string code, msg;
  };
  const std::vector<Case> cases = {
      {"empty command", good, tip, "  ", codes::GitBisectCommand,
       "command must be 1-4096 characters"},
      {"4097 bytes", good, tip, std::string(4097, 'x'), codes::GitBisectCommand,
       "command must be 1-4096 characters"},
      {"a NUL", good, tip, std::string("true\0x", 6), codes::GitBisectCommand,
       "command must be 1-4096 characters"},
      {"4096 bytes pass on to the range check", tip, tip, " " + std::string(4096, 'x') + " ",
       codes::GitBisectRange, "good and bad are the same commit"},
      {"option-like good", "--all", tip, "true", codes::GitBisectRev,
       "good and bad must be revisions"},
      {"blank bad", good, " ", "true", codes::GitBisectRev, "good and bad must be revisions"},
      {"unknown good", "nope", tip, "true", codes::GitBisectRev, "good revision is not a commit"},
      {"unknown bad", good, "nope", "true", codes::GitBisectRev, "bad revision is not a commit"},
      {"one commit under two names", "main", tip, "true", codes::GitBisectRange,
       "good and bad are the same commit"},
      {"good not an ancestor", "side", tip, "true", codes::GitBisectRange,
       "good is not an ancestor of bad"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(errOf(git_->BisectRun(ctx_, id_, c.good, c.bad, c.command, {})),
                HasCode(c.code, "git.bisect.run", c.msg))
        << c.name;
  }
  expectUntouched();

  repo_.Git({"bisect", "start"});
  EXPECT_THAT(errOf(run("true")), HasCode(codes::GitBisectBusy, "git.bisect.run",
                                          "an operation is already in progress: bisect"));
  repo_.Git({"bisect", "reset"});
}

}  // namespace
}  // namespace larkspire::service
