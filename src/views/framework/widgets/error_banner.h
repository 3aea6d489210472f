#pragma once

// The window's error banner: a strip below the toolbar with the warning icon,
// the message and the recovery actions that fit the recorded error code and
// sticky flags. Shown while the window has a message; its buttons call the
// view state's banner actions.

#include <QFrame>
#include <functional>
#include <string>
#include <vector>

#include "views/framework/framework_part.h"

class QHBoxLayout;
class QPushButton;

namespace larkspire::views {

namespace kit {
class TextLabel;
}

class ErrorBanner : public QFrame {
 public:
  explicit ErrorBanner(FrameworkPart& fw, QWidget* parent = nullptr);

  // Brings the message and the buttons in line with the framework; hides the banner
  // when there is no message.
  void sync();
  // Runs after a button's action, so the window can redraw.
  void setOnActed(std::function<void()> acted) { acted_ = std::move(acted); }

  QString message() const;
  // The buttons shown, in order.
  std::vector<QPushButton*> buttons() const { return buttons_; }

 private:
  void rebuildButtons(const std::vector<BannerButton>& wanted);

  FrameworkPart& fw_;
  kit::TextLabel* message_;
  QHBoxLayout* row_;
  std::vector<QPushButton*> buttons_;
  std::vector<BannerButton> shown_;
  std::string shownMsg_;
  std::string locale_;
  std::function<void()> acted_;
};

}  // namespace larkspire::views
