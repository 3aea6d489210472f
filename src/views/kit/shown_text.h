#pragma once

// What a repository hands us (paths, branch and tag names, subjects,
// authors, remote URLs, Git's output) is drawn as it is stored, never
// interpreted: a bidirectional control would reorder the characters around
// it ("a\u202Etxt.exe" would read "aexe.txt"), a line break or a line
// separator would split one name over two rows (or fake a row of its own), a
// zero-width character would make two different names look the same, and
// invalid UTF-8 would vanish into replacement
// characters. shownText makes each of those visible in place; everything
// else, CJK and emoji included, is drawn unchanged. The clipboard and every
// command keep the original bytes: only what is drawn goes through here.

#include <QString>
#include <string_view>

namespace larkspire::views::kit {

// The text to draw for bytes meant as UTF-8: a control character (C0, DEL,
// C1), a line or paragraph separator (U+2028, U+2029), a format character
// (Unicode category Cf: the bidirectional controls, zero-width spaces and
// joiners, U+FEFF, tags), a default-ignorable code point (variation
// selectors, U+034F, the Hangul fillers, reserved ignorables) or a blank
// filler (U+2800) becomes "⟨U+XXXX⟩", and each byte that is not part of valid
// UTF-8 becomes "⟨0xXX⟩".
QString shownText(std::string_view bytes);

// shownText of at most about maxChars characters of bytes (a marker is never
// split), ending in "…" when bytes holds more. Reads only what it shows, so a
// megabyte a peer sent costs no more than its excerpt.
QString shownExcerpt(std::string_view bytes, qsizetype maxChars);

// The columns between two tab stops where shownLines lays out a tab.
inline constexpr int kTabStop = 8;

// shownText of each line of a multi-line text (a commit body, a note, Git's
// output, a log), keeping its line feeds as line breaks and drawing each tab
// as the spaces that reach the next stop, so an indented text keeps its
// shape in any widget; a carriage return or other control inside a line is
// still made visible. (A name keeps its tab marked, through shownText: in a
// name a tab would pass for spaces.)
QString shownLines(std::string_view bytes);

// shownText of one line of a message (a stash's, a reflog entry's): a tab
// is drawn to the next stop as in shownLines, a line feed stays marked so
// the message keeps to its one row.
QString shownLine(std::string_view bytes);

// shownLines for file content shown in a view that sets its own tab stops
// (a side of a conflict, a file at a commit): tabs stay tabs, so indented
// code keeps its shape; every other control is made visible as in shownText.
QString shownCode(std::string_view bytes);

// shownText for the text of a button, a menu item or a tab, where Qt takes
// "&" as the mark of a keyboard mnemonic: every "&" is doubled so it shows as
// itself ("Set upstream & push").
QString actionText(std::string_view bytes);

}  // namespace larkspire::views::kit
