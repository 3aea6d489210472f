#include "forge/client.h"

#include <algorithm>

#include "base/strings.h"
#include "forge/internal.h"
#include "forge/redact.h"

namespace larkspire::forge {
namespace {

namespace fp = model::forge_provider;

std::string trimBaseURL(std::string_view url) {
  url = base::TrimSpace(url);
  while (url.ends_with('/')) url.remove_suffix(1);
  return std::string(url);
}

}  // namespace

std::string HTTPError::what() const {
  std::string text = fmt::format("forge: {} {} {} returned {}", Provider, Method, Path, Status);
  if (RateLimited) text += " (rate limited)";
  if (!Message.empty()) text += ": " + Message;
  return text;
}

base::Err NewTransportError(base::Err cause) {
  return std::make_shared<const TransportError>(std::move(cause));
}

Client::Client(Provider provider, std::string_view host, std::string_view baseURL,
               std::string token, std::shared_ptr<const HTTPClient> http,
               std::string_view userAgent)
    : provider_(std::move(provider)),
      baseURL_(trimBaseURL(baseURL)),
      token_(std::move(token)),
      http_(std::move(http)),
      userAgent_(base::TrimSpace(userAgent)) {
  if (baseURL_.empty()) baseURL_ = BaseURL(host, provider_);
  if (!http_) http_ = std::make_shared<const HTTPClient>();
  if (userAgent_.empty()) userAgent_ = std::string(kDefaultUserAgent);
}

Client NewClient(Provider provider, std::string_view host, std::string_view baseURL,
                 std::string token, std::shared_ptr<const HTTPClient> http,
                 std::string_view userAgent) {
  return Client(std::move(provider), host, baseURL, std::move(token), std::move(http), userAgent);
}

// ---- Capabilities ---------------------------------------------------------------

base::Err Client::checkSupported() const {
  if (provider_.empty() || baseURL_.empty()) return ErrUnsupportedHost;
  return nullptr;
}

bool Client::SupportsDraft() const {
  return !provider_.empty() && provider_ != fp::Bitbucket;
}

std::vector<MergeMethod> Client::SupportedMergeMethods() const {
  if (checkSupported()) return {};
  if (provider_ == fp::GitHub || provider_ == fp::Gitea) return {"merge", "squash", "rebase"};
  if (provider_ == fp::GitLab || provider_ == fp::Bitbucket) return {"merge", "squash"};
  return {};
}

bool Client::SupportsMergeMethod(std::string_view method) const {
  const auto all = SupportedMergeMethods();
  return std::find(all.begin(), all.end(), method) != all.end();
}

std::vector<ReviewEvent> Client::SupportedReviewEvents() const {
  if (provider_ == fp::GitHub || provider_ == fp::Gitea) {
    return {"comment", "approve", "request_changes"};
  }
  if (provider_ == fp::GitLab || provider_ == fp::Bitbucket) return {"comment", "approve"};
  return {};
}

bool Client::SupportsReviewEvent(std::string_view event) const {
  const auto all = SupportedReviewEvents();
  return std::find(all.begin(), all.end(), event) != all.end();
}

// ---- Paths ------------------------------------------------------------------------

std::string Client::repoPath(const Remote& remote) const {
  if (provider_ == fp::GitLab) {
    return "/projects/" + escapeSegment(remote.Owner + "/" + remote.Repo);
  }
  const std::string tail = escapeOwner(remote.Owner) + "/" + escapeSegment(remote.Repo);
  if (provider_ == fp::Bitbucket) return "/repositories/" + tail;
  return "/repos/" + tail;
}

std::string Client::pullPath(const Remote& remote, int64_t number) const {
  const std::string n = std::to_string(number);
  if (provider_ == fp::GitLab) return repoPath(remote) + "/merge_requests/" + n;
  if (provider_ == fp::Bitbucket) return repoPath(remote) + "/pullrequests/" + n;
  return repoPath(remote) + "/pulls/" + n;
}

// ---- The exchange -----------------------------------------------------------------

void Client::authorize(HTTPRequest& req) const {
  if (token_.empty()) return;
  if (provider_ == fp::GitHub || provider_ == fp::Bitbucket) {
    req.headers.emplace_back("Authorization", "Bearer " + token_);
  } else if (provider_ == fp::GitLab) {
    req.headers.emplace_back("PRIVATE-TOKEN", token_);
  } else if (provider_ == fp::Gitea) {
    req.headers.emplace_back("Authorization", "token " + token_);
  }
}

std::string Client::redact(std::string_view text) const {
  return RedactToken(text, token_);
}

base::Err Client::request(const base::Context& ctx, std::string_view method,
                          const std::string& path, const std::string* body,
                          std::string* reply) const {
  // A token that cannot stand in a header is refused before anything goes
  // out (it would split the header).
  if (!ValidToken(token_)) return ErrInvalidToken;
  HTTPRequest req;
  req.method = std::string(method);
  req.url = baseURL_ + path;
  req.headers.emplace_back("Accept", "application/json");
  req.headers.emplace_back("User-Agent", userAgent_);
  if (body) {
    req.headers.emplace_back("Content-Type", "application/json");
    req.body = *body;
  }
  authorize(req);
  const auto cap = [reply](int status) -> std::size_t {
    if (status < 200 || status > 299) return kMaxErrorBytes;
    return reply ? kMaxDecodeBytes : kMaxDrainBytes;
  };
  auto res = http_->Do(ctx, req, cap);
  if (!res) return NewTransportError(res.error());
  if (res->status >= 200 && res->status <= 299) {
    if (reply) *reply = std::move(res->body);
    return nullptr;
  }
  auto err = std::make_shared<HTTPError>();
  err->Provider = provider_;
  err->Method = req.method;
  err->Path = path;
  err->Status = res->status;
  err->RateLimited = rateLimited(res->status, res->header("X-RateLimit-Remaining"),
                                 res->header("RateLimit-Remaining"));
  err->Message = redact(base::TrimSpace(res->body));
  return err;
}

// ---- Normalisers --------------------------------------------------------------------

std::string normalizeState(std::string_view state) {
  std::string s = base::ToLower(base::TrimSpace(state));
  if (s == "opened") return "open";
  return s;
}

bool draftTitle(std::string_view title) {
  const std::string t = base::ToLower(base::TrimSpace(title));
  return t.starts_with("draft:") || t.starts_with("wip:") || t.starts_with("[wip]");
}

std::string draftPrefixedTitle(std::string_view title) {
  const std::string_view t = base::TrimSpace(title);
  if (draftTitle(t)) return std::string(t);
  return "Draft: " + std::string(t);
}

std::string safeWebURL(std::string_view link) {
  const std::string_view t = base::TrimSpace(link);
  const std::string lower = base::ToLower(t);
  if (lower.starts_with("https://") || lower.starts_with("http://")) return std::string(t);
  return "";
}

bool rateLimited(int status, std::string_view remaining, std::string_view remainingIETF) {
  if (status == 429) return true;
  if (status == 403) return remaining == "0" || remainingIETF == "0";
  return false;
}

bool ValidToken(std::string_view token) {
  return std::none_of(token.begin(), token.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

}  // namespace larkspire::forge
