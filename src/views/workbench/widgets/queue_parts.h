#pragma once

// The parts of the queue card: a tab of the strip, the Changes tab's header (search, chips, stale
// notice) and the footer line.

#include <QAbstractButton>
#include <QFrame>
#include <functional>
#include <optional>

#include "views/kit/acted_notice.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/icons.h"
#include "views/workbench/changes_pane.h"

namespace larkspire::views {

namespace kit {
class IconView;
class KitButton;
class QueueSearchField;
class Spinner;
class TextLabel;
}  // namespace kit

// One tab of the strip: the icon and, for tabs that count, the count; the
// selected tab sits on Surface with a BorderStrong line.
class QueueTabButton : public QAbstractButton {
 public:
  QueueTabButton(Icon icon, QWidget* parent = nullptr);
  void set(const queueTabView& view);
  const queueTabView& view() const { return view_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Icon icon_;
  queueTabView view_;
};

// The Changes tab's header: the search field, the chip row and, while the
// status may be out of date, the stale notice with Refresh.
class ChangesHeader : public QWidget, public kit::ActedNotice {
 public:
  explicit ChangesHeader(WorkbenchPart& part, QWidget* parent = nullptr);
  void sync();
  kit::QueueSearchField* search() const { return search_; }
  ChromeChip* chip(ChangesChip c) const { return chips_[static_cast<int>(c)]; }
  QWidget* staleRow() const { return stale_; }

 private:
  WorkbenchPart& part_;
  SessionPart& session_;
  kit::QueueSearchField* search_;
  ChromeChip* chips_[5];
  QWidget* stale_;
};

// The line under every tab of the queue card.
class QueueFooter : public QFrame, public kit::ActedNotice {
 public:
  explicit QueueFooter(WorkbenchPart& part, QWidget* parent = nullptr);
  void sync();
  kit::TextLabel* text() const { return text_; }
  kit::KitButton* fetchButton() const { return fetch_; }

 private:
  WorkbenchPart& part_;
  SessionPart& session_;
  kit::IconView* cloud_;
  kit::IconView* icon_;
  kit::Spinner* spinner_;
  kit::TextLabel* text_;
  QAbstractButton* details_;
  kit::KitButton* fetch_;
  std::optional<queueFooterView> shown_;
};

}  // namespace larkspire::views
