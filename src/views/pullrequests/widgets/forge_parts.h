#pragma once

// Pieces the pull request dialogs share: the palette colour of a tone, a
// rounded box filled in a palette colour, and a scroll area of fixed height.

#include <QFrame>

#include "views/kit/kit.h"
#include "views/pullrequests/pullrequests_part.h"

class QScrollArea;

namespace larkspire::views {

// The palette colour a forge tone is drawn in.
kit::Role forgeToneRole(ForgeTone tone);

// A frame painted as a rounded rectangle in a palette colour.
class FilledBox : public QFrame {
 public:
  FilledBox(kit::Role fill, int radius, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  kit::Role fill_;
  int radius_;
};

// content in a frameless scroll area height pixels high that scrolls only up
// and down.
QScrollArea* fixedScroller(QWidget* content, int height, QWidget* parent);

}  // namespace larkspire::views
