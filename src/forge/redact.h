#pragma once

// A forge's error text may echo what it was sent, the access token included,
// and rarely as sent: a JSON body escapes "/" as "\/" or any character as
// "\u00XX", a URL percent-encodes it (sometimes twice over), an HTML page
// writes "&#84;" or "&lowbar;", a mail-like body writes "=5F" and wraps its
// lines, a Basic credential carries it in base64, a dump in hexadecimal, and
// a line break or an invisible joiner may sit between two of its characters.
// RedactToken reads the text in each of those spellings (mixed and nested
// within one echo too) and puts "***" where the token stands.

#include <string>
#include <string_view>

namespace larkspire::forge {

// text with every spelling of token replaced by "***"; a text cut short in
// the middle of the token (its last 4 or more characters a beginning of the
// token) loses that beginning too. Of a token of 16 characters or more, a
// beginning or an end of it that spells 8 of its characters or more counts
// as the token too, unless it is a word of plain letters. Of a base64
// spelling the characters that the token's bytes alone decide are masked, so
// the encoded text around it (a user name, "x-access-token:") stays
// readable. An empty token leaves text as it is.
std::string RedactToken(std::string_view text, std::string_view token);

}  // namespace larkspire::forge
