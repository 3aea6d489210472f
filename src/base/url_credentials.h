#pragma once

// Finding and masking the user information (user name and password) of URLs,
// for everything that is logged, recorded or shown. Git, the logger and the
// diagnostics archive all mask with these rules.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace larkspire::base {

// Where a URL's authority (the part after "://") ends.
enum class URLScope {
  // The text is one value, such as a command argument: the authority ends at
  // the first "/", "?" or "#".
  Value,
  // Free text that may hold URLs among other words (messages, log lines):
  // white space, control characters and the characters that cannot stand in
  // a URL and commonly quote one ('"', '<', '>', '`') end it too.
  Text,
};

// The user information of one URL: text[Begin, At) is the user name and
// password, text[At] the "@" that ends them, text[End] the first character
// after the authority (or the text's size).
struct URLUserInfo {
  std::size_t Begin = 0;
  std::size_t At = 0;
  std::size_t End = 0;
};

// The user information of the first URL whose "://" lies at or after from,
// or, when that URL has none, nullopt with next set to where the search
// should go on (the end of its authority; the text's size when there is no
// further "://"). The user information ends at the last "@" of the authority,
// so a password holding an unescaped "@" is covered whole.
std::optional<URLUserInfo> FindURLUserInfo(std::string_view text, std::size_t from, URLScope scope,
                                           std::size_t* next = nullptr);

// True when text might hold URL credentials (it has both "://" and "@"); the
// cheap test before masking.
bool MayHoldURLCredentials(std::string_view text);

// text with the user information of every URL replaced by "***":
// "https://user:pw@host/r" → "https://***@host/r". Addresses without "://"
// (scp-like "git@host:path") stay as they are.
std::string MaskURLCredentials(std::string_view text, URLScope scope = URLScope::Text);

}  // namespace larkspire::base
