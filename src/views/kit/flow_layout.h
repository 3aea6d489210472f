#pragma once

// A layout that places its items left to right at their size hints and
// starts a further line where the next one would not fit, so a row of chips
// or links of any length stays whole at any width: the width asked for is
// that of its widest item, and the height follows the width given.

#include <QLayout>
#include <QList>

namespace larkspire::views::kit {

class FlowLayout : public QLayout {
 public:
  // spacing: between items on a line; lineSpacing: between lines.
  explicit FlowLayout(QWidget* parent = nullptr, int spacing = 6, int lineSpacing = 4);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;

  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Lays the items out in rect (placing them when apply) and returns the
  // height they take, margins included.
  int arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
  int spacing_;
  int lineSpacing_;
};

}  // namespace larkspire::views::kit
