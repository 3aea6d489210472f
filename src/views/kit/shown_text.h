#pragma once

// What a repository hands us (paths, branch and tag names, subjects,
// authors, remote URLs, Git's output) is drawn as it is stored, never
// interpreted: a bidirectional control would reorder the characters around
// it ("a\u202Etxt.exe" would read "aexe.txt"), a line break would split one
// name over two rows, and invalid UTF-8 would vanish into replacement
// characters. shownText makes each of those visible in place; everything
// else, CJK and emoji included, is drawn unchanged. The clipboard and every
// command keep the original bytes: only what is drawn goes through here.

#include <QString>
#include <string_view>

namespace larkspire::views::kit {

// The text to draw for bytes meant as UTF-8: a control character (C0, DEL,
// C1) or a bidirectional control (U+061C, U+200E, U+200F, U+202A–U+202E,
// U+2066–U+2069) becomes "⟨U+XXXX⟩", and each byte that is not part of
// valid UTF-8 becomes "⟨0xXX⟩".
QString shownText(std::string_view bytes);

// shownText of each line of a multi-line text (Git's output, a log),
// keeping its line feeds as line breaks; a carriage return, tab or other
// control inside a line is still made visible.
QString shownLines(std::string_view bytes);

// shownLines for file content (a side of a conflict, a file at a commit):
// tabs stay tabs, so indented code keeps its shape; every other control is
// made visible as in shownText.
QString shownCode(std::string_view bytes);

// shownText for the text of a button, a menu item or a tab, where Qt takes
// "&" as the mark of a keyboard mnemonic: every "&" is doubled so it shows as
// itself ("Set upstream & push").
QString actionText(std::string_view bytes);

}  // namespace larkspire::views::kit
