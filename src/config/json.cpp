#include "config/json.h"

#include <cmath>
#include <type_traits>
#include <utility>

#include "base/json.h"
#include "config/settings_fields.h"

namespace larkspire::config {
namespace {

using base::json::Json;
using base::json::Put;
using base::json::Reader;

std::string_view nonFinite(float v) {
  return std::isnan(v) ? "NaN" : v > 0 ? "+Inf" : "-Inf";
}

std::string keyPath(const std::string& where, const char* key) {
  return where.empty() ? std::string(key) : where + "." + key;
}

// Writes the keys of record into j in its table's order. A float that is not
// a finite number is left out and fails the document (the first one names
// the error); where is the record's key path.
template <Group R>
void writeFields(Json& j, const R& record, const std::string& where, base::Err& err) {
  ForEachField<R>([&](const auto& field) {
    const auto& value = record.*field.Member;
    using T = std::remove_cvref_t<decltype(value)>;
    const bool omitEmpty = field.When == Write::UnlessEmpty;
    if constexpr (Group<T>) {
      Json group = Json::object();
      writeFields(group, value, keyPath(where, field.Key), err);
      j[field.Key] = std::move(group);
    } else if constexpr (GroupList<T>) {
      if (omitEmpty && value.empty()) return;
      Json list = Json::array();
      for (std::size_t i = 0; i < value.size(); ++i) {
        Json item = Json::object();
        writeFields(item, value[i], keyPath(where, field.Key) + "[" + std::to_string(i) + "]", err);
        list.push_back(std::move(item));
      }
      j[field.Key] = std::move(list);
    } else if constexpr (std::is_same_v<T, NullableList>) {
      Put(j, field.Key, value);  // null or a list, never left out
    } else if constexpr (std::is_same_v<T, float>) {
      if (std::isfinite(value)) {
        Put(j, field.Key, value, omitEmpty);
      } else if (!err) {
        err = base::Errorf("key \"{}\": unsupported value {}", keyPath(where, field.Key),
                           nonFinite(value));
      }
    } else {
      Put(j, field.Key, value, omitEmpty);
    }
  });
}

// Reads the keys of record in its table's order.
template <Group R>
void readFields(Reader& r, R& record) {
  ForEachField<R>([&](const auto& field) {
    auto& value = record.*field.Member;
    using T = std::remove_reference_t<decltype(value)>;
    if constexpr (Group<T>) {
      Reader group = r.Object(field.Key);
      readFields(group, value);
    } else if constexpr (GroupList<T>) {
      r.List(field.Key, value, readFields<typename T::value_type>);
    } else {
      r.Get(field.Key, value);
    }
  });
}

}  // namespace

base::Result<std::string> ToJSON(const Settings& settings) {
  Json j = Json::object();
  base::Err err;
  writeFields(j, settings, "", err);
  if (err) return base::Fail(err);
  return base::json::Dump(j, 2) + "\n";
}

base::Err FromJSON(std::string_view text, Settings& out) {
  return base::json::Decode(text, out, readFields<Settings>);
}

}  // namespace larkspire::config
