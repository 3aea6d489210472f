#pragma once

// A forge's error text may echo what it was sent, the access token included,
// and rarely as sent: a JSON body escapes "/" as "\/" or any character as
// "\u00XX", a URL percent-encodes it. RedactToken finds the token in each of
// those spellings (mixed within one echo too) and puts "***" in its place.

#include <string>
#include <string_view>

namespace larkspire::forge {

// text with every spelling of token replaced by "***"; a text cut short in
// the middle of the token (its last 4 or more characters a beginning of the
// token) loses that beginning too. An empty token leaves text as it is.
std::string RedactToken(std::string_view text, std::string_view token);

}  // namespace larkspire::forge
