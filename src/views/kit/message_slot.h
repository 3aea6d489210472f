#pragma once

// A place for messages that come and go of which at most one shows at a
// time: it keeps the height of the tallest of them, shown or not, so that
// the controls below never move under the pointer.

#include <QStackedLayout>
#include <QWidget>

namespace larkspire::views::kit {

class MessageSlot : public QWidget {
 public:
  explicit MessageSlot(QWidget* parent = nullptr);

  // Adds a message (reparented into the slot); it shows only when chosen,
  // at the slot's top (a box of several lies its own column out so).
  void add(QWidget* message);
  // Shows message, one added before, or nothing when null; the height stays.
  void showOnly(QWidget* message);

 private:
  QStackedLayout* stack_;
  QWidget* empty_;
};

}  // namespace larkspire::views::kit
