#include "views/kit/shown_text.h"

#include <gtest/gtest.h>

#include <QKeySequence>
#include <string>

namespace larkspire::views::kit {
namespace {

TEST(ShownTextTest, MakesControlsAndInvalidBytesVisibleAndKeepsEverythingElse) {
  const struct {
    std::string in;
    const char* want;  // UTF-8
  } cases[] = {
      {"src/main.cpp", "src/main.cpp"},
      {"文档/说明.md", "文档/说明.md"},
      {"emoji-\xF0\x9F\x8E\x89.txt", "emoji-\xF0\x9F\x8E\x89.txt"},
      {"caf\xC3\xA9 \xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A", "café عربي"},
      {"rlo-\u202Etxt.exe", "rlo-⟨U+202E⟩txt.exe"},
      {"\u202A\u202B\u202C\u202D", "⟨U+202A⟩⟨U+202B⟩⟨U+202C⟩⟨U+202D⟩"},
      {"\u2066a\u2067b\u2068c\u2069", "⟨U+2066⟩a⟨U+2067⟩b⟨U+2068⟩c⟨U+2069⟩"},
      {"\u200E\u200F\u061C", "⟨U+200E⟩⟨U+200F⟩⟨U+061C⟩"},
      {"new\nline.txt", "new⟨U+000A⟩line.txt"},
      {"a\rb\tc", "a⟨U+000D⟩b⟨U+0009⟩c"},
      {std::string("nul\0x", 5), "nul⟨U+0000⟩x"},
      {"del\x7F", "del⟨U+007F⟩"},
      {"c1-\xC2\x85-\xC2\x9B", "c1-⟨U+0085⟩-⟨U+009B⟩"},
      {"bad-\xFF\xFE.txt", "bad-⟨0xFF⟩⟨0xFE⟩.txt"},
      {"latin1-caf\xE9", "latin1-caf⟨0xE9⟩"},
      {"cut-\xE6\x96", "cut-⟨0xE6⟩⟨0x96⟩"},
      {"overlong-\xC0\xAF", "overlong-⟨0xC0⟩⟨0xAF⟩"},
      {"surrogate-\xED\xA0\x80", "surrogate-⟨0xED⟩⟨0xA0⟩⟨0x80⟩"},
      // Text from outside cannot break a line, hide a character or split two
      // look-alike names apart unseen.
      {"a.txt\u2028Repository /home", "a.txt⟨U+2028⟩Repository /home"},
      {"a\u2029b", "a⟨U+2029⟩b"},
      {"ma\u200Bin \u200C\u200D\u2060\uFEFF", "ma⟨U+200B⟩in ⟨U+200C⟩⟨U+200D⟩⟨U+2060⟩⟨U+FEFF⟩"},
      {"soft\u00ADhyphen\u2061\u2064\u206F", "soft⟨U+00AD⟩hyphen⟨U+2061⟩⟨U+2064⟩⟨U+206F⟩"},
      {"\u0600\u070F\u180E\uFFF9", "⟨U+0600⟩⟨U+070F⟩⟨U+180E⟩⟨U+FFF9⟩"},
      {"tag\U000E0041\U000E007F", "tag⟨U+E0041⟩⟨U+E007F⟩"},
      {"fill\u3164\u115F\u034F", "fill⟨U+3164⟩⟨U+115F⟩⟨U+034F⟩"},
      {"nbsp\u00A0ideo\u3000", "nbsp\u00A0ideo\u3000"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shownText(c.in).toStdString(), c.want) << c.in;
  }
}

// Every code point Unicode says a renderer may draw as nothing, and the
// blank fillers that draw as empty space, is marked by every entry point:
// variation selectors, Khmer inherent vowels, Mongolian selectors, the
// reserved ignorables and the Braille blank included.
TEST(ShownTextTest, EveryInvisibleCodePointIsMarkedByEveryEntryPoint) {
  const struct {
    const char* utf8;
    const char* marker;
  } invisible[] = {
      {"\u17B4", "⟨U+17B4⟩"},      {"\u17B5", "⟨U+17B5⟩"},      {"\uFE0F", "⟨U+FE0F⟩"},
      {"\uFE00", "⟨U+FE00⟩"},      {"\U000E0100", "⟨U+E0100⟩"}, {"\U000E01EF", "⟨U+E01EF⟩"},
      {"\u2800", "⟨U+2800⟩"},      {"\u3164", "⟨U+3164⟩"},      {"\uFFA0", "⟨U+FFA0⟩"},
      {"\u180B", "⟨U+180B⟩"},      {"\u180F", "⟨U+180F⟩"},      {"\u2065", "⟨U+2065⟩"},
      {"\uFFF0", "⟨U+FFF0⟩"},      {"\U0001BCA0", "⟨U+1BCA0⟩"}, {"\U0001D173", "⟨U+1D173⟩"},
      {"\U000E0000", "⟨U+E0000⟩"}, {"\U000E0FFF", "⟨U+E0FFF⟩"},
  };
  const struct {
    const char* name;
    QString (*show)(std::string_view);
  } entryPoints[] = {
      {"shownText", shownText},
      {"shownExcerpt", [](std::string_view b) { return shownExcerpt(b, 100); }},
      {"shownLines", shownLines},
      {"shownCode", shownCode},
      {"actionText", actionText},
  };
  for (const auto& e : entryPoints) {
    for (const auto& c : invisible) {
      SCOPED_TRACE(std::string(e.name) + " " + c.marker);
      EXPECT_EQ(e.show(std::string("a") + c.utf8 + "b").toStdString(),
                std::string("a") + c.marker + "b");
    }
  }
  // Their visible neighbours stay as they are.
  for (const char* visible : {"\u17B3", "\u17B6", "\uFE10", "\u2801", "\U0001BCA4"}) {
    SCOPED_TRACE(visible);
    EXPECT_EQ(shownText(visible), QString::fromUtf8(visible));
  }
}

// An "&" in a button's or menu item's text is shown, never taken as the mark
// of a mnemonic that would hide it and underline the next letter.
TEST(ShownTextTest, ActionTextKeepsEveryAmpersand) {
  for (const std::string in : {"Set upstream & push", "a&&b", "&", "R&D\n"}) {
    SCOPED_TRACE(in);
    const QString text = actionText(in);
    EXPECT_TRUE(QKeySequence::mnemonic(text).isEmpty());
    QString shown = text;
    EXPECT_EQ(shown.replace(QStringLiteral("&&"), QStringLiteral("&")), shownText(in));
  }
  EXPECT_FALSE(QKeySequence::mnemonic(shownText("Set upstream & push")).isEmpty());
}

// An excerpt reads no further than it shows, never splits a marker, and says
// that it was cut.
TEST(ShownTextTest, ExcerptIsBoundedAndMarksTheCut) {
  const std::string huge(1 << 20, 'x');
  EXPECT_EQ(shownExcerpt(huge, 10).toStdString(), "xxxxxxxxxx…");
  EXPECT_EQ(shownExcerpt("short", 10).toStdString(), "short");
  EXPECT_EQ(shownExcerpt("exact", 5).toStdString(), "exact");
  EXPECT_EQ(shownExcerpt("ab\u202Ecd", 3).toStdString(), "ab⟨U+202E⟩…");
  EXPECT_EQ(shownExcerpt("\xF0\x9F\x8E\x89\xF0\x9F\x8E\x89", 2).toStdString(), "\xF0\x9F\x8E\x89…");
}

TEST(ShownTextTest, LinesKeepTheirBreaksAndShowTheRest) {
  EXPECT_EQ(shownLines("one\ntwo\r\n\xFFthree\n").toStdString(), "one\ntwo⟨U+000D⟩\n⟨0xFF⟩three\n");
  EXPECT_EQ(shownCode("\tif (x)\n\t\treturn;\r\n\x1b").toStdString(),
            "\tif (x)\n\t\treturn;⟨U+000D⟩\n⟨U+001B⟩");
  EXPECT_EQ(shownCode("\tok = 1;\u2028\u200B\n").toStdString(), "\tok = 1;⟨U+2028⟩⟨U+200B⟩\n");
}

// A tab in a text of many lines (a commit body, a note, Git's output) is
// drawn to the next stop, counted in the line's cells, while the characters
// that hide keep their markers; in a name it stays marked.
TEST(ShownTextTest, LinesDrawTabsToTheNextStop) {
  const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"\tx", "        x"},
      {"ab\tc", "ab      c"},
      {"12345678\tx", "12345678        x"},
      {"\t\tx", "                x"},
      {"中文\tx", "中文    x"},
      {"a\n\tb\n", "a\n        b\n"},
      {"\x1b\tx", "⟨U+001B⟩        x"},
      {"a\u202E\tb\u200B", "a⟨U+202E⟩       b⟨U+200B⟩"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(shownLines(c.in).toStdString(), c.want);
  }
  EXPECT_EQ(shownText("a\tb").toStdString(), "a⟨U+0009⟩b");
  EXPECT_EQ(shownLine("WIP:\tone\ntwo").toStdString(), "WIP:    one⟨U+000A⟩two");
}

}  // namespace
}  // namespace larkspire::views::kit
