#include "git/remotes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "base/strings.h"
#include "testing/git_runner.h"
#include "testing/matchers.h"
#include "testing/refusals.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

namespace larkspire::git {

static void PrintTo(const Remote& r, std::ostream* os) {
  *os << "{" << base::Quote(r.Name) << " fetch=" << base::Quote(r.FetchURL)
      << " push=" << base::Quote(r.PushURL) << "}";
}

namespace {

using testing::bg;

TEST(GitRemotesTest, ListsRemotesAsGitPrintsThem) {
  testing::TempRepo repo;
  Runner r = testing::RepoRunner(repo);
  ASSERT_FALSE(AddRemote(r, bg, "origin", "/srv/repos/app.git"));
  ASSERT_FALSE(AddRemote(r, bg, "team/upstream", "/srv/with space/app.git"));
  ASSERT_FALSE(AddRemote(r, bg, "cred", "https://user:s3cret@example.com/app.git"));
  repo.Git({"remote", "set-url", "--push", "cred", "ssh://git@example.com/push (fetch) x.git"});
  repo.Git({"config", "remote.blank.url", ""});

  ASSERT_OK_AND_ASSIGN(auto remotes, Remotes(r, bg));
  const std::vector<Remote> want = {
      {"blank", "", ""},
      {"cred", "https://example.com/app.git", "ssh://git@example.com/push (fetch) x.git"},
      {"origin", "/srv/repos/app.git", "/srv/repos/app.git"},
      {"team/upstream", "/srv/with space/app.git", "/srv/with space/app.git"},
  };
  EXPECT_EQ(remotes, want);

  // The same listing with CR LF line ends reads the same.
  std::string real = repo.Git({"remote", "-v"});
  EXPECT_NE(real.find("s3cret"), std::string::npos) << "git itself prints the credentials";
  std::string crlf;
  for (char c : real) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(parseRemotes(crlf), want);
}

TEST(GitRemotesTest, ParsesWhatItCanRead) {
  struct Case {
    std::string name;
    std::string out;
    std::vector<Remote> want;
  };
  const std::vector<Case> cases = {
      {"empty", "", {}},
      {"different fetch and push", "o\tf (fetch)\no\tp (push)\n", {{"o", "f", "p"}}},
      {"listed twice keeps its first place",
       "a\tu1 (fetch)\nb\tu2 (fetch)\na\tu3 (push)\n",
       {{"a", "u1", "u3"}, {"b", "u2", ""}}},
      {"a later line overwrites", "a\tu1 (fetch)\na\tu2 (fetch)\n", {{"a", "u2", ""}}},
      {"unknown direction sets nothing", "a\tu1 (mirror)\n", {{"a", "", ""}}},
      {"too few fields", "a\n\tb\na\tu1\n(fetch)\n\n", {}},
      {"an empty URL still names a remote", "a\t (fetch)\na\t (push)\n", {{"a", "", ""}}},
      {"no final line feed", "a\tu1 (fetch)", {{"a", "u1", ""}}},
      {"garbage",
       std::string("\xff\0\t\xfe (fetch)\n\r\n\r", 17),
       {{std::string("\xff\0", 2), "\xfe", ""}}},
      {"name separated by a blank", "a u1 (fetch)\n", {{"a", "u1", ""}}},
      {"credentials removed", "a\thttps://tok@host/r (push)\n", {{"a", "", "https://host/r"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseRemotes(c.out), c.want);
  }
}

TEST(GitRemotesTest, ChangesRemotes) {
  testing::TempRepo repo;
  Runner r = testing::RepoRunner(repo);
  ASSERT_FALSE(AddRemote(r, bg, "origin", "/a"));
  ASSERT_FALSE(SetRemoteURL(r, bg, "origin", "/b c"));
  ASSERT_FALSE(RenameRemote(r, bg, "origin", "team/origin"));
  auto remotes = Remotes(r, bg);
  ASSERT_TRUE(remotes);
  EXPECT_EQ(*remotes, (std::vector<Remote>{{"team/origin", "/b c", "/b c"}}));

  ASSERT_FALSE(RemoveRemote(r, bg, "team/origin"));
  remotes = Remotes(r, bg);
  ASSERT_TRUE(remotes);
  EXPECT_TRUE(remotes->empty());

  // Git's own refusals come back as its failures.
  struct Case {
    std::string name;
    std::function<base::Err()> call;
  };
  const std::vector<Case> failures = {
      {"remove unknown", [&] { return RemoveRemote(r, bg, "nope"); }},
      {"rename unknown", [&] { return RenameRemote(r, bg, "nope", "other"); }},
      {"set-url unknown", [&] { return SetRemoteURL(r, bg, "nope", "/x"); }},
      {"add invalid name", [&] { return AddRemote(r, bg, "a b", "/x"); }},
      {"add empty name", [&] { return AddRemote(r, bg, "", "/x"); }},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.name);
    base::Err err = c.call();
    ASSERT_TRUE(err);
    EXPECT_TRUE(base::As<CommandError>(err)) << err.what();
  }
}

TEST(GitRemotesTest, RefusesOptionLikeNames) {
  testing::TempRepo repo;
  Runner r = testing::RepoRunner(repo);
  repo.Git({"remote", "add", "origin", "/a"});
  testing::TempDir scratch;
  std::string victim = scratch.Join("victim");
  const testing::CommandCount runs = testing::CountCommands(r);

  // Names, and URLs that look like options: the remote keeps its URL.
  auto refusals = testing::EachWith(
      {
          {"AddRemote", [&](auto& v) { return AddRemote(r, bg, v, "/x"); }},
          {"SetRemoteURL", [&](auto& v) { return SetRemoteURL(r, bg, v, "/x"); }},
          {"RemoveRemote", [&](auto& v) { return RemoveRemote(r, bg, v); }},
          {"RenameRemote old", [&](auto& v) { return RenameRemote(r, bg, v, "other"); }},
          {"RenameRemote new", [&](auto& v) { return RenameRemote(r, bg, "origin", v); }},
      },
      testing::OptionLikeValues(victim, {"--receive-pack=touch " + victim, "\t-v"}));
  refusals.push_back({"SetRemoteURL url", [&] {
                        return SetRemoteURL(r, bg, "origin", "--upload-pack=touch " + victim);
                      }});
  refusals.push_back(
      {"AddRemote url", [&] { return AddRemote(r, bg, "other", "-u touch " + victim); }});
  testing::ExpectRefusedBeforeGitRuns(refusals, runs, victim);
  auto remotes = Remotes(r, bg);
  ASSERT_TRUE(remotes);
  EXPECT_EQ(*remotes, (std::vector<Remote>{{"origin", "/a", "/a"}}));
}

TEST(GitRemotesTest, RefusesUnsafeURLs) {
  struct Case {
    std::string url;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"https://host/team/app.git", false},
      {"https://user:p@ss@host/app", false},
      {"ssh://git@host:22/app.git", false},
      {"git@host:team/app.git", false},
      {"host:app.git", false},
      {"/srv/with space/app.git", false},
      {"file:///srv/app.git", false},
      {"C:/repos/app", false},
      {"-uevil", true},
      {"  --upload-pack=x", true},
      {"ext::sh -c touch% /tmp/x", true},
      {"EXT::x", true},
      {" ext::x", true},
      {"fd::0", true},
      {"remote-helper+v2.x::addr", true},
      {"https://host/app\n", true},
      {std::string("https://host/\0x", 15), true},
      {"https://host/\x7f", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(static_cast<bool>(RefuseUnsafeURL(c.url)), c.refused);
  }
}

TEST(GitRemotesTest, SetsAndUnsetsUpstreams) {
  testing::TempRepo repo;
  Runner r = testing::RepoRunner(repo);
  repo.CommitFile("a", "1\n", "one");
  repo.Git({"update-ref", "refs/remotes/origin/main", "HEAD"});
  repo.Git({"remote", "add", "origin", "/a"});
  auto upstream = [&] {
    return testing::RunGit(repo.Root(), {"rev-parse", "--abbrev-ref", "main@{upstream}"}).Stdout;
  };
  ASSERT_FALSE(SetUpstream(r, bg, "main", "origin/main"));
  EXPECT_EQ(base::TrimSpace(upstream()), "origin/main");
  ASSERT_FALSE(UnsetUpstream(r, bg, "main"));
  EXPECT_EQ(upstream(), "");

  int runs = 0;
  r.Record = [&](const CommandRecord&) { ++runs; };
  EXPECT_TRUE(SetUpstream(r, bg, "-d", "origin/main"));
  EXPECT_TRUE(SetUpstream(r, bg, "main", "--x"));
  EXPECT_TRUE(UnsetUpstream(r, bg, " -D"));
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(SetUpstream(r, bg, "main", "origin/none"));
}

TEST(GitRemotesTest, StripsConfiguredCredentials) {
  testing::TempRepo repo;
  Runner r = testing::RepoRunner(repo);
  ASSERT_FALSE(StripConfiguredCredentials(r, bg)) << "nothing configured is no failure";

  repo.Git({"config", "remote.origin.url", "https://user:p@ss@host/app.git"});
  repo.Git({"config", "--add", "remote.origin.url", "https://host/plain.git"});
  repo.Git({"config", "remote.origin.pushurl", "https://tok@host/push.git"});
  repo.Git({"config", "submodule.lib.url", "https://u:p@host/lib.git"});
  repo.Git({"config", "remote.ssh.url", "git@host:team/app.git"});
  repo.Git({"config", "remote.odd.url", "-x"});
  repo.Git({"config", "remote.odd.pushurl", "https://u@-x/r"});
  ASSERT_FALSE(StripConfiguredCredentials(r, bg));

  EXPECT_EQ(repo.Git({"config", "--get-all", "remote.origin.url"}),
            "https://host/app.git\nhttps://host/plain.git\n");
  EXPECT_EQ(repo.Git({"config", "remote.origin.pushurl"}), "https://host/push.git\n");
  EXPECT_EQ(repo.Git({"config", "submodule.lib.url"}), "https://host/lib.git\n");
  EXPECT_EQ(repo.Git({"config", "remote.ssh.url"}), "git@host:team/app.git\n");
  EXPECT_EQ(repo.Git({"config", "remote.odd.url"}), "-x\n");
  EXPECT_EQ(repo.Git({"config", "remote.odd.pushurl"}), "https://-x/r\n");
  EXPECT_EQ(repo.Read(".git/config").find("p@ss"), std::string::npos);
}

}  // namespace
}  // namespace larkspire::git
