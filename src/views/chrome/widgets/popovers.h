#pragma once

// The repository and branch popovers that drop from the toolbar. Each is a
// frameless panel laid over the window (a child of the window view, so its
// shadow is drawn on the window itself), anchored under its toolbar button
// and shown exactly while its flag in the chrome's part is set. Escape or a
// press anywhere outside the panel and its button dismisses it: the flag is
// cleared.

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "views/chrome/chrome.h"
#include "views/kit/acted_notice.h"
#include "views/kit/chrome_parts.h"

class QLineEdit;
class QVBoxLayout;

namespace larkspire::views {

// One row of a popover: icon, title over subtitle, trailing text, check.
class PopoverRowButton : public RowButton {
 public:
  explicit PopoverRowButton(QWidget* parent = nullptr);
  void setRow(const PopoverRow& row);
  QString title() const { return title_->fullText(); }
  QString trailing() const { return trailing_->text(); }
  bool checked() const { return check_->isVisibleTo(this); }

 private:
  kit::IconView* icon_;
  ElidedLabel* title_;
  ElidedLabel* subtitle_;
  kit::TextLabel* trailing_;
  kit::TextLabel* check_;
};

// The shared frame: shadow, panel, placement and dismissal.
class Popover : public QWidget, public kit::ActedNotice {
 public:
  Popover(ChromePart& part, bool ChromePart::*flag, QWidget* overlay);
  ~Popover() override;
  // The button it drops from.
  void setAnchor(QWidget* anchor) { anchor_ = anchor; }
  // A sibling the popover must stay below (the toasts and dialogs).
  void setCeiling(QWidget* ceiling) { ceiling_ = ceiling; }
  // Runs after the popover changed the view state (a row's action, a dismissal).
  // Where focus goes once the popover hides, given where it is then.
  void setFocusReturn(std::function<void(QWidget* was)> fn) { focusReturn_ = std::move(fn); }
  QWidget* panel() const { return panel_; }

 protected:
  // Shows or hides the popover by its flag and places it under its button.
  void follow();
  QVBoxLayout* body() const { return body_; }
  ChromePart& part_;

  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  void place();
  void dismiss();
  bool ChromePart::*flag_;
  QWidget* panel_;
  QVBoxLayout* body_;
  QWidget* anchor_ = nullptr;
  QWidget* ceiling_ = nullptr;
  std::function<void(QWidget* was)> focusReturn_;
  bool filtering_ = false;
};

class RepoPopover : public Popover {
 public:
  RepoPopover(ChromePart& part, QWidget* overlay);
  void sync();
  std::vector<PopoverRowButton*> recentRows() const { return recentRows_; }
  std::vector<PopoverRowButton*> actionRows() const { return actionRows_; }

 private:
  kit::TextLabel* heading_;
  ElidedLabel* root_;
  QWidget* recentBox_;
  kit::TextLabel* recentHeading_;
  QVBoxLayout* recentList_;
  std::vector<PopoverRowButton*> recentRows_;
  std::vector<PopoverRowButton*> actionRows_;
  RepoPopoverModel model_;
  std::string locale_;
};

class BranchPopover : public Popover {
 public:
  BranchPopover(ChromePart& part, QWidget* overlay);
  void sync();
  // The rows of the listed branches that are shown.
  std::vector<PopoverRowButton*> branchRows() const;
  PopoverRowButton* viewAllRow() const { return viewAll_; }
  QLineEdit* nameField() const { return name_; }
  kit::KitButton* createButton() const { return create_; }
  QWidget* noLocalLabel() const;

 private:
  void runCreate();
  kit::TextLabel* heading_;
  ElidedLabel* label_;
  kit::TextLabel* branchesHeading_;
  std::vector<PopoverRowButton*> rows_;
  QWidget* noLocal_;
  kit::TextLabel* noLocalText_;
  kit::TextLabel* newHeading_;
  QLineEdit* name_;
  kit::KitButton* create_;
  PopoverRowButton* viewAll_;
  BranchPopoverModel model_;
};

}  // namespace larkspire::views
