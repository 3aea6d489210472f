#pragma once

// Agent text that may run to megabytes (a streamed reply, an explanation),
// drawn as plain text with controls made visible, wrapped and selectable.
//
// Only a bounded part is drawn: Qt lays out and shapes every character it
// holds, so a reply of a megabyte set as one text stalls the window for
// seconds, and setting the whole text again on every chunk for minutes. A
// reply that streams keeps its newest characters, at most
// kAgentTextDrawnChars, and only what arrived is appended; a finished text
// shows its first ones, and a very long line is drawn in pieces. The
// whole text stays in the window's state, and the context menu's "Copy all"
// copies it.

#include <QColor>
#include <QString>
#include <QTextCharFormat>
#include <QTextEdit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace larkspire::views {

inline constexpr int kAgentTextDrawnChars = 16 * 1024;
// A longer line is drawn as several paragraphs of at most this many.
inline constexpr int kAgentTextLineChars = 1000;

class AgentText : public QTextEdit {
 public:
  // lineHeightPx 0 keeps the font's own line spacing.
  AgentText(const QFont& font, double lineHeightPx, QWidget* parent);

  // A reply that only grows, as the chunks that arrived, while turn stays the
  // same: the chunks that came since the last call are appended and the
  // oldest drawn characters beyond the cap are dropped. Another turn, or
  // fewer chunks, starts over from the newest part. The view follows the end
  // while the reader is there. Only the new chunks are read, so a step costs
  // what arrived, never the whole reply.
  void follow(const std::vector<std::string>& chunks, uint64_t turn);
  // A finished text, drawn from its top (its first characters).
  void showHead(const std::string& text);

  // The box grows with its text up to this height, then scrolls; 0 leaves
  // the height to the layout.
  void setFitHeight(int maxHeight) { fitMax_ = maxHeight; }
  // Fills the box with colour, the opaque colour it sits on, instead of
  // leaving it transparent: Qt then repaints only the box for each chunk and
  // scroll, not every layer below it (over a modal: the backdrop, its shadow
  // and the window under them).
  void setBackdrop(const QColor& colour);
  // What the context menu's "Copy all" does; none hides the entry.
  void setCopyAll(std::function<void()> copy) { copyAll_ = std::move(copy); }
  // The context menu's "Copy all".
  void copyAll() const {
    if (copyAll_) copyAll_();
  }

 protected:
  void contextMenuEvent(QContextMenuEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  enum class Mode { None, Stream, Head };
  void startOver();
  void append(std::string_view bytes);
  QString broken(const QString& s);
  void trimFront();
  void fit();

  QTextCharFormat format_;
  QColor backdrop_;
  double lineHeight_;
  int fitMax_ = 0;
  std::function<void()> copyAll_;
  Mode mode_ = Mode::None;
  uint64_t turn_ = 0;
  size_t consumed_ = 0;      // chunks of the streamed reply taken so far
  qsizetype lineChars_ = 0;  // characters in the last paragraph drawn
  std::string head_;         // the bytes a finished text's view was made from
};

}  // namespace larkspire::views
