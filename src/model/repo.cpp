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

void from_json(const Json& j, RecentRepo& v) {
  codec::RequireObject(j);
  codec::Get(j, "path", v.Path);
  codec::Get(j, "name", v.Name);
  codec::Get(j, "branch", v.Branch);
  codec::Get(j, "openedAt", v.OpenedAt);
}

}  // namespace larkspire::model
