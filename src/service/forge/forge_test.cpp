/*
 * Checks how the forge service stores tokens, picks a forge from a repository's remotes, and turns
 * failed requests into codes. The three groups are aliases of one fixture, and each test gets a
 * fresh instance, so remotes, tokens and log lines do not carry over. Tests steer the service
 * through its hooks for the API root, the overrides and the timeout, then compare the results with
 * the recorded log lines and requests. TakeLines() empties the log as it reads, so where it is
 * called decides which lines a later check sees. Several tests end by checking that nothing was
 * sent, which shows the failure came before any request.
 */
#include "service/forge/forge.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "config/store.h"
#include "forge/errors.h"
#include "service/api/credential_store_failure.h"
#include "service/forge/forge_service_fixture.h"
#include "testing/matchers.h"

namespace larkspire::service {
namespace {

using forge::testsupport::canned;
using forge::testsupport::Json;
using forge::testsupport::jsonReply;
using larkspire::testing::HasCode;
using larkspire::testing::IsOk;
using ::testing::IsEmpty;

// The whole target of a GitHub listing's first request. One test compares it in full with a
// recorded request, so a change in the order or values of the parameters shows up there.
constexpr const char* kGitHubList =
    "/repos/octokit-fixture-org/hello-world/pulls?state=open&per_page=30&page=1&sort=updated&"
    "direction=desc";

// A credential store that cannot be reached.
class UnreachableSecrets final : public platform::Secrets {
 public:
  base::Result<std::string> Get(std::string_view) const override { return base::Fail(failure()); }
  base::Err Set(std::string_view, std::string_view) override { return failure(); }
  base::Err Delete(std::string_view) override { return failure(); }

