#include "service/pushsafety/push_preflight.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "apperr/error.h"
#include "base/strings.h"
#include "config/store.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "testing/log_capture.h"
#include "testing/matchers.h"
#include "testing/secret_shapes.h"
#include "testing/temp_repo.h"

namespace larkspire::service {
namespace {

using ::larkspire::testing::IsOk;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

using model::PushPreflightIssue;
using model::PushTarget;
namespace code = model::push_code;
namespace kind = model::push_target_kind;

// A fake cloud access key id and the opening of a private key: test data,
// not secrets.
const std::string kCloudKeyLine = "AKIA" + std::string("Q3ZB7XK2M9WPL4TD");
const std::string kKeyBlock =
    "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n"
    "-----END OPENSSH PRIVATE KEY-----\n";

PushTarget target(std::string k, std::string branch = "", std::string tag = "",
                  std::string remote = "") {
  PushTarget t;
  t.Kind = std::move(k);
  t.Remote = std::move(remote);
  t.Branch = std::move(branch);
  t.Tag = std::move(tag);
  return t;
}

std::string issueText(const PushPreflightIssue& i) {
  return i.Severity + "|" + i.Code + "|" + i.Path + "|" + std::to_string(i.Line) + "|" + i.Detail +
         "|" + std::to_string(i.Bytes);
}

std::vector<std::string> issueTexts(const std::vector<PushPreflightIssue>& issues) {
  std::vector<std::string> out;
  for (const auto& i : issues) out.push_back(issueText(i));
  return out;
}

// A work repository whose remote "origin" is a bare repository in a
// temporary folder.
class ServicePushPreflightTest : public ::testing::Test {
 protected:
  void SetUp() override { repo_.Git({"remote", "add", "origin", origin_.Root()}); }

  // Commits a first file and pushes main to origin, with upstream.
  void publish() {
    repo_.CommitFile("README.md", "hello\n", "first");
    repo_.Git({"push", "-q", "-u", "origin", "main"});
  }

  std::string open(const testing::TempRepo& repo, const std::shared_ptr<Git>& git = nullptr) {
    auto opened = (git ? git : git_)->Open(ctx_, repo.Root());
    EXPECT_THAT(opened, IsOk());
    return opened ? opened->ID : std::string();
  }

  base::Result<model::PushPlan> prepare(const PushTarget& t = {}) {
    return git_->PreparePush(ctx_, open(repo_), t);
  }

  std::optional<logging::Record> lastRecord(std::string_view message) {
    auto records = log_.handler->Records();
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
      if (it->Message == message) return *it;
    }
    return std::nullopt;
  }

  // Everything the scan's logs and commands could have carried: text and
  // error attributes, Git's arguments and messages.
  std::string traces(const std::string& id) {
    std::string out;
    for (const auto& r : log_.handler->Records()) {
      out += r.Message;
      for (const auto& a : r.Attrs) {
        if (auto* text = std::get_if<std::string>(&a.Val)) out += " " + *text;
        if (auto* err = std::get_if<base::Err>(&a.Val)) out += " " + err->what();
      }
      out += "\n";
    }
    auto records = git_->Output(ctx_, id, 0);
    EXPECT_TRUE(records);
    for (const auto& r : *records) out += base::Join(r.Args, " ") + " " + r.Stderr + "\n";
    return out;
  }

  std::string openPath(const std::string& path) {
    auto opened = git_->Open(ctx_, path);
    EXPECT_THAT(opened, IsOk());
    return opened ? opened->ID : std::string();
  }

