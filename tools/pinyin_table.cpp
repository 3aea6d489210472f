// Writes the pinyin reading table of larkspire::pinyin as a C++ source, from
// the Unihan readings file of the Unicode Character Database (bzip2 as Debian
// ships it):
//
//   larkspire-pinyin-table <Unihan_Readings.txt.bz2> <output.cpp>
//
// A character's readings are the union of its kMandarin, kHanyuPinlu,
// kHanyuPinyin, kXHC1983 and kTGHZ2013 values, in that order, tone marks
// removed, duplicates dropped. Values look like
//
//   kMandarin     zhōng                         readings separated by blanks
//   kHanyuPinlu   zhōng(4875) zhòng(66)         a count after each reading
//   kHanyuPinyin  10028.100,10029.010:zhōng,zhòng  locations, ":", readings
//   kXHC1983      1092.070*,1092.071:sóng       the same; "*" marks a location
//   kTGHZ2013     480.020:zhōng 481.040:zhòng
//
// A letter the tool does not know fails the run, so a new data release can
// never slip a reading in that no one can type.

#include <bzlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/strings.h"
#include "pinyin/reading_table.h"

namespace {

namespace base = larkspire::base;
using larkspire::pinyin::table::kSetBits;

// The fields read, in the order their readings are listed.
constexpr std::string_view kFields[] = {"kMandarin", "kHanyuPinlu", "kHanyuPinyin", "kXHC1983",
                                        "kTGHZ2013"};
constexpr std::size_t kFieldCount = std::size(kFields);

struct Letter {
  char32_t rune;
  std::string_view plain;  // "ü" stays: the matcher types it as "v"
};

// Every letter that occurs in the readings and what it stands for without
// its tone mark. The combining marks follow a letter they sit on.
constexpr Letter kLetters[] = {
    {U'\u00E0', "a"}, {U'\u00E1', "a"}, {U'\u0101', "a"}, {U'\u01CE', "a"},  // à á ā ǎ
    {U'\u00E8', "e"}, {U'\u00E9', "e"}, {U'\u0113', "e"}, {U'\u011B', "e"},  // è é ē ě
    {U'\u00EA', "e"}, {U'\u1EC1', "e"}, {U'\u1EBF', "e"},                    // ê ề ế
    {U'\u00EC', "i"}, {U'\u00ED', "i"}, {U'\u012B', "i"}, {U'\u01D0', "i"},  // ì í ī ǐ
    {U'\u00F2', "o"}, {U'\u00F3', "o"}, {U'\u014D', "o"}, {U'\u01D2', "o"},  // ò ó ō ǒ
    {U'\u00F9', "u"}, {U'\u00FA', "u"}, {U'\u016B', "u"}, {U'\u01D4', "u"},  // ù ú ū ǔ
    {U'\u00FC', "ü"}, {U'\u01D6', "ü"}, {U'\u01D8', "ü"}, {U'\u01DA', "ü"},  // ü ǖ ǘ ǚ
    {U'\u01DC', "ü"},                                                        // ǜ
    {U'\u0144', "n"}, {U'\u0148', "n"}, {U'\u01F9', "n"}, {U'\u1E3F', "m"},  // ń ň ǹ ḿ
    {U'\u0300', ""},  {U'\u0301', ""},  {U'\u0304', ""},  {U'\u030C', ""},   // combining
};

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "larkspire-pinyin-table: %s\n", message.c_str());
  std::exit(1);
}

std::string readCompressed(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot open " + path);
  std::ostringstream raw;
  raw << in.rdbuf();
  std::string compressed = std::move(raw).str();

  // A file may hold several bzip2 streams one after the other.
  std::string out;
  std::size_t offset = 0;
  char buffer[1 << 16];
  while (offset < compressed.size()) {
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) fail("cannot start bzip2");
    stream.next_in = compressed.data() + offset;
    stream.avail_in = static_cast<unsigned>(compressed.size() - offset);
    int status = BZ_OK;
    while (status == BZ_OK) {
      stream.next_out = buffer;
      stream.avail_out = sizeof buffer;
      status = BZ2_bzDecompress(&stream);
      out.append(buffer, sizeof buffer - stream.avail_out);
      if (status == BZ_OK && stream.avail_in == 0 && stream.avail_out != 0)
        status = BZ_UNEXPECTED_EOF;
    }
    offset = compressed.size() - stream.avail_in;
    BZ2_bzDecompressEnd(&stream);
    if (status != BZ_STREAM_END) fail(path + ": not a complete bzip2 file");
  }
  return out;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t end = s.find(sep, start);
    parts.push_back(s.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// reading without its tone marks, e.g. "lǜ" → "lü", "ê̄" → "e".
std::string plain(std::string_view reading, std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < reading.size();) {
    const base::DecodedRune d = base::DecodeRune(reading, i);
    i += d.size;
    if (d.rune >= 'a' && d.rune <= 'z') {
      out += static_cast<char>(d.rune);
      continue;
    }
    const auto* letter = std::find_if(std::begin(kLetters), std::end(kLetters),
                                      [&](const Letter& l) { return l.rune == d.rune; });
    if (letter == std::end(kLetters)) fail("unknown letter in reading: " + std::string(line));
    out += letter->plain;
  }
  return out;
}

