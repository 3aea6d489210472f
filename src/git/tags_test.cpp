/*
 * Runs the tag operations with real git on throwaway repositories, and feeds parseTags and tagArgs
 * tables of input that need no git run. The signing cases swap in a shell script as the signing
 * program, so no key is needed. The push and refusal cases share one fixture, a repository joined
 * to a bare remote, and judge the outcome by listing the references of that remote. Steps inside a
 * test often build on the state left by the steps before them. A base::Err is true when it holds a
 * failure, so ASSERT_FALSE around a call means that the call must succeed.
 */
#include "git/tags.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "base/strings.h"
#include "testing/fake_exec.h"
#include "testing/git_runner.h"
#include "testing/matchers.h"
#include "testing/refusals.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

namespace larkspire::git {

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// Tag. Inside the unnamed namespace below it would not be found, and a failed comparison would
// print raw bytes.
static void PrintTo(const Tag& t, std::ostream* os) {
  *os << "{name=" << base::Quote(t.Name) << " object=" << t.Object << " target=" << t.Target
      << " annotated=" << t.Annotated << " tagger=" << base::Quote(t.Tagger)
      << " message=" << base::Quote(t.Message) << " time=" << t.Time << "}";
}

namespace {

using ::larkspire::testing::IsOk;

using testing::bg;

// Puts a NUL between fields but none after the last: three fields a, b, c give a NUL b NUL c. A
// caller that wants the last field closed as in kTagFormat adds that NUL itself. An n beyond the
// number of fields stops quietly at the last one.
std::string joinFields(const std::vector<std::string_view>& fields, size_t n) {
  std::string line;
  for (size_t i = 0; i < n && i < fields.size(); ++i) {
    if (i > 0) line += '\0';
    line += fields[i];
  }
  return line;
}

// A runner whose signing program is the script body.
Runner signingRunner(const testing::TempRepo& repo, const testing::TempDir& bin,
                     const std::string& body) {
  Runner r = testing::RepoRunner(repo);
  std::string program = testing::FakeExecutable(bin.Path(), "signer", body);
  // Git reads these numbered variables as configuration, so the override holds for this runner
  // alone and leaves the repository's own configuration untouched. The script lives in bin, which
  // must therefore outlive the runner.
  r.Env = {"GIT_CONFIG_COUNT=1", "GIT_CONFIG_KEY_0=gpg.program", "GIT_CONFIG_VALUE_0=" + program};
  return r;
}

// The object the reference names, which for an annotated tag is the tag object and not its commit.
// With -q a missing reference prints nothing, so an empty result means it does not exist.
std::string refOf(const testing::TempRepo& repo, const std::string& ref) {
  auto run = testing::RunGit(repo.Root(), {"rev-parse", "--verify", "-q", ref});
  return std::string(base::TrimSpace(run.Stdout));
}

TEST(GitTagsTest, ListsLightweightAndAnnotatedTags) {
  // Commits and tags carry a fixed date.
  testing::ScopedEnv date("GIT_COMMITTER_DATE", "1700000000 +0000");
  testing::TempRepo repo;
  std::string first = repo.CommitFile("a", "1\n", "first commit");
  // Only the first paragraph is the subject, so "body" must not show up in the Message of a
  // lightweight tag on this commit.
  std::string second = repo.CommitFile("a", "2\n", "second commit\n\nbody");
  Runner r = testing::RepoRunner(repo);

  // A lightweight tag never takes the message it is given.
  ASSERT_FALSE(CreateTag(r, bg, "light", "", "ignored", {}));
  ASSERT_FALSE(CreateTag(r, bg, "ann", first, "Release one\n\nNotes", {.Annotated = true}));
  ASSERT_FALSE(CreateAnnotatedTag(r, bg, "v2", second, "Release two"));
  // Shares its name with the branch: still listed under its own name.
  ASSERT_FALSE(CreateTag(r, bg, "main", first, "", {}));

  auto tags = Tags(r, bg);
  ASSERT_THAT(tags, IsOk());
  // Listed by reference name, not in order of creation. Target comes before Object in each row:
  // they are equal for the lightweight tags and differ for the annotated ones. "light" had a blank
  // target, so it sits on HEAD, the second commit.
  std::vector<Tag> want = {
      {"ann", first, refOf(repo, "refs/tags/ann"), "Release one", "Test Committer", true,
       1700000000},
      {"light", second, second, "second commit", "", false, 1700000000},
      {"main", first, first, "first commit", "", false, 1700000000},
      {"v2", second, refOf(repo, "refs/tags/v2"), "Release two", "Test Committer", true,
       1700000000},
  };
  EXPECT_EQ(*tags, want);
  EXPECT_NE(want[0].Object, first) << "an annotated tag is an object of its own";

  // The listed names lead back to the tags.
  for (const Tag& t : *tags) {
    SCOPED_TRACE(t.Name);
    // A name listed as "tags/main" would fail here, because git would look for
    // refs/tags/tags/main.
    EXPECT_FALSE(DeleteTag(r, bg, t.Name));
  }
  tags = Tags(r, bg);
  ASSERT_TRUE(tags);
  EXPECT_TRUE(tags->empty());
}

TEST(GitTagsTest, ParsesCarriageReturnsAndSkipsWhatItCannotRead) {
  testing::TempRepo repo;
  repo.CommitFile("a", "1\n", "first");
  repo.Git({"tag", "-a", "-m", "annotated", "t1"});
  repo.Git({"tag", "t2"});
  std::string real = repo.Git({"tag", "--list", std::string(kTagFormat)});
  std::vector<Tag> parsed = parseTags(real);
  ASSERT_EQ(parsed.size(), 2u);

  std::string crlf;
  // The added CR lands behind the NUL that closes the seventh field, so no field may change.
  for (char c : real) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(parseTags(crlf), parsed);

  // The fields of the first real line.
  std::vector<std::string_view> fields;
  std::string_view rest(real.data(), real.find('\n'));
  // Each round takes the text up to the next NUL and drops it together with that NUL. The views
  // point into real, which must stay unchanged while fields is in use.
  for (size_t nul; (nul = rest.find('\0')) != std::string_view::npos; rest.remove_prefix(nul + 1)) {
    fields.push_back(rest.substr(0, nul));
  }
  ASSERT_EQ(fields.size(), 7u);
  // Six NULs between the fields and one at the end rebuild the first real line.
  std::string line = joinFields(fields, 7) + '\0';
  Tag unreadableTime = parsed[0];
  unreadableTime.Time = 0;

  struct Case {
    std::string name;
    std::string out;
    std::vector<Tag> want;
  };
  // A line counts once it splits into at least seven pieces. Six fields hold five NULs and give
  // six pieces, so they are skipped; one more NUL gives an empty seventh piece, read as time 0.
  // Seven bare NULs give eight empty pieces and hence a default Tag, since an empty name is not
  // refused. Strings with embedded NULs need an explicit length, or they would end at the first
  // one.
  const std::vector<Case> cases = {
      {"empty", "", {}},
      {"blank lines", "\n\r\n\n", {}},
      {"six fields", joinFields(fields, 6), {}},
      {"cut in the middle", line.substr(0, line.size() / 2), {}},
      {"only separators", std::string(7, '\0'), {Tag{}}},
      {"garbage", std::string("\xff\xfe\0\0\n\0", 6), {}},
      {"unreadable time", joinFields(fields, 6) + std::string("\0soon\0", 6), {unreadableTime}},
      {"time missing", joinFields(fields, 6) + '\0', {unreadableTime}},
      {"garbage around a tag", "junk\n" + line + "\n\x01\x02\n", {parsed[0]}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseTags(c.out), c.want);
  }
}

TEST(GitTagsTest, TagArguments) {
  struct Case {
    std::string name;
    std::string tag, target, message;
    bool annotated, sign;
    std::vector<std::string> want;
  };
  // Blanks are trimmed only to decide whether a target or message is left out; what is passed on
  // keeps them. When both flags are set, Sign wins and "-a" is absent.
  const std::vector<Case> cases = {
      {"lightweight ignores a message",
       "v1",
       "abc",
       "msg",
       false,
       false,
       {"tag", "--end-of-options", "v1", "abc"}},
      {"annotated",
       "v1",
       "abc",
       "msg",
       true,
       false,
       {"tag", "-a", "-m", "msg", "--end-of-options", "v1", "abc"}},
      {"signed is not also annotated",
       "v1",
       "abc",
       "msg",
       true,
       true,
       {"tag", "-s", "-m", "msg", "--end-of-options", "v1", "abc"}},
      {"signed alone",
       "v1",
       "",
       "msg",
       false,
       true,
       {"tag", "-s", "-m", "msg", "--end-of-options", "v1"}},
      {"blank target tags HEAD",
       "v1",
       "  ",
       "msg",
       true,
       false,
       {"tag", "-a", "-m", "msg", "--end-of-options", "v1"}},
      {"blank message goes without -m",
       "v1",
       "abc",
       " \n",
       true,
       false,
       {"tag", "-a", "--end-of-options", "v1", "abc"}},
      {"values pass untrimmed",
       " v1 ",
       " abc ",
       " msg ",
       true,
       false,
       {"tag", "-a", "-m", " msg ", "--end-of-options", " v1 ", " abc "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tagArgs(c.tag, c.target, c.message, {.Annotated = c.annotated, .Sign = c.sign}),
              c.want);
  }
}

TEST(GitTagsTest, SignedTagsUseTheSigningProgram) {
  testing::TempRepo repo;
  // The blank target below means HEAD, which needs a commit to point to.
  repo.CommitFile("a", "1\n", "first");
  testing::TempDir bin;

  // Answers like a signing program that made a signature.
  Runner good = signingRunner(repo, bin,
                              "cat >/dev/null\n"
                              "printf '[GNUPG:] KEY_CONSIDERED X 0\\n[GNUPG:] SIG_CREATED D 1 8 "
                              "00 0 0\\n' >&2\n"
                              "printf -- '-----BEGIN PGP SIGNATURE-----\\n\\nc2ln\\n"
                              "-----END PGP SIGNATURE-----\\n'");
  // Git takes the signature from the script's standard output and looks for the SIG_CREATED status
  // line on its standard error. The script first drains its input, so git can write the whole tag
  // text to it.
  ASSERT_FALSE(CreateTag(good, bg, "signed", "", "Signed release", {.Sign = true}));
  auto tags = Tags(good, bg);
  ASSERT_TRUE(tags);
  ASSERT_EQ(tags->size(), 1u);
  EXPECT_TRUE((*tags)[0].Annotated);
  EXPECT_EQ((*tags)[0].Message, "Signed release");
  auto message = TagMessage(good, bg, "signed");
  ASSERT_TRUE(message);
  // The stored message ends in a line feed and git's listing adds another. TagMessage drops just
  // one, so one remains.
  EXPECT_EQ(*message,
            "Signed release\n-----BEGIN PGP SIGNATURE-----\n\nc2ln\n-----END PGP SIGNATURE-----\n");

  // Without a usable key git refuses, and no tag is made.
  testing::TempDir bin2;
  // signingRunner always names its script "signer", so a second directory keeps this one from
  // replacing the script of the first runner.
  Runner refused = signingRunner(repo, bin2, "cat >/dev/null\necho 'no secret key' >&2\nexit 2");
  base::Err err = CreateTag(refused, bg, "unsigned", "", "x", {.Annotated = true, .Sign = true});
  ASSERT_TRUE(err);
  auto cmd = base::As<CommandError>(err);
  ASSERT_TRUE(cmd) << err.what();
  // The script prints only "no secret key", so this text comes from git itself.
  EXPECT_NE(cmd->Stderr.find("failed to sign"), std::string::npos) << cmd->Stderr;
  EXPECT_EQ(refOf(repo, "refs/tags/unsigned"), "");
}

TEST(GitTagsTest, TagMessageAndDelete) {
  testing::TempRepo repo;
  repo.CommitFile("a", "1\n", "first");
  Runner r = testing::RepoRunner(repo);
  ASSERT_FALSE(CreateAnnotatedTag(r, bg, "v1", "HEAD", "Subject line\n\nBody one\nBody two\n"));

  auto message = TagMessage(r, bg, "v1");
  ASSERT_TRUE(message);
  EXPECT_EQ(*message, "Subject line\n\nBody one\nBody two\n");

  // An unknown tag has no message; git does not fail.
  message = TagMessage(r, bg, "nope");
  // The name is a pattern for "tag --list", and a pattern without a match is a success with no
  // output. Deleting an unknown tag, below, is an error instead.
  ASSERT_TRUE(message);
  EXPECT_EQ(*message, "");

  EXPECT_FALSE(DeleteTag(r, bg, "v1"));
  EXPECT_EQ(refOf(repo, "refs/tags/v1"), "");
  base::Err err = DeleteTag(r, bg, "v1");
  ASSERT_TRUE(err);
  EXPECT_TRUE(base::As<CommandError>(err)) << err.what();
}

// A repository with a bare remote "origin" and a tag v1 on a commit, next to a
// branch that is also called v1.
struct RemoteFixture {
  testing::TempRepo remote{true};
  testing::TempRepo repo;
  // Members are initialised in the order they are declared, so repo must stay above the runner
  // built from it.
  Runner r = testing::RepoRunner(repo);

  RemoteFixture() {
    repo.CommitFile("a", "1\n", "first");
    repo.Git({"remote", "add", "origin", remote.Root()});
    repo.Git({"tag", "-a", "-m", "one", "v1"});
    repo.Git({"tag", "v2"});
    // From here a bare "v1" fits both refs/heads/v1 and refs/tags/v1, so a push has to spell out
    // the full reference.
    repo.Git({"branch", "v1"});
  }

  // Lists branches as well as tags, sorted by name, so a branch pushed by mistake would show up in
  // the comparison.
  std::string remoteRefs() const {
    return testing::RunGit(remote.Root(), {"for-each-ref", "--format=%(refname)"}).Stdout;
  }
};

TEST(GitTagsTest, PushesAndDeletesTagsOnARemote) {
  RemoteFixture f;
  // The short name pushes the tag, never the branch of the same name.
  ASSERT_FALSE(PushTag(f.r, bg, " origin ", " v1 "));
  EXPECT_EQ(f.remoteRefs(), "refs/tags/v1\n");
  // The listing just checked shows that the tag exists on the remote, so this cannot pass by
  // comparing two empty strings.
  EXPECT_EQ(refOf(f.remote, "refs/tags/v1"), refOf(f.repo, "refs/tags/v1"));

  ASSERT_FALSE(PushTag(f.r, bg, "origin", "refs/tags/v2"));
  EXPECT_EQ(f.remoteRefs(), "refs/tags/v1\nrefs/tags/v2\n");

  ASSERT_FALSE(DeleteRemoteTag(f.r, bg, "origin", "v1"));
  EXPECT_EQ(f.remoteRefs(), "refs/tags/v2\n");
  ASSERT_FALSE(DeleteRemoteTag(f.r, bg, "origin", "refs/tags/v2"));
  EXPECT_EQ(f.remoteRefs(), "");

  // Deleting on the remote left the local tags in place, so both return, while the local branches
  // stay behind.
  ASSERT_FALSE(PushAllTags(f.r, bg, "origin"));
  EXPECT_EQ(f.remoteRefs(), "refs/tags/v1\nrefs/tags/v2\n");

  base::Err err = PushTag(f.r, bg, "origin", "missing");
  ASSERT_TRUE(err);
  // The name passes the argument checks, so the failure must come from the git command.
  EXPECT_TRUE(base::As<CommandError>(err)) << err.what();
}

TEST(GitTagsTest, RefusesIncompletePushes) {
  RemoteFixture f;
  int runs = 0;
  // Set after the fixture is built, and on its runner only, so the setup commands are not counted.
  f.r.Record = [&](const CommandRecord&) { ++runs; };
  struct Case {
    std::string name;
    std::function<base::Err()> call;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"push all without remote", [&] { return PushAllTags(f.r, bg, " \t"); },
       "remote is required"},
      {"push without remote", [&] { return PushTag(f.r, bg, "", "v1"); },
       "remote and tag are required"},
      {"push without tag", [&] { return PushTag(f.r, bg, "origin", "  "); },
       "remote and tag are required"},
      {"delete without tag", [&] { return DeleteRemoteTag(f.r, bg, "origin", ""); },
       "remote and tag are required"},
      {"push onto a branch", [&] { return PushTag(f.r, bg, "origin", "v1:refs/heads/main"); },
       "tag must not contain \":\" or \"*\""},
      {"push a pattern", [&] { return PushTag(f.r, bg, "origin", "refs/tags/*"); },
       "tag must not contain \":\" or \"*\""},
      {"delete a pattern", [&] { return DeleteRemoteTag(f.r, bg, "origin", "v*"); },
       "tag must not contain \":\" or \"*\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::Err err = c.call();
    ASSERT_TRUE(err);
    EXPECT_EQ(err.what(), c.want);
  }
  // The error text alone would not show that the refusal came before git was started.
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(f.remoteRefs(), "");
}

TEST(GitTagsTest, RefusesOptionLikeNames) {
  RemoteFixture f;
  testing::TempDir scratch;
  // Were a value such as "--receive-pack=touch <victim>" taken as an option, a push would run
  // touch and create this file.
  std::string victim = scratch.Join("victim");
  const testing::CommandCount runs = testing::CountCommands(f.r);

  // In each call the other arguments are acceptable, so only v can cause the refusal. The value "
  // -d" begins with a blank because PushTag trims the remote and tag it passes on, which would
  // turn it into "-d".
  const auto refusals = testing::EachWith(
      {
          {"CreateTag name",
           [&](auto& v) { return CreateTag(f.r, bg, v, "", "m", {.Annotated = true}); }},
          {"CreateTag target", [&](auto& v) { return CreateTag(f.r, bg, "t", v, "", {}); }},
          {"CreateAnnotatedTag name",
           [&](auto& v) { return CreateAnnotatedTag(f.r, bg, v, "HEAD", "m"); }},
          {"CreateAnnotatedTag target",
           [&](auto& v) { return CreateAnnotatedTag(f.r, bg, "t", v, "m"); }},
          {"DeleteTag", [&](auto& v) { return DeleteTag(f.r, bg, v); }},
          {"TagMessage",
           [&](auto& v) {
             auto message = TagMessage(f.r, bg, v);
             // A success becomes an empty error, so a message returned for such a name counts as
             // not refused.
             return message ? base::Err() : message.error();
           }},
          {"PushAllTags", [&](auto& v) { return PushAllTags(f.r, bg, v); }},
          {"PushTag remote", [&](auto& v) { return PushTag(f.r, bg, v, "v1"); }},
          {"PushTag tag", [&](auto& v) { return PushTag(f.r, bg, "origin", v); }},
          {"DeleteRemoteTag remote", [&](auto& v) { return DeleteRemoteTag(f.r, bg, v, "v1"); }},
          {"DeleteRemoteTag tag", [&](auto& v) { return DeleteRemoteTag(f.r, bg, "origin", v); }},
      },
      testing::OptionLikeValues(victim, {"--receive-pack=touch " + victim, " -d"}));
  testing::ExpectRefusedBeforeGitRuns(refusals, runs, victim);
  EXPECT_EQ(f.remoteRefs(), "");
}

}  // namespace
}  // namespace larkspire::git
