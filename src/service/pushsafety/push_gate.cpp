// The push approval gate: minting and checking approvals, the gate every
// push passes, and the confirmation of a reviewed scan.

#include "service/pushsafety/push_gate.h"

#include <errno.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "apperr/error.h"
#include "base/file.h"
#include "base/strings.h"
#include "base/time.h"
#include "service/core/classify.h"
#include "service/pushsafety/push_safety.h"

namespace larkspire::service {
namespace {

using json = nlohmann::ordered_json;
using apperr::codes::PushPreflightRequired;

constexpr const char* kGateOp = "git.push.gate";

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int base64URLValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

// Git data need not be UTF-8, and the encoder replaces what is not. Both
// sides of a comparison with a decoded payload go through the same encoding.
std::string dumpJSON(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string asEncoded(std::string_view text) {
  return json::parse(dumpJSON(json(std::string(text)))).get<std::string>();
}

json targetJSON(const model::PushTarget& t) {
  return json{
      {"Kind", t.Kind}, {"Remote", t.Remote},           {"Branch", t.Branch},
      {"Tag", t.Tag},   {"SetUpstream", t.SetUpstream}, {"ForceWithLease", t.ForceWithLease}};
}

// Reads key of object into out when present and not null; false for a value
// of another type.
template <class T>
bool readField(const json& object, const char* key, T& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if constexpr (std::is_same_v<T, std::string>) {
    if (!it->is_string()) return false;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) return false;
  } else {
    if (!it->is_number_integer()) return false;
  }
  out = it->template get<T>();
  return true;
}

std::optional<pushApprovalPayload> decodePayload(std::string_view text) {
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  pushApprovalPayload p;
  bool ok = readField(doc, "repo", p.RepoID) && readField(doc, "head", p.Head) &&
            readField(doc, "digest", p.Digest) && readField(doc, "level", p.Level) &&
            readField(doc, "issued", p.Issued);
  if (!ok) return std::nullopt;
  if (auto it = doc.find("target"); it != doc.end() && !it->is_null()) {
    if (!it->is_object()) return std::nullopt;
    model::PushTarget& t = p.Target;
    ok = readField(*it, "Kind", t.Kind) && readField(*it, "Remote", t.Remote) &&
         readField(*it, "Branch", t.Branch) && readField(*it, "Tag", t.Tag) &&
         readField(*it, "SetUpstream", t.SetUpstream) &&
         readField(*it, "ForceWithLease", t.ForceWithLease);
    if (!ok) return std::nullopt;
  }
  return p;
}

// The HMAC-SHA-256 of data under key; empty when the library fails.
std::string hmacSHA256(const pushKey& key, std::string_view data) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &len)) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(mac), len);
}

base::Err fillRandom(pushKey& key) {
  size_t filled = 0;
  while (filled < key.size()) {
    ssize_t n = ::getrandom(key.data() + filled, key.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::SystemError(errno, "getrandom");
    }
    filled += static_cast<size_t>(n);
  }
  return nullptr;
}

int64_t nowUnix() {
  return base::Time::Now().Unix();
}

// Any finding at all, warnings included, in the report or one of its tags.
bool hasFindings(const model::PushPreflight& report) {
  if (!report.Clean() || !report.Issues.empty()) return true;
  return std::ranges::any_of(report.Tags, [](const model::PushPreflightTag& tag) {
    return !tag.Clean() || !tag.Issues.empty();
  });
}

bool sameTarget(const model::PushTarget& a, const model::PushTarget& b) {
  return a.Kind == b.Kind && a.Remote == b.Remote && a.Branch == b.Branch && a.Tag == b.Tag &&
         a.SetUpstream == b.SetUpstream && a.ForceWithLease == b.ForceWithLease;
}

}  // namespace

// ---- tokens ----

std::string base64URLEncode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() * 4 + 2) / 3);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 |
                 uint8_t(bytes[i + 2]);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += kAlphabet[v & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    if (rest == 2) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    if (rest == 2) out += kAlphabet[v >> 6 & 63];
  }
  return out;
}

std::optional<std::string> base64URLDecode(std::string_view text) {
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = base64URLValue(c);
    if (v < 0) return std::nullopt;
    acc = (acc << 6 | uint32_t(v)) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char(acc >> bits & 0xFF);
    }
  }
  // The bits left over must be zero: otherwise two spellings would decode
  // to the same bytes.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

std::string signPushApproval(const pushKey& key, const pushApprovalPayload& p) {
  std::string body;
  try {
    body = dumpJSON(json{{"repo", p.RepoID},
                         {"target", targetJSON(p.Target)},
                         {"head", p.Head},
                         {"digest", p.Digest},
                         {"level", p.Level},
                         {"issued", p.Issued}});
  } catch (const std::exception&) {
    return {};
  }
  std::string mac = hmacSHA256(key, body);
  if (mac.empty()) return {};
  return base64URLEncode(body) + "." + base64URLEncode(mac);
}

