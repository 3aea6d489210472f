#pragma once

// The painting of one line of a text diff, shared by every list that shows
// diff rows through a delegate (the workbench's diff, a commit's detail, a
// comparison): the line number gutters, the +/- marker, the code with its
// highlighted ranges (changed words, find hits) and the row backgrounds, in
// the design's measures and colours. The caller owns the row layout; these
// paint into the boxes it hands them.

#include <QColor>
#include <QRect>
#include <QString>
#include <string_view>
#include <vector>

#include "model/diff.h"
#include "views/kit/theme.h"

class QPainter;
class QWidget;

namespace larkspire::views::kit {

// Measures of a unified line row, in logical pixels.
inline constexpr int DiffLineHeight = 22;
inline constexpr int DiffNumberWidth = 48;  // each of the two gutters
inline constexpr int DiffMarkerWidth = 18;
inline constexpr int DiffCodeInset = 4;
inline constexpr int DiffWrapPadding = 3;
// The gutters and marker beside the widest text of a row that does not wrap.
inline constexpr int DiffRowWidthExtra = 124;

// The diff colours of the palette a widget is shown in.
struct DiffColours {
  QColor add, del, wordDel, wordAdd, find;
};
const DiffColours& diffColoursOf(const QWidget* w);

// A line's text as drawn: invalid UTF-8 becomes replacement characters and a
// NUL byte a visible symbol, so nothing after it is lost.
QString diffShownText(std::string_view bytes);

// The text of a line and its highlighted ranges (in QString units).
struct DiffLineText {
  QString text;
  struct Mark {
    int start, length;
    bool found;  // a find hit; else a changed word
  };
  std::vector<Mark> marks;

  // Appends a run of the line's bytes, highlighted when changed or found.
  void append(std::string_view bytes, bool changed, bool found);
};

// The line with its changed words highlighted (no find hits).
DiffLineText diffWordText(std::string_view text, const std::vector<model::WordSpan>& words);

// The height of a wrapped row whose code box is width wide.
int wrappedDiffLineHeight(const QString& text, qreal width);

// The code text in box: highlight backgrounds, then the characters.
void paintDiffCode(QPainter& p, const QRect& box, const DiffLineText& line, char kind, bool wrap,
                   const DesignPalette& d, const DiffColours& c);
// The width of a line-number gutter that shows every digit of largest, the
// largest number it shows: at least minimum, else the digits in the gutter's
// font with padding (the 6 on the left and rightPad) beside them.
int diffNumberWidth(int64_t largest, int minimum, int rightPad);
// A line number, right-aligned rightPad from the box's right edge; none for 0.
void paintDiffNumber(QPainter& p, const QRect& box, int number, int rightPad,
                     const DesignPalette& d, bool wrap);
// The +/- marker (a blank for a context line) in colour.
void paintDiffMarker(QPainter& p, const QRect& box, char kind, const QColor& colour, bool wrap);
QColor diffMarkerColour(char kind, const DesignPalette& d);
QColor diffLineBackground(char kind, const DesignPalette& d, const DiffColours& c);

// A whole unified row: background, old and new numbers (each gutter
// numberWidth wide), marker and code.
void paintUnifiedDiffLine(QPainter& p, const QRect& rect, model::DiffLineView line,
                          const DiffLineText& text, bool wrap, const DesignPalette& d,
                          const DiffColours& c, int numberWidth = DiffNumberWidth);
// The right padding of a unified row's line numbers.
inline constexpr int DiffNumberRightPad = 10;
// The width of a unified row's code box in a row width wide.
qreal unifiedDiffCodeWidth(int width, int numberWidth = DiffNumberWidth);

}  // namespace larkspire::views::kit
