#pragma once

// The title row of a main window: the brand mark, the wordmark and the open
// repository's name, and the sync indicator (left out in the compact
// layout). Linux keeps the native decorations, so the row is no drag area.

#include <QFrame>
#include <functional>
#include <optional>

class QLabel;
class QTimer;

namespace larkspire::views {

struct ChromePart;
class StateDot;
class ElidedLabel;
namespace kit {
class TextLabel;
}

class TitleBar : public QFrame {
 public:
  explicit TitleBar(ChromePart& part, QWidget* parent = nullptr);
  void sync();
  // Runs every 30 s while a repository is open, so relative times move on.
  void setOnTick(std::function<void()> tick) { tick_ = std::move(tick); }

  StateDot* dot() const { return dot_; }

 private:
  ChromePart& part_;
  QLabel* logo_;
  kit::TextLabel* wordmark_;
  ElidedLabel* name_;
  QWidget* indicator_;
  StateDot* dot_;
  kit::TextLabel* text_;
  QTimer* timer_;
  std::function<void()> tick_;
  std::optional<bool> dark_;
  qreal dpr_ = 0;
};

}  // namespace larkspire::views
