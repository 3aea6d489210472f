#pragma once

// The status bar of a main window: the state dot and text, the Git LFS and
// interrupted-batch notices, the last fetch, the Git version and the
// language menu.

#include <QFrame>
#include <functional>
#include <string>

#include "views/kit/acted_notice.h"

class QMenu;

namespace larkspire::views {

struct ChromePart;
class ElidedLabel;
class RowButton;
class StateDot;
namespace kit {
class IconView;
class TextLabel;
}  // namespace kit

class StatusBar : public QFrame, public kit::ActedNotice {
 public:
  // window: the whole window's record, handed to the language menu's items.
  StatusBar(ChromePart& part, QWidget* parent = nullptr);
  void sync();

  // The language menu, filled and shown above the language button.
  QMenu* openLanguageMenu();
  QMenu* languageMenu() const { return languageMenu_; }

  StateDot* dot() const { return dot_; }
  ElidedLabel* stateText() const { return state_; }
  kit::TextLabel* fetchedText() const { return fetched_; }
  kit::TextLabel* gitVersionText() const { return version_; }
  RowButton* batchButton() const { return batch_; }
  RowButton* languageButton() const { return language_; }

 private:
  ChromePart& part_;
  StateDot* dot_;
  ElidedLabel* state_;
  kit::TextLabel* lfsMissing_;
  RowButton* lfsPending_;
  kit::TextLabel* lfsPendingText_;
  RowButton* batch_;
  kit::TextLabel* batchText_;
  kit::IconView* cloud_;
  kit::TextLabel* fetched_;
  kit::TextLabel* version_;
  RowButton* language_;
  QMenu* languageMenu_;
  std::string locale_;
};

}  // namespace larkspire::views
