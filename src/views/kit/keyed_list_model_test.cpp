// The keyed list model: rows, selection and scroll position across rebuilds.

#include "views/kit/keyed_list_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <set>
#include <sstream>

#include "views/kit/qt_app_fixture.h"

namespace larkspire::views::kit {
namespace {

// The row type of these tests. The key is what an update follows, the value what may change under
// it; equality compares both.
struct Item {
  std::string key;
  std::string value;
  bool operator==(const Item&) const = default;
};

using Model = KeyedListModel<Item>;

uint64_t itemKeyHash(const Item& r) {
  return keyHash(r.key);
}
// Adds a NUL between key and value so that {"ab", "c"} and {"a", "bc"} do not feed the same
// characters. The explicit length 1 is needed: a string_view made from the bare literal would stop
// at the NUL and be empty.
uint64_t itemValueHash(const Item& r) {
  return KeyHasher().add(r.key).add(std::string_view("\0", 1)).add(r.value).done();
}

std::unique_ptr<Model> makeModel() {
  return std::make_unique<Model>([](const Item& r) { return r.key; },
                                 [](const Item& r) { return r.key + ":" + r.value; });
}

// How an update reaches the model: the rows alone, compared there; or made
// ready off the main thread with their hashes and the plan from the rows
// the model shows; or with a plan from rows it no longer shows, which the
// model must not follow.
enum class Way { Rows, Planned, StalePlan };
constexpr Way kWays[] = {Way::Rows, Way::Planned, Way::StalePlan};

// The prepared ways give the model itemKeyHash, the same function apply() hashes their keys with.
// Plain rows use a model without it.
std::unique_ptr<Model> makeModel(Way way) {
  if (way == Way::Rows) return makeModel();
  return std::make_unique<Model>([](const Item& r) { return r.key; },
                                 [](const Item& r) { return r.key + ":" + r.value; }, nullptr,
                                 itemKeyHash);
}

bool apply(Model& model, Way way, std::vector<Item> rows, uint64_t revision) {
  switch (way) {
    case Way::Rows:
      return model.setRows(std::move(rows), revision);
    // The digest is read at the call, so the plan starts from the rows the model shows now.
    case Way::Planned:
      return model.setRows(
          prepareKeyedUpdate(std::move(rows), itemKeyHash, itemValueHash, model.digest()),
          revision);
    case Way::StalePlan: {
      // Planned from the rows shown with their first row gone and a new one.
      std::vector<Item> other = model.rows();
      // With a b c shown, the base becomes b c stale: as many rows as the model has, but other
      // keys. An empty model has no row to drop, and its base is the one stale row.
      if (!other.empty()) other.erase(other.begin());
      other.push_back({"stale", "1"});
      auto base =
          std::make_shared<const KeyedDigest>(digestRows(other, itemKeyHash, itemValueHash));
      return model.setRows(prepareKeyedUpdate(std::move(rows), itemKeyHash, itemValueHash, base),
                           revision);
    }
  }
  return false;
}

// "a b=2 c": rows a, b and c, b with the value "2" (the others "1").
std::vector<Item> rowsOf(const std::string& text) {
  std::vector<Item> out;
  std::istringstream in(text);
  for (std::string word; in >> word;) {
    // Splits at the first '=', so "b=2" gives key b and value 2, and "b=" an empty value. Reading
    // by words skips extra blanks, such as the one numbered() leaves at the end.
    const auto eq = word.find('=');
    out.push_back(eq == std::string::npos ? Item{word, "1"}
                                          : Item{word.substr(0, eq), word.substr(eq + 1)});
  }
  return out;
}

// The reverse of rowsOf(), with single blanks and the value "1" left out.
std::string specOf(const std::vector<Item>& rows) {
  std::string out;
  for (const Item& r : rows) {
    if (!out.empty()) out += ' ';
    out += r.value == "1" ? r.key : r.key + "=" + r.value;
  }
  return out;
}

// Keys k0 … k<n-1>, every step-th one.
std::string numbered(int n, int step) {
  std::string out;
  // numbered(300, 2) gives k0, k2 … k298, so k150 stays and k151 goes in the cases with scattered
  // removals.
  for (int i = 0; i < n; i += step) out += "k" + std::to_string(i) + " ";
  return out;
}

// An invalid index has no data and gives "", which is how a missing current index is compared
// below.
std::string keyAt(const QModelIndex& i) {
  return i.data(KeyRole).toByteArray().toStdString();
}

class KeyedListModelTest : public QtAppTest {};

TEST_F(KeyedListModelTest, SelectionAndCurrentFollowTheirKeyAcrossUpdates) {
  struct Case {
    const char* name;
    std::string before, after;
    std::string selected;      // selected and current before the update
    std::string wantSelected;  // "" when nothing is selected after it
    std::string wantCurrent;
    // Set where a key repeats in the old or the new rows. The update must then come as one model
    // reset, which drops selection and current index.
    bool reset = false;
  } cases[] = {
      {"insert before", "a b c d", "x y a b c d", "c", "c", "c"},
      {"remove before", "a b c d", "b c d", "c", "c", "c"},
      {"insert and remove around", "a b c d e", "x a c y z e", "c", "c", "c"},
      // Qt moves the current index to the row before when its row goes.
      {"remove the selected row", "a b c d", "a b d", "c", "", "b"},
      {"reorder", "a b c d", "d c b a", "c", "c", "c"},
      {"reorder, insert and remove", "a b c d e", "e x c a", "c", "c", "c"},
      // A relayout drops the current index with its row.
      {"reorder and remove the selected row", "a b c d", "d b a", "c", "", ""},
      {"change values", "a b c d", "a b=2 c=3 d", "c", "c", "c"},
      {"replace every row", "a b", "x y", "a", "", ""},
      {"from empty", "", "a b", "", "", ""},
      {"to empty", "a b", "", "a", "", ""},
      {"many scattered removals", numbered(300, 1), numbered(300, 2), "k150", "k150", "k150"},
      {"many scattered removals of the selected row", numbered(300, 1), numbered(300, 2), "k151",
       "", ""},
      {"repeated keys", "a b c", "a b b c", "c", "", "", true},
      {"repeated keys before", "a b b c", "a b c", "c", "", "", true},
  };
  for (const Way way : kWays) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", way " << static_cast<int>(way));
      auto model = makeModel(way);
      // Attached before the first fill, so that fill is checked as well. Fatal mode ends the run
      // at the first broken model rule.
      QAbstractItemModelTester tester(model.get(),
                                      QAbstractItemModelTester::FailureReportingMode::Fatal);
      ASSERT_TRUE(apply(*model, way, rowsOf(c.before), 1));
      // No view is needed: the selection model listens to the model's own signals and follows the
      // rows through them.
      QItemSelectionModel selection(model.get());
      if (!c.selected.empty()) {
        const QModelIndex i = model->index(model->indexOfKey(c.selected));
        ASSERT_EQ(keyAt(i), c.selected);
        selection.setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
      }
      // Created after the first fill, so it counts the resets of the second update alone.
      QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);

