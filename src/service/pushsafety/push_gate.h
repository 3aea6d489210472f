#pragma once

// Push approvals: short signed tokens that bind one push (repository,
// resolved target and the commit it publishes) to a reviewed scan. The
// service mints and checks them itself with a key that lives only in its
// memory, so a token cannot be forged, outlive its window or cross to
// another one. A token carries no secret: its payload is readable JSON and
// only the signature depends on the key.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/remote.h"

namespace larkspire::service {

// The approval key: 32 random bytes, all zero while not made.
using pushKey = std::array<uint8_t, 32>;

// Values of pushApprovalPayload::Level.
namespace push_level {
inline const std::string Clean = "clean";          // the scan found nothing
inline const std::string Confirmed = "confirmed";  // the findings were reviewed
}  // namespace push_level

// A token is valid from this long before its issue time ...
inline constexpr int64_t kPushApprovalSkewSeconds = 60;
// ... to this long after it.
inline constexpr int64_t kPushApprovalLifetimeSeconds = 900;

// What a token says, encoded as one JSON object with the keys "repo",
// "target" ("Kind", "Remote", "Branch", "Tag", "SetUpstream",
// "ForceWithLease"), "head", "digest", "level" and "issued", in that order.
struct pushApprovalPayload {
  std::string RepoID;
  model::PushTarget Target;  // resolved
  std::string Head;          // the commit published; for a push of all tags their fingerprint
  std::string Digest;        // the digest of the report the approval was minted for
  std::string Level;         // one of push_level
  int64_t Issued = 0;        // Unix seconds
};

// Base64url without padding (RFC 4648, URL-safe alphabet).
std::string base64URLEncode(std::string_view bytes);
// The strict inverse of base64URLEncode: padding, characters outside the
// alphabet and unused bits that are not zero are refused, so every token has
// exactly one spelling.
std::optional<std::string> base64URLDecode(std::string_view text);

// base64url(JSON) "." base64url(HMAC-SHA-256 of the JSON under key); empty
// when the payload cannot be encoded or signed.
std::string signPushApproval(const pushKey& key, const pushApprovalPayload& payload);

// The payload of a token of two base64url parts whose signature holds under
// key (compared in constant time); nothing otherwise.
std::optional<pushApprovalPayload> openPushApproval(const pushKey& key, std::string_view token);

// Whether payload approves exactly this push at now (Unix seconds): same
// repository, all six target fields, same head, a known level, and now within
// [issued - 60 s, issued + 900 s].
bool pushApprovalCovers(const pushApprovalPayload& payload, std::string_view repoID,
                        const model::PushTarget& target, std::string_view head, int64_t now);

}  // namespace larkspire::service
