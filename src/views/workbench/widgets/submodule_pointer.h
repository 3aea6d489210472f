#pragma once

// The diff pane's body for a moved submodule pointer: the "Submodule" badge,
// the old and new commits, the hint, and Update, Open in new tab, Copy
// update command and Reveal for the selected path.

#include <QWidget>

namespace larkspire::views {

struct SessionPart;
struct WorkbenchPart;

namespace kit {
class KitButton;
class TextLabel;
}  // namespace kit

class SubmodulePointerBody : public QWidget {
 public:
  SubmodulePointerBody(WorkbenchPart& part, QWidget* parent);
  void sync();

 private:
  WorkbenchPart& part_;
  SessionPart& session_;
  kit::TextLabel* badge_;
  kit::TextLabel* label_;
  kit::TextLabel* hint_;
  QWidget* buttons_;
  kit::KitButton* update_;
  kit::KitButton* open_;
  kit::KitButton* copy_;
  kit::KitButton* reveal_;
};

}  // namespace larkspire::views