  base::Context ctx_ = base::Context::Background();
  testing::RecordingLogger log_;
  TestService svc_ = NewTestService(nullptr, nullptr, log_.logger);
  std::shared_ptr<Git> git_ = svc_.git;
  testing::TempRepo origin_{true};
  testing::TempRepo repo_;
};

TEST_F(ServicePushPreflightTest, CleanPushHasNoFindingsAndAnApproval) {
  publish();
  repo_.CommitFile("src/app.txt", "plain text\n", "second");
  ASSERT_OK_AND_ASSIGN(auto plan, prepare());
  EXPECT_EQ(plan.Target.Kind, kind::Branch);
  EXPECT_EQ(plan.Target.Remote, "origin");
  EXPECT_EQ(plan.Target.Branch, "main");
  EXPECT_EQ(plan.Head, repo_.Head());
  const auto& r = plan.Report;
  EXPECT_EQ(r.Kind, kind::Branch);
  EXPECT_EQ(r.Remote, "origin");
  EXPECT_EQ(r.Branch, "main");
  EXPECT_EQ(r.Base, "origin/main");
  EXPECT_EQ(r.Commits, 1);
  EXPECT_EQ(r.Files, 1);
  EXPECT_TRUE(r.Issues.empty());
  EXPECT_TRUE(r.Clean());
  EXPECT_FALSE(r.Truncated);
  EXPECT_FALSE(r.Incomplete);
  EXPECT_FALSE(plan.Approval.Token.empty());
  auto logged = lastRecord("push preflight scanned");
  ASSERT_TRUE(logged);
  EXPECT_EQ(testing::AttrOf<std::string>(*logged, "kind"), "branch");
  EXPECT_EQ(testing::AttrOf<std::string>(*logged, "branch"), "main");
  EXPECT_EQ(testing::AttrOf<int64_t>(*logged, "commits"), 1);
  EXPECT_EQ(testing::AttrOf<int64_t>(*logged, "files"), 1);
  EXPECT_EQ(testing::AttrOf<bool>(*logged, "truncated"), false);

  ASSERT_OK_AND_ASSIGN(auto report, git_->PushPreflight(ctx_, open(repo_), "", ""));
  EXPECT_EQ(pushReportDigest(report), pushReportDigest(r));
}

TEST_F(ServicePushPreflightTest, SecretsBlockAndAreNeverCarried) {
  publish();
  // Neither a text conversion nor an external diff may hide what is pushed.
  repo_.Write(".gitattributes", "*.env diff=hide\n");
  repo_.Git({"config", "diff.hide.textconv", "true"});
  repo_.Git({"config", "diff.external", "true"});
  repo_.Write("config/aws.env", "region = eu-west-1\naws_access_key_id = " + kCloudKeyLine + "\n");
  repo_.Write("deploy/id_ed25519", kKeyBlock);
  repo_.Commit("add deployment");
  const std::string id = open(repo_);
  ASSERT_OK_AND_ASSIGN(auto plan, git_->PreparePush(ctx_, id, {}));
  const auto& r = plan.Report;
  EXPECT_EQ(issueTexts(r.Issues),
            (std::vector<std::string>{"block|push_preflight_aws_key|config/aws.env|2||0",
                                      "block|push_preflight_private_key|deploy/id_ed25519|1||0"}));
  EXPECT_EQ(r.Blocking, 2);
  EXPECT_FALSE(r.Overridable());
  EXPECT_TRUE(plan.Approval.Token.empty());

  // Not the value, nor a telling part of it, in the report, the log or the
  // command log.
  std::string carried;
  for (const auto& i : r.Issues) carried += issueText(i) + "\n";
  carried += traces(id);
  for (const std::string& part :
       {kCloudKeyLine, kCloudKeyLine.substr(4), std::string("b3BlbnNzaC1rZXkt")}) {
    EXPECT_EQ(carried.find(part), std::string::npos) << part;
  }
}

// The shapes the guard before an agent names, each pushed in a file of its
// own: the push finds the ones its rules cover (every credential of another
// service among them), and none of the lines that only look like them.
TEST_F(ServicePushPreflightTest, SharedSecretShapesAndLookalikes) {
  namespace c = model::push_code;
  const std::map<std::string, std::string> found = {
      {"GitHub classic token", c::GitHubToken},
      {"GitHub fine-grained token", c::GitHubToken},
      {"cloud access key id", c::AWSKey},
      {"Slack token", c::SlackToken},
      {"high-entropy assignment", c::HighEntropy},
      {"private key opening", c::PrivateKey},
      {"password in a database URL", c::ServiceCredential},
      {"password in an https URL", c::ServiceCredential},
      {"Basic authorization header", c::ServiceCredential},
      {"Bearer authorization header", c::ServiceCredential},
      {".netrc entry", c::ServiceCredential},
      {"storage account key", c::ServiceCredential},
      {"container registry login", c::ServiceCredential},
      {"Hugging Face token", c::ServiceCredential},
      {"Stripe restricted key", c::ServiceCredential},
      {"Slack webhook", c::ServiceCredential},
      {"Discord webhook", c::ServiceCredential},
      {"Teams webhook", c::ServiceCredential},
      {"PuTTY private key", c::PrivateKey},
      {"Anthropic key", c::ServiceCredential},
      {"Google API key", c::ServiceCredential},
      {"base64 of a private key", c::PrivateKey},
      {"token with a zero-width space inside", c::GitHubToken},
  };
  publish();
  std::vector<std::string> want;
  const auto& shapes = testing::secretShapes();
  for (size_t i = 0; i < shapes.size(); ++i) {
    const std::string path = fmt::format("s/{:02}.txt", i);
    repo_.Write(path, "x\n" + shapes[i].line + "\n");
    if (auto it = found.find(shapes[i].name); it != found.end()) {
      const std::string& severity = it->second == c::HighEntropy ? "warn" : "block";
      want.push_back(severity + "|" + it->second + "|" + path + "|2||0");
    }
  }
  repo_.Write("plain.txt", base::Join(testing::plainLookalikes(), "\n") + "\n");
  repo_.Commit("add the shapes");
  ASSERT_OK_AND_ASSIGN(auto plan, prepare());
  EXPECT_EQ(issueTexts(plan.Report.Issues), want);
}

TEST_F(ServicePushPreflightTest, LargeFilesAreMeasuredOutsideLFS) {
  publish();
  constexpr int64_t kMiB = 1024 * 1024;
  repo_.Write(".gitattributes", "lfs/** filter=lfs diff=lfs merge=lfs -text\n");
  repo_.Write("at.bin", std::string(kMiB, '\0'));
  repo_.Write("under.bin", std::string(kMiB - 1, '\0'));
  repo_.Write("lfs/video.bin", std::string(2 * kMiB, '\0'));
  repo_.Write("odd\nname.bin", std::string(2 * kMiB, '\0'));
  repo_.Commit("binaries");

  testing::TempDir dir;
  auto store = config::Store::Open(dir.Join("settings.json")).Store;
  ASSERT_TRUE(store);
  ASSERT_FALSE(store
                   ->Update([](config::Settings& s) {
                     s.Git.PushLargeFileMB = 1;
                     return base::Err();
                   })
                   .Err);
  auto configured = Git::NewGit(store, nullptr, {});
  ASSERT_OK_AND_ASSIGN(auto plan, configured->PreparePush(ctx_, open(repo_, configured), {}));
  EXPECT_EQ(plan.Report.Files, 5);
  EXPECT_EQ(issueTexts(plan.Report.Issues),
            (std::vector<std::string>{"warn|push_preflight_large_file|at.bin|0|1.0 MiB|1048576"}));

  // Without settings the threshold is 10 MiB.
  ASSERT_OK_AND_ASSIGN(auto plain, prepare());
  EXPECT_TRUE(plain.Report.Issues.empty());
}

TEST(ServicePushPreflightThresholdTest, SettingIsBoundedInMiB) {
  constexpr int64_t kMiB = 1024 * 1024;
  const std::pair<int64_t, int64_t> cases[] = {
      {0, kMiB}, {-5, kMiB}, {1, kMiB}, {10, 10 * kMiB}, {2048, 2048 * kMiB}, {5000, 2048 * kMiB}};
  for (auto [setting, bytes] : cases) {
    SCOPED_TRACE(setting);
    EXPECT_EQ(preflightThresholdBytes(setting), bytes);
  }
}

TEST_F(ServicePushPreflightTest, ConflictMarkersAtTheirNewLines) {
  repo_.CommitFile("doc.txt", "a\nb\nc\n", "first");
  repo_.Git({"push", "-q", "-u", "origin", "main"});
  repo_.CommitFile("doc.txt", "a\n<<<<<<< ours\nb\n=======\nx\n>>>>>>> theirs\nc\n", "merge");
  repo_.CommitFile("notes.md", "Title\n=======\n", "notes");
  ASSERT_OK_AND_ASSIGN(auto plan, prepare());
  EXPECT_EQ(issueTexts(plan.Report.Issues),
            (std::vector<std::string>{"warn|push_preflight_conflict_markers|doc.txt|2|<<<<<<<|0",
                                      "warn|push_preflight_conflict_markers|doc.txt|4|=======|0",
                                      "warn|push_preflight_conflict_markers|doc.txt|6|>>>>>>>|0"}));
  EXPECT_EQ(plan.Report.Commits, 2);
  EXPECT_EQ(plan.Report.Files, 1);
  EXPECT_TRUE(plan.Report.Overridable());
}

// A push holding a merge reads its commits and then the merge's diff: what
// both show is still one finding.
TEST_F(ServicePushPreflightTest, AFindingSeenAgainInAMergeIsListedOnce) {
  repo_.CommitFile("doc.txt", "a\n", "first");
  repo_.Git({"push", "-q", "-u", "origin", "main"});
  repo_.Git({"switch", "-q", "-c", "topic"});
  repo_.CommitFile("doc.txt", "a\n<<<<<<< ours\n", "marker");
  repo_.Git({"switch", "-q", "main"});
  repo_.CommitFile("other.txt", "o\n", "other");
  repo_.Git({"merge", "-q", "--no-edit", "topic"});
  ASSERT_OK_AND_ASSIGN(auto plan, prepare());
  EXPECT_EQ(issueTexts(plan.Report.Issues),
            (std::vector<std::string>{"warn|push_preflight_conflict_markers|doc.txt|2|<<<<<<<|0"}));
  EXPECT_EQ(plan.Report.Warnings, 1);
}

TEST_F(ServicePushPreflightTest, ComparisonBaseIsChosenByTheRules) {
  // Nothing on any remote yet: everything reachable counts.
  repo_.CommitFile("a.txt", "a\n", "one");
  repo_.CommitFile("b.txt", "b\n", "two");
  ASSERT_OK_AND_ASSIGN(auto fresh, prepare());
  EXPECT_EQ(fresh.Report.Base, "");
  EXPECT_EQ(fresh.Report.Commits, 2);
  EXPECT_EQ(fresh.Report.Files, 2);

  repo_.Git({"push", "-q", "origin", "main"});
  // A branch unknown to the remote finds the closest remote-tracking ref.
  repo_.Git({"switch", "-q", "-c", "feature"});
  repo_.CommitFile("c.txt", "c\n", "three");
  ASSERT_OK_AND_ASSIGN(auto feature, prepare());
  EXPECT_EQ(feature.Report.Base, "origin/main");
  EXPECT_EQ(feature.Report.Commits, 1);
  EXPECT_EQ(feature.Report.Files, 1);

  // An upstream on another remote is not used for a push to origin ...
  testing::TempRepo other(true);
  repo_.Git({"remote", "add", "other", other.Root()});
  repo_.Git({"push", "-q", "-u", "other", "feature"});
  repo_.Git({"push", "-q", "origin", "main:feature"});
  repo_.CommitFile("d.txt", "d\n", "four");
  ASSERT_OK_AND_ASSIGN(auto elsewhere, prepare());
  EXPECT_EQ(elsewhere.Report.Remote, "origin");
  EXPECT_EQ(elsewhere.Report.Base, "origin/feature");
  EXPECT_EQ(elsewhere.Report.Commits, 2);

  // ... but one on origin is, whatever its branch is called.
  repo_.Git({"push", "-q", "origin", "feature~1:refs/heads/trunk"});
  repo_.Git({"branch", "-q", "--set-upstream-to=origin/trunk"});
  ASSERT_OK_AND_ASSIGN(auto upstream, prepare());
  EXPECT_EQ(upstream.Report.Base, "origin/trunk");
  EXPECT_EQ(upstream.Report.Commits, 1);

  // Pushing HEAD to a named branch compares with that remote branch.
  ASSERT_OK_AND_ASSIGN(auto as, prepare(target(kind::Head, "main")));
  EXPECT_EQ(as.Report.Kind, kind::Head);
  EXPECT_EQ(as.Report.Base, "origin/main");
  EXPECT_EQ(as.Report.Commits, 2);
}

// Text as UTF-16: little-endian, with or without a byte order mark.
std::string utf16(std::string_view ascii, bool bom) {
  std::string out = bom ? "\xFF\xFE" : "";
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

TEST_F(ServicePushPreflightTest, MessagesAndUTF16FilesAreScanned) {
  publish();
  // A key in a UTF-16 file that was published already is not reported again.
  repo_.CommitFile("old16.txt", utf16("a\nkey=" + kCloudKeyLine + "\n", true), "old");
  repo_.Git({"push", "-q", "origin", "main"});
  repo_.CommitFile("old16.txt", utf16("a\nkey=" + kCloudKeyLine + "\nb\n", true), "more");
  repo_.CommitFile("bom16.txt", utf16("x\nkey=" + kCloudKeyLine + "\n", true), "bom");
  repo_.CommitFile("bare16.txt", utf16("key=" + kCloudKeyLine + "\n", false), "bare");
  // A lone surrogate after the mark: not readable text.
  repo_.CommitFile("bad16.txt",
                   std::string("\xFF\xFE"
                               "a\0\n\0\x00\xD8",
                               8) +
                       utf16("z\n", false),
                   "bad");
  repo_.Git({"commit", "-q", "--allow-empty", "-m", "Deploy\n\nwith " + kCloudKeyLine});
  const std::string commit = repo_.Head().substr(0, 12);

  ASSERT_OK_AND_ASSIGN(auto plan, prepare());
  EXPECT_THAT(issueTexts(plan.Report.Issues),
              UnorderedElementsAre("block|push_preflight_aws_key|bom16.txt|2||0",
                                   "block|push_preflight_aws_key|bare16.txt|1||0",
                                   "warn|push_preflight_incomplete|bad16.txt|0|utf-16|0",
                                   "block|push_preflight_aws_key|commit " + commit + "|3||0"));

  // A tag on a published commit still carries its message.
  repo_.Git({"push", "-q", "origin", "main"});
  repo_.Git({"tag", "-a", "-m", "Release\n\ntoken " + kCloudKeyLine, "v9"});
  ASSERT_OK_AND_ASSIGN(auto tagged, prepare(target(kind::Tag, "", "v9")));
  EXPECT_EQ(tagged.Report.Commits, 0);
  ASSERT_EQ(tagged.Report.Tags.size(), 1u);
  EXPECT_TRUE(tagged.Report.Tags[0].Published);
  EXPECT_THAT(issueTexts(tagged.Report.Issues),
              ElementsAre("block|push_preflight_aws_key|tag v9|3||0"));
  EXPECT_TRUE(tagged.Approval.Token.empty());
  ASSERT_OK_AND_ASSIGN(auto all, prepare(target(kind::Tags)));
  EXPECT_EQ(all.Report.Blocking, 1);
}

TEST_F(ServicePushPreflightTest, TagPushesScanOnlyUnpublishedTags) {
  publish();
  repo_.Git({"tag", "v1"});
  repo_.CommitFile("keys.env", "aws_access_key_id=" + kCloudKeyLine + "\n", "keys");
  repo_.Git({"tag", "-a", "-m", "release", "v2"});

  ASSERT_OK_AND_ASSIGN(auto published, prepare(target(kind::Tag, "", "v1")));
  const auto& p = published.Report;
  EXPECT_EQ(p.Kind, kind::Tag);
  EXPECT_EQ(p.Tag, "v1");
  ASSERT_EQ(p.Tags.size(), 1u);
  EXPECT_TRUE(p.Tags[0].Published);
  EXPECT_EQ(p.Commits, 0);
  EXPECT_EQ(p.TagsScanned, 1);
  EXPECT_TRUE(p.Clean());

  ASSERT_OK_AND_ASSIGN(auto fresh, prepare(target(kind::Tag, "", " v2 ")));
  const auto& f = fresh.Report;
  EXPECT_EQ(fresh.Head, repo_.Head());  // the annotated tag peeled
  EXPECT_EQ(f.Base, "origin/main");
  EXPECT_EQ(f.Commits, 1);
  EXPECT_EQ(f.Blocking, 1);
  ASSERT_EQ(f.Tags.size(), 1u);
  const auto& row = f.Tags[0];
  EXPECT_EQ(row.Name, "v2");
  EXPECT_EQ(row.Commit, repo_.Head());
  EXPECT_FALSE(row.Published);
  EXPECT_EQ(row.Base, "origin/main");
  EXPECT_EQ(row.Blocking, 1);
  EXPECT_EQ(issueTexts(row.Issues), issueTexts(f.Issues));
  EXPECT_TRUE(fresh.Approval.Token.empty());
}

TEST_F(ServicePushPreflightTest, AllTagsStopAtTheScanCap) {
  publish();
  repo_.Git({"tag", "a-published"});
  for (int i = 1; i <= 25; ++i) {
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    repo_.CommitFile("f" + n + ".txt", n + "\n", "commit " + n);
    repo_.Git({"tag", "t" + n});
  }
  ASSERT_OK_AND_ASSIGN(auto plan, prepare(target(kind::Tags)));
  const auto& r = plan.Report;
  EXPECT_EQ(r.Kind, kind::Tags);
  ASSERT_EQ(r.Tags.size(), 21u);
  EXPECT_TRUE(r.Tags[0].Published);
  EXPECT_EQ(r.Tags[1].Name, "t01");
  EXPECT_EQ(r.Tags[1].Commits, 1);
  EXPECT_EQ(r.Tags[20].Name, "t20");
  EXPECT_EQ(r.Tags[20].Commits, 20);
  EXPECT_EQ(r.TagsScanned, 20);
  EXPECT_EQ(r.TagsSkipped, 5);
  EXPECT_TRUE(r.Truncated);
  EXPECT_EQ(r.Base, "");
  EXPECT_EQ(r.Commits, 0);
  EXPECT_EQ(issueTexts(r.Issues),
            (std::vector<std::string>{"warn|push_preflight_incomplete||0|tags|0"}));
  EXPECT_EQ(r.Warnings, 1);
  auto logged = lastRecord("push preflight scanned tags");
  ASSERT_TRUE(logged);
  EXPECT_EQ(testing::AttrOf<std::string>(*logged, "remote"), "origin");
  EXPECT_EQ(testing::AttrOf<int64_t>(*logged, "scanned"), 20);
  EXPECT_EQ(testing::AttrOf<int64_t>(*logged, "skipped"), 5);
  EXPECT_EQ(testing::AttrOf<int64_t>(*logged, "warnings"), 1);
  EXPECT_EQ(testing::AttrOf<bool>(*logged, "truncated"), true);
}

TEST_F(ServicePushPreflightTest, TagFingerprintFollowsEveryTag) {
  publish();
  repo_.Git({"tag", "v1"});
  const std::string id = open(repo_);
  auto head = [&] {
    auto st = svc_.repos().state(id);
    EXPECT_TRUE(st);
    auto resolved = preflightResolveTarget(ctx_, (*st)->runner, target(kind::Tags));
    EXPECT_THAT(resolved, IsOk());
    return resolved ? resolved->Head : std::string();
  };
  const std::string first = head();
  EXPECT_TRUE(first.starts_with("tags:"));
  EXPECT_EQ(first.size(), 5u + 64u);
  EXPECT_EQ(head(), first);
  repo_.CommitFile("n.txt", "n\n", "next");
  repo_.Git({"tag", "v2"});
  const std::string added = head();
  EXPECT_NE(added, first);
  repo_.Git({"tag", "-f", "v1"});
  EXPECT_NE(head(), added);
}

TEST_F(ServicePushPreflightTest, LimitsOfCommitsAndFiles) {
  // Caps of 5 commits and 20 files: one commit adding 21 files, then 5 more.
  svc_ = NewTestService(nullptr, nullptr, log_.logger,
                        {.PreflightMaxCommits = 5, .PreflightMaxFiles = 20});
  git_ = svc_.git;
  std::string stream = "blob\nmark :1\ndata 2\nx\n";
  stream +=
      "commit refs/heads/main\nmark :2\ncommitter T <t@example.com> 1600000000 +0000\n"
      "data 4\nbulk\n";
  for (int i = 0; i <= 20; ++i) stream += "M 100644 :1 f/" + std::to_string(i) + "\n";
  for (int i = 0; i < 5; ++i) {
    stream += "commit refs/heads/main\ncommitter T <t@example.com> 1600000000 +0000\ndata 1\nc\n";
  }
  auto imported = testing::RunGit(repo_.Root(), {"fast-import", "--quiet"}, stream);
  ASSERT_EQ(imported.ExitStatus, 0) << imported.Stderr;

  ASSERT_OK_AND_ASSIGN(auto plan, prepare());
  EXPECT_EQ(plan.Report.Commits, 5);
  EXPECT_EQ(plan.Report.Files, 20);
  EXPECT_TRUE(plan.Report.Truncated);
  EXPECT_TRUE(plan.Report.Issues.empty());
}

TEST_F(ServicePushPreflightTest, ShallowHistoryIsNeverClean) {
  repo_.CommitFile("a.txt", "a\n", "one");
  repo_.CommitFile("b.txt", "b\n", "two");
  repo_.Git({"push", "-q", "origin", "main"});
  testing::TempDir dir;
  auto cloned = testing::RunGit(
      dir.Path(), {"clone", "-q", "--depth", "1", "file://" + origin_.Root(), "clone"});
  ASSERT_EQ(cloned.ExitStatus, 0) << cloned.Stderr;
  ASSERT_OK_AND_ASSIGN(auto plan, git_->PreparePush(ctx_, openPath(dir.Join("clone")), {}));
  EXPECT_TRUE(plan.Report.Incomplete);
  EXPECT_EQ(plan.Report.Commits, 0);
  EXPECT_EQ(issueTexts(plan.Report.Issues),
            (std::vector<std::string>{"warn|push_preflight_incomplete||0|shallow|0"}));
  EXPECT_FALSE(plan.Report.Clean());
  EXPECT_TRUE(plan.Approval.Token.empty());
}

TEST_F(ServicePushPreflightTest, RefusesTargetsAndRepositoriesItCannotScan) {
  repo_.CommitFile("a.txt", "a\n", "one");
  struct Case {
    std::string name;
    PushTarget t;
    std::string code, msg, what;
  } cases[] = {
      {"remote like an option", target(kind::Branch, "main", "", "-oops"), "validation",
       "invalid push target", ""},
      {"branch like an option", target("", "--upload-pack=touch"), "validation",
       "invalid push target", ""},
      {"tag like an option", target(kind::Tag, "", " -d"), "validation", "invalid push target", ""},
      {"unknown kind", target("mirror"), "validation", "unknown push target", ""},
      {"head without a branch", target(kind::Head), "push_preflight_ref", "no remote branch name",
       ""},
      {"no tag", target(kind::Tag), "push_preflight_ref", "no tag to push", ""},
      {"missing tag", target(kind::Tag, "", "v9"), "push_preflight_ref", "",
       "git.push.preflight: tag \"v9\" has no local commit"},
      {"missing branch", target(kind::Branch, "nope"), "push_preflight_ref", "",
       "git.push.preflight: branch \"nope\" has no local commit"},
  };
  const std::string id = open(repo_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto plan = git_->PreparePush(ctx_, id, c.t);
    ASSERT_FALSE(plan);
    EXPECT_THAT(plan.error(), testing::HasCode(c.code, "git.push.preflight", c.msg));
    if (!c.what.empty()) {
      EXPECT_EQ(plan.error().what(), c.what);
    }
  }
  const std::string commands = traces(id);
  EXPECT_EQ(commands.find("oops"), std::string::npos);
  EXPECT_EQ(commands.find("upload-pack"), std::string::npos);

  repo_.Git({"switch", "-q", "--detach"});
  auto detached = git_->PreparePush(ctx_, id, {});
  ASSERT_FALSE(detached);
  EXPECT_THAT(detached.error(),
              testing::HasCode("push_preflight_ref", "git.push.preflight", "no branch to push"));

  testing::TempRepo empty;
  auto unborn = git_->PreparePush(ctx_, open(empty), target(kind::Head, "main"));
  ASSERT_FALSE(unborn);
  EXPECT_THAT(unborn.error(),
              testing::HasCode("push_preflight_ref", "git.push.preflight", "HEAD has no commit"));

  // A partial clone is refused before its target is looked at.
  repo_.Git({"config", "remote.origin.promisor", "true"});
  auto partial = git_->PreparePush(ctx_, id, target("mirror"));
  ASSERT_FALSE(partial);
  EXPECT_THAT(partial.error(),
              testing::HasCode("push_preflight_unsupported", "git.push.preflight",
                               "partial clone needs network access to read missing objects"));

  testing::TempDir plain;
  auto none = git_->PreparePush(ctx_, openPath(plain.Path()), {});
  ASSERT_FALSE(none);
  EXPECT_THAT(none.error(),
              testing::HasCode("git_not_repo", "git.push.preflight", "no git repository"));

  auto [cancelled, cancel] = base::WithCancel(ctx_);
  cancel();
  repo_.Git({"config", "--unset", "remote.origin.promisor"});
  auto stopped = git_->PreparePush(cancelled, id, {});
  ASSERT_FALSE(stopped);
  EXPECT_THAT(stopped.error(), testing::HasCode("cancelled", "git.push.preflight", ""));
}

TEST(ServicePushPreflightDigestTest, CoversWhatTheUserReviews) {
  model::PushPreflight report;
  report.Kind = "tags";
  report.Remote = "origin";
  report.Base = "origin/main";
  report.Issues.push_back({"warn", code::Incomplete, "", 0, "tags", 0});
  model::PushPreflightTag row;
  row.Name = "v1";
  row.Commit = std::string(40, 'a');
  row.Commits = 3;
  row.Issues.push_back({"block", code::AWSKey, "k.env", 4, "", 0});
  report.Tags.push_back(row);

  const std::string digest = pushReportDigest(report);
  ASSERT_EQ(digest.size(), 64u);
  EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);

  struct Case {
    std::string name;
    void (*change)(model::PushPreflight&);
    bool same;
  } cases[] = {
      {"base", [](model::PushPreflight& r) { r.Base = "other/main"; }, true},
      {"row commits", [](model::PushPreflight& r) { r.Tags[0].Commits = 9; }, true},
      {"row issue bytes", [](model::PushPreflight& r) { r.Tags[0].Issues[0].Bytes = 7; }, true},
      {"blocking count", [](model::PushPreflight& r) { r.Blocking = 5; }, true},
      {"row issue line", [](model::PushPreflight& r) { r.Tags[0].Issues[0].Line = 5; }, false},
      {"issue bytes", [](model::PushPreflight& r) { r.Issues[0].Bytes = 1; }, false},
      {"truncated", [](model::PushPreflight& r) { r.Truncated = true; }, false},
      {"row published", [](model::PushPreflight& r) { r.Tags[0].Published = true; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model::PushPreflight changed = report;
    c.change(changed);
    EXPECT_EQ(pushReportDigest(changed) == digest, c.same);
  }
}

}  // namespace
}  // namespace larkspire::service
