#pragma once

// The toolbar of a main window: the repository and branch buttons with the
// repository's badges, the Sync button and its menu, the busy spinner, and
// the command, AI and settings buttons. It owns the two popovers that drop
// from its buttons (laid over the window given as overlay), made when they
// first open.

#include <QFrame>
#include <functional>
#include <string>

class QLabel;
class QMenu;
class QPushButton;

namespace larkspire::views {

struct ChromePart;
class BranchPopover;
class ElidedLabel;
class RepoPopover;
class RowButton;
namespace kit {
class AheadBehind;
class KitButton;
class Spinner;
class TextLabel;
}  // namespace kit

class Toolbar : public QFrame {
 public:
  // window: the whole window's record, handed to the Sync menu's items.
  Toolbar(ChromePart& part, QWidget* overlay, QWidget* parent = nullptr);
  void sync();
  // Runs after a click changed the view state, so the window redraws.
  void setOnActed(std::function<void()> acted);
  // Keeps the popovers below this sibling of theirs (toasts, dialogs).
  void setPopoverCeiling(QWidget* ceiling);
  // Where focus goes once a popover hides (Popover::setFocusReturn).
  void setPopoverFocusReturn(std::function<void(QWidget* was)> fn);

  // The Sync button's context menu, filled and shown at global.
  QMenu* openSyncMenu(const QPoint& global);
  QMenu* syncMenuWidget() const { return syncMenu_; }

  RowButton* repoButton() const { return repoButton_; }
  RowButton* branchButton() const { return branchButton_; }
  kit::KitButton* listButton() const { return listButton_; }
  kit::KitButton* syncButton() const { return syncButton_; }
  kit::KitButton* commandButton() const { return commandButton_; }
  kit::KitButton* aiButton() const { return aiButton_; }
  kit::KitButton* settingsButton() const { return settingsButton_; }
  kit::Spinner* spinner() const { return spinner_; }
  // The popovers, made when they first open; null before.
  RepoPopover* repoPopover() const { return repoPopover_; }
  BranchPopover* branchPopover() const { return branchPopover_; }

 private:
  void acted();
  template <typename P>
  void makePopover(P*& popover, QWidget* anchor);
  ChromePart& part_;
  std::function<void()> acted_;
  kit::KitButton* listButton_;
  RowButton* repoButton_;
  kit::TextLabel* repoPrefix_;
  ElidedLabel* repoName_;
  RowButton* branchButton_;
  ElidedLabel* branchLabel_;
  kit::AheadBehind* aheadBehind_;
  QLabel* shallow_;
  QLabel* detached_;
  QPushButton* newBranch_;
  kit::KitButton* syncButton_;
  kit::Spinner* spinner_;
  kit::KitButton* commandButton_;
  kit::KitButton* aiButton_;
  kit::KitButton* settingsButton_;
  QMenu* syncMenu_;
  QWidget* overlay_ = nullptr;
  QWidget* ceiling_ = nullptr;
  std::function<void(QWidget* was)> focusReturn_;
  RepoPopover* repoPopover_ = nullptr;
  BranchPopover* branchPopover_ = nullptr;
  std::string locale_;
};

}  // namespace larkspire::views
