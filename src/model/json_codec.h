#pragma once

// Building blocks of the records' JSON forms. Included by .cpp files only:
// it brings in the whole JSON library.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/time.h"
#include "model/json.h"

namespace larkspire::model {

// Keys keep the order in which a record writes them.
using Json = nlohmann::ordered_json;

namespace codec {

// Writers. With omitEmpty, an empty string / zero number / false / empty list
// or map is left out.
void Put(Json& j, const char* key, const std::string& v, bool omitEmpty = false);
void Put(Json& j, const char* key, int64_t v, bool omitEmpty = false);
void Put(Json& j, const char* key, bool v, bool omitEmpty = false);
// Times are RFC 3339 with nanoseconds; the zero time is "0001-01-01T00:00:00Z".
void Put(Json& j, const char* key, const base::Time& v);
void Put(Json& j, const char* key, const std::vector<std::string>& v, bool omitEmpty = false);
void Put(Json& j, const char* key, const std::map<std::string, std::string>& v,
         bool omitEmpty = false);

// Strict readers: a missing key or null leaves out unchanged; a value of
// another type throws nlohmann::json::type_error (turned into an error at the
// boundary by FromJSON).
void Get(const Json& j, const char* key, std::string& out);
void Get(const Json& j, const char* key, int64_t& out);
void Get(const Json& j, const char* key, bool& out);
void Get(const Json& j, const char* key, base::Time& out);
void Get(const Json& j, const char* key, std::vector<std::string>& out);
void Get(const Json& j, const char* key, std::map<std::string, std::string>& out);

// Requires j to be an object (throws type_error otherwise).
void RequireObject(const Json& j);

// Throws the type error every reader reports for key.
[[noreturn]] void WrongType(const char* key, const char* want, const Json& got);

// A list of records, written as [] when empty.
template <class T>
void PutRecords(Json& j, const char* key, const std::vector<T>& v) {
  Json list = Json::array();
  for (const auto& item : v) list.push_back(Json(item));
  j[key] = std::move(list);
}

template <class T>
void GetRecords(const Json& j, const char* key, std::vector<T>& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return;
  if (!it->is_array()) WrongType(key, "list", *it);
  std::vector<T> items;
  for (const auto& item : *it) items.push_back(item.template get<T>());
  out = std::move(items);
}

}  // namespace codec

// The record forms, found by the JSON library through argument-dependent
// lookup (lists of records work through them too).
void to_json(Json& j, const RecentRepo& v);
void from_json(const Json& j, RecentRepo& v);
void to_json(Json& j, const BatchJournal& v);
void from_json(const Json& j, BatchJournal& v);
void to_json(Json& j, const Rewrite& v);
void from_json(const Json& j, Rewrite& v);
void to_json(Json& j, const LFSLock& v);
void from_json(const Json& j, LFSLock& v);
void to_json(Json& j, const Note& v);
void from_json(const Json& j, Note& v);
void to_json(Json& j, const LogFile& v);
void from_json(const Json& j, LogFile& v);
void to_json(Json& j, const Backup& v);
void from_json(const Json& j, Backup& v);
void to_json(Json& j, const SystemInfo& v);
void from_json(const Json& j, SystemInfo& v);
void to_json(Json& j, const BranchReviewReceipt& v);
void from_json(const Json& j, BranchReviewReceipt& v);

// Dumps compactly, replacing invalid UTF-8 with U+FFFD.
std::string Dump(const Json& j);

}  // namespace larkspire::model
