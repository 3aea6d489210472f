#pragma once

// The one JSON codec of the records we write as JSON. Writers follow each
// record's own "omit when empty" and "null versus []" rules, keys keep the
// order in which a record writes them, and invalid UTF-8 (git data may hold
// it) is written as U+FFFD. Decoding is strict about types and lenient about
// the rest: a value of the wrong type is an error, null keeps what the target
// holds (a null list element or map value stays empty), unknown keys are
// ignored, and a failed decode leaves the target as it was. The library's
// exceptions never leave this codec. Include it from .cpp files only: it
// brings in the whole JSON library.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/time.h"

namespace larkspire::base::json {

using Json = nlohmann::ordered_json;

// ---- writing ----

// With omitEmpty, an empty string, zero number, false or empty list or map is
// left out.
void Put(Json& j, const char* key, const std::string& v, bool omitEmpty = false);
void Put(Json& j, const char* key, int64_t v, bool omitEmpty = false);
void Put(Json& j, const char* key, bool v, bool omitEmpty = false);
// In its shortest form: 300 rather than 300.0, 220.1 rather than
// 220.10000610351562. The value must be finite (the caller checks).
void Put(Json& j, const char* key, float v, bool omitEmpty = false);
// RFC 3339 with nanoseconds; the zero time is "0001-01-01T00:00:00Z".
void Put(Json& j, const char* key, const Time& v);
void Put(Json& j, const char* key, const std::vector<std::string>& v, bool omitEmpty = false);
// null when there is no list, [] when it is empty.
void Put(Json& j, const char* key, const std::optional<std::vector<std::string>>& v);
// Keys in sorted order.
void Put(Json& j, const char* key, const std::map<std::string, std::string>& v,
         bool omitEmpty = false);

// A list of records, each by its to_json (found by argument-dependent
// lookup); [] when empty.
template <class T>
void PutRecords(Json& j, const char* key, const std::vector<T>& v) {
  Json list = Json::array();
  for (const auto& item : v) list.push_back(Json(item));
  j[key] = std::move(list);
}

// The text of j: compact, or indented by indent spaces a level.
std::string Dump(const Json& j, int indent = -1);

// ---- reading ----

// The document in text; a malformed text is an error ("parse error …").
Result<Json> Parse(std::string_view text);

// Reads the keys of one JSON object into record fields. The first failure
// sticks in the error every reader of one document shares, and later reads
// do nothing: a record is read in straight-line code and the failure checked
// once at the end. Failures name the key's path ("git.diffContext",
// "ai.profiles[1].id").
class Reader {
 public:
  // A reader of the object value, whose key path is where; one that reads
  // nothing when value is null or absent. Any other non-object fails.
  Reader(const Json* value, std::string where, Err* err);

  void Get(const char* key, std::string& out);
  void Get(const char* key, bool& out);
  void Get(const char* key, int64_t& out);
  // Any number that a 32-bit float can hold.
  void Get(const char* key, float& out);
  void Get(const char* key, Time& out);
  void Get(const char* key, std::vector<std::string>& out);
  void Get(const char* key, std::optional<std::vector<std::string>>& out);
  void Get(const char* key, std::map<std::string, std::string>& out);

  // A reader of the object under key.
  Reader Object(const char* key);

  // The list under key, each element read by read(Reader&, T&).
  template <class T, class Read>
  void List(const char* key, std::vector<T>& out, Read read);

  // The list value itself (null leaves out alone), each element read like
  // List's.
  template <class T, class Read>
  static void Elements(const Json& value, const std::string& where, Err* err, std::vector<T>& out,
                       Read read);

 private:
  const Json* find(const char* key) const;
  std::string path(std::string_view key) const;
  void readString(const char* key, const Json& v, std::string& out);
  void fail(std::string_view key, const char* want, const Json& got);

  const Json* object_;
  std::string where_;
  Err* err_;
};

// Decodes the object in text over out with read(Reader&, T&): keys the text
// lacks keep out's values; on failure out is left as it was.
template <class T, class Read>
Err Decode(std::string_view text, T& out, Read read) {
  Json doc = TRY(Parse(text));
  T value = out;
  Err err;
  Reader r(&doc, "", &err);
  read(r, value);
  if (err) return err;
  out = std::move(value);
  return nullptr;
}

// Decodes the list in text into out, each element read by read(Reader&, T&).
template <class T, class Read>
Err DecodeList(std::string_view text, std::vector<T>& out, Read read) {
  Json doc = TRY(Parse(text));
  Err err;
  Reader::Elements(doc, "", &err, out, read);
  return err;
}

// ---- templates ----

template <class T, class Read>
void Reader::List(const char* key, std::vector<T>& out, Read read) {
  if (const Json* v = find(key)) Elements(*v, path(key), err_, out, read);
}

template <class T, class Read>
void Reader::Elements(const Json& value, const std::string& where, Err* err, std::vector<T>& out,
                      Read read) {
  if (*err || value.is_null()) return;
  if (!value.is_array()) {
    Reader(nullptr, where, err).fail("", "list", value);
    return;
  }
  std::vector<T> items(value.size());
  for (size_t i = 0; i < items.size() && !*err; ++i) {
    Reader element(&value[i], where + "[" + std::to_string(i) + "]", err);
    read(element, items[i]);
  }
  if (!*err) out = std::move(items);
}

}  // namespace larkspire::base::json
