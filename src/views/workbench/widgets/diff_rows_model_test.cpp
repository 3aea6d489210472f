// The unified rows' list model: an update told as removals and insertions,
// or as one layout change when scattered, with persistent indexes following
// their rows.

#include "views/workbench/widgets/diff_rows_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "views/session/part_fixture.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {
namespace {

// hunks hunks of lines lines each, a removed and an added line in turn.
model::Diff diffOf(int hunks, int lines) {
  model::Diff d;
  for (int h = 0; h < hunks; ++h) {
    model::Hunk hunk;
    hunk.Header = "@@ hunk " + std::to_string(h) + " @@";
    for (int l = 0; l < lines; ++l) {
      // Even lines are removed and odd ones added. The text names hunk and line, such as "h3l2",
      // so no two lines read alike.
      const char kind = l % 2 ? '+' : '-';
      hunk.Lines.push_back(
          {static_cast<uint8_t>(kind), "h" + std::to_string(h) + "l" + std::to_string(l), 0, 0});
    }
    d.Hunks.push_back(std::move(hunk));
  }
  return d;
}

class DiffRowsModelTest : public PartTest<WorkbenchPart, registerWorkbench> {};

// Each case shows one fold state as revision 1, holds persistent indexes into it, then applies
// another as revision 2. A held index must end up on the same row at its new number, or turn
// invalid if that row went.
TEST_F(DiffRowsModelTest, PersistentIndexesFollowTheirRowsThroughEachUpdate) {
  app_->gitDiff = diffOf(200, 4);
  auto folded = [](std::initializer_list<int> hunks) {
    hunkCollapseMap m;
    for (int h : hunks) m[h] = true;
    return m;
  };
  hunkCollapseMap everyOther;
  for (int h = 0; h < 200; h += 2) everyOther[h] = true;
  struct Case {
    const char* name;
    hunkCollapseMap from, to;
  };
  // A folded hunk keeps only its header, so each fold or unfold is one range of four rows. The
  // first three cases make one, one and three ranges, which are told as removals and insertions.
  // The scattered ones make 100, over the model's limit of 64, and so take the layout change.
  const std::vector<Case> cases = {
      {"a hunk folded", {}, folded({3})},
      {"a hunk unfolded", folded({3}), {}},
      {"two far apart folded", folded({0}), folded({1, 150})},
      {"scattered: every other hunk folded", {}, everyOther},
      {"scattered: every other hunk unfolded", everyOther, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiffRowsModel m(*app_, nullptr);
    // The rows the views read between the signals agree with what each tells.
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto from =
        std::make_shared<const diffRowStore>(buildDiffRowRefs(&c.from, app_->gitDiff));
    const diffRowStore to = buildDiffRowRefs(&c.to, app_->gitDiff);
    // The model starts empty, so this first update is a reset. Indexes have to be taken after it,
    // as a reset drops them.
    ASSERT_TRUE(m.setRows(from, 1));
    EXPECT_FALSE(m.setRows(from, 1)) << "the same revision is not applied again";
    std::vector<QPersistentModelIndex> held;
    // An unfolded hunk takes five rows, and steps of 7 fall on its header and on each of its lines
    // in turn: rows 0, 7, 14, 21 and 28 are at offsets 0, 2, 4, 1 and 3.
    for (int i = 0; i < m.rowCount(); i += 7) held.emplace_back(m.index(i));
    std::vector<diffRowRef> was;
    // The rows are copied now because the update renumbers the indexes. With every other hunk
    // folded, row 7 (hunk 1) moves to row 3, while row 14, a line of hunk 2, goes.
    for (const QPersistentModelIndex& p : held) was.push_back(m.row(p.row()));

    ASSERT_TRUE(m.setRows(std::make_shared<const diffRowStore>(to), 2));
    ASSERT_EQ(m.rowCount(), static_cast<int>(to.size()));
    for (int i = 0; i < m.rowCount(); ++i) {
      ASSERT_EQ(m.row(i), to[static_cast<size_t>(i)]) << i;
    }
    for (size_t k = 0; k < held.size(); ++k) {
      const bool stays = std::find(to.begin(), to.end(), was[k]) != to.end();
      ASSERT_EQ(held[k].isValid(), stays) << was[k].Index << ":" << was[k].LineIndex;
      if (stays) {
        EXPECT_EQ(m.row(held[k].row()), was[k]);
      }
    }
    EXPECT_EQ(m.index(1).data().toString().toStdString(), diffRowText(app_->gitDiff, to[1]));
  }
}

TEST_F(DiffRowsModelTest, LoadAllAddsTheHunksAfterTheCutAsInsertions) {
  // The first page's rows read the whole diff once it replaces the page, as
  // the window's do between "Load all" and its new rows.
  app_->gitDiff = diffOf(3, 4);
  hunkCollapseMap folded{{1, true}};
  app_->setGitDiffRows(buildDiffRowRefs(&folded, app_->gitDiff));
  DiffRowsModel m(*app_, nullptr);
  QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // Hunk 1 shows only its header, so there are 5 + 1 + 5 = 11 rows and the last is row 10.
  ASSERT_TRUE(m.setRows(app_->gitDiffRowsShared, app_->gitDiffRowsRevision));
  const QPersistentModelIndex last(m.index(m.rowCount() - 1));
  const diffRowRef lastRow = m.row(last.row());
  int inserted = 0, removed = 0;
  // Both ends of the range are inclusive, hence the + 1. A reset would send neither signal and
  // leave inserted at 0, so the counts also prove that the update was told as insertions.
  QObject::connect(&m, &QAbstractItemModel::rowsInserted,
                   [&](const QModelIndex&, int first, int end) { inserted += end - first + 1; });
  QObject::connect(&m, &QAbstractItemModel::rowsRemoved,
                   [&](const QModelIndex&, int first, int end) { removed += end - first + 1; });

  const int before = m.rowCount();
  // diffOf gives the same first three hunks again, so only hunks 3 to 5 are new, each a header and
  // four lines.
  app_->gitDiff = diffOf(6, 4);
  app_->setGitDiffRows(buildDiffRowRefs(&folded, app_->gitDiff));
  ASSERT_TRUE(m.setRows(app_->gitDiffRowsShared, app_->gitDiffRowsRevision));
  EXPECT_EQ(removed, 0);
  EXPECT_EQ(inserted, 3 * 5);
  ASSERT_EQ(m.rowCount(), before + 3 * 5);
  for (int i = 0; i < m.rowCount(); ++i) {
    ASSERT_EQ(m.row(i), app_->gitDiffRows()[static_cast<size_t>(i)]) << i;
  }
  ASSERT_TRUE(last.isValid());
  EXPECT_EQ(m.row(last.row()), lastRow);
  // Hunk 1's header at 5 is followed at once by hunk 2's at 6; from there the unfolded hunks are
  // five rows apart.
  EXPECT_EQ(m.headerRows(), (std::vector<int>{0, 5, 6, 11, 16, 21}));
}

}  // namespace
}  // namespace larkspire::views
