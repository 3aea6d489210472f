#pragma once

// Pieces the pull request dialogs share: the palette colour of a tone and a
// rounded box filled in a palette colour.

#include <QFrame>

#include "views/kit/kit.h"
#include "views/pullrequests/pullrequests_part.h"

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

}  // namespace larkspire::views
