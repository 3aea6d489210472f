#pragma once

// The readings of a text in which a secret may be spelled otherwise than
// as it is: each character of a reading knows the bytes of the original
// text it was spelled with, so a secret found in a reading can be masked
// where it stands. Used by RedactToken only.

#include <cstddef>
#include <string_view>
#include <vector>

namespace larkspire::forge::spellings {

// One character of a reading and the bytes of the original text it was
// spelled with: a character of the text itself, or what an escape, a
// percent-encoded or quoted-printable sequence or an HTML reference stands
// for.
struct Unit {
  char32_t value;
  std::size_t begin;
  std::size_t end;
};
using Units = std::vector<Unit>;

// The characters of text, each spanning its own bytes, without its line
// breaks and invisible characters (the first of its readings); a byte that
// is not part of valid UTF-8 stands for itself, apart from every character.
Units visibleUnitsOf(std::string_view text);

// The readings of text: the text as it is, then with its escapes read once,
// twice and more (a secret encoded twice over), each without its line breaks
// and invisible characters, so that a secret split by them reads whole.
// Escapes read: "\/", "\\", "\"", "\n", "\r", "\xHH", "\uHHHH" (surrogate
// pairs joined), "\UHHHHHHHH", "%HH", quoted-printable "=HH" and its soft
// line break, "&#DDD" and "&#xHHH" with or without their ";", and the named
// references of a token's characters and of invisible ones.
std::vector<Units> readingsOf(std::string_view text);

// Whether the units from u[at] to the end are what is left of an escape
// that the end of the text cut short.
bool cutEscape(const Units& u, std::size_t at);

}  // namespace larkspire::forge::spellings
