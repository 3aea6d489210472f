#pragma once

// The strips at the top of the workbench's main area: the notice of a bare
// repository and the banner of an operation in progress with its buttons,
// its hint and, for a paused interactive rebase, the plan with its row
// buttons and drag to reorder; and the reword modal.

#include <QFrame>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "views/kit/acted_notice.h"
#include "views/kit/dialog_stack.h"

class QLabel;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace larkspire::views {

struct SessionPart;
struct OperationsPart;
namespace kit {
class KitButton;
class TextLabel;
}  // namespace kit

// One row of the plan: the line, ↑, ↓ and the command buttons of its word.
class PlanRow : public QFrame, public kit::ActedNotice {
 public:
  PlanRow(OperationsPart& part, QWidget* parent);
  // Shows entry index of plan; locked turns every button off.
  void showEntry(int index, const std::vector<std::string>& plan, bool locked);
  QLabel* lineLabel() const { return line_; }
  kit::KitButton* upButton() const { return up_; }
  kit::KitButton* downButton() const { return down_; }
  // The command buttons shown, in display order.
  const std::vector<kit::KitButton*>& commandButtons() const { return commands_; }

  // Focus held by the row while the edit its button ran is on the way: the
  // button's place among ↑, ↓ and the commands, and the rows the entry moves.
  struct HeldFocus {
    int place;
    int delta;
  };
  // The focus held, once: none when the user has moved focus on meanwhile.
  std::optional<HeldFocus> takeHeldFocus();
  // The button shown and allowed nearest to place.
  kit::KitButton* buttonNear(int place) const;

 private:
  std::vector<kit::KitButton*> buttons() const;
  // A pressed button that had focus leaves it to the row, which the plan's
  // lock and the rebuilt buttons do not take away.
  void holdFocus(kit::KitButton* pressed, int delta);
  OperationsPart& part_;
  int index_ = -1;
  std::string lineText_ = "\x01";
  std::string locale_;
  QLabel* line_;
  kit::KitButton* up_;
  kit::KitButton* down_;
  QHBoxLayout* commandRow_;
  std::vector<kit::KitButton*> commands_;
  std::optional<HeldFocus> held_;
};

// The shown plan rows; a row dragged by its line onto another row moves its
// entry there (above that row's entry, or below it from the lower half).
class PlanList : public QWidget {
 public:
  PlanList(OperationsPart& part, QWidget* parent);
  void sync();
  void setOnActed(std::function<void()> acted);
  const std::vector<PlanRow*>& rows() const { return rows_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // The position before which a drop at y (in this widget) places an entry.
  int dropTarget(int y) const;
  OperationsPart& part_;
  std::function<void()> acted_;
  std::vector<PlanRow*> rows_;
  int dragFrom_ = -1;
  int pressY_ = 0;
  bool dragging_ = false;
};

class OperationBanners : public QWidget, public Syncable {
 public:
  explicit OperationBanners(OperationsPart& part, QWidget* parent = nullptr);
  void setOnActed(std::function<void()> acted);
  void sync() override;

  QFrame* bareNotice() const { return bare_; }
  QFrame* operationBanner() const { return op_; }
  QLabel* title() const { return title_; }
  QLabel* hint() const { return hint_; }
  QWidget* planSection() const { return plan_; }
  PlanList* planList() const { return planList_; }
  QLabel* planMore() const { return more_; }
  // The banner's buttons shown now, left to right.
  std::vector<kit::KitButton*> shownButtons() const;

 private:
  void acted() {
    if (acted_) acted_();
  }
  kit::KitButton* button(QHBoxLayout* row, std::function<void()> press, bool accent = false);
  OperationsPart& part_;
  SessionPart& session_;
  std::function<void()> acted_;
  // the bare notice
  QFrame* bare_;
  QLabel* bareTitle_;
  QLabel* bareHint_;
  kit::KitButton* bareHistory_;
  kit::KitButton* bareWorktrees_;
  // the operation banner
  QFrame* op_;
  QLabel* title_;
  QLabel* conflicts_;
  kit::KitButton* conflictsButton_;
  kit::KitButton* rerere_;
  QLabel* runText_;
  kit::KitButton* runCancel_;
  kit::KitButton* good_;
  kit::KitButton* bad_;
  kit::KitButton* bisectSkip_;
  kit::KitButton* rewordApply_;
  kit::KitButton* split_;
  kit::KitButton* skip_;
  kit::KitButton* continue_;
  kit::KitButton* abort_;
  std::vector<kit::KitButton*> buttons_;
  QLabel* hint_;
  // the plan section
  QWidget* plan_;
  QLabel* planHeader_;
  kit::KitButton* autosquash_;
  PlanList* planList_;
  QLabel* more_;
};

// The reword modal in the window's dialog stack.
void registerRewordModal(DialogStack& stack, OperationsPart& part);

}  // namespace larkspire::views