      ASSERT_TRUE(apply(*model, way, rowsOf(c.after), 2));

      // Both sides go through specOf() because the text from numbered() ends in a blank.
      EXPECT_EQ(specOf(model->rows()), specOf(rowsOf(c.after)));
      ASSERT_EQ(model->rowCount(), static_cast<int>(model->rows().size()));
      for (int i = 0; i < model->rowCount(); ++i) {
        const Item& r = model->row(i);
        EXPECT_EQ(keyAt(model->index(i)), r.key);
        EXPECT_EQ(model->index(i).data().toString().toStdString(), r.key + ":" + r.value);
        EXPECT_EQ(model->index(i).data(Qt::AccessibleTextRole), model->index(i).data());
        // The first of repeated keys answers.
        EXPECT_LE(model->indexOfKey(r.key), i);
        EXPECT_EQ(model->row(model->indexOfKey(r.key)).key, r.key);
      }
      // Keys that went with the update must be gone from the key lookup too, not just from the
      // rows.
      std::set<std::string> kept;
      for (const Item& r : rowsOf(c.after)) kept.insert(r.key);
      for (const Item& r : rowsOf(c.before)) {
        if (!kept.contains(r.key)) {
          EXPECT_EQ(model->indexOfKey(r.key), -1) << r.key;
        }
      }
      // The keys are joined, so a second selected row would show up as a longer string.
      std::string selected;
      for (const QModelIndex& i : selection.selectedIndexes()) selected += keyAt(i);
      EXPECT_EQ(selected, c.wantSelected);
      EXPECT_EQ(keyAt(selection.currentIndex()), c.wantCurrent);
      EXPECT_EQ(resets.count(), c.reset ? 1 : 0);
    }
  }
}

