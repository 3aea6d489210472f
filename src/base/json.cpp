/*
 * Turns record fields into JSON values and reads them back with strict type checks. The Put
 * overloads each set one key, and Dump makes the text. For reading, Parse builds the document and
 * a Reader looks up each key through find, which yields nothing once the shared error is set, so
 * later reads fall through. Lists and maps are collected in a local value and moved to the target
 * only when no error is set. Readers point into the parsed document, which must outlive them.
 */
#include "base/json.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace larkspire::base::json {
namespace {

// A 32-bit float as the shortest decimal text that reads back as the same
// float, in plain notation for ordinary magnitudes. The JSON library only
// knows doubles, so the text is handed over as an integer when it is whole
// and as the double nearest to it otherwise (which the library prints in the
// same digits).
Json floatNumber(float v) {
  const double mag = std::fabs(static_cast<double>(v));
  const auto format = (mag == 0 || (mag >= 1e-6 && mag < 1e21)) ? std::chars_format::fixed
                                                                : std::chars_format::scientific;
  char buf[64];
  // The float overload picks the digits: 220.1f gives "220.1", where widening to double first
  // would give 220.10000610351562.
  const auto written = std::to_chars(buf, buf + sizeof buf, v, format);
  const std::string_view text(buf, static_cast<size_t>(written.ptr - buf));
  // No point or exponent means a whole number: 300.0f gives "300" and is returned as the integer
  // 300. Whole values beyond 64 bits fail to parse here and go on to the double below.
  if (text.find_first_of(".e") == std::string_view::npos) {
    int64_t whole = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), whole);
    if (ec == std::errc() && end == text.data() + text.size()) return whole;
  }
  double nearest = 0;
  std::from_chars(text.data(), text.data() + text.size(), nearest);
  return nearest;
}

