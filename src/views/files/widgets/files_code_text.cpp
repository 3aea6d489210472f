/*
 * Prepares raw line bytes for drawing by replacing each tab with the spaces up to its stop.
 */
#include "views/files/widgets/files_code_text.h"

#include "views/kit/shown_text.h"

namespace larkspire::views {
namespace {

constexpr int kTabColumns = 8;

}  // namespace

QString filesCodeRun(std::string_view bytes, int& column) {
  const QString code = kit::shownCode(bytes);
  QString out;
  out.reserve(code.size());
  for (const QChar c : code) {
    if (c == QLatin1Char('\t')) {
      // A tab at column 3 becomes 5 spaces and one at column 8 becomes a full 8, so a tab adds at
      // least one space.
      const int spaces = kTabColumns - column % kTabColumns;
      out.append(QString(spaces, QLatin1Char(' ')));
      column += spaces;
    } else {
      out.append(c);
      ++column;
    }
  }
  return out;
}

QString filesCodeLine(std::string_view bytes) {
  int column = 0;
  return filesCodeRun(bytes, column);
}

}  // namespace larkspire::views
