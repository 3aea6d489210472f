#pragma once

// The Unicode character classes of the message syntax: blanks are
// Pattern_White_Space, and argument names and case words are runs of
// characters that are neither blanks nor Pattern_Syntax. Both properties are
// immutable by Unicode's stability policy, so the ranges below never change.

namespace larkspire::locales {

bool IsPatternWhiteSpace(char32_t c);
bool IsPatternSyntax(char32_t c);

}  // namespace larkspire::locales