// The readings of one field value.
std::vector<std::string> readingsOf(std::string_view value, std::string_view line) {
  std::vector<std::string> out;
  for (std::string_view entry : split(value, ' ')) {
    if (entry.empty()) continue;
    if (std::size_t colon = entry.rfind(':'); colon != std::string_view::npos) {
      entry.remove_prefix(colon + 1);  // dictionary locations
    }
    for (std::string_view reading : split(entry, ',')) {
      reading = reading.substr(0, reading.find('('));  // frequency count
      if (std::string p = plain(reading, line); !p.empty()) out.push_back(std::move(p));
    }
  }
  return out;
}

struct Table {
  std::string version;  // the Unicode version the file names
  // Readings per code point and field.
  std::map<char32_t, std::array<std::vector<std::string>, kFieldCount>> readings;
};

Table parse(std::string_view text) {
  Table table;
  for (std::string_view line : split(text, '\n')) {
    if (line.starts_with('#')) {
      constexpr std::string_view kVersion = "# Unicode version: ";
      if (line.starts_with(kVersion)) table.version = line.substr(kVersion.size());
      continue;
    }
    const std::vector<std::string_view> cols = split(line, '\t');
    if (cols.size() != 3) continue;
    const auto* field = std::find(std::begin(kFields), std::end(kFields), cols[1]);
    if (field == std::end(kFields)) continue;
    if (!cols[0].starts_with("U+")) fail("bad code point: " + std::string(line));
    const unsigned long cp = std::stoul(std::string(cols[0].substr(2)), nullptr, 16);
    if (cp >> (32 - kSetBits)) fail("code point beyond the table's range: " + std::string(line));
    table.readings[static_cast<char32_t>(cp)][field - std::begin(kFields)] =
        readingsOf(cols[2], line);
  }
  return table;
}

// Appends numbers as the body of a C++ array, sixteen to a line.
template <class T>
void writeNumbers(std::string& out, const std::vector<T>& values, bool hex) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    out += i % 16 == 0 ? "\n    " : " ";
    char number[16];
    std::snprintf(number, sizeof number, hex ? "0x%x," : "%u,", static_cast<unsigned>(values[i]));
    out += number;
  }
  out += "\n";
}

// s as a C++ string literal; octal escapes, which end after three digits
// whatever follows, for anything but ASCII letters.
std::string literal(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    }
  }
  return out + "\"";
}

std::string generate(const Table& table) {
  std::map<std::string, std::uint16_t> syllableIDs;
  for (const auto& [cp, fields] : table.readings) {
    for (const auto& readings : fields) {
      for (const std::string& r : readings) syllableIDs.emplace(r, 0);
    }
  }
  std::vector<std::string_view> syllables;
  for (auto& [syllable, id] : syllableIDs) {
    id = static_cast<std::uint16_t>(syllables.size());
    syllables.push_back(syllable);
  }

  // Characters with the same readings share one set.
  std::map<std::vector<std::uint16_t>, std::uint32_t> setIDs;
  std::vector<std::uint32_t> setStarts{0};
  std::vector<std::uint16_t> setSyllables;
  std::vector<std::uint32_t> chars;
  for (const auto& [cp, fields] : table.readings) {
    std::vector<std::uint16_t> set;
    for (const auto& readings : fields) {
      for (const std::string& r : readings) {
        const std::uint16_t id = syllableIDs.at(r);
        if (std::find(set.begin(), set.end(), id) == set.end()) set.push_back(id);
      }
    }
    if (set.empty()) continue;
    auto [it, added] = setIDs.emplace(set, static_cast<std::uint32_t>(setIDs.size()));
    if (added) {
      setSyllables.insert(setSyllables.end(), set.begin(), set.end());
      setStarts.push_back(static_cast<std::uint32_t>(setSyllables.size()));
    }
    if (it->second >> kSetBits) fail("too many distinct reading sets for the table's layout");
    chars.push_back(static_cast<std::uint32_t>(cp) << kSetBits | it->second);
  }

  std::string out = "// Generated by larkspire-pinyin-table from Unihan_Readings.txt (Unicode " +
                    table.version +
                    "); do not edit.\n\n#include \"pinyin/reading_table.h\"\n\n"
                    "namespace larkspire::pinyin::table {\nnamespace {\n\n"
                    "constexpr std::string_view kSyllables[] = {";
  for (std::size_t i = 0; i < syllables.size(); ++i) {
    out += (i % 12 == 0 ? "\n    " : " ") + literal(syllables[i]) + ",";
  }
  out += "\n};\n\nconstexpr std::uint32_t kSetStarts[] = {";
  writeNumbers(out, setStarts, false);
  out += "};\n\nconstexpr std::uint16_t kSetSyllables[] = {";
  writeNumbers(out, setSyllables, false);
  out += "};\n\nconstexpr std::uint32_t kChars[] = {";
  writeNumbers(out, chars, true);
  out +=
      "};\n\n}  // namespace\n\n"
      "constinit const ReadingTable kReadingTable{kSyllables, kChars, kSetStarts, kSetSyllables};\n"
      "\n}  // namespace larkspire::pinyin::table\n";
  return out;
}

// Writes beside the target and renames, so a failed run never leaves a
// half-written source for the build to pick up.
void writeFile(const std::string& path, const std::string& content) {
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush()) fail("cannot write " + temp);
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) fail("cannot rename " + temp);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) fail("usage: larkspire-pinyin-table <Unihan_Readings.txt.bz2> <output.cpp>");
  const Table table = parse(readCompressed(argv[1]));
  if (table.readings.empty()) fail(std::string(argv[1]) + ": no pinyin readings found");
  writeFile(argv[2], generate(table));
  return 0;
}
