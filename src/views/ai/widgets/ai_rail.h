#pragma once

// The AI rail: a 320 px column at the workbench's right edge where the agent
// drafts a commit message and the user watches it work; beside the main area
// in a wide window, else over it in an overlay whose scrim closes it. And
// the modal that shows the agent's explanation of a diff.

#include <QFrame>
#include <QPushButton>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "views/kit/acted_notice.h"
#include "views/kit/kit.h"

class QScrollArea;

namespace larkspire::views {

struct AIPart;
struct SessionPart;
class AgentText;
class DialogStack;
class StateDot;

// One commit of the rail's history block: its subject over its short hash
// and time; the hover colour while the pointer is over it.
class AIHistoryItem : public QPushButton {
 public:
  explicit AIHistoryItem(QWidget* parent = nullptr);
  void showCommit(const std::string& subject, const std::string& shortHash, const std::string& time,
                  bool topLine);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  kit::TextLabel* subject_;
  kit::TextLabel* hash_;
  kit::TextLabel* time_;
  bool topLine_ = false;
};

class AIRail : public QFrame, public kit::ActedNotice {
 public:
  explicit AIRail(AIPart& part, QWidget* parent = nullptr);
  void sync();

  QPushButton* closeButton() const { return close_; }
  QWidget* busyBlock() const { return busy_; }
  QWidget* suggestionBlock() const { return suggestion_; }
  QWidget* idleBlock() const { return idle_; }
  AgentText* streamText() const { return stream_; }
  AgentText* previewText() const { return preview_; }
  kit::KitButton* useButton() const { return use_; }
  kit::KitButton* cancelButton() const { return cancel_; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  // The parts of the constructor, top to bottom.
  void addHeader(QVBoxLayout* col);
  void addStatusLine(QWidget* body, QVBoxLayout* b);
  void addBusyBlock(QWidget* body, QVBoxLayout* b);
  void addSuggestionBlock(QWidget* body, QVBoxLayout* b);
  void addIdleBlock(QWidget* body, QVBoxLayout* b);
  void addHistoryBlock(QWidget* body, QVBoxLayout* b);
  AIPart& part_;
  SessionPart& session_;
  kit::TextLabel* title_;
  kit::TextLabel* badge_;
  QPushButton* close_;
  QScrollArea* scroll_;
  StateDot* dot_;
  kit::TextLabel* context_;
  QWidget* busy_;
  kit::BusyLabel* status_;
  QFrame* streamBox_;
  AgentText* stream_;
  kit::KitButton* cancel_;
  QWidget* suggestion_;
  kit::TextLabel* suggestionText_;
  AgentText* preview_;
  // The aiPreviewRevision the suggestion box shows.
  std::optional<uint64_t> shownPreview_;
  kit::TextLabel* note_;
  kit::KitButton* use_;
  kit::KitButton* retry_;
  kit::KitButton* discard_;
  QWidget* idle_;
  kit::TextLabel* idleText_;
  kit::KitButton* analyze_;
  kit::KitButton* explain_;
  kit::KitButton* review_;
  kit::TextLabel* notConfigured_;
  kit::KitButton* settings_;
  QWidget* history_;
  kit::TextLabel* historyHeading_;
  std::array<AIHistoryItem*, 3> items_{};
};

// The narrow layout's overlay: a scrim over the workbench from 86 px below
// the window's top, which closes the rail when clicked, and the rail pinned
// to the right edge above it.
class AIRailOverlay : public QWidget {
 public:
  AIRailOverlay(AIPart& part, QWidget* parent);
  // Shows or hides the overlay over the rectangle left of the window's
  // right edge beginning at left.
  void sync(bool shown, int left);
  void setOnActed(std::function<void()> acted);
  // The rail, made the first time the overlay shows; null before.
  AIRail* rail() const { return rail_; }
  QWidget* scrim() const { return scrim_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void place();
  AIPart& part_;
  std::function<void()> acted_;
  QWidget* scrim_;
  AIRail* rail_ = nullptr;
  int left_ = 0;
};

// The "Agent explanation" modal, 680 px wide.
void registerAIModal(DialogStack& stack, AIPart& part);

}  // namespace larkspire::views
