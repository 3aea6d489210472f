#include "model/repo.h"

#include "model/json_codec.h"

namespace larkspire::model {

void to_json(Json& j, const RecentRepo& v) {
  j = Json::object();
  codec::Put(j, "path", v.Path);
  codec::Put(j, "name", v.Name);
  codec::Put(j, "branch", v.Branch, /*omitEmpty=*/true);
  codec::Put(j, "openedAt", v.OpenedAt);
}

void Read(codec::Reader& r, RecentRepo& v) {
  r.Get("path", v.Path);
  r.Get("name", v.Name);
  r.Get("branch", v.Branch);
  r.Get("openedAt", v.OpenedAt);
}

}  // namespace larkspire::model
