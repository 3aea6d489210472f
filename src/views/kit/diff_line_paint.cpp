/*
 * Measures and paints one row of a text diff at a time. The line's bytes first become a
 * DiffLineText, whose marks count in QString units; paintDiffCode then lays that text out, fills
 * the marked ranges and draws the characters over them. wrappedDiffLineHeight goes through the
 * same diffLayOut, so text measured at a width breaks into the same lines when painted at that
 * width. paintUnifiedDiffLine puts a whole row together from left to right, and the two static
 * colour sets are all that outlives a call.
 */
#include "views/kit/diff_line_paint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "views/kit/kit.h"

namespace larkspire::views::kit {

namespace {

// Tab stops are eight spaces apart, measured in the same monoFontPx(12) that diffLayOut sets on
// the layout; change one font and the tabs no longer line up with the characters.
QTextOption diffCodeOption(bool wrap) {
  QTextOption o;
  o.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  o.setTabStopDistance(QFontMetricsF(monoFontPx(12)).horizontalAdvance(QLatin1Char(' ')) * 8);
  return o;
}

// Lays the code text out at width (unbounded when not wrapping); returns its height.
qreal diffLayOut(QTextLayout& layout, qreal width, bool wrap) {
  layout.setFont(monoFontPx(12));
  layout.setTextOption(diffCodeOption(wrap));
  layout.beginLayout();
  qreal y = 0;
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // A line has no text or height until it is given a width.
    line.setLineWidth(wrap ? std::max<qreal>(width, 20) : 1e6);
    // QTextLayout does not stack its lines itself, so each one is placed at the sum of the heights
    // before it.
    line.setPosition(QPointF(0, y));
    // The design's line height of 1.5 while wrapping.
    y += wrap ? line.height() * 1.5 : line.height();
  }
  layout.endLayout();
  // While wrapping, the last line counts its extra half too: two lines of height 16 give 48, not
  // 40.
  return y;
}

}  // namespace

// The palette is recognised by its address, so designOf has to return the very object
// designPalette(true) returns; an equal copy would come out as light.
const DiffColours& diffColoursOf(const QWidget* w) {
  static const DiffColours light{QColor("#E6FFEC"), QColor("#FFEBE9"), QColor("#FFADA8"),
                                 QColor("#ABF2BC"), QColor("#FFE28A")};
  static const DiffColours dark{QColor("#12261A"), QColor("#2D1214"), QColor("#6E2F2F"),
                                QColor("#1F6A3A"), QColor("#6B4E00")};
  return &designOf(w) == &designPalette(true) ? dark : light;
}

// The explicit size carries the conversion past a NUL byte, and the symbol takes one QString unit
// as the NUL did, so no position shifts.
QString diffShownText(std::string_view bytes) {
  QString s = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  s.replace(QChar(0), QChar(0x2400));
  return s;
}

// Positions are taken from the converted text because bytes and QString units differ: "é" is two
// bytes but one unit. Each run is decoded by itself, so a character split between two runs turns
// into replacement characters. An empty run leaves no mark, and found wins when both flags are
// set.
void DiffLineText::append(std::string_view bytes, bool changed, bool found) {
  const int start = static_cast<int>(text.size());
  text += diffShownText(bytes);
  const int length = static_cast<int>(text.size()) - start;
  if ((found || changed) && length > 0) marks.push_back({start, length, found});
}

// Only the sizes of the words count; the characters come from text, taken in order. The min keeps
// the words from running past its end, and what they leave over is appended unmarked: words of 4
// and 3 bytes in a text of 10 leave a plain run of 3.
DiffLineText diffWordText(std::string_view text, const std::vector<model::WordSpan>& words) {
  DiffLineText out;
  size_t at = 0;
  for (const model::WordSpan& w : words) {
    const size_t n = std::min(w.Text.size(), text.size() - at);
    out.append(text.substr(at, n), w.Changed, false);
    at += n;
  }
  if (at < text.size()) out.append(text.substr(at), false, false);
  return out;
}

// A layout 24.5 high gives 25 + 2 * 3 = 31, while one of 15 gives 21 and is lifted to the plain
// row's 22.
int wrappedDiffLineHeight(const QString& text, qreal width) {
  QTextLayout layout(text);
  const qreal h = diffLayOut(layout, width, true);
  return std::max(DiffLineHeight, static_cast<int>(std::ceil(h)) + 2 * DiffWrapPadding);
}

