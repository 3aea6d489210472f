#include "views/logs/logs.h"

#include "base/json.h"
#include "pinyin/text.h"

namespace larkspire::views {
namespace {

// Characters of valid UTF-8 text (each byte that does not continue a
// character starts one), as a width in printf's "%-5s" counts them.
size_t characters(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::string prettyLogLine(std::string_view line) {
  struct Fields {
    std::string time, level, msg;
  } f;
  const base::Err err = base::json::Decode(line, f, [](base::json::Reader& r, Fields& out) {
    r.Get("time", out.time);
    r.Get("level", out.level);
    r.Get("msg", out.msg);
  });
  if (err || f.msg.empty()) return std::string(line);
  std::string level = f.level;
  for (char& c : level) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  std::string out = f.time;
  out += ' ';
  out += level;
  for (size_t n = characters(level); n < 5; ++n) out += ' ';
  out += ' ';
  out += f.msg;
  return out;
}

std::vector<std::string> filterLogLines(const std::vector<std::string>& lines,
                                        std::string_view filter) {
  if (filter.empty()) return lines;
  const std::string needle = pinyin::Lower(filter);
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (pinyin::Lower(line).find(needle) != std::string::npos) out.push_back(line);
  }
  return out;
}

std::string logViewerLine(std::string_view line) {
  std::string pretty = prettyLogLine(line);
  std::string out;
  out.reserve(pretty.size());
  for (char ch : pretty) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 && c != '\t') {
      // U+2400 + c in UTF-8: E2 90 80+c.
      out += '\xE2';
      out += '\x90';
      out += static_cast<char>(0x80 + c);
    } else if (c == 0x7F) {
      out += "\xE2\x90\xA1";  // U+2421 SYMBOL FOR DELETE
    } else {
      out += ch;
    }
  }
  if (out.size() > kLogViewerLineMax) {
    size_t cut = kLogViewerLineMax;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
    out += "\u2026";
  }
  return out;
}

}  // namespace larkspire::views
