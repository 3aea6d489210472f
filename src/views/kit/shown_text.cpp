#include "views/kit/shown_text.h"

#include <QChar>
#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/strings.h"
#include "views/framework/format.h"

namespace larkspire::views::kit {
namespace {

// Whether c would act on the text around it or draw nothing: a control, a
// line or paragraph separator, a format character (Unicode's Cf: the
// bidirectional controls, zero-width spaces and joiners, the byte order mark,
// tags, soft hyphen), any code point Unicode lets a renderer ignore
// (variation selectors, fillers, reserved ignorables), or a blank filler that
// draws as empty space.
bool hidden(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if (c < 0xA0) return false;
  if (base::DefaultIgnorable(c)) return true;
  switch (QChar::category(c)) {
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
      return true;
    default:
      break;
  }
  // Braille pattern blank; the Hangul fillers are ignorable already.
  return c == 0x2800;
}

void appendMarker(QString& out, const char* prefix, uint32_t value, int digits) {
  out += QChar(0x27E8);
  out += QLatin1String(prefix);
  out += QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
  out += QChar(0x27E9);
}

void appendCodePoint(QString& out, char32_t c) {
  if (hidden(c)) {
    appendMarker(out, "U+", c, 4);
  } else {
    out += QString::fromUcs4(&c, 1);
  }
}

// The code point of the well-formed UTF-8 sequence at the start of s and its
// length, or a length of 0 when the first byte does not start one.
std::pair<char32_t, size_t> decode(std::string_view s) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = b(0);
  if (lead < 0x80) return {lead, 1};
  size_t n;
  char32_t c;
  char32_t min;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, c = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, c = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, c = lead & 0x07, min = 0x10000;
  } else {
    return {0, 0};
  }
  if (s.size() < n) return {0, 0};
  for (size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return {0, 0};
    c = (c << 6) | (b(i) & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
  if (c < min || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return {0, 0};
  return {c, n};
}

}  // namespace

QString actionText(std::string_view bytes) {
  return shownText(bytes).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

namespace {

// Appends what is drawn for the front of bytes to out until out holds limit
// characters or more, taking what it shows off bytes.
void appendShown(QString& out, std::string_view& bytes, qsizetype limit) {
  while (!bytes.empty() && out.size() < limit) {
    const auto [c, n] = decode(bytes);
    if (n == 0) {
      appendMarker(out, "0x", static_cast<unsigned char>(bytes.front()), 2);
      bytes.remove_prefix(1);
      continue;
    }
    appendCodePoint(out, c);
    bytes.remove_prefix(n);
  }
}

}  // namespace

QString shownText(std::string_view bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  appendShown(out, bytes, std::numeric_limits<qsizetype>::max());
  return out;
}

QString shownExcerpt(std::string_view bytes, qsizetype maxChars) {
  QString out;
  out.reserve(std::min(static_cast<qsizetype>(bytes.size()), maxChars) + 1);
  appendShown(out, bytes, maxChars);
  if (!bytes.empty()) out += QChar(0x2026);
  return out;
}

namespace {

// shownText of each piece between two `keep` characters, which stay as they are.
QString shownKeeping(std::string_view bytes, std::string_view keep) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  for (;;) {
    const size_t end = bytes.find_first_of(keep);
    out += shownText(bytes.substr(0, end));
    if (end == std::string_view::npos) break;
    out += QLatin1Char(bytes[end]);
    bytes.remove_prefix(end + 1);
  }
  return out;
}

}  // namespace

namespace {

// shownText with each tab drawn as the spaces that reach the next stop,
// counted in cells from the start of the line; line feeds break the line
// when lines is set and are marked otherwise.
QString shownTabbed(std::string_view bytes, bool lines) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  int column = 0;
  for (;;) {
    const size_t end = bytes.find_first_of(lines ? std::string_view("\n\t") : "\t");
    const QString piece = shownText(bytes.substr(0, end));
    out += piece;
    if (end == std::string_view::npos) break;
    if (bytes[end] == '\n') {
      out += QLatin1Char('\n');
      column = 0;
    } else {
      column += displayCells(piece.toStdString());
      const int spaces = kTabStop - column % kTabStop;
      out += QString(spaces, QLatin1Char(' '));
      column += spaces;
    }
    bytes.remove_prefix(end + 1);
  }
  return out;
}

}  // namespace

QString shownLines(std::string_view bytes) {
  return shownTabbed(bytes, true);
}

QString shownLine(std::string_view bytes) {
  return shownTabbed(bytes, false);
}

QString shownCode(std::string_view bytes) {
  return shownKeeping(bytes, "\n\t");
}

}  // namespace larkspire::views::kit