void paintDiffCode(QPainter& p, const QRect& box, const DiffLineText& line, char kind, bool wrap,
                   const DesignPalette& d, const DiffColours& c) {
  QTextLayout layout(line.text);
  const qreal h = diffLayOut(layout, box.width(), wrap);
  const qreal top = wrap ? box.top() + DiffWrapPadding : box.top() + (box.height() - h) / 2;
  const QColor word = kind == '-' ? c.wordDel : c.wordAdd;
  p.setPen(Qt::NoPen);
  // A mark may run over several wrapped lines, so it is cut to each line's share. With lines
  // covering 0 to 10 and 10 to 20, a mark at 8 of length 6 fills 8 to 10 on the first and 10 to 14
  // on the second.
  for (const DiffLineText::Mark& m : line.marks) {
    p.setBrush(m.found ? c.find : word);
    for (int i = 0; i < layout.lineCount(); ++i) {
      const QTextLine tl = layout.lineAt(i);
      const int from = std::max(m.start, tl.textStart());
      const int to = std::min(m.start + m.length, tl.textStart() + tl.textLength());
      if (from >= to) continue;
      const qreal x1 = tl.cursorToX(from), x2 = tl.cursorToX(to);
      const QRectF r(box.left() + x1, top + tl.y(), x2 - x1, tl.height());
      if (wrap) {
        p.drawRect(r);
      } else {
        p.drawRoundedRect(r, 2, 2);
      }
    }
  }
  // The pen was off so that the highlights got no outline; the text needs it again.
  p.setPen(d.Text);
  layout.draw(&p, QPointF(box.left(), top));
}

namespace {

constexpr int kNumberLeftPad = 6;

QFont numberFont() {
  return monoFontPx(10.5);
}

}  // namespace

// A number 25.2 wide rounds up to 26, and with paddings of 6 and 10 needs 42, so a minimum of 48
// still decides.
int diffNumberWidth(int64_t largest, int minimum, int rightPad) {
  const int digits = static_cast<int>(
      std::ceil(QFontMetricsF(numberFont()).horizontalAdvance(QString::number(largest))));
  return std::max(minimum, kNumberLeftPad + digits + rightPad);
}

void paintDiffNumber(QPainter& p, const QRect& box, int number, int rightPad,
                     const DesignPalette& d, bool wrap) {
  if (number <= 0) return;
  p.setFont(numberFont());
  p.setPen(d.TextMuted);
  // In a wrapped row the number moves to the top with the code's own padding, which keeps it
  // beside the first line of code.
  const QRect text = box.adjusted(kNumberLeftPad, wrap ? DiffWrapPadding : 0, -rightPad, 0);
  p.drawText(text, Qt::AlignRight | (wrap ? Qt::AlignTop : Qt::AlignVCenter),
             QString::number(number));
}

void paintDiffMarker(QPainter& p, const QRect& box, char kind, const QColor& colour, bool wrap) {
  p.setFont(monoFontPx(10.5));
  p.setPen(colour);
  p.drawText(box.adjusted(0, wrap ? DiffWrapPadding : 0, 0, 0),
             Qt::AlignHCenter | (wrap ? Qt::AlignTop : Qt::AlignVCenter),
             QString(QChar(kind == '+' || kind == '-' ? kind : ' ')));
}

QColor diffMarkerColour(char kind, const DesignPalette& d) {
  return kind == '+' ? d.Success : kind == '-' ? d.Danger : d.TextFaint;
}

QColor diffLineBackground(char kind, const DesignPalette& d, const DiffColours& c) {
  return kind == '+' ? c.add : kind == '-' ? c.del : d.Background;
}

void paintUnifiedDiffLine(QPainter& p, const QRect& rect, model::DiffLineView line,
                          const DiffLineText& text, bool wrap, const DesignPalette& d,
                          const DiffColours& c, int numberWidth) {
  // The helpers compare against '+' and '-', so the values of Kind have to be those characters.
  const char kind = static_cast<char>(line.Kind);
  p.fillRect(rect, diffLineBackground(kind, d, c));
  int x = rect.left();
  for (int number : {line.OldNo, line.NewNo}) {
    const QRect box(x, rect.top(), numberWidth, rect.height());
    paintDiffNumber(p, box, number, DiffNumberRightPad, d, wrap);
    // QRect::right() is the last column inside the box, so the separator stays within its gutter:
    // column 47 for a box 48 wide at 0.
    p.fillRect(QRect(box.right(), rect.top(), 1, rect.height()), d.BorderSoft);
    x += numberWidth;
  }
  paintDiffMarker(p, QRect(x, rect.top(), DiffMarkerWidth, rect.height()), kind,
                  diffMarkerColour(kind, d), wrap);
  x += DiffMarkerWidth + DiffCodeInset;
  paintDiffCode(p, QRect(x, rect.top(), rect.right() - x, rect.height()), text, kind, wrap, d, c);
}

// With the default gutters a row 400 wide leaves 400 - 96 - 18 - 4 = 282.
qreal unifiedDiffCodeWidth(int width, int numberWidth) {
  return width - 2 * numberWidth - DiffMarkerWidth - DiffCodeInset;
}

}  // namespace larkspire::views::kit
