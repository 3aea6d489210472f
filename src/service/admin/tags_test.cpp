/*
 * Checks the git service's tag operations against real temporary repositories: listing, creating,
 * renaming, pushing, deleting, release notes and signature checks. A test calls the service
 * through git_ and then reads the outcome back with plain git commands, so the expected state does
 * not rest on the code under test. The fixtures build on each other: one gives a repository with a
 * single commit, and the next adds a bare remote that already has main. Refusals are written as
 * tables of requests and expected error codes, followed by a look at the refs to show that nothing
 * was left behind. Signing is played by small shell scripts set as gpg.program, and the parser
 * behind signature checks is also tested alone on fixed text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "apperr/error.h"
#include "base/strings.h"
#include "service/admin/admin.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "testing/fake_exec.h"
#include "testing/log_capture.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

// Requests name only the fields that matter.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::service {
namespace {

using testing::Trimmed;

using ::testing::_;
using ::testing::ElementsAre;
using testing::HasCode;
using testing::IsOk;
using ::testing::UnorderedElementsAreArray;

// The object a ref names in repo; empty when it does not exist.
std::string ref(const testing::TempRepo& repo, const std::string& name) {
  // RunGit's exit status is ignored on purpose: with --verify -q, rev-parse prints nothing for an
  // unknown name, so a missing ref comes back as an empty string that tests can compare with.
  return Trimmed(testing::RunGit(repo.Root(), {"rev-parse", "--verify", "-q", name}).Stdout);
}

// getline drops each newline, and a final newline adds no empty entry: "a\nb\n" gives two lines.
// The size can therefore be used as a count of notes.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Git picks the abbreviation length for the repository, so expected text must ask it rather than
// cut the hash at a fixed length.
std::string shortHash(const testing::TempRepo& repo, const std::string& rev) {
  return Trimmed(repo.Git({"rev-parse", "--short", rev}));
}

// The raw message of a tag object (everything after its header).
std::string tagObjectMessage(const testing::TempRepo& repo, const std::string& tag) {
  // The full ref name keeps a branch of the same name from being read instead.
  std::string object = repo.Git({"cat-file", "tag", "refs/tags/" + tag});
  // The header ends at the first blank line, and +2 steps over both newlines. A signature stored
  // after the message is part of the result, so an exact comparison also shows whether one is
  // left.
  return object.substr(object.find("\n\n") + 2);
}

// A signing program that signs anything, and verifies as good or bad.
constexpr std::string_view kSign =
    "cat >/dev/null\n"
    "printf '[GNUPG:] KEY_CONSIDERED X 0\\n[GNUPG:] SIG_CREATED D 1 8 00 0 0\\n' >&2\n"
    "printf -- '-----BEGIN PGP SIGNATURE-----\\n\\nc2ln\\n-----END PGP SIGNATURE-----\\n'\n";

// Writes one script for both of git's uses of the program. When --verify is among the arguments it
// drains its input, runs the given fragment and exits with $rc, so the fragment must set rc.
// Otherwise it falls through to kSign, which reports SIG_CREATED on stderr and prints an armored
// block on stdout; git needs that status line to accept the signing. Reading all of stdin first
// keeps git from writing into a closed pipe.
std::string signer(const testing::TempDir& bin, const std::string& name, std::string_view verify) {
  return testing::FakeExecutable(bin.Path(), name,
                                 "case \"$*\" in *--verify*) cat >/dev/null\n" +
                                     std::string(verify) + "\nexit $rc;;\nesac\n" +
                                     std::string(kSign));
}

class ServiceTagsTest : public ServiceRepoFixture {
 protected:
  // Runs in the body, not in an initializer, because the service is handed log_.logger and log_ is
  // constructed just before the body starts.
  ServiceTagsTest() {
    svc_ = NewTestService(nullptr, nullptr, log_.logger);
    git_ = svc_.git;
  }

  void SetUp() override {
    // The commit comes before open(), so the repository already has a HEAD when the service first
    // sees it.
    first_ = repo_.CommitFile("a.txt", "one\n", "first");
    open();
  }

  // With a name alone this asks for a lightweight tag on HEAD. The three flags are annotated, sign
  // and delete in that order, so req("v1", {}, {}, false, false, true) deletes v1. It reads id_
  // when called, so it belongs after SetUp.
  model::TagRequest req(std::string name, std::string target = {}, std::string message = {},
                        bool annotated = false, bool sign = false, bool del = false) {
    return {.RepoID = id_,
            .Name = std::move(name),
            .Target = std::move(target),
            .Message = std::move(message),
            .Annotated = annotated,
            .Sign = sign,
            .Delete = del};
  }

  // Sets the repository's signing program.
  void useSigner(const std::string& program) { repo_.Git({"config", "gpg.program", program}); }

  testing::RecordingLogger log_;
  // Hash of the commit made in SetUp; tests use it as the older commit once they have added
  // another.
  std::string first_;
};

TEST_F(ServiceTagsTest, ListsLightweightAndAnnotatedTags) {
  const std::string second = repo_.CommitFile("a.txt", "two\n", "second commit");
  repo_.Git({"tag", "light", first_});
  repo_.Git({"tag", "-a", "-m", "Release one\n\nBody", "v1", second});
  // A branch of the same name does not hide the tag.
  repo_.Git({"branch", "v1", first_});

  auto tags = git_->Tags(ctx_, id_);
  ASSERT_THAT(tags, IsOk());
  ASSERT_EQ(tags->size(), 2u);
  const model::Tag& light = (*tags)[0];
  EXPECT_EQ(light.Name, "light");
  EXPECT_FALSE(light.Annotated);
  EXPECT_EQ(light.Object, first_);
  // A lightweight tag is just a ref to the commit, so object and target are the same. With no
  // tagger or message of its own, it shows the commit's subject and an empty tagger.
  EXPECT_EQ(light.Target, first_);
  EXPECT_EQ(light.Tagger, "");
  EXPECT_EQ(light.Message, "first");
  // %ct is the committer date in Unix seconds, the date a lightweight tag borrows from its commit.
  EXPECT_EQ(light.Time.Unix(),
            std::stoll(Trimmed(repo_.Git({"log", "-1", "--format=%ct", first_}))));

  const model::Tag& v1 = (*tags)[1];
  EXPECT_EQ(v1.Name, "v1");
  EXPECT_TRUE(v1.Annotated);
  // For an annotated tag, Object is the tag object's own hash and Target the commit it leads to,
  // so the two must differ.
  EXPECT_EQ(v1.Object, ref(repo_, "refs/tags/v1"));
  EXPECT_NE(v1.Object, second);
  EXPECT_EQ(v1.Target, second);
  EXPECT_FALSE(v1.Tagger.empty());
  // Just the subject line is listed; "Body", after the blank line, is left out.
  EXPECT_EQ(v1.Message, "Release one");

  // A path that is not a repository must give an error, not an empty list.
  EXPECT_THAT(git_->Tags(ctx_, "/no/such/repo"), HasCode(apperr::codes::GitNotRepo));
}

TEST_F(ServiceTagsTest, CreatesAndDeletesTags) {
  const std::string second = repo_.CommitFile("a.txt", "two\n", "second");

  // A blank target tags HEAD; a lightweight tag ignores a message.
  ASSERT_THAT(git_->Tag(ctx_, req(" light ", "  ", "ignored")), IsOk());
  // The name was trimmed from " light ", and the target is the second commit because HEAD had
  // moved there before the call.
  EXPECT_EQ(ref(repo_, "refs/tags/light"), second);

  ASSERT_THAT(git_->Tag(ctx_, req("v1", first_, "Release one", true)), IsOk());
  // ^{commit} follows the tag object to its commit; without it the result would be the tag
  // object's hash and could not equal first_.
  EXPECT_EQ(ref(repo_, "refs/tags/v1^{commit}"), first_);
  // cat-file -t answers "commit" for a lightweight tag, so "tag" proves that a tag object was
  // written.
  EXPECT_EQ(Trimmed(repo_.Git({"cat-file", "-t", "v1"})), "tag");

  ASSERT_THAT(git_->Tag(ctx_, req("v1", {}, {}, false, false, true)), IsOk());
  EXPECT_EQ(ref(repo_, "refs/tags/v1"), "");

  // Signed and annotated with a message: a signed tag.
  testing::TempDir bin;
  // The script lives in bin, so bin must stay in scope for as long as git may run the program.
  useSigner(signer(bin, "gpg", "rc=0"));
  ASSERT_THAT(git_->Tag(ctx_, req("s1", {}, "Signed", true, true)), IsOk());
  EXPECT_NE(repo_.Git({"cat-file", "tag", "s1"}).find("BEGIN PGP SIGNATURE"), std::string::npos);
}

TEST_F(ServiceTagsTest, RefusesBadTagRequests) {
  using apperr::codes::Validation;
  repo_.Git({"tag", "taken"});
  // The expected op shows how far a request got: a blank name fails under "git.tag", before create
  // and delete part ways, and later refusals carry "git.tag.create" or "git.tag.delete". The code
  // "git" marks requests that pass the service's own checks and are turned down by git.
  struct Case {
    std::string name;
    model::TagRequest req;
    std::string code, op, msg;
  };
  // Names are trimmed before they are judged: " -f" is refused as an option and " HEAD " as a
  // reserved name, although both begin with a blank.
  const std::vector<Case> cases = {
      {"blank name", req("  "), Validation, "git.tag", "tag name is required"},
      {"blank name to delete", req("", {}, {}, false, false, true), Validation, "git.tag",
       "tag name is required"},
      {"option-like name", req(" -f"), Validation, "git.tag.create", "invalid tag name"},
      {"option-like name to delete", req("-d", {}, {}, false, false, true), Validation,
       "git.tag.delete", "invalid tag name"},
      {"option-like target", req("t", "--points-at=HEAD"), Validation, "git.tag.create",
       "invalid tag target"},
      {"signed without message", req("t", {}, "  ", false, true), Validation, "git.tag.create",
       "signed tags need a message"},
      // No "-m": the runner's editor gives git no message, and git refuses.
      {"annotated without message", req("t", {}, " ", true), "git", "git.tag.create", ""},
      {"existing tag", req("taken"), "git", "git.tag.create", ""},
      {"HEAD", req(" HEAD "), Validation, "git.tag.create", "a branch or HEAD has this name"},
      {"a branch's name", req("main"), Validation, "git.tag.create",
       "a branch or HEAD has this name"},
      {"unknown target", req("t", "nosuch"), "git", "git.tag.create", ""},
      {"deleting an unknown tag", req("nosuch", {}, {}, false, false, true), "git",
       "git.tag.delete", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(git_->Tag(ctx_, c.req), HasCode(c.code, c.op, c.msg));
  }
  // Several rows share the name t, so one look after the loop covers them all: no refused request
  // may have created it.
  EXPECT_EQ(ref(repo_, "refs/tags/t"), "");
  EXPECT_EQ(ref(repo_, "refs/tags/-f"), "");
  EXPECT_EQ(ref(repo_, "refs/tags/HEAD"), "");
  EXPECT_EQ(ref(repo_, "refs/tags/main"), "");
}

TEST_F(ServiceTagsTest, RenamesAnnotatedTagsWithTheirMessageAndCommit) {
  const std::string second = repo_.CommitFile("a.txt", "two\n", "second");
  // Made outside, with a message git's default clean-up would change.
  const std::string message = "Release one\n\n# not a comment\ntrailing blanks  \n";
  // The message goes in on stdin through "-F -". Without --cleanup=verbatim git would drop the "#"
  // line and the trailing blanks here, and the comparison after the rename would prove nothing.
  ASSERT_EQ(testing::RunGit(repo_.Root(),
                            {"tag", "-a", "--cleanup=verbatim", "-F", "-", "v1", first_}, message)
                .ExitStatus,
            0);
  repo_.Git({"tag", "light", second});
  // Empties the log, so that the exact match further down sees the two renames and no earlier
  // lines.
  log_.handler->TakeLines();

  ASSERT_THAT(git_->RenameTag(ctx_, id_, " v1 ", "release-1"), IsOk());
  EXPECT_EQ(ref(repo_, "refs/tags/v1"), "");
  // HEAD is at the second commit by now, so this shows that the rename keeps the tag's own commit
  // instead of tagging HEAD.
  EXPECT_EQ(ref(repo_, "refs/tags/release-1^{commit}"), first_);
  EXPECT_EQ(Trimmed(repo_.Git({"cat-file", "-t", "release-1"})), "tag");
  EXPECT_EQ(tagObjectMessage(repo_, "release-1"), message);

  ASSERT_THAT(git_->RenameTag(ctx_, id_, "light", "lighter"), IsOk());
  EXPECT_EQ(ref(repo_, "refs/tags/lighter"), second);
  EXPECT_EQ(ref(repo_, "refs/tags/light"), "");
  EXPECT_THAT(log_.handler->TakeLines(), ElementsAre("INFO tag renamed from=v1 to=release-1",
                                                     "INFO tag renamed from=light to=lighter"));

  // The same name after trimming: nothing runs.
  ASSERT_THAT(git_->RenameTag(ctx_, id_, "lighter", " lighter "), IsOk());
  // The tag has to survive: asking git to create it again would fail because it exists, and
  // deleting the old name would delete the tag itself.
  EXPECT_EQ(ref(repo_, "refs/tags/lighter"), second);
}

// A tag's signature covers its header, which contains the tag name. Under a new name the old
// signature could no longer match, so the rename keeps the message and drops the signature.
TEST_F(ServiceTagsTest, ARenamedSignedTagKeepsItsMessageWithoutTheSignature) {
  testing::TempDir bin;
  useSigner(signer(bin, "gpg", "rc=0"));
  repo_.Git({"tag", "-s", "-m", "Signed release", "s1"});

  ASSERT_THAT(git_->RenameTag(ctx_, id_, "s1", "s2"), IsOk());
  // An exact match: any left-over part of the armored block would show up after the message.
  EXPECT_EQ(tagObjectMessage(repo_, "s2"), "Signed release\n");
  auto v = git_->VerifyTag(ctx_, id_, "s2");
  ASSERT_THAT(v, IsOk());
  // "N" stands for no signature, as opposed to one that fails to verify.
  EXPECT_EQ(v->Status, "N");
}

TEST_F(ServiceTagsTest, ARenameCutsOnlyTheSignatureThatEndsTheTag) {
  testing::TempDir bin;
  useSigner(signer(bin, "gpg", "rc=0"));
  // This text is part of the message, although it looks just like a signature block and ends with
  // the END line.
  const std::string quoted =
      "Release\n\nQuoted:\n-----BEGIN PGP SIGNATURE-----\nabc\n-----END PGP SIGNATURE-----\n";
  struct Case {
    // The name also serves as the tag name, so it must be a valid ref name: hyphens, no spaces.
    std::string name, message;
    bool sign;
  };
  // In the unsigned row text follows the block, so nothing may be cut. In the signed rows git
  // appends its own block after the message, so the tag holds two and just the last may go.
  // Cutting at the first BEGIN line would leave "Release\n\nQuoted:\n".
  const std::vector<Case> cases = {
      {"quoted-then-text", quoted + "\nMore text after.\n", false},
      {"quoted-at-end-of-signed", quoted, true},
      {"quoted-inside-signed", quoted + "\nMore text after.\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"tag", c.sign ? "-s" : "-a", "--cleanup=verbatim", "-F", "-",
                                     c.name};
    ASSERT_EQ(testing::RunGit(repo_.Root(), args, c.message).ExitStatus, 0);
    ASSERT_THAT(git_->RenameTag(ctx_, id_, c.name, c.name + "-renamed"), IsOk());
    EXPECT_EQ(tagObjectMessage(repo_, c.name + "-renamed"), c.message);
  }
}

TEST_F(ServiceTagsTest, RefusesBadRenames) {
  using apperr::codes::Validation;
  repo_.Git({"tag", "old"});
  repo_.Git({"tag", "other"});
  struct Case {
    std::string from, to, code, msg;
  };
  // Blanks around a name are trimmed, but a space, tab or line break inside one is refused. The
  // last row passes the service's checks and relies on git not to overwrite an existing tag.
  const std::vector<Case> cases = {
      {"", "new", Validation, "tag names are required"},
      {"old", " ", Validation, "tag names are required"},
      {"-old", "new", Validation, "invalid tag name"},
      {"old", "--force", Validation, "invalid tag name"},
      {"old", "a b", Validation, "invalid tag name"},
      {"old", "a\tb", Validation, "invalid tag name"},
      {"old", "a\nb", Validation, "invalid tag name"},
      {"old", "a\rb", Validation, "invalid tag name"},
      {"missing", "new", Validation, "tag does not exist"},
      {"old", "HEAD", Validation, "a branch or HEAD has this name"},
      {"old", "main", Validation, "a branch or HEAD has this name"},
      // git refuses to overwrite; both tags stay.
      {"old", "other", "git", ""},
  };
  for (const Case& c : cases) {
    // Quoting makes the tabs and line breaks in the names visible in the trace.
    SCOPED_TRACE(base::Quote(c.from) + " -> " + base::Quote(c.to));
    EXPECT_THAT(git_->RenameTag(ctx_, id_, c.from, c.to), HasCode(c.code, "git.tag.rename", c.msg));
  }
  EXPECT_EQ(ref(repo_, "refs/tags/old"), first_);
  EXPECT_EQ(ref(repo_, "refs/tags/other"), first_);
  // Three rows use "new" as the target with a bad or missing source; none of them may create it.
  EXPECT_EQ(ref(repo_, "refs/tags/new"), "");
  EXPECT_EQ(ref(repo_, "refs/tags/main"), "");
}

// A bare "origin" that has main.
class ServiceTagPushTest : public ServiceTagsTest {
 protected:
  // The base SetUp must come first: it makes the commit on main that is pushed here. origin_ is a
  // member, so it already exists when its path is added as the remote.
  void SetUp() override {
    ServiceTagsTest::SetUp();
    repo_.Git({"remote", "add", "origin", origin_.Root()});
    repo_.Git({"push", "-q", "origin", "main"});
  }
  // Reads the remote repository directly, so a result cannot come from something the local one
  // merely remembers. Empty means the tag is not there.
  std::string remoteTag(const std::string& tag) const { return ref(origin_, "refs/tags/" + tag); }

  testing::TempRepo origin_{true};
};

TEST_F(ServiceTagPushTest, CreatesRenamesPushesAndDeletesTagsOnARemote) {
  ASSERT_THAT(git_->Tag(ctx_, req("v1", {}, "One", true)), IsOk());
  // This is the hash of the tag object, not of the commit, so equality on the remote shows that
  // the annotated tag itself arrived.
  const std::string v1 = ref(repo_, "refs/tags/v1");
  // A blank remote is origin.
  ASSERT_THAT(git_->PushTag(ctx_, id_, " v1 ", "", {}), IsOk());
  EXPECT_EQ(remoteTag("v1"), v1);

  // Renamed locally, then published under the new name, the old one deleted there.
  ASSERT_THAT(git_->RenameTag(ctx_, id_, "v1", "v1.0"), IsOk());
  // The full name is not prefixed twice.
  ASSERT_THAT(git_->PushTag(ctx_, id_, "refs/tags/v1.0", "origin", {}), IsOk());
  EXPECT_EQ(ref(origin_, "refs/tags/v1.0^{commit}"), first_);
  log_.handler->TakeLines();
  // A blank remote means origin here too, and the log line names it as such. PushAllTags differs:
  // it refuses a blank remote.
  ASSERT_THAT(git_->DeleteRemoteTag(ctx_, id_, "v1", ""), IsOk());
  EXPECT_EQ(remoteTag("v1"), "");
  EXPECT_THAT(log_.handler->TakeLines(),
              ElementsAre("INFO remote tag deleted remote=origin tag=v1"));

  // Every tag at once, a new commit's tag among them.
  const std::string second = repo_.CommitFile("b.txt", "b\n", "second");
  // v2 goes on the new HEAD, a commit the remote does not have yet, so pushing the tags must carry
  // that commit along.
  ASSERT_THAT(git_->Tag(ctx_, req("v2")), IsOk());
  ASSERT_THAT(git_->Tag(ctx_, req("v3", first_)), IsOk());
  ASSERT_THAT(git_->PushAllTags(ctx_, id_, " origin ", {}), IsOk());
  EXPECT_EQ(remoteTag("v2"), second);
  EXPECT_EQ(remoteTag("v3"), first_);

  // Deleted locally, it stays on the remote until deleted there.
  ASSERT_THAT(git_->Tag(ctx_, req("v2", {}, {}, false, false, true)), IsOk());
  // Deleting through Tag touches the local repository alone.
  EXPECT_EQ(remoteTag("v2"), second);
  ASSERT_THAT(git_->DeleteRemoteTag(ctx_, id_, "refs/tags/v2", "origin"), IsOk());
  EXPECT_EQ(remoteTag("v2"), "");
}

TEST_F(ServiceTagPushTest, RefusesBadPushesBeforeGitRuns) {
  using apperr::codes::Validation;
  // v1 exists locally, so rows that use it fail for the argument they test and not for a missing
  // tag.
  repo_.Git({"tag", "v1"});
  using Call = std::function<base::Err()>;
  const model::PushApproval none;
  const model::PushApproval forged{.Token = "forged"};
  struct Case {
    std::string name;
    // Calls are stored and run inside the loop, under their own trace. They capture by reference,
    // so they must run while none and forged are in scope.
    Call call;
    std::string code, op, msg;
  };
  // The refused names would mean something else to git: "v1:main" is a refspec that writes a
  // branch, "v*" a pattern, "--all" an option, and "--receive-pack=..." names a program to run.
  // The checks therefore come before a git command line is built from them.
  const std::vector<Case> cases = {
      {"push: blank tag", [&] { return git_->PushTag(ctx_, id_, " ", "origin", none); }, Validation,
       "git.tag.push", "missing tag"},
      {"push: option-like tag", [&] { return git_->PushTag(ctx_, id_, "--all", "origin", none); },
       Validation, "git.tag.push", "invalid tag name"},
      {"push: refspec tag", [&] { return git_->PushTag(ctx_, id_, "v1:main", "origin", none); },
       Validation, "git.tag.push", "invalid tag name"},
      {"push: pattern tag", [&] { return git_->PushTag(ctx_, id_, "v*", "origin", none); },
       Validation, "git.tag.push", "invalid tag name"},
      {"push: option-like remote",
       [&] { return git_->PushTag(ctx_, id_, "v1", "--receive-pack=touch x", none); }, Validation,
       "git.tag.push", "invalid remote"},
      {"push: forged approval", [&] { return git_->PushTag(ctx_, id_, "v1", "origin", forged); },
       apperr::codes::PushPreflightRequired, "", ""},
      {"push: unknown tag", [&] { return git_->PushTag(ctx_, id_, "nosuch", "origin", none); },
       apperr::codes::PushPreflightRef, "", ""},
      {"push all: blank remote", [&] { return git_->PushAllTags(ctx_, id_, "  ", none); },
       Validation, "git.tag.push-all", "missing remote"},
      {"push all: option-like remote",
       [&] { return git_->PushAllTags(ctx_, id_, "--mirror", none); }, Validation,
       "git.tag.push-all", "invalid remote"},
      {"push all: forged approval", [&] { return git_->PushAllTags(ctx_, id_, "origin", forged); },
       apperr::codes::PushPreflightRequired, "", ""},
      {"remote delete: blank tag", [&] { return git_->DeleteRemoteTag(ctx_, id_, "", "origin"); },
       Validation, "git.tag.push-delete", "missing tag"},
      {"remote delete: option-like tag",
       [&] { return git_->DeleteRemoteTag(ctx_, id_, "--all", "origin"); }, Validation,
       "git.tag.push-delete", "invalid tag name"},
      {"remote delete: refspec tag",
       [&] { return git_->DeleteRemoteTag(ctx_, id_, "x:refs/heads/main", "origin"); }, Validation,
       "git.tag.push-delete", "invalid tag name"},
      {"remote delete: option-like remote",
       [&] { return git_->DeleteRemoteTag(ctx_, id_, "v1", "-o"); }, Validation,
       "git.tag.push-delete", "invalid remote"},
      {"remote delete: unknown remote",
       [&] { return git_->DeleteRemoteTag(ctx_, id_, "v1", "nosuch"); }, "git",
       "git.tag.push-delete", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows with an empty op are those expecting a preflight code, and they are compared by code
    // alone; the others must match op and message as well.
    if (c.op.empty() && c.code != "git") {
      EXPECT_THAT(c.call(), HasCode(c.code));
    } else {
      EXPECT_THAT(c.call(), HasCode(c.code, c.op, c.msg));
    }
  }
  // No row may have reached the remote: v1 was not published, and main, the target of the refspec
  // rows, still names its commit.
  EXPECT_EQ(remoteTag("v1"), "");
  EXPECT_EQ(ref(origin_, "refs/heads/main"), first_);
}

// Approval and push are two steps, and the tag can move between them. The push must compare the
// tag's present commit with the approved one and ask for a new preflight when they differ.
TEST_F(ServiceTagPushTest, ATagMovedAfterItsApprovalIsNotPushed) {
  repo_.Git({"tag", "v1"});
  const std::string second = repo_.CommitFile("b.txt", "b\n", "second");
  // Admin is built directly, on the service's own repositories and snapshots, so that the test can
  // pass in its own gate.
  Admin admin(Env{svc_.parts.Repos, nullptr, nullptr, {}, {}}, svc_.parts.Snapshots);
  // The gate approved the first commit; by the time the lock is held the tag
  // names another.
  const Admin::PushGate approvedFirst = [&](repoState&, const model::PushTarget& target) {
    // The gate itself moves the tag, which makes the race repeatable: it returns an approval for
    // first_ while v1 already names second.
    repo_.Git({"tag", "-f", "v1", second});
    return base::Result<Admin::ApprovedPush>(Admin::ApprovedPush{target, first_});
  };
  EXPECT_THAT(admin.PushTag(ctx_, id_, "v1", "origin", approvedFirst),
              HasCode(apperr::codes::PushPreflightRequired, "git.tag.push", _));
  // The refusal must come before anything is sent; neither the approved commit nor the new one may
  // appear under v1.
  EXPECT_EQ(remoteTag("v1"), "");
}

// The history runs first (v1), second, a merge of side, third (v2), fourth. Notes for a revision
// cover the commits after the nearest earlier tag, up to and including the revision.
TEST_F(ServiceTagsTest, ReleaseNotesListTheCommitsSinceThePreviousTag) {
  repo_.Git({"tag", "v1"});
  const std::string c2 = repo_.CommitFile("a.txt", "2\n", "second");
  // A merge of a side branch: the side commit counts, the merge does not.
  repo_.Git({"switch", "-q", "-c", "side"});
  const std::string side = repo_.CommitFile("s.txt", "s\n", "side work");
  repo_.Git({"switch", "-q", "main"});
  // main has not moved since side branched off, so git would fast-forward; --no-ff forces the
  // merge commit that the notes must leave out.
  repo_.Git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
  const std::string c3 = repo_.CommitFile("a.txt", "3\n", "third");
  repo_.Git({"tag", "-a", "-m", "two", "v2"});
  const std::string c4 = repo_.CommitFile("a.txt", "4\n", "fourth");
  // A branch named like the earlier tag does not stand in for it.
  repo_.Git({"branch", "v1", c4});

  auto line = [&](const std::string& subject, const std::string& hash) {
    return "- " + subject + " (" + shortHash(repo_, hash) + ")";
  };
  // Commits made within one second may come in either order.
  struct Case {
    std::string revision;
    std::vector<std::string> want;
  };
  // A blank revision means HEAD, and v2 is then the previous tag, which leaves one commit. For v2
  // itself, its own tag does not count as the previous one, so the list starts after v1.
  const std::vector<Case> cases = {
      {"", {line("fourth", c4)}},
      {" HEAD ", {line("fourth", c4)}},
      {"v2", {line("third", c3), line("side work", side), line("second", c2)}},
      // The first tag: everything reachable from it.
      {"refs/tags/v1", {line("first", first_)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::Quote(c.revision));
    auto notes = git_->ReleaseNotes(ctx_, id_, c.revision);
    ASSERT_THAT(notes, IsOk());
    EXPECT_THAT(lines(*notes), UnorderedElementsAreArray(c.want));
  }

  // git log takes --output as an option that writes a file, so a revision that looks like an
  // option is refused before git runs.
  EXPECT_THAT(git_->ReleaseNotes(ctx_, id_, "--output=/tmp/x"),
              HasCode(apperr::codes::Validation, "git.release-notes", "invalid revision"));
  EXPECT_THAT(git_->ReleaseNotes(ctx_, id_, "nosuch"), HasCode("git", "git.release-notes", ""));
}

TEST_F(ServiceTagsTest, ReleaseNotesStopAtFiveHundredCommits) {
  std::string stream;
  // One fast-import stream is much quicker than 520 separate commits. Each entry has a one-byte
  // message, and its date is one second after the last.
  for (int i = 0; i < 520; ++i) {
    stream += "commit refs/heads/main\ncommitter T <t@example.com> " + std::to_string(i + 1) +
              " +0000\ndata 1\nc\n";
    // The first entry must name its parent, or the new main would not descend from the old one and
    // fast-import would refuse to move it. Later entries continue from the branch's current tip.
    if (i == 0) stream += "from " + first_ + "\n";
  }
  ASSERT_EQ(testing::RunGit(repo_.Root(), {"fast-import", "--quiet"}, stream).ExitStatus, 0);
  auto notes = git_->ReleaseNotes(ctx_, id_, "");
  ASSERT_THAT(notes, IsOk());
  // With no tag in the repository all 521 commits are reachable, the 520 imported and the first
  // one, so 500 is the cap and not the end of the history.
  EXPECT_EQ(lines(*notes).size(), 500u);
}

TEST_F(ServiceTagsTest, VerifiesTagSignatures) {
  testing::TempDir bin;
  // The fragments mimic gpg: machine-readable status lines on stdout, readable text on stderr, and
  // an exit code that git takes into account.
  const std::string good = signer(bin, "good",
                                  "printf '[GNUPG:] NEWSIG\\n[GNUPG:] GOODSIG ABC Tester\\n'\n"
                                  "echo 'gpg: Good signature from \"Tester\"' >&2\nrc=0");
  const std::string bad = signer(bin, "bad",
                                 "printf '[GNUPG:] NEWSIG\\n[GNUPG:] BADSIG ABC Tester\\n'\n"
                                 "echo 'gpg: BAD signature from \"Tester\"' >&2\nrc=1");
  const std::string silent = signer(bin, "silent", "rc=2");
  const std::string nokey =
      signer(bin, "nokey",
             "printf '[GNUPG:] NEWSIG\\n[GNUPG:] ERRSIG ABC 1 8 00 1700000000 9\\n'\n"
             "echo \"gpg: Can't check signature: No public key\" >&2\nrc=2");
  // 40,000 bytes go past the output limit checked at the end, and hold no status line to judge by.
  const std::string chatty = signer(bin, "chatty", "head -c 40000 /dev/zero | tr '\\0' x\nrc=2");
  // The scripts sign alike and differ just in how they verify, so any of them would do for making
  // the tags. The loop below swaps the program before each check.
  useSigner(good);
  repo_.Git({"tag", "-s", "-m", "Signed", "signed"});
  // A message that reads like a good verification report.
  repo_.Git({"tag", "-s", "-m",
             "Release\n\ngpg: Good signature from \"Tester\"\n[GNUPG:] GOODSIG ABC Tester\n"
             "Good \"git\" signature for t@example.com with ED25519 key SHA256:x",
             "spoofed"});
  repo_.Git({"tag", "-a", "-m", "Plain", "plain"});
  repo_.Git({"tag", "light"});
  // A lightweight tag on a signed commit: the commit's signature is not the tag's.
  repo_.Git({"commit", "-q", "-S", "--allow-empty", "-m", "signed commit"});
  repo_.Git({"tag", "on-signed-commit"});

  struct Case {
    std::string tag, program;
    bool signedTag, goodSig;
    std::string status, outputHas;
  };
  // "E" means that the signature could not be judged, which is kept apart from "B", a bad one. The
  // spoofed row must stay "E" although the message itself contains a GOODSIG line. The unsigned
  // tags run with the program that reports a bad signature, so "N" cannot have come from its
  // answer.
  const std::vector<Case> cases = {
      {"signed", good, true, true, "G", "GOODSIG ABC Tester"},
      {" signed ", bad, true, false, "B", "BADSIG ABC Tester"},
      {"signed", nokey, true, false, "E", "ERRSIG"},
      {"spoofed", nokey, true, false, "E", "ERRSIG"},
      {"signed", chatty, true, false, "E", "xxxx"},
      {"plain", bad, false, false, "N", ""},
      {"light", bad, false, false, "N", ""},
      {"on-signed-commit", bad, false, false, "N", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag + " with " + c.program);
    useSigner(c.program);
    auto v = git_->VerifyTag(ctx_, id_, c.tag);
    ASSERT_THAT(v, IsOk());
    EXPECT_EQ(v->Signed, c.signedTag);
    EXPECT_EQ(v->Good, c.goodSig);
    EXPECT_EQ(v->Status, c.status);
    // An empty outputHas is itself an expectation: with no signature there must be no output.
    if (c.outputHas.empty()) {
      EXPECT_EQ(v->Output, "");
    } else {
      EXPECT_NE(v->Output.find(c.outputHas), std::string::npos) << v->Output;
    }
  }

  // Output past 32,768 bytes is cut and marked.
  useSigner(chatty);
  auto v = git_->VerifyTag(ctx_, id_, "signed");
  ASSERT_THAT(v, IsOk());
  // The mark comes on top of the limit: 32,768 bytes kept, plus a newline and the three UTF-8
  // bytes of "…", makes 32,772.
  EXPECT_EQ(v->Output.size(), 32'768u + std::string("\n…").size());
  EXPECT_TRUE(v->Output.ends_with("\n…"));

  using apperr::codes::Validation;
  EXPECT_THAT(git_->VerifyTag(ctx_, id_, " "),
              HasCode(Validation, "git.tag.verify", "invalid tag name"));
  EXPECT_THAT(git_->VerifyTag(ctx_, id_, "--help"),
              HasCode(Validation, "git.tag.verify", "invalid tag name"));
  // The name is well formed, so it passes the service's check and it is git that reports the
  // missing tag.
  EXPECT_THAT(git_->VerifyTag(ctx_, id_, "nosuch"), HasCode("git", "git.tag.verify", ""));
}

TEST(ParseTagVerificationTest, ReadsTheVerdictFromStatusLinesGitAccepted) {
  struct Case {
    std::string text;
    // accepted is whether git took the signature as valid; good is the verdict expected from the
    // parser, which needs both that and a good line in the text.
    bool accepted, good;
    std::string status;
  };
  // A good line counts just at the start of a line and when git accepted it. A bad one wins even
  // over an accepted GOODSIG before it. Text without a verdict, such as a missing key or no text
  // at all, gives "E", so silence is not read as good.
  const std::vector<Case> cases = {
      {"[GNUPG:] NEWSIG\n[GNUPG:] GOODSIG ABC A\n[GNUPG:] VALIDSIG F", true, true, "G"},
      {"Good \"git\" signature for a@example.com with ED25519 key", true, true, "G"},
      // A good report git did not accept, or one inside other text, is no verdict.
      {"[GNUPG:] GOODSIG ABC A", false, false, "E"},
      {"gpg: Good signature from \"A\"", true, false, "E"},
      {"x [GNUPG:] GOODSIG ABC A", true, false, "E"},
      {"[GNUPG:] NEWSIG\n[GNUPG:] BADSIG ABC A", false, false, "B"},
      {"[GNUPG:] GOODSIG ABC A\n[GNUPG:] BADSIG ABC A", true, false, "B"},
      {"No principal matched.", false, false, "B"},
      {"Signature verification failed: incorrect signature", false, false, "B"},
      {"Could not verify signature.", false, false, "B"},
      {"[GNUPG:] ERRSIG ABC 1 8 00 1700000000 9\n[GNUPG:] NO_PUBKEY ABC", false, false, "E"},
      {"", true, false, "E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Called without an Admin object, so the rows need no repository and no signing program.
    model::TagVerification v = Admin::ParseTagVerification(c.text, c.accepted);
    // The parser reports Signed in every row, even for empty text; the unsigned "N" result is not
    // among its outcomes here.
    EXPECT_TRUE(v.Signed);
    EXPECT_EQ(v.Good, c.good);
    EXPECT_EQ(v.Status, c.status);
    // The text is passed on unchanged, so a reader can see what the verdict was based on.
    EXPECT_EQ(v.Output, c.text);
  }
}

}  // namespace
}  // namespace larkspire::service