// The library's message without its "[json.exception....] " tag.
std::string libraryText(const std::exception& e) {
  std::string_view text = e.what();
  if (text.starts_with('[')) {
    // "[json.exception.parse_error.101] parse error" becomes "parse error"; text without a closing
    // "] " stays whole.
    if (auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

}  // namespace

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

void Put(Json& j, const char* key, float v, bool omitEmpty) {
  if (omitEmpty && v == 0) return;
  j[key] = floatNumber(v);
}

void Put(Json& j, const char* key, const Time& v) {
  j[key] = v.RFC3339Nano();
}

void Put(Json& j, const char* key, const std::vector<std::string>& v, bool omitEmpty) {
  if (omitEmpty && v.empty()) return;
  j[key] = v;
}

void Put(Json& j, const char* key, const std::optional<std::vector<std::string>>& v) {
  j[key] = v ? Json(*v) : Json(nullptr);
}

void Put(Json& j, const char* key, const std::map<std::string, std::string>& v, bool omitEmpty) {
  if (omitEmpty && v.empty()) return;
  // Starting from an object makes an empty map {} instead of null.
  Json obj = Json::object();
  for (const auto& [k, val] : v) obj[k] = val;
  j[key] = std::move(obj);
}

std::string Dump(const Json& j, int indent) {
  // The library's default handler throws on invalid UTF-8; replace does not. The false leaves
  // non-ASCII characters unescaped.
  return j.dump(indent, ' ', false, Json::error_handler_t::replace);
}

Result<Json> Parse(std::string_view text) {
  try {
    return Json::parse(text);
  } catch (const std::exception& e) {
    return Fail(New(libraryText(e)));
  }
}

Reader::Reader(const Json* value, std::string where, Err* err)
    : object_(value), where_(std::move(where)), err_(err) {
  if (object_ && object_->is_null()) object_ = nullptr;
  // The empty key makes the failure name where itself. The error it sets also stops later reads,
  // although object_ stays set.
  if (object_ && !object_->is_object()) fail("", "object", *object_);
}

void Reader::Get(const char* key, std::string& out) {
  if (const Json* v = find(key)) readString(key, *v, out);
}

void Reader::Get(const char* key, bool& out) {
  const Json* v = find(key);
  if (!v) return;
  if (!v->is_boolean()) return fail(key, "boolean", *v);
  out = v->get<bool>();
}

void Reader::Get(const char* key, int64_t& out) {
  const Json* v = find(key);
  if (!v) return;
  // A number written with a fraction, such as 1.0, is not an integer here.
  if (!v->is_number_integer()) return fail(key, "integer", *v);
  // The library keeps large positive integers as unsigned, so 9223372036854775808 would turn
  // negative in the conversion below without this check.
  if (v->is_number_unsigned() && v->get<uint64_t>() > uint64_t{INT64_MAX}) {
    return fail(key, "64-bit integer", *v);
  }
  out = v->get<int64_t>();
}

void Reader::Get(const char* key, float& out) {
  const Json* v = find(key);
  if (!v) return;
  if (!v->is_number()) return fail(key, "number", *v);
  const double d = v->get<double>();
  // Checked before narrowing, because converting a double outside the float range is undefined;
  // 1e39 is refused.
  if (std::fabs(d) > std::numeric_limits<float>::max()) return fail(key, "32-bit float", *v);
  out = static_cast<float>(d);
}

void Reader::Get(const char* key, Time& out) {
  const Json* v = find(key);
  if (!v) return;
  if (!v->is_string()) return fail(key, "time text", *v);
  auto t = Time::ParseRFC3339(v->get_ref<const std::string&>());
  if (!t) return fail(key, "RFC 3339 time", *v);
  out = *t;
}

void Reader::Get(const char* key, std::vector<std::string>& out) {
  const Json* v = find(key);
  if (!v) return;
  if (!v->is_array()) return fail(key, "list", *v);
  // Elements start as empty strings, which is what a null element keeps.
  std::vector<std::string> items(v->size());
  for (size_t i = 0; i < items.size(); ++i) readString(key, (*v)[i], items[i]);
  if (!*err_) out = std::move(items);
}

void Reader::Get(const char* key, std::optional<std::vector<std::string>>& out) {
  // Without this check an absent or null key would replace out with an empty list, losing the
  // difference between no list and [].
  if (!find(key)) return;
  std::vector<std::string> items;
  Get(key, items);
  if (!*err_) out = std::move(items);
}

void Reader::Get(const char* key, std::map<std::string, std::string>& out) {
  const Json* v = find(key);
  if (!v) return;
  if (!v->is_object()) return fail(key, "object", *v);
  std::map<std::string, std::string> items;
  // items[k] creates the entry before the read, so a null value still leaves its key with an empty
  // string.
  for (const auto& [k, item] : v->items()) readString(key, item, items[k]);
  if (!*err_) out = std::move(items);
}

// Shares the error with this reader. When the key is absent or null, the new reader reads nothing.
Reader Reader::Object(const char* key) {
  return Reader(find(key), path(key), err_);
}

// Absent key, null value, missing object and an earlier failure all give nullptr, so callers treat
// them alike and leave their target untouched.
const Json* Reader::find(const char* key) const {
  if (*err_ || !object_) return nullptr;
  auto it = object_->find(key);
  if (it == object_->end() || it->is_null()) return nullptr;
  return &*it;
}

// "git" and "diffContext" join to "git.diffContext". An empty key means the value at where_
// itself, and the result is empty for the document's root.
std::string Reader::path(std::string_view key) const {
  if (where_.empty()) return std::string(key);
  if (key.empty()) return where_;
  return where_ + "." + std::string(key);
}

void Reader::readString(const char* key, const Json& v, std::string& out) {
  if (v.is_null()) return;
  if (!v.is_string()) return fail(key, "string", v);
  out = v.get<std::string>();
}

void Reader::fail(std::string_view key, const char* want, const Json& got) {
  // Keeps the first failure, so a loop that reads on after an error cannot overwrite it.
  if (*err_) return;
  const std::string at = path(key);
  *err_ = at.empty() ? Errorf("expected {}, got {}", want, got.type_name())
                     : Errorf("key \"{}\": expected {}, got {}", at, want, got.type_name());
}

}  // namespace larkspire::base::json
