#include "model/snapshot.h"

#include <algorithm>

#include "model/json_codec.h"

namespace larkspire::model {

int64_t BatchJournal::Done() const {
  return std::ranges::count_if(
      Status, [](const auto& entry) { return entry.second != batch_status::Pending; });
}

void to_json(Json& j, const BatchJournal& v) {
  j = Json::object();
  codec::Put(j, "id", v.ID);
  codec::Put(j, "repoId", v.RepoID);
  codec::Put(j, "paths", v.Paths);
  codec::Put(j, "status", v.Status);
  codec::Put(j, "createdAt", v.CreatedAt);
  codec::Put(j, "updatedAt", v.UpdatedAt);
}

void Read(codec::Reader& r, BatchJournal& v) {
  r.Get("id", v.ID);
  r.Get("repoId", v.RepoID);
  r.Get("paths", v.Paths);
  r.Get("status", v.Status);
  r.Get("createdAt", v.CreatedAt);
  r.Get("updatedAt", v.UpdatedAt);
}

}  // namespace larkspire::model
