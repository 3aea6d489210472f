#pragma once

// The diff area's body for a selected conflicted file: its blocks, read
// only, with the way into the resolver and the three-way editor; or, for a
// file without markers, what Git left of it and the choices that remain.

#include <QWidget>
#include <functional>
#include <vector>

#include "views/kit/acted_notice.h"
#include "views/kit/kit.h"
#include "views/workbench/conflict_glance.h"

class QStackedWidget;
class QVBoxLayout;

namespace larkspire::views {

struct SessionPart;
struct WorkbenchPart;
class ConflictGlanceCard;

class ConflictBody : public QWidget, public kit::ActedNotice {
 public:
  explicit ConflictBody(WorkbenchPart& part, QWidget* parent = nullptr);
  void sync();

  // The cards shown now, top to bottom.
  std::vector<QWidget*> shownCards() const;

 private:
  WorkbenchPart& part_;
  SessionPart& session_;
  ConflictBodyView shown_;
  bool synced_ = false;
  QStackedWidget* pages_;
  kit::IconView* icon_;
  kit::TextLabel* title_;
  kit::TextLabel* text_;
  kit::KitButton* blocks_;
  kit::KitButton* threeWay_;
  kit::KitButton* open_;
  QVBoxLayout* cardsCol_;
  std::vector<ConflictGlanceCard*> cards_;
  kit::TextLabel* more_;
};

}  // namespace larkspire::views
