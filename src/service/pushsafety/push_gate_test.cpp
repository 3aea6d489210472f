#include "service/pushsafety/push_gate.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "apperr/error.h"
#include "base/strings.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "testing/coded_error.h"
#include "testing/fake_exec.h"
#include "testing/isolation.h"
#include "testing/log_capture.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

namespace larkspire::service {
namespace {

using testing::ErrOf;

using ::larkspire::testing::IsOk;

namespace code = model::push_code;

// ---- tokens ----

pushKey gateKeyOf(uint8_t seed) {
  pushKey key{};
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(seed + i);
  return key;
}

pushApprovalPayload samplePayload() {
  return {.RepoID = "/work/repo",
          .Target = {.Kind = "branch",
                     .Remote = "origin",
                     .Branch = "main",
                     .Tag = "",
                     .SetUpstream = false,
                     .ForceWithLease = false},
          .Head = "0123456789abcdef0123456789abcdef01234567",
          .Digest = std::string(64, 'a'),
          .Level = push_level::Confirmed,
          .Issued = 1'700'000'000};
}

TEST(ServicePushTokenTest, Base64URLRoundTripsAndDecodesStrictly) {
  for (std::string bytes : {std::string(), std::string("f"), std::string("fo"), std::string("foo"),
                            std::string("\xff\xfe\x00\x3e\x3f", 5)}) {
    SCOPED_TRACE(base::Quote(bytes));
    std::string text = base64URLEncode(bytes);
    EXPECT_EQ(text.find_first_of("+/="), std::string::npos);
    EXPECT_EQ(base64URLDecode(text), bytes);
  }
  EXPECT_EQ(base64URLEncode("\xfb\xff"), "-_8");
  struct Case {
    std::string name, text;
  } refused[] = {
      {"one character too many", "Zm9vY"}, {"padding", "Zg=="},
      {"standard alphabet", "+/8"},        {"white space", "Zm 9v"},
      {"unused bits set", "Zh"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(base64URLDecode(c.text));
  }
}

TEST(ServicePushTokenTest, TokenIsTheReadablePayloadAndItsSignature) {
  std::string token = signPushApproval(gateKeyOf(1), samplePayload());
  size_t dot = token.find('.');
  ASSERT_NE(dot, std::string::npos);
  EXPECT_EQ(base64URLDecode(token.substr(0, dot)),
            R"({"repo":"/work/repo","target":{"Kind":"branch","Remote":"origin","Branch":"main",)"
            R"("Tag":"","SetUpstream":false,"ForceWithLease":false},)"
            R"("head":"0123456789abcdef0123456789abcdef01234567",)"
            R"("digest":")" +
                std::string(64, 'a') + R"(","level":"confirmed","issued":1700000000})");
  EXPECT_EQ(base64URLDecode(token.substr(dot + 1))->size(), 32u);

  auto opened = openPushApproval(gateKeyOf(1), token);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(pushApprovalCovers(*opened, "/work/repo", samplePayload().Target,
                                 samplePayload().Head, samplePayload().Issued));
}

TEST(ServicePushTokenTest, AnyChangedCharacterOrAnotherKeyIsRefused) {
  const std::string token = signPushApproval(gateKeyOf(1), samplePayload());
  ASSERT_TRUE(openPushApproval(gateKeyOf(1), token));
  EXPECT_FALSE(openPushApproval(gateKeyOf(2), token)) << "another window's key";
  for (size_t i = 0; i < token.size(); ++i) {
    if (token[i] == '.') continue;
    std::string changed = token;
    changed[i] = token[i] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(openPushApproval(gateKeyOf(1), changed)) << "character " << i;
  }
  for (std::string broken : {token.substr(0, token.find('.')), token + ".", "." + token,
                             std::string(), std::string(".")}) {
    EXPECT_FALSE(openPushApproval(gateKeyOf(1), broken)) << broken;
  }
}

TEST(ServicePushTokenTest, CoversOnlyTheSamePushWithinItsWindow) {
  const pushApprovalPayload p = samplePayload();
  struct Case {
    std::string name;
    std::function<void(pushApprovalPayload&)> change;  // applied to the payload
    int64_t age = 0;                                   // now minus issued
    bool covers;
  } cases[] = {
      {"the same push", nullptr, 0, true},
      {"at the end of its 900 seconds", nullptr, 900, true},
      {"older than 900 seconds", nullptr, 901, false},
      {"issued 60 seconds ahead", nullptr, -60, true},
      {"issued further ahead", nullptr, -61, false},
      {"another repository", [](auto& x) { x.RepoID = "/work/other"; }, 0, false},
      {"another kind", [](auto& x) { x.Target.Kind = "head"; }, 0, false},
      {"another remote", [](auto& x) { x.Target.Remote = "upstream"; }, 0, false},
      {"another branch", [](auto& x) { x.Target.Branch = "dev"; }, 0, false},
      {"another tag", [](auto& x) { x.Target.Tag = "v1"; }, 0, false},
      {"set upstream changed", [](auto& x) { x.Target.SetUpstream = true; }, 0, false},
      {"lease changed", [](auto& x) { x.Target.ForceWithLease = true; }, 0, false},
      {"another head", [](auto& x) { x.Head[0] = 'f'; }, 0, false},
      {"a clean approval", [](auto& x) { x.Level = push_level::Clean; }, 0, true},
      {"an unknown level", [](auto& x) { x.Level = "trusted"; }, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pushApprovalPayload signedFor = p;
    if (c.change) c.change(signedFor);
    auto opened = openPushApproval(gateKeyOf(3), signPushApproval(gateKeyOf(3), signedFor));
    ASSERT_TRUE(opened);
    EXPECT_EQ(pushApprovalCovers(*opened, p.RepoID, p.Target, p.Head, p.Issued + c.age), c.covers);
  }
}

TEST(ServicePushTokenTest, NamesThatAreNotUTF8StillMatchThemselves) {
  pushApprovalPayload p = samplePayload();
  p.RepoID = "/work/caf\xe9";
  p.Target.Branch = "f\xff";
  auto opened = openPushApproval(gateKeyOf(4), signPushApproval(gateKeyOf(4), p));
  ASSERT_TRUE(opened);
  EXPECT_TRUE(pushApprovalCovers(*opened, p.RepoID, p.Target, p.Head, p.Issued));
}

// ---- the gate against real repositories ----

constexpr const char* kAWSKeyLine = "key id: AKIAQWERTYUIOPASDFGH\n";
constexpr const char* kPrivateKeyHeader =
    "-----BEGIN RSA PRIVATE "
    "KEY-----\nMIIBOgIBAAJBAKj34GkxFhD90vcNLYLInFEX6Ppy1tPf9Cnzj4p4WGeKLs1Pt8Qu\n"
    "-----END RSA PRIVATE KEY-----\n";

// A work repository whose "origin" is a bare repository that already holds
// its first commit, with main tracking it.
class ServicePushGateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_.Git({"config", "user.name", "Tester"});
    work_.Git({"config", "user.email", "tester@example.com"});
    work_.CommitFile("README.md", "hello\n", "first");
    work_.Git({"remote", "add", "origin", origin_.Root()});
    work_.Git({"push", "-q", "-u", "origin", "main"});
    id_ = open(*git_);
  }

