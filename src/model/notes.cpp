/*
 * Maps a Note to and from its JSON object; to_json and Read must name the same five keys, since a
 * mismatched key would be ignored silently.
 */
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

void Read(codec::Reader& r, Note& v) {
  r.Get("id", v.ID);
  r.Get("title", v.Title);
  r.Get("body", v.Body);
  r.Get("createdAt", v.CreatedAt);
  r.Get("updatedAt", v.UpdatedAt);
}

}  // namespace larkspire::model