 private:
  // Wrapping SecretStoreUnavailable is what makes token() report that there was no store; the same
  // text in a plain error would count as a failed read.
  static base::Err failure() {
    return base::Wrap(platform::SecretStoreUnavailable, "secret service: connect: no service");
  }
};

// A keyring that answers, but fails every read (a locked collection).
class UnreadableSecrets final : public platform::Secrets {
 public:
  base::Result<std::string> Get(std::string_view) const override {
    // A plain error, neither SecretNotFound nor SecretStoreUnavailable, so token() takes its
    // remaining path and reports a store that exists but could not be read.
    return base::Fail(base::New("secret service: read: collection is locked"));
  }
  base::Err Set(std::string_view, std::string_view) override { return nullptr; }
  base::Err Delete(std::string_view) override { return nullptr; }
};

// The error of a result that should have failed.
template <class T>
base::Err errorOf(const base::Result<T>& r) {
  // An unexpected success becomes a plain error, so a code check on it fails instead of asking a
  // good result for its error.
  return r ? base::New("unexpected success") : r.error();
}

// A file that cannot be opened reads as empty text, so a caller checking that something is absent
// should first check that the file has its expected content.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---- Tokens ------------------------------------------------------------------------------

using ForgeTokens = ForgeServiceFixture;

TEST_F(ForgeTokens, StoredTrimmedUnderTheNormalisedHostAndDeleted) {
  // Covers each normalising step at once: blanks around the host, mixed case and a trailing dot,
  // plus blanks and a line feed around the token.
  ASSERT_THAT(forge_->SetToken("  GitHub.COM. ", "  tok-1 \n"), IsOk());
  // Reads the store directly to pin the key and the trimmed value. The "?" stands in for a missing
  // item and can equal no expected token.
  EXPECT_EQ(secrets_->Get("forge.github.com").value_or("?"), "tok-1");
  EXPECT_TRUE(forge_->TokenStatus("github.com"));
  EXPECT_TRUE(forge_->TokenStatus(" GITHUB.com."));
  EXPECT_FALSE(forge_->TokenStatus("gitlab.com"));
  // A port of an https remote is part of the host.
  ASSERT_THAT(forge_->SetToken("git.example:8443", "tok-2"), IsOk());
  EXPECT_EQ(secrets_->Get("forge.git.example:8443").value_or("?"), "tok-2");
  // The token stored for the host with a port does not count for the same name without it.
  EXPECT_FALSE(forge_->TokenStatus("git.example"));

  ASSERT_THAT(forge_->DeleteToken("GITHUB.com"), IsOk());
  EXPECT_FALSE(forge_->TokenStatus("github.com"));
  EXPECT_THAT(forge_->DeleteToken("github.com"), IsOk()) << "nothing to delete is no failure";
  // Two tokens were stored and two deletions succeeded, the second with nothing left to delete, so
  // four lines are expected. The host appears in its normalised form even where it was given in
  // capitals.
  EXPECT_EQ(log_.handler->TakeLines(),
            (std::vector<std::string>{"INFO forge token stored host=github.com",
                                      "INFO forge token stored host=git.example:8443",
                                      "INFO forge token deleted host=github.com",
                                      "INFO forge token deleted host=github.com"}));

  // A token of blanks only counts as none.
  ASSERT_EQ(secrets_->Set("forge.gitlab.com", " \t "), nullptr);
  // The blanks were written straight to the store, because SetToken() would have refused them; the
  // trim in token() is what makes them count as none.
  EXPECT_FALSE(forge_->TokenStatus("gitlab.com"));
}

TEST_F(ForgeTokens, RefusedHostsAndTokensStoreNothing) {
  struct Case {
    const char* host;
    const char* token;
    const char* msg;
  };
  // The host " . " is trimmed to a dot and then loses it, which leaves nothing. The token of
  // blanks is refused as missing before the control character check, while the last three keep
  // their control characters after trimming and reach it.
  const Case cases[] = {
      {"", "t", "missing host or token"},
      {" . ", "t", "missing host or token"},
      {"git hub.com", "t", "missing host or token"},
      {"git.example/org", "t", "missing host or token"},
      {"git.example\\org", "t", "missing host or token"},
      {"git\texample", "t", "missing host or token"},
      {"git.example", " \n ", "missing host or token"},
      // It would end up inside a request header.
      {"git.example", "tok\r\nX-Other: 1", "token holds a control character"},
      {"git.example", "tok\x01", "token holds a control character"},
      {"git.example", "tok\x7f", "token holds a control character"},
  };
  for (const auto& c : cases) {
    // PrintToString shows the control characters of a case as escapes, so a failing case can be
    // read in the output.
    SCOPED_TRACE(::testing::PrintToString(std::string(c.host) + " / " + c.token));
    EXPECT_THAT(forge_->SetToken(c.host, c.token), HasCode("validation", "forge.token.set", c.msg));
  }
  // The keys a refused call could have written: the bare prefix for an empty host, a host whose
  // tokens were refused, and a host with a blank in it.
  for (const char* key : {"forge.", "forge.git.example", "forge.git hub.com"}) {
    EXPECT_FALSE(secrets_->Has(key)) << key;
  }
  // Deleting applies the same host rules as storing, so a malformed host never reaches the store.
  for (const char* host : {"", "  ", "a/b", "a b"}) {
    EXPECT_THAT(forge_->DeleteToken(host),
                HasCode("validation", "forge.token.delete", "missing host"));
  }
  // Neither kind of refusal writes a log line; SetToken() and DeleteToken() log only after the
  // store has accepted the change.
  EXPECT_THAT(log_.handler->TakeLines(), IsEmpty());
}

TEST_F(ForgeTokens, WithoutAWorkingStoreNothingIsConfigured) {
  // With valid input the null store is what fails, since the host and token are checked before it.
  auto none = newForge(nullptr);
  EXPECT_THAT(none->SetToken("github.com", "t"),
              HasCode("forge_token", "forge.token.set", "credential store is unavailable"));
  EXPECT_THAT(none->DeleteToken("github.com"),
              HasCode("forge_token", "forge.token.delete", "credential store is unavailable"));
  EXPECT_FALSE(none->TokenStatus("github.com"));

  auto broken = newForge(std::make_shared<UnreachableSecrets>());
  const base::Err set = broken->SetToken("github.com", "t");
  EXPECT_THAT(set, HasCode("forge_token", "forge.token.set", ""));
  // The store's own reason has to survive the wrapping, so that the error text tells why the token
  // was not stored.
  EXPECT_NE(set.what().find("no service"), std::string::npos) << set.what();
  EXPECT_THAT(broken->DeleteToken("github.com"), HasCode("forge_token", "forge.token.delete", ""));
  EXPECT_FALSE(broken->TokenStatus("github.com"));

  // Resolving a forge says the store failed, not that no token is stored,
  // for which host, and whether there was a store at all; the host list
  // shows the host as not configured.
  addRemote("origin", kGitHubURL);
  auto locked = newForge(std::make_shared<UnreadableSecrets>());
  const struct {
    const char* name;
    std::shared_ptr<Forge> forge;
    bool noStore;
  } reads[] = {
      {"no store", none, true},
      {"unreachable store", broken, true},
      {"failed read", locked, false},
  };
  // Each entry takes another way through token(): a null store, an error that wraps
  // SecretStoreUnavailable, and a plain read error. All three give the same code and message, so
  // NoStore alone tells the first two from the last.
  for (const auto& c : reads) {
    SCOPED_TRACE(c.name);
    const base::Err err = errorOf(c.forge->ListPullRequests(ctx_, id_));
    EXPECT_THAT(err, HasCode("forge_token", "forge.token", "token for github.com"));
    // Found through the forge_token error around it, which holds only while target() wraps the
    // store's failure instead of replacing it.
    const auto store = base::As<CredentialStoreFailure>(err);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Host, "github.com");
    EXPECT_EQ(store->NoStore, c.noStore);
    // The same broken stores must not make the host list fail; the host is listed without a token.
    ASSERT_OK_AND_ASSIGN(auto hosts, c.forge->Hosts(ctx_, id_));
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_FALSE(hosts[0].Configured);
  }
  // target() fails while reading the token, before a client is built, so the fake forge must have
  // seen nothing.
  EXPECT_THAT(sent(), IsEmpty());
}

// ---- Resolving the forge of a repository ------------------------------------------------

using ForgeResolve = ForgeServiceFixture;

TEST_F(ForgeResolve, TheUpstreamsRemoteThenOriginThenTheFirst) {
  // Every host that may be chosen needs a token, because target() fails without one and the choice
  // of remote could not be seen.
  for (const char* host : {"github.com", "gitlab.com", "codeberg.org"}) {
    ASSERT_EQ(forge_->SetToken(host, kToken), nullptr);
  }
  addRemote("origin", "https://github.com/octo/origin-repo.git");
  addRemote("fork", "git@gitlab.com:me/fork-repo.git");
  // Writes the remote-tracking ref by hand, so git accepts fork/main as an upstream without a
  // fetch from a real server. The upstream's first part then selects the remote "fork", although
  // origin exists.
  repo_.Git({"update-ref", "refs/remotes/fork/main", "HEAD"});
  repo_.Git({"branch", "--set-upstream-to=fork/main"});
  ASSERT_OK_AND_ASSIGN(auto upstream, forge_->target(ctx_, id_));
  EXPECT_EQ(upstream.Remote.Host, "gitlab.com");
  EXPECT_EQ(upstream.Remote.Repo, "fork-repo");

  // A detached HEAD has no upstream, so the choice falls back to origin.
  repo_.Git({"checkout", "-q", "--detach"});
  ASSERT_OK_AND_ASSIGN(auto detached, forge_->target(ctx_, id_));
  EXPECT_EQ(detached.Remote.Repo, "origin-repo");

  repo_.Git({"remote", "remove", "origin"});
  addRemote("upstream", "https://codeberg.org/up/up-repo.git");
  ASSERT_OK_AND_ASSIGN(auto remotes, git_->Remotes(ctx_, id_));
  ASSERT_EQ(remotes.size(), 2u);
  ASSERT_OK_AND_ASSIGN(auto first, forge_->target(ctx_, id_));
  // With no upstream and no origin the first remote wins. The expected repository is derived from
  // the order the Git service reports, so the test does not depend on how remotes are sorted.
  EXPECT_EQ(first.Remote.Repo, remotes[0].Name == "fork" ? "fork-repo" : "up-repo");
  EXPECT_EQ(first.Token, kToken);
  EXPECT_THAT(sent(), IsEmpty()) << "resolving sends nothing";
}

TEST_F(ForgeResolve, FailuresBeforeAnyRequest) {
  // Stored up front for the one URL below that has to resolve.
  ASSERT_EQ(forge_->SetToken("github.com", kToken), nullptr);
  EXPECT_THAT(forge_->target(ctx_, id_),
              HasCode("forge_no_remote", "forge.remote", "repository has no remote"));
  // The Git service's own code comes through unchanged, without a forge code around it.
  EXPECT_THAT(forge_->target(ctx_, "no-such-repo"), HasCode("git_not_repo"));

  struct Case {
    const char* url;
    const char* code;
    const char* msg;
  };
  // The first URL parses but has no provider, and it fails as unsupported although no token is
  // stored for it either, which pins the order of the two checks. The next two already fail in
  // ParseRemote. The gitlab.com URL gets as far as the token, and the last must resolve with its
  // host normalised.
  const Case cases[] = {
      // No token is looked for on a host that is no forge.
      {"https://git.example.org/a/b.git", "forge_unsupported", "unsupported host"},
      {"ext::sh -c evil", "forge_unsupported", ""},
      {"/srv/git/local.git", "forge_unsupported", ""},
      {"https://gitlab.com/group/sub/project.git", "forge_no_token", "no token for gitlab.com"},
      {"https://GitHub.com./octo/hello.git", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    repo_.Git({"remote", "add", "origin", c.url});
    auto t = forge_->target(ctx_, id_);
    // A case with a code must fail with it; the one without must resolve.
    if (*c.code) {
      EXPECT_THAT(t, HasCode(c.code, ::testing::StartsWith("forge."), c.msg));
    } else {
      ASSERT_THAT(t, IsOk());
      EXPECT_EQ(t->Remote.Host, "github.com");
      EXPECT_EQ(t->Remote.Provider, "github");
      EXPECT_EQ(t->Token, kToken);
    }
    // Each case adds its own origin, and git refuses to add a remote name that exists.
    repo_.Git({"remote", "remove", "origin"});
  }
  // An unparsable remote keeps the reason as the cause.
  addRemote("origin", "ext::sh -c evil");
  auto ext = forge_->target(ctx_, id_);
  ASSERT_FALSE(ext);
  EXPECT_TRUE(base::Is(ext.error(), forge::ErrUnsupportedRemote)) << ext.error().what();

  auto noGit = NewForge(nullptr, secrets_, {});
  EXPECT_THAT(noGit->target(ctx_, id_),
              HasCode("forge", "forge.repo", "git service is unavailable"));
  // Listing hosts without a Git service succeeds with nothing, unlike target() just above.
  EXPECT_THAT(noGit->Hosts(ctx_, id_), larkspire::testing::IsOkAndHolds(IsEmpty()));
  EXPECT_THAT(sent(), IsEmpty());
}

TEST_F(ForgeResolve, HostsOfTheRemotesWithOverridesAndTokens) {
  // This remote and the next reduce to the same host, github.com: the user name and the capitals
  // are dropped, and the ssh form gives the same name. The local path further down has no host and
  // must leave no entry.
  addRemote("origin", "https://user@GitHub.com/octo/a.git");
  addRemote("second", "git@github.com:octo/b.git");
  addRemote("work", "https://git.example:8443/team/c.git");
  addRemote("local", "/srv/git/d.git");
  addRemote("lab", "https://gitlab.com/g/e.git");
  ASSERT_EQ(forge_->SetToken("github.com", kToken), nullptr);
  // The word " Gitea " is expected to be accepted as "gitea" in spite of its blanks and capital,
  // while "subversion" names no provider and leaves the detected gitlab in place.
  std::map<std::string, std::string> table = {{"git.example:8443", " Gitea "},
                                              {"gitlab.com", "subversion"}};
  // The hook holds a reference and returns a copy at each call, so clearing the table further down
  // changes what the service sees next.
  forge_->SetProviderOverrides([&table] { return table; });

  ASSERT_OK_AND_ASSIGN(auto hosts, forge_->Hosts(ctx_, id_));
  std::vector<std::string> got;
  for (const auto& h : hosts) {
    got.push_back(h.Host + " detected=" + h.Detected + " override=" + h.Override +
                  " provider=" + h.Provider + (h.Configured ? " token" : "") +
                  (h.Supported() ? "" : " unsupported"));
  }
  ASSERT_OK_AND_ASSIGN(auto remotes, git_->Remotes(ctx_, id_));
  std::vector<std::string> want;
  // Built by walking the remotes as the Git service orders them. "second" and "local" add nothing:
  // the first shares origin's host, the other is not on a forge.
  for (const auto& r : remotes) {
    if (r.Name == "origin")
      want.push_back("github.com detected=github override= provider=github token");
    if (r.Name == "work")
      want.push_back("git.example:8443 detected= override=gitea provider=gitea");
    if (r.Name == "lab") want.push_back("gitlab.com detected=gitlab override= provider=gitlab");
  }
  EXPECT_EQ(got, want) << "one entry per host, in the remotes' order, the first remote wins";

  // A changed table counts at the next call.
  table.clear();
  ASSERT_OK_AND_ASSIGN(auto again, forge_->Hosts(ctx_, id_));
  // Without its override the host with a port has neither a detected nor a chosen provider, so it
  // is no longer supported.
  for (const auto& h : again) {
    if (h.Host == "git.example:8443") {
      EXPECT_FALSE(h.Supported());
    }
  }
  EXPECT_THAT(sent(), IsEmpty());
}

// The override of the settings turns a GitHub host into a GitLab one for
// every request; a word that is no provider is ignored.
TEST_F(ForgeResolve, OverridesFromTheSettingsChooseTheAPI) {
  auto cfg = config::Store::Open(scratch_.Join("settings.json"));
  ASSERT_EQ(cfg.Err, nullptr);
  // The hook keeps its own handle on the store and takes a new snapshot at each call, so the
  // updates made below reach a service that is already built.
  forge_->SetProviderOverrides(
      [store = cfg.Store] { return store->Snapshot().Git.ForgeProviders; });
  ASSERT_NO_FATAL_FAILURE(forgeRemote(kGitHubURL, "github.com"));
  // An empty array is a valid listing for both APIs, so one handler can serve the GitLab and the
  // GitHub round.
  fake_.server.SetHandler(
      [](const larkspire::testing::RecordedRequest&) { return jsonReply(Json::array()); });
  // Replaces the whole override table, so each round sees exactly one word for github.com.
  const auto setOverride = [&](const std::string& word) {
    ASSERT_EQ(cfg.Store
                  ->Update([&](config::Settings& s) {
                    s.Git.ForgeProviders = {{"github.com", word}};
                    return base::Err{};
                  })
                  .Err,
              nullptr);
  };

  ASSERT_NO_FATAL_FAILURE(setOverride("gitlab"));
  ASSERT_OK_AND_ASSIGN(auto lab, forge_->ListPullRequests(ctx_, id_));
  EXPECT_EQ(lab.Provider, "gitlab");
  ASSERT_NO_FATAL_FAILURE(setOverride("svn"));
  ASSERT_OK_AND_ASSIGN(auto hub, forge_->ListPullRequests(ctx_, id_));
  EXPECT_EQ(hub.Provider, "github");
  const auto reqs = fake_.server.Requests();
  // Each of the two listings sends two requests, so entries 0 and 2 are the first requests of the
  // GitLab and the GitHub round.
  ASSERT_EQ(reqs.size(), 4u);
  // GitLab takes the project path as one segment, hence the encoded slash; the host is still
  // github.com, and only the override changed the API.
  EXPECT_TRUE(reqs[0].target.starts_with(
      "/projects/octokit-fixture-org%2Fhello-world/merge_requests?state=opened"))
      << reqs[0].target;
  // The token header follows the provider as well: PRIVATE-TOKEN for GitLab, a Bearer credential
  // for GitHub.
  EXPECT_EQ(reqs[0].header("PRIVATE-TOKEN"), kToken);
  EXPECT_EQ(reqs[2].target, kGitHubList);
  EXPECT_EQ(reqs[2].header("Authorization"), std::string("Bearer ") + kToken);
}

// ---- Failures ----------------------------------------------------------------------------------

using ForgeFailures = ForgeServiceFixture;

// Each reply of a GitHub listing gives its code through the classification,
// logged once with the request's forge.
TEST_F(ForgeFailures, RepliesGiveTheirCodes) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
  ASSERT_NO_FATAL_FAILURE(forgeRemote(kGitHubURL, "github.com"));
  const auto recorded422 = forge::testsupport::cannedOf(forge::testsupport::octokitRecord(
      "errors", "post", "/repos/octokit-fixture-org/errors/labels"));
  struct Case {
    const char* name;
    larkspire::testing::CannedReply reply;
    const char* code;
  };
  // Status 403 appears twice, and the header decides: 0 requests remaining gives forge_rate_limit,
  // 4999 gives forge_forbidden. The last three have no code of their own and end as plain "forge";
  // the HTML page does so in spite of its status 200, because it is no list.
  const Case cases[] = {
      {"401", canned(401, R"({"message":"Bad credentials"})"), "forge_auth"},
      {"429", canned(429, ""), "forge_rate_limit"},
      {"403 out of requests",
       canned(403, R"({"message":"API rate limit exceeded"})", "application/json",
              {{"X-RateLimit-Remaining", "0"}}),
       "forge_rate_limit"},
      {"403 with requests left",
       canned(403, R"({"message":"Resource not accessible"})", "application/json",
              {{"X-RateLimit-Remaining", "4999"}}),
       "forge_forbidden"},
      {"404", canned(404, R"({"message":"Not Found"})"), "forge_not_found"},
      {"400", canned(400, R"({"message":"Problems parsing JSON"})"), "forge_rejected"},
      {"409", canned(409, R"({"message":"Conflict"})"), "forge_rejected"},
      {"422 recorded", recorded422, "forge_rejected"},
      {"500", canned(500, "<html>oops</html>", "text/html"), "forge"},
      {"redirect", canned(302, "", "text/html", {{"Location", "https://elsewhere.example/"}}),
       "forge"},
      {"HTML page for a list", canned(200, "<!DOCTYPE html><html></html>", "text/html"), "forge"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.server.On("GET", kGitHubList, c.reply);
    auto r = forge_->ListPullRequests(ctx_, id_);
    EXPECT_THAT(r, HasCode(c.code, "forge.pull_requests", ""));
    // Taken once per case, so exactly one line shows that the failure was logged once and not
    // again further up.
    const auto lines = log_.handler->TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    // Only the start is compared, because the text of the cause differs from case to case.
    EXPECT_TRUE(lines[0].starts_with(std::string("INFO forge request failed op=forge.pull_requests "
                                                 "host=github.com provider=github code=") +
                                     c.code + " err=forge: "))
        << lines[0];
  }
  // One request per case: a listing stops at its first failed reply, and neither a 429 nor a 500
  // is tried again.
  EXPECT_EQ(fake_.server.Requests().size(), std::size(cases)) << "nothing is retried";
}

TEST_F(ForgeFailures, NoConnectionDeadlineAndCancellation) {
  ASSERT_NO_FATAL_FAILURE(forgeRemote(kGitHubURL, "github.com"));

  // Nobody listens on the port.
  const larkspire::testing::RefusingPort port;
  const std::string gone = port.url();
  auto refused = newForge(secrets_);
  // Replaces the root that newForge() set, so this service alone talks to the dead port while
  // forge_ keeps the fake server.
  refused->SetBaseURL([gone](std::string_view, std::string_view) { return gone; });
  EXPECT_THAT(refused->ListPullRequests(ctx_, id_),
              HasCode("forge_network", "forge.pull_requests", ""));

  // A forge that stops sending half way: the call's own deadline ends it.
  auto drip = canned(200, R"([{"number": 1, "title": "xxxxxxxxxxxxxxxxxxxxxxxx"}])");
  drip.drip = true;
  fake_.server.On("GET", kGitHubList, drip);
  // Short, so the stalled reply ends after 300 milliseconds instead of the default 20 seconds.
  forge_->SetTimeout(std::chrono::milliseconds(300));
  auto late = forge_->ListPullRequests(ctx_, id_);
  EXPECT_THAT(late, HasCode("forge_network", "forge.pull_requests", ""));
  ASSERT_FALSE(late);
  // A refused connection gives the same code, so the cause is checked to show that it was the
  // deadline that ended the call.
  EXPECT_TRUE(base::Is(late.error(), base::DeadlineExceeded)) << late.error().what();

  // The caller gives up while the forge is sending.
  auto [cctx, cancel] = base::WithCancel(ctx_);
  // The server calls this while it is sending, so the cancellation arrives in the middle of a
  // reply and not before the request.
  drip.onDripping = cancel;
  fake_.server.On("GET", kGitHubList, drip);
  // Back to 20 seconds; with 300 milliseconds left in place the deadline could come before the
  // cancellation and give forge_network.
  forge_->SetTimeout(Forge::kTimeout);
  EXPECT_THAT(forge_->ListPullRequests(cctx, id_), HasCode("cancelled", "forge.pull_requests", ""));
  cancel();
}

// Failures the client reports before sending anything.
TEST_F(ForgeFailures, ClientRefusalsGiveTheirCodes) {
  // Filled in by hand, since failure() needs only the target for its log line and neither a
  // repository nor a request.
  ForgeTarget t;
  t.Remote.Host = "h.example";
  t.Remote.Provider = "github";
  t.Token = kToken;
  struct Case {
    base::Err cause;
    const char* code;
  };
  // The last case guards the order of the checks in failure(): the error is a transport error and
  // a cancellation at once, and the cancellation must win. An invalid token has no code of its own
  // here and gives plain "forge".
  const Case cases[] = {
      {base::Wrap(forge::ErrUnsupportedHost, "forge"), "forge_unsupported"},
      {forge::ErrDraftUnsupported, "forge_draft_unsupported"},
      {forge::ErrInvalidToken, "forge"},
      {base::New("forge: decode /x: unexpected end of input"), "forge"},
      {forge::NewTransportError(base::Wrap(base::Canceled, "GET")), "cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause.what());
    const base::Err err = forge_->failure("forge.test", t, c.cause);
    EXPECT_THAT(err, HasCode(c.code, "forge.test", ""));
    EXPECT_TRUE(base::Is(err, c.cause)) << "the cause stays reachable";
  }
}

// After a token is saved and requests fail, the token is in no error text,
// log line, request target or settings file; it went out in the header only.
TEST_F(ForgeFailures, TheTokenStaysOutOfTextsLogsSettingsAndURLs) {
  const std::string settingsPath = scratch_.Join("settings.json");
  auto cfg = config::Store::Open(settingsPath);
  ASSERT_EQ(cfg.Err, nullptr);
  forge_->SetProviderOverrides(
      [store = cfg.Store] { return store->Snapshot().Git.ForgeProviders; });
  addRemote("origin", kGitHubURL);
  // Stored with blanks around it, so the header check at the end also shows that the trimmed token
  // is what goes out.
  ASSERT_THAT(forge_->SetToken("github.com", std::string("  ") + kToken + "  "), IsOk());
  ASSERT_EQ(cfg.Store
                ->Update([](config::Settings& s) {
                  s.Git.ForgeProviders = {{"github.com", "github"}};
                  return base::Err{};
                })
                .Err,
            nullptr);

  // The forge echoes the token in its error replies.
  const std::string echo = std::string("bad credentials: ") + kToken;
  // Every request is answered with the token in the reply body, so each operation below gets a
  // failure whose text could carry it along.
  fake_.server.SetHandler(
      [&](const larkspire::testing::RecordedRequest&) { return canned(401, echo, "text/plain"); });
  std::vector<base::Err> errors;
  errors.push_back(errorOf(forge_->ListPullRequests(ctx_, id_)));
  errors.push_back(errorOf(forge_->PullRequestChecks(ctx_, id_, 7)));
  errors.push_back(errorOf(forge_->CreatePullRequest(ctx_, id_, {"T", "", "feature", "", false})));
  errors.push_back(
      errorOf(forge_->CreatePullRequest(ctx_, id_, {"T", "B", "feature", "main", false})));
  errors.push_back(errorOf(forge_->PullRequestDetail(ctx_, id_, 7)));
  errors.push_back(errorOf(forge_->PullRequestCommits(ctx_, id_, 7)));
  errors.push_back(errorOf(forge_->PullRequestComments(ctx_, id_, 7)));
  errors.push_back(errorOf(forge_->MergePullRequest(ctx_, id_, {7, "squash", true})));
  errors.push_back(errorOf(forge_->SubmitPullRequestReview(ctx_, id_, {7, "approve", "ok"})));
  // The last call fails without any reply, which covers the error text of a failed connection
  // besides that of an HTTP status.
  const larkspire::testing::RefusingPort refusing;
  const std::string gone = refusing.url();
  forge_->SetBaseURL([gone](std::string_view, std::string_view) { return gone; });
  errors.push_back(errorOf(forge_->ListPullRequests(ctx_, id_)));

  for (const auto& err : errors) {
    ASSERT_TRUE(err);
    EXPECT_EQ(err.what().find(kToken), std::string::npos) << err.what();
  }
  const auto lines = log_.handler->TakeLines();
  // One line for storing the token and one for each failed call: ten errors make eleven lines. A
  // missing line would mean the loop below had less to search than it should.
  EXPECT_EQ(lines.size(), 1u + errors.size());
  for (const auto& line : lines) EXPECT_EQ(line.find(kToken), std::string::npos) << line;
  const std::string settings = readFile(settingsPath);
  // Shows that the file was really read and written before the token's absence from it is taken as
  // a result.
  EXPECT_NE(settings.find("forgeProviders"), std::string::npos) << settings;
  EXPECT_EQ(settings.find(kToken), std::string::npos);
  const auto reqs = fake_.server.Requests();
  // Without a recorded request the loop below would pass without checking anything.
  ASSERT_FALSE(reqs.empty());
  for (const auto& r : reqs) {
    EXPECT_EQ(r.target.find(kToken), std::string::npos) << r.target;
    EXPECT_EQ(r.header("Authorization"), std::string("Bearer ") + kToken);
  }
}

// A forge that echoes the token in another spelling (split by an invisible
// joiner, encoded twice, as HTML, in base64 alone or as a Basic credential)
// in its error body and headers: the error returned, the reply it records
// and the log line show none of them.
TEST_F(ForgeFailures, EchoedTokenSpellingsStayOutOfErrorsAndLogs) {
  // Its own token instead of the fixture's, so the spellings below can be written out as literals.
  // A change here means changing each of them too.
  const std::string token = "TOPSECRET_0a1b2c3d4e";
  addRemote("origin", kGitHubURL);
  ASSERT_THAT(forge_->SetToken("github.com", token), IsOk());
  // Drops the line about storing the token, so each case below finds just its own failure line.
  log_.handler->TakeLines();
  const struct {
    const char* name;
    std::string echo;
  } cases[] = {
      {"joiner", "TOPSE\u2060CRET_0a1b2c3d4e"},
      {"escaped joiner", "TOPSE\\u2060CRET_0a1b2c3d4e"},
      {"percent joiner", "TOPSE%E2%81%A0CRET_0a1b2c3d4e"},
      {"percent twice", "%2554%254F%2550SECRET%255F0a1b2c3d4e"},
      {"HTML entities", "&#84;&#x4F;PSECRET&lowbar;0a1b2c3d4e"},
      {"base64", "VE9QU0VDUkVUXzBhMWIyYzNkNGU="},
      {"Basic credential", "eC3eR6Xbe8VskZ4aEO00XE9KO3NKIkUHTjBmLBXwCyIuQIV="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the spelling in three places: the JSON message, the WWW-Authenticate header and a
    // header of its own. The escaped joiner becomes a real one only when the JSON is parsed, so
    // masking the raw body alone would not catch it.
    fake_.server.On(
        "GET", kGitHubList,
        canned(401, R"({"message":"bad credentials )" + c.echo + R"("})", "application/json",
               {{"WWW-Authenticate", "Basic realm=\"" + c.echo + "\""}, {"X-Echo", c.echo}}));
    const base::Err err = errorOf(forge_->ListPullRequests(ctx_, id_));
    EXPECT_THAT(err, HasCode("forge_auth", "forge.pull_requests", ""));
    const auto http = base::As<forge::HTTPError>(err);
    ASSERT_TRUE(http);
    // The mask must be there, which shows that the message was kept with the token replaced and
    // not simply dropped.
    EXPECT_NE(http->Message.find("***"), std::string::npos) << http->Message;
    std::vector<std::string> shown = {err.what(), http->Message};
    for (const auto& line : log_.handler->TakeLines()) shown.push_back(line);
    // The error text, the recorded message and a single log line make three.
    ASSERT_EQ(shown.size(), 3u);
    for (const auto& text : shown) {
      EXPECT_EQ(text.find(c.echo), std::string::npos) << text;
      // The token's tail stands in plain text in the first five spellings, so masking only the
      // part in front of it would pass the check above and fail here.
      EXPECT_EQ(text.find("0a1b2c3d4e"), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace larkspire::service
