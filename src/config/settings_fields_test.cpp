// The field tables against the records they describe: every member has
// exactly one row, and every key, set apart from its default, survives the
// document.

#include "config/settings_fields.h"

#include <gtest/gtest.h>

#include <set>
#include <type_traits>
#include <utility>

#include "config/json.h"

namespace larkspire::config {
namespace {

// How many members an aggregate has: the most initialisers it takes.
struct AnyValue {
  template <class T>
  operator T() const;  // never called: only asked about
};

template <class T, std::size_t... I>
constexpr bool takes(std::index_sequence<I...>) {
  return requires {
    T{(void(I), AnyValue{})...};
  };
}

template <class T, std::size_t N = 0>
constexpr std::size_t memberCount() {
  if constexpr (takes<T>(std::make_index_sequence<N + 1>{})) {
    return memberCount<T, N + 1>();
  } else {
    return N;
  }
}

// Keys and member addresses of one record's table, each distinct.
template <Group R>
void expectOneRowPerMember(const char* name) {
  SCOPED_TRACE(name);
  const R record{};
  std::set<std::string> keys;
  std::set<const void*> members;
  ForEachField<R>([&](const auto& field) {
    EXPECT_TRUE(keys.insert(field.Key).second) << "key twice: " << field.Key;
    EXPECT_TRUE(members.insert(&(record.*field.Member)).second) << "member twice: " << field.Key;
  });
  EXPECT_EQ(members.size(), memberCount<R>()) << "a member without a row";
}

TEST(ConfigFieldsTest, EveryMemberHasExactlyOneRow) {
  expectOneRowPerMember<Settings>("Settings");
  expectOneRowPerMember<LoggingSettings>("LoggingSettings");
  expectOneRowPerMember<UpdateSettings>("UpdateSettings");
  expectOneRowPerMember<GeneralSettings>("GeneralSettings");
  expectOneRowPerMember<GitSettings>("GitSettings");
  expectOneRowPerMember<AISettings>("AISettings");
  expectOneRowPerMember<AgentProfile>("AgentProfile");
  expectOneRowPerMember<MCPSettings>("MCPSettings");
}

// A value of T other than from (and, for a key left out when empty, never
// empty).
template <class T>
T otherThan(const T& from) {
  if constexpr (std::is_same_v<T, bool>) {
    return !from;
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return from + 7;
  } else if constexpr (std::is_same_v<T, float>) {
    return from + 1.5f;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return from + "~";
  } else if constexpr (std::is_same_v<T, NullableList>) {
    return from ? NullableList() : NullableList(std::vector<std::string>{});
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    return {"one", "two"};
  } else if constexpr (std::is_same_v<T, std::map<std::string, std::string>>) {
    return {{"host.example", "gitea"}};
  } else {
    static_assert(GroupList<T>, "a key of a type this test cannot change");
    return T(2);
  }
}

// Calls f(path, edit) for every key below the record at where, groups
// included, where edit changes that one key of a whole Settings.
template <Group R, class Reach, class F>
void forEachKey(const std::string& where, Reach reach, F&& f) {
  ForEachField<R>([&](const auto& field) {
    const std::string path = where.empty() ? field.Key : where + "." + field.Key;
    auto member = [ reach, m = field.Member ](Settings & s) -> auto& {
      return reach(s).*m;
    };
    using T = typename std::remove_cvref_t<decltype(field)>::Value;
    if constexpr (Group<T>) {
      forEachKey<T>(path, member, f);
    } else {
      f(path, [member](Settings& s) {
        auto& value = member(s);
        value = otherThan(value);
      });
    }
  });
}

TEST(ConfigFieldsTest, EveryKeySetApartFromItsDefaultSurvivesTheDocument) {
  int keys = 0;
  forEachKey<Settings>(
      "", [](Settings& s) -> Settings& { return s; },
      [&](const std::string& path, auto edit) {
        SCOPED_TRACE(path);
        ++keys;
        Settings changed = Default();
        edit(changed);
        ASSERT_FALSE(changed == Default());
        auto text = ToJSON(changed);
        ASSERT_TRUE(text) << text.error().what();
        EXPECT_NE(*text, *ToJSON(Default()));
        Settings back = Default();
        ASSERT_FALSE(FromJSON(*text, back));
        EXPECT_TRUE(back == changed) << *text;
      });
  EXPECT_GT(keys, 0);
}

}  // namespace
}  // namespace larkspire::config
