#pragma once

// A header widget and a virtual list that scroll as one surface: the header
// scrolls away first, then the list scrolls its rows. The list keeps its own
// model and virtual layout; one scroll bar at the side drives both, so a tall
// header never pushes the rows out of reach.

#include <QWidget>

class QAbstractScrollArea;
class QScrollBar;

namespace larkspire::views::kit {

class HeaderScroll : public QWidget {
 public:
  // Takes both widgets as children. The list's own vertical scroll bar is
  // hidden; wheel turns over it move the shared one.
  HeaderScroll(QWidget* header, QAbstractScrollArea* list, QWidget* parent = nullptr);

  QScrollBar* scrollBar() const { return bar_; }
  // How far the surface is scrolled: header pixels first, then list pixels.
  int offset() const;
  void scrollToTop();
  // Measures the header again (its content changed) and places both.
  void relayout();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void place();
  // The list scrolled by itself (keys, scrollTo): the surface follows.
  void followList(int value);

  QWidget* header_;
  QAbstractScrollArea* list_;
  QScrollBar* bar_;
  int headerHeight_ = 0;
  bool placing_ = false;
};

}  // namespace larkspire::views::kit
