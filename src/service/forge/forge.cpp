/*
 * Resolves which forge a repository talks to, keeps one access token per host, and gives failed
 * requests their codes. target() carries most of the flow: it reads the remotes, lets
 * preferredRemote() pick one, parses its URL, applies the user's override and reads the token.
 * client() builds a forge client from that result, callContext() limits the call's time, and
 * failure() sorts an error and hands it to report(). Setting, deleting and checking a token
 * normalise the host first, so the three meet on the same store key.
 */
#include "service/forge/forge.h"

#include <algorithm>
#include <set>

#include "apperr/error.h"
#include "base/strings.h"
#include "forge/errors.h"
#include "platform/secrets.h"
#include "service/api/credential_store_failure.h"

namespace larkspire::service {

namespace codes = apperr::codes;

// Trimming comes first so that a dot before trailing blanks is still the last character: "
// GitHub.COM. " gives "github.com". Just one dot goes, so " . " ends up empty, which
// validForgeHost() then refuses.
std::string normalizeForgeHost(std::string_view host) {
  host = base::TrimSpace(host);
  if (host.ends_with('.')) host.remove_suffix(1);
  return base::ToLower(host);
}

// A colon is not in the refused set, so a host with a port such as "git.example:8443" passes and
// gets a store key of its own.
bool validForgeHost(std::string_view host) {
  return !host.empty() && host.find_first_of("/\\ \t\r\n") == std::string_view::npos;
}

Forge::Forge(std::shared_ptr<GitAPI> git, std::shared_ptr<ForgeSecrets> secrets,
             logging::SLogger logger)
    : git_(std::move(git)),
      secrets_(std::move(secrets)),
      logger_(std::move(logger)),
      http_(std::make_shared<const forge::HTTPClient>(kTimeout)) {}

std::shared_ptr<Forge> NewForge(std::shared_ptr<GitAPI> git, std::shared_ptr<ForgeSecrets> secrets,
                                logging::SLogger logger) {
  return std::make_shared<Forge>(std::move(git), std::move(secrets), std::move(logger));
}

void Forge::SetProviderOverrides(OverridesFunc hook) {
  providerOverride_ = std::move(hook);
}

void Forge::SetBaseURL(BaseURLFunc hook) {
  baseURL_ = std::move(hook);
}

// Changes the limit callContext() sets; http_ keeps the kTimeout it was built with in the
// constructor.
void Forge::SetTimeout(std::chrono::milliseconds timeout) {
  timeout_ = timeout;
}

// ---- Tokens ---------------------------------------------------------------------------

base::Result<std::string> Forge::token(std::string_view host) const {
  // Without a store, or one that answers nothing at all, there is no store
  // to read; a store that answered with a failure could not be read.
  auto failure = [&](base::Err cause) {
    // Worked out before the return below moves cause away; a null cause means there was no store
    // to ask.
    const bool noStore = !cause || base::Is(cause, platform::SecretStoreUnavailable);
    return base::Fail(std::make_shared<const CredentialStoreFailure>(std::string(host), noStore,
                                                                     std::move(cause)));
  };
  if (!secrets_) return failure(nullptr);
  // One read tells a missing item (no token) from a store that cannot be
  // read.
  auto value = secrets_->Get("forge." + std::string(host));
  if (!value) {
    // A missing item is a success with empty text. target() turns that into ForgeNoToken, while a
    // failed read becomes ForgeToken.
    if (base::Is(value.error(), platform::SecretNotFound)) return std::string();
    return failure(value.error());
  }
  // Trimmed on reading too, because an item may have been put in the store without SetToken(); one
  // of blanks alone then counts as no token.
  return std::string(base::TrimSpace(*value));
}

base::Err Forge::SetToken(std::string_view rawHost, std::string_view rawToken) {
  constexpr const char* op = "forge.token.set";
  const std::string host = normalizeForgeHost(rawHost);
  const std::string_view tok = base::TrimSpace(rawToken);
  // Checked after normalising and trimming, so a host of " . " or a token of " \n " counts as
  // missing. A line feed at the token's end is trimmed away here and so does not fail the control
  // character check.
  if (!validForgeHost(host) || tok.empty()) {
    return apperr::New(codes::Validation, op, "missing host or token");
  }
  // The token goes into a request header: a control character would end
  // the header or start another.
  if (!forge::ValidToken(tok)) {
    return apperr::New(codes::Validation, op, "token holds a control character");
  }
  if (!secrets_) return apperr::New(codes::ForgeToken, op, "credential store is unavailable");
  if (auto err = secrets_->Set("forge." + host, tok)) {
    return apperr::Wrap(codes::ForgeToken, op, err);
  }
  // The host alone is logged; the token must not be added to this line.
  logger_.Info("forge token stored", "host", host);
  return nullptr;
}

base::Err Forge::DeleteToken(std::string_view rawHost) {
  constexpr const char* op = "forge.token.delete";
  const std::string host = normalizeForgeHost(rawHost);
  if (!validForgeHost(host)) return apperr::New(codes::Validation, op, "missing host");
  if (!secrets_) return apperr::New(codes::ForgeToken, op, "credential store is unavailable");
  // Whether a token exists is not looked up first. When the store accepts deleting a missing item,
  // that is logged like any other deletion.
  if (auto err = secrets_->Delete("forge." + host)) {
    return apperr::Wrap(codes::ForgeToken, op, err);
  }
  logger_.Info("forge token deleted", "host", host);
  return nullptr;
}

// A store that cannot be read also gives false; target() is the path that tells the two apart.
bool Forge::TokenStatus(std::string_view host) {
  return !token(normalizeForgeHost(host)).value_or("").empty();
}

// ---- Providers, remotes and the target -------------------------------------------------

std::pair<forge::Provider, bool> Forge::overrideProvider(std::string_view host) const {
  if (!providerOverride_) return {"", false};
  // The hook is asked at each lookup, so a changed table counts at the next call. The host is
  // normalised but the table's keys are not, so a key has to be in normalised form to match.
  const auto table = providerOverride_();
  const auto hit = table.find(normalizeForgeHost(host));
  if (hit == table.end()) return {"", false};
  // The flag from ParseProvider says whether the word names a provider; for an unknown word the
  // caller keeps the detected provider.
  return forge::ParseProvider(hit->second);
}

// The result refers into remotes, so the caller must keep that vector alive while using it.
const model::Remote& Forge::preferredRemote(const base::Context& ctx, std::string_view repoID,
                                            const std::vector<model::Remote>& remotes) const {
  std::string upstreamRemote;
  if (git_) {
    // A failed status is no error here: the choice just falls back to "origin" or the first
    // remote.
    if (auto wt = git_->Status(ctx, repoID)) {
      const std::string_view upstream = base::TrimSpace(wt->Upstream);
      // The remote is the part before the first slash: "fork/main" gives "fork". An upstream
      // without a slash names no remote.
      const std::size_t slash = upstream.find('/');
      if (slash != std::string_view::npos) upstreamRemote = std::string(upstream.substr(0, slash));
    }
  }
  if (!upstreamRemote.empty()) {
    for (const auto& r : remotes) {
      if (r.Name == upstreamRemote) return r;
    }
  }
  for (const auto& r : remotes) {
    if (r.Name == "origin") return r;
  }
  return remotes.front();
}

base::Result<std::string> Forge::currentBranch(const base::Context& ctx,
                                               std::string_view repoID) const {
  if (!git_)
    return base::Fail(
        apperr::New(codes::ForgeBranch, "forge.branch", "git service is unavailable"));
  const model::Worktree wt = TRY(git_->Status(ctx, repoID));
  const std::string_view branch = base::TrimSpace(wt.Branch);
  // A detached HEAD is on no branch, and an unborn branch has no commit yet, so neither can serve
  // as a pull request's branch.
  if (wt.Detached || wt.Unborn || branch.empty()) {
    return base::Fail(
        apperr::New(codes::ForgeBranch, "forge.branch", "repository is not on a branch"));
  }
  return std::string(branch);
}

base::Result<ForgeTarget> Forge::target(const base::Context& ctx, std::string_view repoID) const {
  if (!git_)
    return base::Fail(apperr::New(codes::Forge, "forge.repo", "git service is unavailable"));
  // An error of the Git service goes back with its own code, such as git_not_repo for an unknown
  // repository.
  const std::vector<model::Remote> remotes = TRY(git_->Remotes(ctx, repoID));
  if (remotes.empty()) {
    return base::Fail(
        apperr::New(codes::ForgeNoRemote, "forge.remote", "repository has no remote"));
  }
  const model::Remote& chosen = preferredRemote(ctx, repoID, remotes);
  auto parsed = forge::ParseRemote(chosen.FetchURL);
  if (!parsed)
    return base::Fail(apperr::Wrap(codes::ForgeUnsupported, "forge.remote", parsed.error()));
  ForgeTarget t;
  t.Remote = std::move(*parsed);
  // The override comes before the check for an empty provider, so a host that ParseRemote does not
  // recognise becomes usable once the user names its provider.
  if (auto [provider, found] = overrideProvider(t.Remote.Host); found) t.Remote.Provider = provider;
  if (t.Remote.Provider.empty()) {
    return base::Fail(apperr::New(codes::ForgeUnsupported, "forge.remote", "unsupported host"));
  }
  // Read after the provider check, so no token is looked up for an unsupported host. Wrapping the
  // error keeps the CredentialStoreFailure reachable for the caller.
  auto stored = token(t.Remote.Host);
  if (!stored) {
    return base::Fail(apperr::Wrapf(codes::ForgeToken, "forge.token", stored.error(),
                                    "token for {}", t.Remote.Host));
  }
  std::string tok = std::move(*stored);
  if (tok.empty()) {
    return base::Fail(
        apperr::New(codes::ForgeNoToken, "forge.token", "no token for " + t.Remote.Host));
  }
  t.Token = std::move(tok);
  return t;
}

forge::Client Forge::client(const ForgeTarget& t) const {
  const std::string root = baseURL_ ? baseURL_(t.Remote.Host, t.Remote.Provider) : std::string();
  return forge::NewClient(t.Remote.Provider, t.Remote.Host, root, t.Token, http_, kUserAgent);
}

ForgeCall Forge::callContext(const base::Context& ctx) const {
  // The cancel function moves into the returned object, whose destructor ends the context. The
  // caller has to hold that object until its request is finished.
  auto [call, cancel] = base::WithTimeout(ctx, timeout_);
  return ForgeCall{std::move(call), std::move(cancel)};
}

base::Result<std::vector<model::ForgeHost>> Forge::Hosts(const base::Context& ctx,
                                                         std::string_view repoID) {
  std::vector<model::ForgeHost> hosts;
  // Without a Git service the list is empty and the call succeeds, whereas target() fails.
  if (!git_) return hosts;
  const std::vector<model::Remote> remotes = TRY(git_->Remotes(ctx, repoID));
  std::set<std::string> seen;
  for (const auto& r : remotes) {
    auto parsed = forge::ParseRemote(r.FetchURL);
    // The parse check has to come first, since the insert reads parsed. A host already in the set
    // is skipped, so the first remote of a host makes its entry.
    if (!parsed || !seen.insert(parsed->Host).second) continue;
    model::ForgeHost h;
    h.Host = parsed->Host;
    h.Detected = parsed->Provider;
    if (auto [provider, found] = overrideProvider(parsed->Host); found) h.Override = provider;
    h.Provider = h.Override.empty() ? h.Detected : h.Override;
    // A failed store read shows as not configured, so the list still comes back when the store is
    // down.
    h.Configured = !token(parsed->Host).value_or("").empty();
    hosts.push_back(std::move(h));
  }
  return hosts;
}

// ---- Failures -------------------------------------------------------------------------------

base::Err Forge::failure(std::string_view op, const ForgeTarget& t, const base::Err& cause) const {
  const auto code = [&]() -> apperr::Code {
    // Cancellation and deadline are tested before the transport error, which can wrap them. A
    // TransportError around Canceled must give Cancelled, not ForgeNetwork.
    if (base::Is(cause, base::Canceled)) return codes::Cancelled;
    if (base::Is(cause, base::DeadlineExceeded)) return codes::ForgeNetwork;
    if (base::Is(cause, forge::ErrUnsupportedHost)) return codes::ForgeUnsupported;
    if (base::Is(cause, forge::ErrDraftUnsupported)) return codes::ForgeDraftUnsupported;
    if (const auto http = base::As<forge::HTTPError>(cause)) {
      switch (http->Status) {
        case 401:
          return codes::ForgeAuth;
        case 429:
          return codes::ForgeRateLimit;
        case 403:
          // Forges use 403 both for a spent request quota and for a missing right; RateLimited,
          // set on the error, separates them.
          return http->RateLimited ? codes::ForgeRateLimit : codes::ForgeForbidden;
        case 404:
          return codes::ForgeNotFound;
        case 400:
        case 409:
        case 422:
          return codes::ForgeRejected;
        default:
          return codes::Forge;
      }
    }
    if (base::As<forge::TransportError>(cause)) return codes::ForgeNetwork;
    return codes::Forge;
  }();
  return report(op, t, code, cause);
}

base::Err Forge::report(std::string_view op, const ForgeTarget& t, const apperr::Code& code,
                        const base::Err& cause) const {
  logger_.Info("forge request failed", "op", op, "host", t.Remote.Host, "provider",
               t.Remote.Provider, "code", code, "err", cause);
  // The cause is kept inside the coded error, so callers can still find it with Is and As.
  return std::make_shared<const apperr::Error>(code, std::string(op), "", cause);
}

}  // namespace larkspire::service
