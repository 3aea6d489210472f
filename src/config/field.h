#pragma once

// One key of a settings group, declared once: its JSON name, the member that
// holds it, whether the document leaves it out when empty, and the repair
// that Validate applies to it. A key's default is its member's initialiser.
// The tables of the groups are in config/settings_fields.h; reading, writing
// and repairing the document walk them, and so do the screens' working
// copies. Light on purpose: the screens include it.

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace larkspire::config {

// How the document writes a key.
enum class Write : unsigned char {
  Always,
  UnlessEmpty,  // left out when it is "", 0, false or an empty list or map
};

// ---- repairs ----------------------------------------------------------------

// The value is taken as it is.
struct Keep {};

// Surrounding white space is dropped.
struct Trim {};

// A value below 1 becomes the default.
struct Positive {};

// Clamped into [Lo, Hi]; a float that is not a number stays as it is.
template <class T>
struct Range {
  T Lo;
  T Hi;
};

// A value outside the set becomes the default; the comparison is exact.
template <std::size_t N>
struct OneOf {
  template <class... S>
  constexpr OneOf(S... values) : Values{std::string_view(values)...} {}
  std::array<std::string_view, N> Values;
};
template <class... S>
OneOf(S...) -> OneOf<sizeof...(S)>;

// Trimmed and lower-cased, then repaired by Then.
template <class R>
struct Lowered {
  R Then;
};
template <class R>
Lowered(R) -> Lowered<R>;

// Each entry trimmed, blanks and repeats dropped, order kept, at most Limit
// entries (0: no limit). A list that may be null becomes [].
struct CleanList {
  std::size_t Limit = 0;
};

// A repair of its own: the value becomes Fn(value).
template <class T>
struct Custom {
  T (*Fn)(const T&);
};
template <class T>
Custom(T (*)(const T&)) -> Custom<T>;

// ---- fields -------------------------------------------------------------------

template <class Record, class T, class Rule = Keep>
struct Field {
  using Value = T;
  const char* Key;
  T Record::*Member;
  Write When = Write::Always;
  Rule Repair = {};
};
template <class Record, class T, class Rule = Keep>
Field(const char*, T Record::*, Write = Write::Always, Rule = {}) -> Field<Record, T, Rule>;

// The table of a settings group: a static ForEach(f) that calls f with each
// Field of the group, in the document's order.
template <class Record>
struct FieldTable;

// A record with a field table; the document writes it as a JSON object.
template <class T>
concept Group = requires {
  sizeof(FieldTable<T>);
};

namespace detail {
template <class T>
constexpr bool groupList = false;
template <Group R>
constexpr bool groupList<std::vector<R>> = true;
}  // namespace detail

// A list of such records; the document writes it as a list of objects.
template <class T>
concept GroupList = detail::groupList<T>;

template <Group R, class F>
constexpr void ForEachField(F&& f) {
  FieldTable<R>::ForEach(f);
}

}  // namespace larkspire::config
