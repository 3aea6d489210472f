/*
 * Moves typed values in and out of JSON objects, one key at a time. The writers can leave out an
 * empty value on request, except for times. Every reader looks its key up through find, reports a
 * mismatch by throwing through WrongType, and assigns its target last, so an absent key, a null or
 * a throw leaves that target as it was. Dump turns a finished value into text.
 */
#include "model/json_codec.h"

namespace larkspire::model {
namespace codec {
namespace {

// The value under key when present and not null.
const Json* find(const Json& j, const char* key) {
  // On a value that is not an object the library's find yields end, so each key would read as
  // absent; RequireObject is the check that tells such a value apart.
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return nullptr;
  return &*it;
}

}  // namespace

void WrongType(const char* key, const char* want, const Json& got) {
  throw Json::type_error::create(
      302, std::string("key \"") + key + "\": expected " + want + ", got " + got.type_name(),
      nullptr);
}

void Put(Json& j, const char* key, const std::string& v, bool omitEmpty) {
  if (omitEmpty && v.empty()) return;
  j[key] = v;
}

void Put(Json& j, const char* key, int64_t v, bool omitEmpty) {
  if (omitEmpty && v == 0) return;
  j[key] = v;
}

void Put(Json& j, const char* key, bool v, bool omitEmpty) {
  if (omitEmpty && !v) return;
  j[key] = v;
}

void Put(Json& j, const char* key, const base::Time& v) {
  j[key] = v.RFC3339Nano();
}

void Put(Json& j, const char* key, const std::vector<std::string>& v, bool omitEmpty) {
  if (omitEmpty && v.empty()) return;
  j[key] = v;
}

void Put(Json& j, const char* key, const std::map<std::string, std::string>& v, bool omitEmpty) {
  if (omitEmpty && v.empty()) return;
  // Starting from an object makes an empty map come out as {} instead of null.
  Json obj = Json::object();
  for (const auto& [k, val] : v) obj[k] = val;
  j[key] = std::move(obj);
}

void Get(const Json& j, const char* key, std::string& out) {
  const Json* v = find(j, key);
  if (!v) return;
  if (!v->is_string()) WrongType(key, "string", *v);
  out = v->get<std::string>();
}

void Get(const Json& j, const char* key, int64_t& out) {
  const Json* v = find(j, key);
  if (!v) return;
  if (!v->is_number_integer()) WrongType(key, "integer", *v);
  // The parser keeps non-negative integers as unsigned, so 18446744073709551615 passes the integer
  // check and would turn into -1 in the conversion below.
  if (v->is_number_unsigned() && v->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
    WrongType(key, "64-bit integer", *v);
  }
  out = v->get<int64_t>();
}

void Get(const Json& j, const char* key, bool& out) {
  const Json* v = find(j, key);
  if (!v) return;
  if (!v->is_boolean()) WrongType(key, "boolean", *v);
  out = v->get<bool>();
}

void Get(const Json& j, const char* key, base::Time& out) {
  const Json* v = find(j, key);
  if (!v) return;
  if (!v->is_string()) WrongType(key, "time text", *v);
  auto t = base::Time::ParseRFC3339(v->get_ref<const std::string&>());
  if (!t) WrongType(key, "RFC 3339 time", *v);
  out = *t;
}

void Get(const Json& j, const char* key, std::vector<std::string>& out) {
  const Json* v = find(j, key);
  if (!v) return;
  if (!v->is_array()) WrongType(key, "list", *v);
  // Collected aside, so a bad third element cannot leave the target with the first two.
  std::vector<std::string> items;
  for (const auto& item : *v) {
    if (!item.is_string()) WrongType(key, "list of strings", item);
    items.push_back(item.get<std::string>());
  }
  out = std::move(items);
}

void Get(const Json& j, const char* key, std::map<std::string, std::string>& out) {
  const Json* v = find(j, key);
  if (!v) return;
  if (!v->is_object()) WrongType(key, "object", *v);
  std::map<std::string, std::string> items;
  for (const auto& [k, item] : v->items()) {
    if (!item.is_string()) WrongType(key, "object of strings", item);
    items[k] = item.get<std::string>();
  }
  out = std::move(items);
}

void RequireObject(const Json& j) {
  if (!j.is_object()) {
    throw Json::type_error::create(302, std::string("expected object, got ") + j.type_name(),
                                   nullptr);
  }
}

}  // namespace codec

std::string Dump(const Json& j) {
  // Indent -1 gives one compact line. The replace handler swaps invalid UTF-8 for U+FFFD, where
  // the library's default would throw.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace larkspire::model
