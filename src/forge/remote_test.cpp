#include "forge/remote.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "forge/errors.h"

namespace larkspire::forge {
namespace {

struct RemoteCase {
  const char* raw;
  const char* host;
  const char* provider;
  const char* owner;
  const char* repo;
  const char* url;
};

TEST(ParseRemote, ReadsURLAndScpForms) {
  const RemoteCase cases[] = {
      {"git@github.com:owner/repo.git", "github.com", "github", "owner", "repo",
       "https://github.com/owner/repo"},
      {"ssh://git@h.example:2222/group/sub/project.git", "h.example", "", "group/sub", "project",
       "https://h.example/group/sub/project"},
      {"https://h.example:8443/o/r", "h.example:8443", "", "o", "r", "https://h.example:8443/o/r"},
      {"https://user:p@ss:w@rd@GitLab.com/o/r.git", "gitlab.com", "gitlab", "o", "r",
       "https://gitlab.com/o/r"},
      {"http://gitea.example/o/r", "gitea.example", "gitea", "o", "r", "http://gitea.example/o/r"},
      {"  https://github.com/o/r/?tab=1#x  ", "github.com", "github", "o", "r",
       "https://github.com/o/r"},
      {"https://github.com/o/.git", "github.com", "github", "o", ".git",
       "https://github.com/o/.git"},
      {"https://GITHUB.COM./o/r.GIT", "github.com", "github", "o", "r", "https://github.com/o/r"},
      {"git://codeberg.org:9418/o/r", "codeberg.org", "gitea", "o", "r",
       "https://codeberg.org/o/r"},
      // Escapes of a URL path are decoded into the owner and escaped again
      // in the web address.
      {"https://gitlab.com/group/sub%3Bteam/p", "gitlab.com", "gitlab", "group/sub;team", "p",
       "https://gitlab.com/group/sub%3Bteam/p"},
      {"https://gitlab.com/a%2Fb/p", "gitlab.com", "gitlab", "a/b", "p",
       "https://gitlab.com/a/b/p"},
      {"git@gitea.com:gr\xc3\xbcn/r\xc3\xa9po", "gitea.com", "gitea", "gr\xc3\xbcn", "r\xc3\xa9po",
       "https://gitea.com/gr%C3%BCn/r%C3%A9po"},
      {"ssh://git@[::1]:22/o/r", "[::1]:22", "", "o", "r", "https://[::1]:22/o/r"},
      // "ext::" is read as the scp-like form of a host named "ext": nothing
      // ever runs it, and no provider serves it.
      {"ext::a/b", "ext", "", ":a", "b", "https://ext/:a/b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    auto r = ParseRemote(c.raw);
    ASSERT_TRUE(r.has_value()) << r.error().what();
    EXPECT_EQ(r->Host, c.host);
    EXPECT_EQ(r->Provider, c.provider);
    EXPECT_EQ(r->Owner, c.owner);
    EXPECT_EQ(r->Repo, c.repo);
    EXPECT_EQ(r->URL, c.url);
  }
}

TEST(ParseRemote, RefusesWhatNamesNoForgeRepository) {
  const char* cases[] = {
      "",
      "   ",
      "https://github.com/only-one",
      "/home/me/repo.git",
      "file:///srv/git/o/r.git",
      "C:\\repos\\o\\r",
      "ftp://h.example/o/r",
      "ext::sh -c touch% /tmp/pwned",
      "https://github.com/../r",
      "https://github.com/a/../r",
      "https://github.com/a//b/r",
      "https://github.com/o/..",
      "git@github.com:own er/r",
      "https://gitlab.com/group/sub%20team/p",
      "https://github.com/o/r\x01",
      "git@git\x7fhub.com:o/r",
      "https://github.com/o/r\nHost: evil",
      "https://h.example:port/o/r",
      "https://h ost/o/r",
      "https:///o/r",
      "https://github.com/o/%zz",
      "git@:o/r",
      "a/b:o/r",
  };
  for (const char* raw : cases) {
    SCOPED_TRACE(raw);
    auto r = ParseRemote(raw);
    ASSERT_FALSE(r.has_value()) << r->Host << " " << r->Owner << " " << r->Repo;
    EXPECT_TRUE(base::Is(r.error(), ErrUnsupportedRemote));
    EXPECT_EQ(r.error().what(), "forge: remote is not a supported Git URL");
  }
}

TEST(ParseRemote, CredentialsNeverReachHostOrURL) {
  auto with = ParseRemote("https://alice:hunter2@github.com/o/r.git");
  auto without = ParseRemote("https://github.com/o/r.git");
  ASSERT_TRUE(with && without);
  EXPECT_EQ(*with, *without);
  EXPECT_EQ(with->URL.find("hunter2"), std::string::npos);
}

TEST(ProviderForHost, FollowsTheRulesInOrder) {
  const std::pair<const char*, const char*> cases[] = {
      {"gitea.com", "gitea"},
      {"github.com", "github"},
      {"gitlab.com", "gitlab"},
      {"codeberg.org", "gitea"},
      {"bitbucket.org", "bitbucket"},
      {" GitHub.COM. ", "github"},
      {"gitea.com:3000", "gitea"},
      {"github.corp.example", "github"},
      {"code.github.example", "github"},
      {"gitlab.x.github.example", "github"},
      {"gitlab.corp.example", "gitlab"},
      {"src.gitlab.example", "gitlab"},
      {"gitea.corp.example", "gitea"},
      {"forgejo.corp.example", "gitea"},
      {"src.forgejo.example", "gitea"},
      {"mygitea-host.example", "gitea"},
      {"mygithubhost.example", "github"},
      {"selfgitlab.example", "gitlab"},
      {"bitbucket.corp.example", ""},
      {"h.example", ""},
      {"", ""},
  };
  for (const auto& [host, want] : cases) {
    EXPECT_EQ(ProviderForHost(host), want) << host;
  }
}

TEST(BaseURL, IsAlwaysHTTPSWithoutTrailingSlash) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"github.com", "github", "https://api.github.com"},
      {"GitHub.com:443", "github", "https://api.github.com"},
      {"h.example:8443", "github", "https://h.example:8443/api/v3"},
      {"gitlab.com", "gitlab", "https://gitlab.com/api/v4"},
      {"codeberg.org", "gitea", "https://codeberg.org/api/v1"},
      {"bitbucket.org", "bitbucket", "https://api.bitbucket.org/2.0"},
      {"bb.example", "bitbucket", "https://bb.example/2.0"},
      {"  ", "github", ""},
      {"h.example", "forgejo", ""},
      {"h.example", "", ""},
  };
  for (const auto& [host, provider, want] : cases) {
    EXPECT_EQ(BaseURL(host, provider), want) << host << " " << provider;
  }
  auto http = ParseRemote("http://gitea.example/o/r");
  ASSERT_TRUE(http);
  EXPECT_EQ(BaseURL(http->Host, http->Provider), "https://gitea.example/api/v1");
}

