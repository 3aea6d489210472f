#pragma once

// Every widget of the design kit on one page, in each of its states: the
// screenshot tool renders it so the kit can be judged as a whole, in light
// and dark and in every language.

#include <QWidget>

namespace larkspire::views::kit {

class Gallery : public QWidget {
 public:
  // In the dark or light palette with the kit's style sheet.
  explicit Gallery(bool dark, QWidget* parent = nullptr);
};

}  // namespace larkspire::views::kit
