/*
 * Turns catalogue text into an ordered list of key and text pairs by letting the JSON parser drive
 * a handler instead of building a document. A key callback stores the name, and the string
 * callback that follows pairs it with its text. A callback that meets something unacceptable
 * records one error and returns false, which stops the parse and makes ReadCatalogFile fail.
 */
#include "accessor_gen/catalog_file.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_set>

#include "base/strings.h"

namespace larkspire::accessor_gen {
namespace {

using Json = nlohmann::json;

// Keeps the members in the order the parser meets them.
class Reader final : public nlohmann::json_sax<Json> {
 public:
  std::vector<Member> members;
  std::string error;

  bool null() override { return refuse("null"); }
  bool boolean(bool) override { return refuse("a boolean"); }
  bool number_integer(number_integer_t) override { return refuse("a number"); }
  bool number_unsigned(number_unsigned_t) override { return refuse("a number"); }
  bool number_float(number_float_t, const string_t&) override { return refuse("a number"); }
  bool binary(binary_t&) override { return refuse("binary data"); }
  bool start_array(std::size_t) override { return refuse("an array"); }
  // Not reached, since start_array refuses each array first; the interface demands a definition.
  bool end_array() override { return false; }

  bool string(string_t& text) override {
    // Inside the object a key comes before each value, so a missing key_ means the text stands
    // alone at top level.
    if (!key_) return refuse("a string");
    members.push_back({std::move(*key_), std::move(text)});
    key_.reset();
    return true;
  }

  bool start_object(std::size_t) override {
    if (depth_ > 0) return refuse("an object");
    ++depth_;
    return true;
  }

  bool end_object() override {
    --depth_;
    return true;
  }

  bool key(string_t& key) override {
    // The key is copied into seen_ here, before the move below empties it.
    if (!seen_.insert(key).second) {
      error = fmt::format("key {} appears twice", base::Quote(key));
      return false;
    }
    key_ = std::move(key);
    return true;
  }

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& e) override {
    error = fmt::format("not valid JSON at byte {}: {}", position, e.what());
    return false;
  }

 private:
  bool refuse(std::string_view what) {
    if (depth_ == 0) {
      error = "the file is not one JSON object";
    } else {
      error =
          fmt::format("the value of {} is {}, not a text", base::Quote(key_.value_or("")), what);
    }
    return false;
  }

  int depth_ = 0;
  std::optional<std::string> key_;
  std::unordered_set<std::string> seen_;
};

}  // namespace

base::Result<std::vector<Member>> ReadCatalogFile(std::string_view json) {
  Reader reader;
  // The parser also requires the input to end after the object, so {"a": "x"} {} fails through
  // parse_error.
  if (!Json::sax_parse(json, &reader)) return base::Fail(base::New(reader.error));
  return std::move(reader.members);
}

}  // namespace larkspire::accessor_gen