TEST_F(KeyedListModelTest, RangesAreBatchedAndChangedValuesSignalledOnce) {
  for (const Way way : kWays) {
    SCOPED_TRACE(static_cast<int>(way));
    auto model = makeModel(way);
    QAbstractItemModelTester tester(model.get(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    apply(*model, way, rowsOf("a b c d e f g"), 1);
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy layouts(model.get(), &QAbstractItemModel::layoutChanged);

    // Step by step: g (row 6) and then b c (rows 1 to 2) go, leaving a d e f; x y enter at rows 3
    // to 4, giving a d e x y f; d is now row 1 and f row 5, which bounds the changed range.
    ASSERT_TRUE(apply(*model, way, rowsOf("a d=2 e x y f=2"), 2));

    EXPECT_EQ(specOf(model->rows()), "a d=2 e x y f=2");
    ASSERT_EQ(removed.count(), 2);  // g, then b..c: back to front
    // The arguments are parent, first row and last row. Removing from the back leaves the row
    // numbers of the earlier range as they were.
    EXPECT_EQ(removed[0][1].toInt(), 6);
    EXPECT_EQ(removed[0][2].toInt(), 6);
    EXPECT_EQ(removed[1][1].toInt(), 1);
    EXPECT_EQ(removed[1][2].toInt(), 2);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 3);
    EXPECT_EQ(inserted[0][2].toInt(), 4);
    ASSERT_EQ(changed.count(), 1);  // d and f, and e between them
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 5);
    // The kept rows a d e f stay in their old order, so no relayout is due.
    EXPECT_EQ(layouts.count(), 0);
  }
}

TEST_F(KeyedListModelTest, UnchangedRowsOrAnOldRevisionEmitNothing) {
  for (const Way way : kWays) {
    SCOPED_TRACE(static_cast<int>(way));
    auto model = makeModel(way);
    apply(*model, way, rowsOf("a b c"), 1);
    // Held by pointer because a QSignalSpy, being a QObject, can be neither copied nor moved into
    // the vector.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    auto spy = [&](auto signal) {
      spies.push_back(std::make_unique<QSignalSpy>(model.get(), signal));
    };
    spy(&QAbstractItemModel::rowsAboutToBeInserted);
    spy(&QAbstractItemModel::rowsAboutToBeRemoved);
    spy(&QAbstractItemModel::layoutAboutToBeChanged);
    spy(&QAbstractItemModel::modelAboutToBeReset);
    spy(&QAbstractItemModel::dataChanged);

    // An accepted update returns true even when it changes no row.
    EXPECT_TRUE(apply(*model, way, rowsOf("a b c"), 2));   // the revision moved, the rows did not
    EXPECT_FALSE(apply(*model, way, rowsOf("x a=2"), 2));  // the same revision again: ignored
    EXPECT_EQ(specOf(model->rows()), "a b c");
    EXPECT_EQ(model->indexOfKey("x"), -1);
    for (const auto& spy : spies) EXPECT_EQ(spy->count(), 0) << spy->signal().toStdString();
  }
}

// A long list in a real view: rows come and go above the selection, one value
// changes, and the view stays where it was.
TEST_F(KeyedListModelTest, ALargeViewKeepsItsSelectionAndScrollAcrossAnUpdate) {
  constexpr int kRows = 100'000;
  std::vector<Item> rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) rows.push_back({"src/file" + std::to_string(i) + ".cpp", "M"});
  auto model = makeModel();
  // Passed without a move: the next list is built from rows below.
  model->setRows(rows, 1);
  QListView view;
  view.setUniformItemSizes(true);
  view.setModel(model.get());
  view.resize(400, 300);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

  // A plain QModelIndex does not follow its row through an update, so the key is kept as text for
  // the checks afterwards.
  const QModelIndex target = model->index(50'000);
  view.selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
  view.scrollTo(target, QAbstractItemView::PositionAtCenter);
  // Lets pending layout work finish before the scroll position is read.
  QCoreApplication::processEvents();
  const int scroll = view.verticalScrollBar()->value();
  // At 0 the final comparison would also pass for a view that had jumped to the top.
  ASSERT_GT(scroll, 0);
  const std::string key = keyAt(target);

  std::vector<Item> next;
  next.reserve(kRows);
  // Ten rows enter at the top and ten leave at 20,000 to 20,009, both above the target. Row 50,000
  // moves to 50,000 + 10 - 10, its old place, so the scroll value must match exactly. The changed
  // row 60,000 keeps its number in the same way.
  for (int i = 0; i < 10; ++i) next.push_back({"new/file" + std::to_string(i), "?"});
  for (int i = 0; i < kRows; ++i) {
    if (i >= 20'000 && i < 20'010) continue;
    next.push_back(rows[static_cast<size_t>(i)]);
    if (i == 60'000) next.back().value = "A";
  }
  QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
  QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
  ASSERT_TRUE(model->setRows(std::move(next), 2));
  QCoreApplication::processEvents();

  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(model->row(60'000).value, "A");
  EXPECT_EQ(keyAt(view.currentIndex()), key);
  const QModelIndexList selected = view.selectionModel()->selectedIndexes();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(keyAt(selected.front()), key);
  EXPECT_EQ(view.verticalScrollBar()->value(), scroll);
}

}  // namespace
}  // namespace larkspire::views::kit
