#include "views/ai/widgets/agent_text.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

#include "locales/catalog_gen.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"

namespace larkspire::views {
namespace {

// The first position at or after pos that does not split a UTF-8 sequence.
size_t agentTextCharStart(std::string_view s, size_t pos) {
  for (int i = 0; i < 3 && pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80;
       ++i) {
    ++pos;
  }
  return pos;
}

// The characters the document holds, without its closing paragraph mark.
int agentTextChars(const QTextDocument& doc) {
  return std::max(0, doc.characterCount() - 1);
}

}  // namespace

AgentText::AgentText(const QFont& font, double lineHeightPx, QWidget* parent)
    : QTextEdit(parent), lineHeight_(lineHeightPx) {
  setReadOnly(true);
  setAcceptRichText(false);
  setUndoRedoEnabled(false);
  setFrameShape(QFrame::NoFrame);
  // Text on the box it sits in, not a field: no background, border or padding.
  setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; padding: 0; }"));
  setFont(font);
  format_.setFont(font);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  document()->setDocumentMargin(0);
  startOver();
}

void AgentText::setBackdrop(const QColor& colour) {
  if (colour == backdrop_) return;
  backdrop_ = colour;
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent, colour.isValid() && colour.alpha() == 255);
  viewport()->update();
}

void AgentText::paintEvent(QPaintEvent* e) {
  if (viewport()->testAttribute(Qt::WA_OpaquePaintEvent)) {
    QPainter(viewport()).fillRect(e->rect(), backdrop_);
  }
  QTextEdit::paintEvent(e);
}

void AgentText::startOver() {
  clear();
  if (lineHeight_ > 0) {
    QTextCursor c(document());
    QTextBlockFormat f;
    f.setLineHeight(lineHeight_, QTextBlockFormat::FixedHeight);
    c.setBlockFormat(f);
  }
  consumed_ = 0;
  lineChars_ = 0;
  head_.clear();
}

void AgentText::append(std::string_view bytes) {
  QTextCursor c(document());
  c.movePosition(QTextCursor::End);
  c.insertText(broken(kit::shownLines(bytes)), format_);
}

// Qt lays out a whole paragraph again whenever it changes, so a reply with no
// line feed would cost all that is drawn on every chunk: a line longer than
// kAgentTextLineChars is drawn as several paragraphs, broken after a space
// near the limit where there is one.
QString AgentText::broken(const QString& s) {
  constexpr qsizetype kLine = kAgentTextLineChars;
  constexpr qsizetype kLookBack = 80;
  QString out;
  out.reserve(s.size() + s.size() / kLine + 1);
  qsizetype i = 0;
  while (i < s.size()) {
    const qsizetype nl = s.indexOf(QLatin1Char('\n'), i);
    const qsizetype end = nl < 0 ? s.size() : nl;
    while (lineChars_ + (end - i) > kLine) {
      const qsizetype room = kLine - lineChars_;
      qsizetype cut = i + room;
      for (qsizetype k = cut; k > i && k > i + room - kLookBack; --k) {
        if (s[k - 1] == QLatin1Char(' ')) {
          cut = k;
          break;
        }
      }
      if (cut > i && s[cut].isLowSurrogate()) --cut;  // keep a pair whole
      out += QStringView(s).mid(i, cut - i);
      out += QLatin1Char('\n');
      lineChars_ = 0;
      i = cut;
    }
    out += QStringView(s).mid(i, end - i);
    lineChars_ += end - i;
    i = end;
    if (nl >= 0) {
      out += QLatin1Char('\n');
      lineChars_ = 0;
      i = nl + 1;
    }
  }
  return out;
}

// Past the cap the oldest characters go, down to three quarters of it, so
// that the cut comes once every few chunks rather than on each.
void AgentText::trimFront() {
  const int chars = agentTextChars(*document());
  if (chars <= kAgentTextDrawnChars) return;
  int cut = chars - kAgentTextDrawnChars * 3 / 4;
  if (document()->characterAt(cut).isLowSurrogate()) ++cut;  // keep a pair whole
  QTextCursor c(document());
  c.setPosition(cut, QTextCursor::KeepAnchor);
  c.removeSelectedText();
}

void AgentText::follow(const std::vector<std::string>& chunks, uint64_t turn) {
  if (mode_ != Mode::Stream || turn != turn_ || chunks.size() < consumed_) {
    startOver();
    mode_ = Mode::Stream;
    turn_ = turn;
  }
  if (chunks.size() == consumed_) return;
  // The new chunks, but of a burst larger than what stays drawn only the
  // chunks that hold its newest part.
  size_t first = chunks.size(), bytes = 0;
  while (first > consumed_ && bytes <= static_cast<size_t>(kAgentTextDrawnChars)) {
    bytes += chunks[--first].size();
  }
  const bool burst = bytes > static_cast<size_t>(kAgentTextDrawnChars);
  std::string fresh;
  fresh.reserve(bytes);
  for (size_t i = first; i < chunks.size(); ++i) fresh += chunks[i];
  consumed_ = chunks.size();

  QScrollBar* bar = verticalScrollBar();
  const bool atEnd = bar->value() >= bar->maximum() - 4;
  size_t from = 0;
  // More arrived at once than can stay drawn: only its newest part is drawn.
  if (burst) {
    startOver();
    consumed_ = chunks.size();
    if (fresh.size() > static_cast<size_t>(kAgentTextDrawnChars)) {
      from = agentTextCharStart(fresh, fresh.size() - kAgentTextDrawnChars);
    }
  }
  append(std::string_view(fresh).substr(from));
  trimFront();
  fit();
  if (atEnd) bar->setValue(bar->maximum());
}

void AgentText::showHead(const std::string& text) {
  // Bytes past the cap cannot be drawn, so only the head tells two texts apart.
  size_t end = std::min(text.size(), static_cast<size_t>(kAgentTextDrawnChars));
  end = agentTextCharStart(text, end);
  const std::string_view head = std::string_view(text).substr(0, end);
  if (mode_ == Mode::Head && head == head_) return;
  startOver();
  mode_ = Mode::Head;
  head_ = head;
  append(head);
  // A head of control bytes draws each as several characters: cut the excess.
  if (const int chars = agentTextChars(*document()); chars > kAgentTextDrawnChars) {
    QTextCursor c(document());
    c.setPosition(kAgentTextDrawnChars);
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    c.removeSelectedText();
  }
  fit();
  moveCursor(QTextCursor::Start);  // a finished text is read from its top
}

void AgentText::fit() {
  if (fitMax_ <= 0) return;
  const int content = static_cast<int>(std::ceil(document()->size().height())) + 2 * frameWidth();
  const int h = std::clamp(content, fontMetrics().height(), fitMax_);
  if (height() != h || minimumHeight() != h) setFixedHeight(h);
}

void AgentText::contextMenuEvent(QContextMenuEvent* e) {
  std::unique_ptr<QMenu> menu(createStandardContextMenu(e->pos()));
  if (copyAll_) {
    menu->addSeparator();
    menu->addAction(kit::actionText(locales::WorkbenchCopyAll()), this, [this] { copyAll(); });
  }
  menu->exec(e->globalPos());
}

}  // namespace larkspire::views
