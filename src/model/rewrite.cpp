#include "model/rewrite.h"

#include "model/json_codec.h"

namespace larkspire::model {

void to_json(Json& j, const Rewrite& v) {
  j = Json::object();
  codec::Put(j, "id", v.ID);
  codec::Put(j, "repoId", v.RepoID);
  codec::Put(j, "kind", v.Kind);
  codec::Put(j, "oldBase", v.OldBase);
  codec::Put(j, "oldTip", v.OldTip);
  codec::Put(j, "newBase", v.NewBase);
  codec::Put(j, "newTip", v.NewTip);
  codec::Put(j, "createdAt", v.CreatedAt);
}

void from_json(const Json& j, Rewrite& v) {
  codec::RequireObject(j);
  codec::Get(j, "id", v.ID);
  codec::Get(j, "repoId", v.RepoID);
  codec::Get(j, "kind", v.Kind);
  codec::Get(j, "oldBase", v.OldBase);
  codec::Get(j, "oldTip", v.OldTip);
  codec::Get(j, "newBase", v.NewBase);
  codec::Get(j, "newTip", v.NewTip);
  codec::Get(j, "createdAt", v.CreatedAt);
}

}  // namespace larkspire::model
