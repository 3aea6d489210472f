// The window's working copies against the settings keys they copy: each is
// filled when the window opens, refilled by every stored snapshot unless it
// is a draft (a remembered one only when its key changed), and stored back
// by the Git tab exactly when it is shared or remembered.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>

#include "config/settings_fields.h"
#include "views/settings_copies.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

template <class T>
T otherThan(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return !v;
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return v + 7;
  } else {
    static_assert(std::is_same_v<T, std::string>);
    return v + "~";
  }
}

// The key a working copy copies, by the settings' own table.
template <class Copy>
std::string keyOf(const Copy& copy) {
  std::string key;
  config::ForEachField<typename Copy::Section>([&](const auto& field) {
    using Field = std::remove_cvref_t<decltype(field)>;
    if constexpr (std::is_same_v<typename Field::Value, typename Copy::Value>) {
      if (field.Member == copy.Stored) key = field.Key;
    }
  });
  return key;
}

TEST(WorkingCopies, EachFollowsItsKeyUnlessItIsADraft) {
  forEachWorkingCopy([](const auto& copy) {
    SCOPED_TRACE(keyOf(copy));
    config::Settings s = config::Default();
    auto& stored = copy.stored(s);
    stored = otherThan(stored);
    FakeHost host;
    EXPECT_EQ(copy.working(*newTestApp(&host, s)), stored) << "opening fills every copy";
    auto app = newTestApp(&host);
    const auto before = copy.working(*app);
    app->applySettingsState(s);
    EXPECT_EQ(copy.working(*app), copy.How == Follow::Draft ? before : stored);
  });
}

TEST(WorkingCopies, TheGitTabStoresBackExactlyTheSharedOnes) {
  forEachWorkingCopy([](const auto& copy) {
    SCOPED_TRACE(keyOf(copy));
    FakeHost host;
    auto app = newTestApp(&host);
    auto& working = copy.working(*app);
    working = otherThan(working);
    config::Settings want = config::Default();
    if (storedBack(copy.How)) copy.stored(want) = working;
    app->persistGitRuntimeSettings();
    EXPECT_TRUE(app->services().Settings->Snapshot() == want);
  });
}

// A save of some other setting (a language switch, a rewrite's option)
// refills the shared copies but leaves a remembered one as the shown
// repository has it.
TEST(WorkingCopies, AnotherKeysSaveLeavesARememberedCopyAlone) {
  forEachWorkingCopy([](const auto& copy) {
    if (copy.How == Follow::Draft) return;
    SCOPED_TRACE(keyOf(copy));
    FakeHost host;
    auto app = newTestApp(&host);
    auto& working = copy.working(*app);
    const auto stored = working;
    working = otherThan(working);
    config::Settings s = app->settings();
    s.Language = s.Language == "zh-Hans" ? "en" : "zh-Hans";
    app->applySettingsState(s);
    EXPECT_EQ(copy.working(*app), copy.How == Follow::Remembered ? otherThan(stored) : stored);
  });
  // History's "All branches", which the shown repository brought back from
  // its memory, is one of them.
  FakeHost host;
  auto app = newTestApp(&host);
  app->gitHistoryAll = !app->settings().Git.HistoryAll;
  config::Settings s = app->settings();
  s.Language = "zh-Hans";
  app->applySettingsState(s);
  EXPECT_NE(app->gitHistoryAll, app->settings().Git.HistoryAll);
}

// A new Git key either gets a working copy here or a reason to go without.
TEST(WorkingCopies, EveryGitKeyHasOneOrAReasonNot) {
  std::set<std::string> copied;
  forEachWorkingCopy([&](const auto& copy) {
    using Copy = std::remove_cvref_t<decltype(copy)>;
    if constexpr (std::is_same_v<typename Copy::Section, config::GitSettings>) {
      copied.insert(keyOf(copy));
    }
  });
  const std::set<std::string> without = {
      "queueWidth",      "repoTabsHeight", "openRepos",  // read once when the window opens
      "filesSearchMode",                                 // no screen edits it yet
      "forgeProviders",  // saved per host at once (setForgeProvider), never a draft
  };
  config::ForEachField<config::GitSettings>([&](const auto& field) {
    EXPECT_TRUE(copied.contains(field.Key) != without.contains(field.Key)) << field.Key;
  });
}

}  // namespace
}  // namespace larkspire::views