TEST(ParseProvider, AcceptsTheFourWordsOnly) {
  EXPECT_EQ(ParseProvider(" GitLab "), std::make_pair(Provider("gitlab"), true));
  EXPECT_EQ(ParseProvider("BITBUCKET"), std::make_pair(Provider("bitbucket"), true));
  EXPECT_EQ(ParseProvider("forgejo"), std::make_pair(Provider(), false));
  EXPECT_EQ(ParseProvider(""), std::make_pair(Provider(), false));
}

TEST(Escaping, KeepsTheSafeCharactersAndEscapesEveryOtherByte) {
  EXPECT_EQ(escapeSegment("a-_.~$&+:=@Z9"), "a-_.~$&+:=@Z9");
  EXPECT_EQ(escapeSegment("a/b c;d,e?f#g%h"), "a%2Fb%20c%3Bd%2Ce%3Ff%23g%25h");
  EXPECT_EQ(escapeSegment("\xc3\xa9"), "%C3%A9");
  EXPECT_EQ(escapeOwner("group/sub team"), "group/sub%20team");
  EXPECT_EQ(escapeOwner("a%2Fb"), "a%252Fb");
}

TEST(RemoteHelpers, SplitNormaliseAndValidate) {
  EXPECT_EQ(detail::normalizeHost(" git@Host.Example. "), "host.example");
  EXPECT_EQ(detail::hostOnly("h.example:22"), "h.example");
  EXPECT_EQ(detail::hostOnly("h.example"), "h.example");
  EXPECT_EQ(detail::hostOnly("[::1]:22"), "::1");
  for (const char* bad : {"", ".", "..", "a b", "a\\b", "a\tb", "a\nb", "a\rb"}) {
    EXPECT_FALSE(detail::validSegment(bad)) << bad;
  }
  EXPECT_TRUE(detail::validSegment("a.b"));
  std::string owner;
  std::string repo;
  EXPECT_TRUE(detail::splitRepoPath("/g/s/p.git/", owner, repo));
  EXPECT_EQ(owner, "g/s");
  EXPECT_EQ(repo, "p");
  EXPECT_FALSE(detail::splitRepoPath("/p.git", owner, repo));
  auto scp = detail::splitRemote("user@host:path/x");
  ASSERT_TRUE(scp);
  EXPECT_EQ(scp->host, "host");
  EXPECT_EQ(scp->path, "path/x");
  EXPECT_EQ(scp->scheme, "ssh");
}

}  // namespace
}  // namespace larkspire::forge
