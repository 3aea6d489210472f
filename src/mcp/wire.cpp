/*
 * Splits JSON objects into members without decoding their values, writes JSON compactly, and reads
 * typed arguments from an object. The skip helpers do no validation of their own, so ObjectMembers
 * has the parser accept the whole text before it walks it. Args keeps the split members and
 * decodes a scalar only when a Get asks for it. The first error sticks in err_: later lookups then
 * yield nothing and leave the caller's variables as they were.
 */
#include "mcp/wire.h"

#include <cstdint>

#include "base/strings.h"

namespace larkspire::mcp::wire {
namespace {

// These four are the whole of JSON's whitespace; a wider, locale-based test would skip bytes that
// JSON does not allow between tokens.
bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

size_t skipBlanks(std::string_view s, size_t i) {
  while (i < s.size() && blank(s[i])) ++i;
  return i;
}

// The end of the string that opens at i (one past its closing quote).
size_t skipString(std::string_view s, size_t i) {
  for (++i; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '"') {
      return i + 1;
    }
  }
  return s.size();
}

// The end of the well-formed value that starts at i.
size_t skipValue(std::string_view s, size_t i) {
  if (i >= s.size()) return i;
  if (s[i] == '"') return skipString(s, i);
  if (s[i] == '{' || s[i] == '[') {
    // One counter serves both bracket kinds, which is enough because well-formed text nests them
    // properly. A loop rather than recursion keeps stack use flat however deep the value is.
    int depth = 0;
    while (i < s.size()) {
      const char c = s[i];
      if (c == '"') {
        // Strings are jumped whole so brackets inside them don't count: for [1,"]"],2 the depth
        // returns to 0 at index 6 and the result is 7.
        i = skipString(s, i);
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') {
        if (--depth == 0) return i + 1;
      }
      ++i;
    }
    return i;
  }
  while (i < s.size() && !blank(s[i]) && s[i] != ',' && s[i] != '}' && s[i] != ']') ++i;
  return i;
}

// Folds ASCII letters only; other bytes, including those of UTF-8 sequences, must match exactly.
bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string escapeMarkup(std::string text) {
  if (text.find_first_of("<>&") == std::string::npos) return text;
  std::string out;
  // Each replacement adds five bytes, so the spare 32 cover six of them before the buffer must
  // grow.
  out.reserve(text.size() + 32);
  for (char c : text) {
    switch (c) {
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out += c;
    }
  }
  return out;
}

const char* typeName(const Json& v) {
  if (v.is_number()) return "number";
  return v.type_name();
}

}  // namespace

std::optional<std::vector<Member>> ObjectMembers(std::string_view text) {
  // Everything below relies on this check, since the scan steps over colons and commas without
  // verifying them.
  if (!Json::accept(text)) return std::nullopt;
  size_t i = skipBlanks(text, 0);
  if (i >= text.size() || text[i] != '{') return std::nullopt;
  std::vector<Member> members;
  i = skipBlanks(text, i + 1);
  // At the top of each pass i is on a key's opening quote or on the closing brace. Members are
  // kept in text order and duplicates are not merged.
  while (i < text.size() && text[i] != '}') {
    const size_t keyEnd = skipString(text, i);
    Member m;
    try {
      m.name = Json::parse(text.substr(i, keyEnd - i)).get<std::string>();
    } catch (const std::exception&) {
      return std::nullopt;
    }
    i = skipBlanks(text, keyEnd);
    i = skipBlanks(text, i + 1);  // the colon
    const size_t valueEnd = skipValue(text, i);
    m.raw = text.substr(i, valueEnd - i);
    members.push_back(std::move(m));
    i = skipBlanks(text, valueEnd);
    if (i < text.size() && text[i] == ',') i = skipBlanks(text, i + 1);
  }
  return members;
}

std::optional<std::string_view> Find(const std::vector<Member>& members, std::string_view name) {
  std::optional<std::string_view> found;
  for (const Member& m : members) {
    // No early exit, so the last match wins: with {"Id":1,"id":2}, looking up ID gives 2.
    if (equalFold(m.name, name)) found = m.raw;
  }
  return found;
}

std::string Compact(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size();) {
    if (raw[i] == '"') {
      const size_t end = skipString(raw, i);
      // Strings are copied whole, since blanks inside them are content.
      out.append(raw.substr(i, end - i));
      i = end;
    } else {
      if (!blank(raw[i])) out += raw[i];
      ++i;
    }
  }
  return escapeMarkup(std::move(out));
}

