// The batch result's grouping, texts and rows, and the lock note, without Qt.

#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "locales/catalog_gen.h"
#include "views/batch/batch_part.h"
#include "views/framework/confirm.h"
#include "views/framework/format.h"

namespace larkspire::views {
namespace {

namespace L = locales;

std::vector<model::GitLock> locksNamed(size_t n, const base::Time& at) {
  std::vector<model::GitLock> out;
  for (size_t i = 0; i < n; ++i) out.push_back({"refs/heads/b" + std::to_string(i) + ".lock", at});
  return out;
}

TEST(LockNoteTest, ListsSixLocksThenAnEllipsis) {
  const base::Time now = base::Time::Now();
  const base::Time at = now.Add(-std::chrono::minutes(5));
  const std::string age = formatRelativeTime(at, now);
  auto line = [&](size_t i) { return "refs/heads/b" + std::to_string(i) + ".lock · " + age; };
  std::string six;
  for (size_t i = 0; i < 6; ++i) six += (i ? "\n" : "") + line(i);
  struct Case {
    size_t locks;
    std::string note;
  } cases[] = {{0, ""}, {1, line(0)}, {6, six}, {7, six + "\n…"}, {200, six + "\n…"}};
  for (const Case& c : cases) {
    EXPECT_EQ(lockNote(locksNamed(c.locks, at), now), c.note) << c.locks << " locks";
  }
}

// A name holding a line feed stays on its own line, the feed marked; bytes
// that are not UTF-8 pass through for the dialog to mark.
TEST(LockNoteTest, KeepsEachLockOnOneLine) {
  const base::Time now = base::Time::Now();
  std::vector<model::GitLock> locks = {{"refs/heads/a\nb.lock", now}, {"x\xff.lock", now}};
  const std::string note = lockNote(locks, now);
  const std::string age = formatRelativeTime(now, now);
  EXPECT_EQ(note, "refs/heads/a⟨U+000A⟩b.lock · " + age + "\nx\xff.lock · " + age);
}

TEST(BatchGroupingTest, GroupsByReasonInFirstSeenOrder) {
  const std::map<std::string, std::string> why = {
      {"a", "locked"}, {"b", "denied"}, {"c", "locked"}, {"e", "denied"}};
  const std::vector<std::string> paths = {"a", "b", "c", "d", "e", "f"};
  const auto groups = groupByReason(paths, [&](const std::string& p) -> std::string_view {
    auto it = why.find(p);
    return it == why.end() ? std::string_view() : std::string_view(it->second);
  });
  EXPECT_EQ(groups, (std::vector<reasonGroup>{
                        {"locked", {"a", "c"}}, {"denied", {"b", "e"}}, {"", {"d", "f"}}}));
  // Without a reason every path is in one group.
  EXPECT_EQ(groupByReason(paths, nullptr), (std::vector<reasonGroup>{{"", paths}}));
  EXPECT_TRUE(groupByReason({}, nullptr).empty());
}

TEST(BatchGroupingTest, SkipCodesHaveTheirTexts) {
  const std::pair<const char*, std::string> cases[] = {
      {"missing", L::WorkbenchBatchSkipMissing()},
      {"conflict", L::WorkbenchBatchSkipConflict()},
      {"untracked", L::WorkbenchBatchSkipUntracked()},
      {"nothing", L::WorkbenchBatchSkipNothing()},
      {"markers", L::WorkbenchBatchSkipMarkers()},
      {"unstage-state", L::WorkbenchBatchSkipUnstageState()},
      {"", ""},
      {"Missing", ""},
      {"gone", ""},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(batchSkipText(code), text) << code;
  EXPECT_EQ(batchSkipText("missing"),
            "No longer in the working tree; another operation may have handled it.");
}

model::BatchOutcome failuresAndSkips() {
  model::BatchOutcome o;
  o.RepoID = "/r";
  o.Action = "stage";
  o.Failed = {"a.txt", "b.txt", "c.txt"};
  o.FailureReasons = {{"a.txt", "fatal: index.lock exists"},
                      {"b.txt", "error: denied"},
                      {"c.txt", "fatal: index.lock exists"}};
  o.Skipped = {"gone.txt", "odd.txt"};
  o.SkipReasons = {{"gone.txt", "missing"}, {"odd.txt", "later-code"}};
  return o;
}

// Failed, then skipped, then done; a section without paths is left out; a
// skip code without a text makes a group without a reason line.
TEST(BatchGroupingTest, SectionsAndTheirRows) {
  const auto sections = batchSections(failuresAndSkips());
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].title, L::WorkbenchBatchFailedSection("3"));
  EXPECT_EQ(sections[0].tone, BatchTone::Danger);
  EXPECT_EQ(sections[0].groups,
            (std::vector<reasonGroup>{{"fatal: index.lock exists", {"a.txt", "c.txt"}},
                                      {"error: denied", {"b.txt"}}}));
  EXPECT_EQ(sections[1].title, L::WorkbenchBatchSkippedSection("2"));
  EXPECT_EQ(sections[1].tone, BatchTone::Warning);
  EXPECT_EQ(sections[1].groups,
            (std::vector<reasonGroup>{{L::WorkbenchBatchSkipMissing(), {"gone.txt"}},
                                      {"", {"odd.txt"}}}));

