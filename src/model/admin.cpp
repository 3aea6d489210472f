#include "model/admin.h"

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

void from_json(const Json& j, LFSLock& v) {
  codec::RequireObject(j);
  codec::Get(j, "id", v.ID);
  codec::Get(j, "path", v.Path);
  codec::Get(j, "owner", v.Owner);
  codec::Get(j, "lockedAt", v.LockedAt);
  codec::Get(j, "mine", v.Mine);
}

}  // namespace larkspire::model
