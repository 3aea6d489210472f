#pragma once

// The diff viewer's find bar (under the diff header) and the painted strip
// the header's bars are made of.

#include <QFrame>
#include <functional>
#include <optional>

#include "views/kit/acted_notice.h"
#include "views/kit/kit.h"
#include "views/workbench/diff_header.h"

class QLineEdit;
class QPushButton;

namespace larkspire::views {

struct WorkbenchPart;

// A full-width row on an optional palette background with a 1 px BorderSoft
// line below.
class BarStrip : public QFrame {
 public:
  explicit BarStrip(std::optional<kit::Role> background, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::optional<kit::Role> background_;
};

// A ghost button of a bar: 24 high, as wide as its text and 8 on each side.
QPushButton* barGhostButton(const QString& text, QWidget* parent);

// The magnifier, the query, the count, previous, next and Close. Enter steps
// to the next match, Shift+Enter to the previous one, Escape closes the bar.
class DiffFindBar : public BarStrip, public kit::ActedNotice {
 public:
  explicit DiffFindBar(WorkbenchPart& part, QWidget* parent = nullptr);
  void sync();
  QLineEdit* edit() const { return edit_; }
  kit::TextLabel* count() const { return count_; }
  QPushButton* closeButton() const { return close_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void step(int by);
  void close();
  WorkbenchPart& part_;
  QLineEdit* edit_;
  kit::TextLabel* count_;
  QPushButton* prev_;
  QPushButton* next_;
  QPushButton* close_;
  std::optional<diffFindBarView> shown_;
};

}  // namespace larkspire::views