  std::string open(Git& g) {
    auto opened = g.Open(ctx_, work_.Root());
    EXPECT_THAT(opened, IsOk());
    return opened ? opened->ID : std::string();
  }

  // The tip of a branch on origin; empty when it has none.
  std::string remoteTip(std::string_view branch = "main") const {
    auto r = testing::RunGit(origin_.Root(),
                             {"rev-parse", "--verify", "-q", "refs/heads/" + std::string(branch)});
    return std::string(base::TrimSpace(r.Stdout));
  }

  base::Err push(std::string token = {}, bool lease = false) {
    return git_->Push(ctx_, {.RepoID = id_,
                             .Remote = {},
                             .Branch = {},
                             .SetUpstream = false,
                             .ForceWithLease = lease,
                             .Approval = {std::move(token)}});
  }

  static model::PushTarget branchTarget() {
    model::PushTarget t;
    t.Kind = model::push_target_kind::Branch;
    return t;
  }

  base::Result<model::PushPlan> prepare() { return git_->PreparePush(ctx_, id_, branchTarget()); }

  base::Context ctx_ = base::Context::Background();
  testing::RecordingLogger log_;
  TestService svc_ = NewTestService(nullptr, nullptr, log_.logger);
  std::shared_ptr<Git> git_ = svc_.git;
  testing::TempRepo origin_{true};
  testing::TempRepo work_;
  std::string id_;
};

TEST_F(ServicePushGateTest, SecretsNeedAConfirmationThatOnlyOverridableFindingsGet) {
  struct Case {
    std::string name, content;
    bool overridable;
  } cases[] = {
      {"cloud key id", kAWSKeyLine, true},
      {"private key", kPrivateKeyHeader, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string published = remoteTip();
    const std::string head = work_.CommitFile("secret-" + c.name, c.content, "add " + c.name);

    EXPECT_THAT(push(), testing::HasCode("push_preflight_required", "git.push.gate",
                                         "the push has unreviewed findings"));
    EXPECT_EQ(remoteTip(), published);

    ASSERT_OK_AND_ASSIGN(auto plan, prepare());
    EXPECT_GT(plan.Report.Blocking, 0);
    EXPECT_EQ(plan.Head, head);
    EXPECT_TRUE(plan.Approval.Token.empty());
    EXPECT_THAT(push("not-a-token"), testing::HasCode("push_preflight_required", "git.push.gate",
                                                      "the push approval is invalid or stale"));

    auto approval = git_->ConfirmPush(ctx_, plan, {.Phrase = " PUSH ", .AcceptWarnings = true});
    if (!c.overridable) {
      EXPECT_THAT(ErrOf(approval),
                  testing::HasCode("push_preflight_blocked", "git.push.gate",
                                   "the report contains a non-overridable finding"));
      EXPECT_EQ(remoteTip(), published);
      work_.Git({"reset", "-q", "--hard", "HEAD~1"});
      continue;
    }
    ASSERT_THAT(approval, IsOk());
    auto body = base64URLDecode(approval->Token.substr(0, approval->Token.find('.')));
    ASSERT_TRUE(body);
    EXPECT_NE(body->find(R"("level":"confirmed")"), std::string::npos);

    ASSERT_FALSE(push(approval->Token)) << "confirmed push";
    EXPECT_EQ(remoteTip(), head);
    // The approval never reaches the log.
    const std::string signature = approval->Token.substr(approval->Token.find('.') + 1);
    for (const auto& line : log_.handler->TakeLines()) {
      EXPECT_EQ(line.find(signature), std::string::npos) << line;
    }
  }
}

// Content the scan could skip: beyond its budget, in files Git takes for
// binary, at the end of a very long line, in a link that became a file.
// Each shape with a key is refused without an approval, and no approval is
// minted for it; the same shape without a key (within the budget) pushes.
TEST_F(ServicePushGateTest, ContentOutOfTheUsualReachIsScannedOrNeverClean) {
  auto lines = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
  };
  const std::string key = kAWSKeyLine;
  const std::string mib(1 << 20, '.');
  const std::string nul("bytes\0more\n", 11);
  struct Case {
    std::string name;
    std::map<std::string, std::string> files;  // committed and pushed with the service
    std::string code;                          // of the finding; empty: clean, pushed
    std::string link = {};                     // published first as a symbolic link
  } cases[] = {
      {"key after 410,000 lines", {{"long.txt", lines(410'000) + key}}, code::Incomplete},
      {"410,000 lines", {{"long.txt", lines(410'000)}}, code::Incomplete},
      {"399,000 lines", {{"long.txt", lines(399'000)}}, ""},
      {"key in a file marked binary",
       {{".gitattributes", "*.bin binary\n"}, {"k.bin", "\x01\x02\n" + key}},
       code::AWSKey},
      {"file marked binary", {{".gitattributes", "*.bin binary\n"}, {"k.bin", "\x01\x02\n"}}, ""},
      {"key in a file marked -diff",
       {{".gitattributes", "*.dat -diff\n"}, {"k.dat", "data\n" + key}},
       code::AWSKey},
      {"file marked -diff", {{".gitattributes", "*.dat -diff\n"}, {"k.dat", "data\n"}}, ""},
      {"key in a file with a NUL byte", {{"nul.txt", nul + key}}, code::AWSKey},
      {"file with a NUL byte", {{"nul.txt", nul}}, ""},
      {"key at the end of a 1 MiB line", {{"wide.txt", mib + " " + key}}, code::AWSKey},
      {"1 MiB line", {{"wide.txt", mib + "\n"}}, ""},
      {"key in a link that became a file", {{"conf", key}}, code::AWSKey, "conf"},
      {"link that became a file", {{"conf2", "plain\n"}}, "", "conf2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.link.empty()) {
      std::error_code ec;
      std::filesystem::create_symlink("README.md", work_.Path(c.link), ec);
      ASSERT_FALSE(ec) << ec.message();
      work_.Git({"add", "--", c.link});
      work_.Git({"commit", "-q", "-m", "link"});
      work_.Git({"push", "-q", "origin", "main"});
      ASSERT_TRUE(std::filesystem::remove(work_.Path(c.link), ec));
    }
    const std::string published = remoteTip();
    for (const auto& [path, content] : c.files) work_.Write(path, content);
    work_.Git({"add", "-A"});
    work_.Git({"commit", "-q", "-m", c.name});
    const std::string head = work_.Head();

    ASSERT_OK_AND_ASSIGN(auto plan, prepare());
    if (c.code.empty()) {
      EXPECT_TRUE(plan.Report.Clean());
      EXPECT_FALSE(plan.Approval.Token.empty());
      ASSERT_FALSE(push()) << "clean push";
      EXPECT_EQ(remoteTip(), head);
      continue;
    }
    EXPECT_TRUE(plan.Approval.Token.empty()) << "no approval for what was not cleared";
    EXPECT_TRUE(std::ranges::any_of(plan.Report.Issues,
                                    [&](const auto& issue) { return issue.Code == c.code; }));
    EXPECT_THAT(push(), testing::HasCode("push_preflight_required", "git.push.gate",
                                         "the push has unreviewed findings"));
    EXPECT_EQ(remoteTip(), published);
    if (c.code == code::Incomplete) {
      // The user has to accept what the scan did not read.
      EXPECT_THAT(ErrOf(git_->ConfirmPush(ctx_, plan, {.Phrase = "", .AcceptWarnings = false})),
                  testing::HasCode("push_preflight_confirm", "git.push.gate",
                                   "warnings need explicit confirmation"));
    }
    work_.Git({"reset", "-q", "--hard", published});
  }
}

// A push publishes every commit, not only its end result: a key that a
// later commit of the same push removes, or that only a merge's own
// resolution adds, is found all the same.
TEST_F(ServicePushGateTest, KeysAnywhereInThePushedCommitsAreFound) {
  const std::string key = kAWSKeyLine;
  struct Case {
    std::string name;
    bool keyThenRemoved;  // else: a merge whose resolution adds evil.txt
    std::string evil;     // what the merge adds
    std::string code;     // of the finding; empty: clean
  } cases[] = {
      {"key added, then removed", true, "", code::AWSKey},
      {"key added by a merge itself", false, key, code::AWSKey},
      {"clean merge", false, "fine\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string published = remoteTip();
    if (c.keyThenRemoved) {
      work_.CommitFile("conf.txt", "token\n" + key, "add");
      work_.CommitFile("conf.txt", "token\n", "remove");
    } else {
      work_.Git({"switch", "-q", "-c", "side"});
      work_.CommitFile("side.txt", "side\n", "side");
      work_.Git({"switch", "-q", "main"});
      work_.CommitFile("main.txt", "main\n", "main");
      work_.Git({"merge", "-q", "--no-ff", "--no-commit", "side"});
      work_.Write("evil.txt", c.evil);
      work_.Git({"add", "evil.txt"});
      work_.Git({"commit", "-q", "-m", "merge"});
      work_.Git({"branch", "-q", "-D", "side"});
    }
    ASSERT_OK_AND_ASSIGN(auto plan, prepare());
    if (c.code.empty()) {
      EXPECT_TRUE(plan.Report.Clean());
    } else {
      EXPECT_TRUE(plan.Approval.Token.empty());
      EXPECT_TRUE(std::ranges::any_of(plan.Report.Issues,
                                      [&](const auto& issue) { return issue.Code == c.code; }));
    }
    work_.Git({"reset", "-q", "--hard", published});
  }
}

TEST_F(ServicePushGateTest, ConfirmationRefusesWhatWasNotReviewed) {
  work_.CommitFile("secret.txt", kAWSKeyLine, "add key");
  work_.CommitFile("merge.txt", ">>>>>>> theirs\n", "leftover marker");
  ASSERT_OK_AND_ASSIGN(auto plan, prepare());
  ASSERT_GT(plan.Report.Blocking, 0);
  ASSERT_GT(plan.Report.Warnings, 0);

  struct Case {
    std::string name;
    std::function<void(model::PushPlan&, model::PushConfirm&)> change;
    std::string code, msg;
  } cases[] = {
      {"no repository", [](auto& p, auto&) { p.RepoID = "  "; }, "push_preflight_required",
       "push plan has no repository"},
      {"another head", [](auto& p, auto&) { p.Head = std::string(40, '0'); },
       "push_preflight_required", "the push plan is stale; scan again"},
      {"a target that is not resolved", [](auto& p, auto&) { p.Target.Remote = " origin "; },
       "push_preflight_required", "the push plan is stale; scan again"},
      {"another report", [](auto& p, auto&) { p.Report.Issues[0].Line += 1; },
       "push_preflight_required", "the push plan is stale; scan again"},
      {"phrase missing", [](auto&, auto& c) { c.Phrase = ""; }, "push_preflight_confirm",
       "blocking findings need the typed confirmation"},
      {"phrase with more words", [](auto&, auto& c) { c.Phrase = "push it"; },
       "push_preflight_confirm", "blocking findings need the typed confirmation"},
      {"warnings not accepted", [](auto&, auto& c) { c.AcceptWarnings = false; },
       "push_preflight_confirm", "warnings need explicit confirmation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model::PushPlan p = plan;
    model::PushConfirm confirm{.Phrase = "push", .AcceptWarnings = true};
    c.change(p, confirm);
    auto approval = git_->ConfirmPush(ctx_, p, confirm);
    EXPECT_THAT(ErrOf(approval), testing::HasCode(c.code, "git.push.gate", c.msg));
  }
  model::PushPlan other = plan;
  other.Report.Base = "somewhere/else";
  EXPECT_TRUE(git_->ConfirmPush(ctx_, other, {.Phrase = "push", .AcceptWarnings = true}))
      << "the base is not part of what was reviewed";
}

TEST_F(ServicePushGateTest, RefusesATokenForAnotherPush) {
  const std::string head = work_.CommitFile("notes.txt", "plain text\n", "notes");
  const std::string published = remoteTip();
  auto target = [](std::string branch, bool lease) {
    return model::PushTarget{.Kind = "branch",
                             .Remote = "origin",
                             .Branch = std::move(branch),
                             .Tag = "",
                             .SetUpstream = false,
                             .ForceWithLease = lease};
  };
  const model::PushTarget exact = target("main", false);
  auto otherWindow = NewTestService(nullptr, nullptr, {});
  ASSERT_FALSE(open(*otherWindow.git).empty());

  struct Case {
    std::string name, token;
  } cases[] = {
      {"another repository",
       svc_.approvals().mintPushApproval("/elsewhere", exact, head, {}, "confirmed")},
      {"another branch",
       svc_.approvals().mintPushApproval(id_, target("dev", false), head, {}, "confirmed")},
      {"another head",
       svc_.approvals().mintPushApproval(id_, exact, std::string(40, '1'), {}, "confirmed")},
      {"with lease",
       svc_.approvals().mintPushApproval(id_, target("main", true), head, {}, "confirmed")},
      {"another window",
       otherWindow.approvals().mintPushApproval(id_, exact, head, {}, "confirmed")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.token.empty());
    EXPECT_THAT(push(c.token), testing::HasCode("push_preflight_required", "git.push.gate",
                                                "the push approval is invalid or stale"));
    EXPECT_EQ(remoteTip(), published);
  }
  ASSERT_FALSE(push(svc_.approvals().mintPushApproval(id_, exact, head, {}, "confirmed")));
  EXPECT_EQ(remoteTip(), head);
}

TEST_F(ServicePushGateTest, CleanPlanCarriesAnApprovalForExactlyItsHead) {
  const std::string published = remoteTip();
  work_.CommitFile("notes.txt", "plain text\n", "notes");
  ASSERT_OK_AND_ASSIGN(auto plan, prepare());
  ASSERT_FALSE(plan.Approval.Token.empty());

  // A commit made after the approval is not published with it.
  work_.CommitFile("later.txt", kAWSKeyLine, "later");
  EXPECT_THAT(push(plan.Approval.Token),
              testing::HasCode("push_preflight_required", "git.push.gate",
                               "the push approval is invalid or stale"));
  EXPECT_EQ(remoteTip(), published);
}

TEST_F(ServicePushGateTest, PushesTheApprovedCommitWhenTheBranchMovesMeanwhile) {
  // A git that makes a commit on the branch right before it pushes: the
  // branch moves after the gate passed.
  testing::TempDir bin;
  const std::string fake =
      testing::FakeExecutable(bin.Path(), "git",
                              "for a in \"$@\"; do\n"
                              "  if [ \"$a\" = push ]; then\n"
                              "    \"" +
                                  testing::GitPath() + "\" -C \"" + work_.Root() +
                                  "\" commit -q --allow-empty -m late || exit 99\n"
                                  "    break\n"
                                  "  fi\n"
                                  "done\n"
                                  "exec \"" +
                                  testing::GitPath() + "\" \"$@\"\n");
  testing::ScopedEnv env("LARKSPIRE_GIT", fake.c_str());
  svc_ = NewTestService(nullptr, nullptr, log_.logger);
  git_ = svc_.git;
  id_ = open(*git_);

  const std::string scanned = work_.CommitFile("notes.txt", "plain text\n", "notes");
  ASSERT_FALSE(push());
  EXPECT_EQ(remoteTip(), scanned);
  EXPECT_NE(work_.Head(), scanned) << "the late commit was made";
}

TEST_F(ServicePushGateTest, LeasePushKeepsTheReplacedRemoteTip) {
  const std::string old = remoteTip();
  work_.Git({"commit", "-q", "--amend", "-m", "first, reworded"});
  const std::string rewritten = work_.Head();

  EXPECT_THAT(push(), testing::HasCode("git_rejected", "git.push", ""));
  EXPECT_TRUE(git_->Snapshots(id_)->empty()) << "a plain push saves nothing";

  ASSERT_FALSE(push({}, /*lease=*/true));
  EXPECT_EQ(remoteTip(), rewritten);
  auto snapshots = git_->Snapshots(id_);
  ASSERT_TRUE(snapshots);
  ASSERT_EQ(snapshots->size(), 1u);
  const model::Snapshot& s = snapshots->front();
  EXPECT_EQ(s.Kind, "ref");
  EXPECT_EQ(s.Action, "force-push");
  EXPECT_EQ(s.Path, "origin/main");
  EXPECT_EQ(base::TrimSpace(work_.Git({"rev-parse", "refs/larkspire/backup/" + s.ID})), old);
  ASSERT_OK_AND_ASSIGN(auto detail, git_->SnapshotDetail(id_, s.ID));
  EXPECT_EQ(detail.OldOID, old);
  EXPECT_EQ(detail.NewOID, rewritten);

  // Once the remote-tracking ref equals what is pushed, nothing is saved.
  ASSERT_FALSE(push({}, /*lease=*/true));
  EXPECT_EQ(git_->Snapshots(id_)->size(), 1u);
}

TEST_F(ServicePushGateTest, LeasePushWhoseSnapshotFailsPushesNothing) {
  // The private snapshot folder would have to be made below a plain file.
  testing::TempDir runtime;
  const std::string file = runtime.Join("file");
  ASSERT_EQ(::close(::creat(file.c_str(), 0600)), 0);
  testing::ScopedEnv env("XDG_RUNTIME_DIR", file.c_str());
  svc_ = NewTestService(nullptr, nullptr, {});
  git_ = svc_.git;
  id_ = open(*git_);

  const std::string old = remoteTip();
  work_.Git({"commit", "-q", "--amend", "-m", "first, reworded"});
  auto err = push({}, /*lease=*/true);
  auto e = apperr::AsError(err);
  ASSERT_TRUE(e) << (err ? err.what() : "pushed");
  EXPECT_EQ(e->Code, "git_snapshot");
  EXPECT_EQ(e->Op, "git.push.snapshot");
  EXPECT_EQ(remoteTip(), old);
  EXPECT_EQ(work_.Git({"for-each-ref", "refs/larkspire/backup"}), "") << "backup ref removed";
}

}  // namespace
}  // namespace larkspire::service
