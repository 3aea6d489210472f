#include "model/notes.h"

#include "model/json_codec.h"

namespace larkspire::model {

void to_json(Json& j, const Note& v) {
  j = Json::object();
  codec::Put(j, "id", v.ID);
  codec::Put(j, "title", v.Title);
  codec::Put(j, "body", v.Body);
  codec::Put(j, "createdAt", v.CreatedAt);
  codec::Put(j, "updatedAt", v.UpdatedAt);
}

void from_json(const Json& j, Note& v) {
  codec::RequireObject(j);
  codec::Get(j, "id", v.ID);
  codec::Get(j, "title", v.Title);
  codec::Get(j, "body", v.Body);
  codec::Get(j, "createdAt", v.CreatedAt);
  codec::Get(j, "updatedAt", v.UpdatedAt);
}

}  // namespace larkspire::model
