#pragma once

// The first-run onboarding dialog: what the program is, four things worth
// knowing (opening, the keyboard loop, the scope of AI, recovery snapshots),
// and the ways in: Skip, New Repository…, Clone… and "Open a repository".
// Each button dismisses it for good; the frame's own close (×, Escape, the
// backdrop) only closes it for this run.

#include <QWidget>
#include <vector>

#include "views/kit/dialog_stack.h"

class QLabel;

namespace larkspire::views {

struct ReposPart;
namespace kit {
class KitButton;
class TextLabel;
}  // namespace kit

class OnboardingDialog : public QWidget, public Syncable {
 public:
  explicit OnboardingDialog(ReposPart& part, QWidget* parent = nullptr);
  void sync() override;

  kit::KitButton* skipButton() const { return skip_; }
  kit::KitButton* newRepositoryButton() const { return newRepo_; }
  kit::KitButton* cloneButton() const { return clone_; }
  kit::KitButton* openButton() const { return open_; }
  // The texts of the four rows, title then text.
  std::vector<QString> rowTexts() const;

 private:
  struct Point {
    kit::TextLabel* title;
    kit::TextLabel* text;
  };
  ReposPart& part_;
  kit::TextLabel* intro_;
  std::vector<Point> points_;
  kit::KitButton* skip_;
  kit::KitButton* newRepo_;
  kit::KitButton* clone_;
  kit::KitButton* open_;
};

// Registers the onboarding dialog with the window's stack (560 wide).
void registerOnboarding(DialogStack& stack, ReposPart& part);

}  // namespace larkspire::views