std::optional<pushApprovalPayload> openPushApproval(const pushKey& key, std::string_view token) {
  size_t dot = token.find('.');
  if (dot == std::string_view::npos || token.find('.', dot + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  auto body = base64URLDecode(token.substr(0, dot));
  auto signature = base64URLDecode(token.substr(dot + 1));
  if (!body || !signature) return std::nullopt;
  std::string mac = hmacSHA256(key, *body);
  if (mac.empty() || mac.size() != signature->size() ||
      CRYPTO_memcmp(mac.data(), signature->data(), mac.size()) != 0) {
    return std::nullopt;
  }
  return decodePayload(*body);
}

bool pushApprovalCovers(const pushApprovalPayload& p, std::string_view repoID,
                        const model::PushTarget& target, std::string_view head, int64_t now) {
  try {
    model::PushTarget want = target;
    want.Kind = asEncoded(target.Kind);
    want.Remote = asEncoded(target.Remote);
    want.Branch = asEncoded(target.Branch);
    want.Tag = asEncoded(target.Tag);
    if (p.RepoID != asEncoded(repoID) || !sameTarget(p.Target, want) || p.Head != asEncoded(head)) {
      return false;
    }
  } catch (const std::exception&) {
    return false;
  }
  if (p.Level != push_level::Clean && p.Level != push_level::Confirmed) return false;
  // Compared as differences so that no far-off issue time can overflow.
  if (now >= p.Issued) return now - p.Issued <= kPushApprovalLifetimeSeconds;
  return p.Issued - now <= kPushApprovalSkewSeconds;
}

// ---- key, mint, verify ----

base::Result<pushKey> PushApprovals::pushApprovalKey() {
  std::lock_guard lock(mu_);
  if (std::ranges::any_of(key_, [](uint8_t b) { return b != 0; })) return key_;
  pushKey key{};
  if (auto err = fillRandom(key)) return base::Fail(err);
  key_ = key;
  return key_;
}

std::string PushApprovals::mintPushApproval(std::string_view repoID,
                                            const model::PushTarget& target, std::string_view head,
                                            const model::PushPreflight& report,
                                            std::string_view level) {
  auto key = pushApprovalKey();
  std::string digest = pushReportDigest(report);
  if (!key || digest.empty()) return {};
  return signPushApproval(*key, {.RepoID = std::string(repoID),
                                 .Target = target,
                                 .Head = std::string(head),
                                 .Digest = std::move(digest),
                                 .Level = std::string(level),
                                 .Issued = nowUnix()});
}

bool PushApprovals::verifyPushApproval(std::string_view token, std::string_view repoID,
                                       const model::PushTarget& target, std::string_view head) {
  auto key = pushApprovalKey();
  if (!key) return false;
  auto payload = openPushApproval(*key, token);
  return payload && pushApprovalCovers(*payload, repoID, target, head, nowUnix());
}

// ---- the gate ----

base::Result<ResolvedPush> PushSafety::pushGate(const base::Context& ctx, repoState& st,
                                                std::string_view repoID,
                                                const model::PushTarget& target,
                                                std::string_view token) {
  std::string_view trimmed = base::TrimSpace(token);
  if (!trimmed.empty()) {
    ResolvedPush resolved = TRY(preflightResolveTarget(ctx, st.runner, target));
    if (!verifyPushApproval(trimmed, repoID, resolved.Target, resolved.Head)) {
      return base::Fail(
          apperr::New(PushPreflightRequired, kGateOp, "the push approval is invalid or stale"));
    }
    return resolved;
  }
  // Without an approval only a push whose fresh scan finds nothing at all
  // may go ahead.
  PushScan scan = TRY(pushPreflightReport(ctx, st, target));
  if (hasFindings(scan.Report)) {
    return base::Fail(
        apperr::New(PushPreflightRequired, kGateOp, "the push has unreviewed findings"));
  }
  return ResolvedPush{std::move(scan.Target), std::move(scan.Head)};
}

base::Result<model::PushApproval> PushSafety::ConfirmPush(const base::Context& ctx,
                                                          const model::PushPlan& plan,
                                                          const model::PushConfirm& confirm) {
  if (base::TrimSpace(plan.RepoID).empty()) {
    return base::Fail(apperr::New(PushPreflightRequired, kGateOp, "push plan has no repository"));
  }
  auto st = TRY(state(plan.RepoID));
  if (!st->hasGit()) {
    return base::Fail(apperr::New(apperr::codes::GitNotRepo, kGateOp, "no git repository"));
  }
  PushScan scan = TRY(pushPreflightReport(ctx, *st, plan.Target));
  const model::PushPreflight& report = scan.Report;
  // A digest that could not be computed never matches.
  const std::string digest = pushReportDigest(report);
  if (!sameTarget(scan.Target, plan.Target) || scan.Head != plan.Head || digest.empty() ||
      digest != pushReportDigest(plan.Report)) {
    return base::Fail(
        apperr::New(PushPreflightRequired, kGateOp, "the push plan is stale; scan again"));
  }
  if (!report.Overridable()) {
    return base::Fail(apperr::New(apperr::codes::PushPreflightBlocked, kGateOp,
                                  "the report contains a non-overridable finding"));
  }
  if (report.Blocking > 0 && base::ToLower(base::TrimSpace(confirm.Phrase)) != "push") {
    return base::Fail(apperr::New(apperr::codes::PushPreflightConfirm, kGateOp,
                                  "blocking findings need the typed confirmation"));
  }
  if (report.Warnings > 0 && !confirm.AcceptWarnings) {
    return base::Fail(apperr::New(apperr::codes::PushPreflightConfirm, kGateOp,
                                  "warnings need explicit confirmation"));
  }
  // A key that cannot be made is reported, never handed out as an empty
  // approval that would only fail at the gate.
  if (auto key = approvals_->pushApprovalKey(); !key) {
    return base::Fail(apperr::Wrap(apperr::codes::Internal, kGateOp, key.error()));
  }
  const std::string& level = report.Clean() ? push_level::Clean : push_level::Confirmed;
  std::string token = mintPushApproval(plan.RepoID, scan.Target, scan.Head, report, level);
  if (token.empty()) {
    return base::Fail(apperr::Wrap(apperr::codes::Internal, kGateOp,
                                   base::New("the push approval could not be signed")));
  }
  return model::PushApproval{std::move(token)};
}

}  // namespace larkspire::service
