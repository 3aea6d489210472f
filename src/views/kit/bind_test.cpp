// Binding widgets to state: a value shown only when it differs, and never
// reported back as the user's own change.

#include "views/kit/bind.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <algorithm>
#include <vector>

#include "views/kit/qt_app_fixture.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"

namespace larkspire::views::kit {
namespace {

class BindTest : public QtAppTest {};

TEST_F(BindTest, TextKeepsTheCursorWhenUnchangedAndReportsNoEdit) {
  QLineEdit field;
  QSignalSpy edited(&field, &QLineEdit::textEdited);
  bindText(&field, std::string("feature/a"));
  EXPECT_EQ(field.text(), "feature/a");
  field.setCursorPosition(3);
  bindText(&field, std::string("feature/a"));
  EXPECT_EQ(field.cursorPosition(), 3) << "the same text leaves the field as it is";
  bindText(&field, std::string(" lead and trail "));
  EXPECT_EQ(field.text(), " lead and trail ") << "shown literally";
  EXPECT_EQ(edited.count(), 0);
}

TEST_F(BindTest, SwitchAndSelectReportNothing) {
  QCheckBox box;
  QSignalSpy toggled(&box, &QCheckBox::toggled);
  bindSwitch(&box, true);
  bindSwitch(&box, true);
  EXPECT_TRUE(box.isChecked());
  bindSwitch(&box, false);
  EXPECT_FALSE(box.isChecked());
  EXPECT_EQ(toggled.count(), 0);

  QComboBox combo;
  combo.addItems({"origin", "upstream"});
  QSignalSpy changed(&combo, &QComboBox::currentIndexChanged);
  struct Case {
    int want;
    int shown;
  };
  for (const Case c : {Case{1, 1}, Case{0, 0}, Case{-1, -1}, Case{7, -1}}) {
    bindSelect(&combo, c.want);
    EXPECT_EQ(combo.currentIndex(), c.shown) << c.want;
  }
  EXPECT_EQ(changed.count(), 0);
}

// The user's cursor sits at 3 before each bind: only a replaced text moves it.
TEST_F(BindTest, TextBoxKeepsTheCursorWhenUnchangedAndReportsNoChange) {
  QPlainTextEdit box;
  QSignalSpy changed(&box, &QPlainTextEdit::textChanged);
  QSignalSpy moved(&box, &QPlainTextEdit::cursorPositionChanged);
  struct Case {
    const char* text;
    CursorAt at;
    int cursor;
  };
  for (const Case c :
       {Case{"first line\nsecond", CursorAt::Start, 0},
        Case{"first line\nsecond", CursorAt::End, 3},
        Case{"fix: the parser\n\nbody", CursorAt::End, 21},
        Case{"fix: the parser\n\nbody", CursorAt::Start, 3}, Case{"", CursorAt::End, 0}}) {
    QTextCursor cursor = box.textCursor();
    cursor.setPosition(std::min(3, static_cast<int>(box.document()->characterCount() - 1)));
    box.setTextCursor(cursor);
    moved.clear();
    bindText(&box, std::string(c.text), c.at);
    EXPECT_EQ(box.toPlainText(), c.text);
    EXPECT_EQ(box.textCursor().position(), c.cursor) << c.text;
    EXPECT_EQ(moved.count(), 0) << c.text;
  }
  EXPECT_EQ(changed.count(), 0);
}

// A spin box under the user's typing keeps what they typed; otherwise it
// follows the value within its range, never reporting a change.
TEST_F(BindTest, ValueFollowsQuietlyButNotUnderTheFocus) {
  QWidget window;
  auto* box = new QSpinBox(&window);
  auto* other = new QSpinBox(&window);
  box->setRange(5, 100);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QSignalSpy changed(box, &QSpinBox::valueChanged);
  struct Case {
    int value;
    bool focused;
    int shown;
  };
  for (const Case c : {Case{40, false, 40}, Case{55, true, 40}, Case{55, false, 55},
                       Case{500, false, 100}, Case{0, false, 5}}) {
    (c.focused ? box : other)->setFocus();
    ASSERT_EQ(box->hasFocus(), c.focused);
    bindValue(box, c.value);
    EXPECT_EQ(box->value(), c.shown) << c.value;
  }
  EXPECT_EQ(changed.count(), 0);
}

// The user's choice sits at the last entry before each bind: only replaced
// items move it.
TEST_F(BindTest, ItemsAreReplacedOnlyWhenATextOrValueDiffers) {
  QComboBox combo;
  QSignalSpy changed(&combo, &QComboBox::currentIndexChanged);
  struct Case {
    QStringList items;
    QStringList values;
    int current;
  };
  const Case cases[] = {
      {{"origin", "upstream"}, {}, 0},
      {{"origin", "upstream"}, {}, 1},
      {{"origin", "fork"}, {}, 0},
      {{"origin", "fork"}, {"origin", "fork"}, 0},
      {{"origin", "fork"}, {"origin", "fork"}, 1},
      {{"origin", "fork"}, {"origin", "fork\u200b"}, 0},
      {{"origin"}, {}, 0},
      {{}, {}, -1},
  };
  for (const Case& c : cases) {
    bindSelect(&combo, combo.count() - 1);
    bindItems(&combo, c.items, c.values);
    QStringList texts;
    QStringList data;
    for (int i = 0; i < combo.count(); ++i) {
      texts << combo.itemText(i);
      data << combo.itemData(i).toString();
    }
    EXPECT_EQ(texts, c.items) << c.items.join(',').toStdString();
    if (!c.values.isEmpty()) {
      EXPECT_EQ(data, c.values);
    }
    EXPECT_EQ(combo.currentIndex(), c.current) << c.items.join(',').toStdString();
  }
  EXPECT_EQ(changed.count(), 0);
}

// Names are drawn visibly and carried as they are, so two names that look
// alike stay two entries and a name changed only in what it hides replaces
// the entries.
TEST_F(BindTest, NamesAreDrawnVisiblyAndCarriedAsData) {
  QComboBox combo;
  QSignalSpy changed(&combo, &QComboBox::currentIndexChanged);
  struct Case {
    std::vector<std::string> names;
    int current;
  };
  const Case cases[] = {{{"origin", "fork\u200b"}, 0},
                        {{"origin", "fork\u200b"}, 1},
                        {{"origin", "fork\u200c"}, 0},
                        {{"origin", "fork"}, 0},
                        {{}, -1}};
  for (const auto& [names, current] : cases) {
    bindSelect(&combo, combo.count() - 1);
    bindNames(&combo, names);
    ASSERT_EQ(combo.count(), std::ssize(names));
    for (int i = 0; i < combo.count(); ++i) {
      EXPECT_EQ(combo.itemText(i), shownText(names[static_cast<size_t>(i)]));
      EXPECT_EQ(combo.itemData(i).toString(), qs(names[static_cast<size_t>(i)]));
    }
    EXPECT_EQ(combo.currentIndex(), current) << names.size();
  }
  EXPECT_NE(shownText("fork\u200b"), shownText("fork\u200c"));
  EXPECT_EQ(changed.count(), 0);
}

// A name that is not UTF-8, or hides a control in its text, is found and
// handed back byte for byte, never as its drawn or decoded look-alike.
TEST_F(BindTest, NamesComeBackByteForByte) {
  QComboBox combo;
  const std::vector<std::string> names = {"o\xffx", "a\u202eb", "origin"};
  bindNames(&combo, names);
  ASSERT_EQ(combo.count(), 3);
  for (int i = 0; i < 3; ++i) {
    const std::string& name = names[static_cast<size_t>(i)];
    EXPECT_EQ(boundName(&combo, i), name) << i;
    EXPECT_EQ(boundIndex(&combo, name), i) << i;
    EXPECT_EQ(combo.itemText(i), shownText(name)) << i;
  }
  EXPECT_EQ(boundIndex(&combo, "o\uFFFDx"), -1);
  EXPECT_EQ(boundIndex(&combo, "ab"), -1);
  EXPECT_EQ(boundName(&combo, -1), "");
  EXPECT_EQ(boundName(&combo, 3), "");
}

TEST_F(BindTest, SelectionFollowsTheRowQuietly) {
  QListWidget list;
  list.addItems({"a", "b", "c"});
  QSignalSpy selected(list.selectionModel(), &QItemSelectionModel::selectionChanged);
  struct Case {
    int want;
    int shown;  // -1: nothing selected
    bool changed;
  };
  for (const Case c : {Case{1, 1, true}, Case{1, 1, false}, Case{2, 2, true}, Case{-1, -1, true},
                       Case{-1, -1, false}, Case{0, 0, true}, Case{9, -1, true}}) {
    EXPECT_EQ(bindSelection(&list, c.want), c.changed) << c.want;
    const QModelIndexList rows = list.selectionModel()->selectedRows();
    EXPECT_EQ(rows.isEmpty() ? -1 : rows.front().row(), c.shown) << c.want;
    EXPECT_LE(rows.size(), 1);
  }
  EXPECT_EQ(selected.count(), 0);
}

// A list of several chosen rows: the cursor follows the state's row with the
// view told (its own handler filters the state's row), the chosen rows stay
// while they are chosen, and collapse to the cursor once they are not.
TEST_F(BindTest, CursorFollowsTheRowAndKeepsTheChosenRows) {
  QListWidget list;
  list.addItems({"a", "b", "c", "d"});
  list.setSelectionMode(QAbstractItemView::ExtendedSelection);
  QSignalSpy current(list.selectionModel(), &QItemSelectionModel::currentChanged);
  auto selectedRows = [&list] {
    std::vector<int> rows;
    for (const QModelIndex& i : list.selectionModel()->selectedRows()) rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
  };

  EXPECT_TRUE(bindCursor(&list, 1, false));
  EXPECT_EQ(current.count(), 1);
  EXPECT_EQ(selectedRows(), std::vector<int>{1});
  EXPECT_FALSE(bindCursor(&list, 1, false));

  // The user chooses row 3 beside the cursor; the cursor stays on row 1.
  list.selectionModel()->select(list.model()->index(3, 0), QItemSelectionModel::Select);
  EXPECT_FALSE(bindCursor(&list, 1, true));
  EXPECT_EQ(selectedRows(), (std::vector<int>{1, 3}));
  // The user unselects the cursor row itself: it stays unselected while rows are chosen.
  list.selectionModel()->select(list.model()->index(1, 0), QItemSelectionModel::Deselect);
  EXPECT_FALSE(bindCursor(&list, 1, true));
  EXPECT_EQ(selectedRows(), std::vector<int>{3});

  // Nothing chosen any more: the selection collapses to the cursor.
  list.selectionModel()->select(list.model()->index(1, 0), QItemSelectionModel::Select);
  EXPECT_FALSE(bindCursor(&list, 1, false));
  EXPECT_EQ(selectedRows(), std::vector<int>{1});

  // The cursor's row is taken away: the view moves its cursor to a neighbour
  // it leaves unselected; the row the state shows there is selected again.
  EXPECT_TRUE(bindCursor(&list, 3, false));
  delete list.takeItem(3);
  ASSERT_EQ(list.selectionModel()->currentIndex().row(), 2);
  ASSERT_TRUE(selectedRows().empty());
  EXPECT_TRUE(bindCursor(&list, 2, false));
  EXPECT_EQ(selectedRows(), std::vector<int>{2});
  list.addItem("d");

  EXPECT_TRUE(bindCursor(&list, 9, false));
  EXPECT_TRUE(selectedRows().empty());
  EXPECT_FALSE(list.selectionModel()->currentIndex().isValid());
  EXPECT_FALSE(bindCursor(&list, -1, false));
}

}  // namespace
}  // namespace larkspire::views::kit
