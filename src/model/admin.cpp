/*
 * Converts an LFS lock to and from JSON under matching member names, and prepares a typed signing
 * key for storage.
 */
#include "model/admin.h"

#include "base/strings.h"
#include "model/json_codec.h"

namespace larkspire::model {

void to_json(Json& j, const LFSLock& v) {
  j = Json::object();
  codec::Put(j, "id", v.ID);
  codec::Put(j, "path", v.Path);
  codec::Put(j, "owner", v.Owner);
  codec::Put(j, "lockedAt", v.LockedAt);
  codec::Put(j, "mine", v.Mine);
}

void Read(codec::Reader& r, LFSLock& v) {
  r.Get("id", v.ID);
  r.Get("path", v.Path);
  r.Get("owner", v.Owner);
  r.Get("lockedAt", v.LockedAt);
  r.Get("mine", v.Mine);
}

std::string signingKeyAsTyped(std::string_view format, std::string_view key) {
  const std::string_view trimmed = base::TrimSpace(key);
  // Tested before the format, so blanks alone give an empty key even for SSH; otherwise " k "
  // stays " k " for SSH and becomes "k" for other formats.
  if (trimmed.empty()) return {};
  return std::string(format == signing_format::SSH ? key : trimmed);
}

}  // namespace larkspire::model