std::string Encode(const Json& value) {
  // The replace handler turns invalid UTF-8 into U+FFFD where the default handler would throw; the
  // false leaves non-ASCII text unescaped.
  return escapeMarkup(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::string Encode(const Table& value) {
  return escapeMarkup(value.dump(-1, ' ', false, Table::error_handler_t::replace));
}

// The JSON type of the value whose text begins at raw, named as the
// decoder names it, without decoding it.
const char* typeNameOf(std::string_view raw) {
  // The first character settles the type only for text already accepted as JSON. The empty check
  // is needed because front() on an empty view is undefined.
  switch (raw.empty() ? '\0' : raw.front()) {
    case '{':
      return "object";
    case '[':
      return "array";
    case '"':
      return "string";
    case 't':
    case 'f':
      return "boolean";
    case 'n':
      return "null";
    default:
      return "number";
  }
}

Args::Args(std::string_view raw) {
  const size_t first = skipBlanks(raw, 0);
  // Empty or all-blank input skips this branch and is rejected by ObjectMembers below.
  if (first < raw.size() && raw[first] != '{') {
    if (!Json::accept(raw)) {
      err_ = base::New("arguments are not valid JSON");
    } else if (raw.substr(first, 4) != "null") {
      err_ = base::Errorf("expected an object, got {}", typeNameOf(raw.substr(first)));
    }
    return;
  }
  auto members = ObjectMembers(raw);
  if (!members) {
    err_ = base::New("arguments are not valid JSON");
    return;
  }
  // Repeated names each count towards the limit.
  if (members->size() > kMaxArgMembers) {
    err_ = base::Errorf("more than {} members", kMaxArgMembers);
    return;
  }
  members_ = std::move(*members);
}

std::optional<Json> Args::find(const char* name) {
  if (err_) return std::nullopt;
  const auto raw = Find(members_, name);
  // An explicit null is treated like a missing member, so the caller's default survives.
  if (!raw || *raw == "null") return std::nullopt;
  // Objects and arrays are never read: they stand for their type alone.
  if (raw->starts_with('{') || raw->starts_with('['))
    return Json(raw->front() == '{' ? Json::object() : Json::array());
  try {
    return Json::parse(*raw);
  } catch (const std::exception& e) {
    err_ = base::New(e.what());
    return std::nullopt;
  }
}

void Args::fail(const char* name, const char* want, const Json& got) {
  if (!err_) err_ = base::Errorf("member \"{}\": expected {}, got {}", name, want, typeName(got));
}

void Args::Get(const char* name, std::string& out) {
  const auto v = find(name);
  if (!v) return;
  if (!v->is_string()) return fail(name, "string", *v);
  const auto& text = v->get_ref<const std::string&>();
  if (text.size() > kMaxArgText) {
    if (!err_) err_ = base::Errorf("member \"{}\": longer than {} bytes", name, kMaxArgText);
    return;
  }
  out = text;
}

void Args::Get(const char* name, bool& out) {
  const auto v = find(name);
  if (!v) return;
  if (!v->is_boolean()) return fail(name, "boolean", *v);
  out = v->get<bool>();
}

void Args::Get(const char* name, int64_t& out) {
  const auto v = find(name);
  if (!v) return;
  // Goes by how the number is written: 3.0 parses as floating point and is refused, though its
  // value is whole.
  if (!v->is_number_integer()) return fail(name, "integer", *v);
  // Must come before the signed conversion, which would turn 9223372036854775808 into a negative
  // number.
  if (v->is_number_unsigned() && v->get<uint64_t>() > uint64_t{INT64_MAX}) {
    return fail(name, "64-bit integer", *v);
  }
  const int64_t n = v->get<int64_t>();
  if (n > kMaxArgCount || n < -kMaxArgCount) {
    if (!err_)
      err_ = base::Errorf("member \"{}\": outside -{}..{}", name, kMaxArgCount, kMaxArgCount);
    return;
  }
  out = n;
}

void Args::Get(const char* name, std::optional<int64_t>& out) {
  // This lookup only tells whether there is a value, so a missing or null member leaves out
  // untouched instead of setting it to 0.
  if (!find(name)) return;
  int64_t value = 0;
  Get(name, value);
  // The inner Get reports a bad type or range through err_ alone, and value would still be 0 then.
  if (!err_) out = value;
}

}  // namespace larkspire::mcp::wire