  std::vector<std::string> drawn;
  for (const batchRow& r : batchRows(sections, 80)) {
    const char* kind[] = {"T ", "R ", "P ", "-"};
    drawn.push_back(kind[r.kind] + r.text + (r.groupTop ? " [" : "") + (r.groupBottom ? " ]" : ""));
  }
  EXPECT_EQ(drawn, (std::vector<std::string>{
                       "T " + L::WorkbenchBatchFailedSection("3"),
                       "R fatal: index.lock exists [",
                       "P a.txt",
                       "P c.txt ]",
                       "-",
                       "R error: denied [",
                       "P b.txt ]",
                       "-",
                       "T " + L::WorkbenchBatchSkippedSection("2"),
                       "R " + L::WorkbenchBatchSkipMissing() + " [",
                       "P gone.txt ]",
                       "-",
                       "P odd.txt [ ]",
                   }));

  model::BatchOutcome done;
  done.Succeeded = {"x"};
  const auto only = batchSections(done);
  ASSERT_EQ(only.size(), 1u);
  EXPECT_EQ(only[0].title, L::WorkbenchBatchSucceededSection("1"));
  EXPECT_EQ(only[0].groups, (std::vector<reasonGroup>{{"", {"x"}}}));
}

// A reason breaks at its own line feeds, then before it passes the width
// (after a blank where there is one); a wide character takes two cells.
TEST(BatchGroupingTest, WrapsReasonsAtLineFeedsAndWidth) {
  struct Case {
    std::string text;
    int cells;
    std::vector<std::string> lines;
  } cases[] = {
      {"", 10, {}},
      {"short", 10, {"short"}},
      {"one\ntwo", 10, {"one", "two"}},
      {"one\n\ntwo\n", 10, {"one", "", "two"}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"fatal: could not lock", 10, {"fatal: ", "could not ", "lock"}},
      {"文件被锁定", 4, {"文件", "被锁", "定"}},
      // A character drawn as its marker takes the marker's cells.
      {"ab\tc", 10, {"ab\t", "c"}},
      {"ab\u200Bc", 10, {"ab\u200B", "c"}},
      {"a\U000E0041b", 9, {"a", "\U000E0041", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(wrapReason(c.text, c.cells), c.lines) << c.text;
}

TEST(BatchGroupingTest, HundredThousandPathsMakeOneRowEach) {
  model::BatchOutcome o;
  for (int i = 0; i < 100000; ++i) {
    const std::string path = "src/f" + std::to_string(i) + ".txt";
    (i % 2 ? o.Failed : o.Succeeded).push_back(path);
    if (i % 2) o.FailureReasons[path] = i % 4 == 1 ? "fatal: locked" : "error: denied";
  }
  const auto rows = batchRows(batchSections(o), 100);
  // Two titles, two reason lines, a gap between the failed groups and one
  // between the sections, and every path.
  EXPECT_EQ(rows.size(), 100000u + 2 + 2 + 2);
}

}  // namespace
}  // namespace larkspire::views
