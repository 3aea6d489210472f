#pragma once

// The JSON of the automation server's wire format: one JSON-RPC request
// object taken apart into the raw texts of its members, argument records
// read with member names matched without regard to letter case, and replies
// written compact with "<", ">" and "&" escaped inside strings. Include it
// from .cpp files only: it brings in the whole JSON library.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace larkspire::mcp::wire {

// Records are written with their members in the order they are put; schema
// objects, which are tables, in sorted order (Table).
using Json = nlohmann::ordered_json;
using Table = nlohmann::json;

// One member of an object: its name as decoded and its value's exact text.
struct Member {
  std::string name;
  std::string_view raw;
};

// The members of text when it is one well-formed JSON object (surrounded by
// white space at most), in the order they stand; none otherwise.
std::optional<std::vector<Member>> ObjectMembers(std::string_view text);

// The raw value of the last member whose name equals name without regard to
// ASCII letter case; none when there is no such member.
std::optional<std::string_view> Find(const std::vector<Member>& members, std::string_view name);

// Compact text of a well-formed JSON value: white space between tokens
// dropped, "<", ">" and "&" inside strings escaped; everything else as given.
std::string Compact(std::string_view raw);

// The text of a value: compact, invalid UTF-8 written as U+FFFD, "<", ">"
// and "&" escaped.
std::string Encode(const Json& value);
std::string Encode(const Table& value);

// The longest text argument, in bytes (a path, a revision, a query).
inline constexpr size_t kMaxArgText = 4096;
// The largest magnitude of an integer argument (a count, a line number).
inline constexpr int64_t kMaxArgCount = 100'000'000;
// The most members an argument record may hold, those it ignores included.
inline constexpr size_t kMaxArgMembers = 64;

// Reads one argument record from a JSON object. Members are matched without
// regard to letter case (the last match wins), members not asked for are
// ignored, null leaves a field as it was, and a value of another type, a
// text over kMaxArgText or an integer beyond kMaxArgCount is an error; the
// first error sticks and later reads do nothing. More than kMaxArgMembers
// members is an error of its own. Only the values read are decoded, so the
// cost is linear in the text, whatever members it holds.
class Args {
 public:
  // raw: the text of the arguments; it must be a JSON object or null.
  explicit Args(std::string_view raw);

  void Get(const char* name, std::string& out);
  void Get(const char* name, bool& out);
  void Get(const char* name, int64_t& out);
  // Absent and null leave out empty; 0 is told apart from absent.
  void Get(const char* name, std::optional<int64_t>& out);

  // The first failure, or null.
  const base::Err& Err() const { return err_; }

 private:
  // The decoded value of the member name; none when absent or null (or
  // after a failure).
  std::optional<Json> find(const char* name);
  void fail(const char* name, const char* want, const Json& got);

  std::vector<Member> members_;
  base::Err err_;
};

}  // namespace larkspire::mcp::wire
