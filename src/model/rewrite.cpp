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

void Read(codec::Reader& r, Rewrite& v) {
  r.Get("id", v.ID);
  r.Get("repoId", v.RepoID);
  r.Get("kind", v.Kind);
  r.Get("oldBase", v.OldBase);
  r.Get("oldTip", v.OldTip);
  r.Get("newBase", v.NewBase);
  r.Get("newTip", v.NewTip);
  r.Get("createdAt", v.CreatedAt);
}

}  // namespace larkspire::model
