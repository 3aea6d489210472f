#pragma once

// Finding and masking the credentials of URLs (the user information, and the
// values of query parameters named like secrets: "?access_token=…"), for
// everything that is logged, recorded or shown. Git, the logger and the
// diagnostics archive all mask with these rules.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Whether a name (of a query parameter, a setting) marks its value as a
// secret: it holds "token", "secret", "password", "passwd" or "apikey" (also
// written "api_key", "api-key"), or it is or ends in "pat", a personal access
// token ("pat", "gitlab_pat"). Case is ignored.
bool IsSecretName(std::string_view name);

// One query parameter "name=value": text[Begin, Value) is the name and its
// "=", text[Value, End) the value.
struct URLQueryParam {
  std::size_t Begin = 0;
  std::size_t Value = 0;
  std::size_t End = 0;
};

// The parameters named like secrets (IsSecretName) in the query of the URL
// whose "://" is at scheme, in order. The query ends at "#" and, in free
// text, where the URL ends: at white space, at the characters that end an
// authority there, and at a "'" that closes a quote (followed by the end,
// white space or one of ":,;.)").
std::vector<URLQueryParam> FindSecretQueryParams(std::string_view text, std::size_t scheme,
                                                 URLScope scope);

// True when text might hold URL credentials (it has "://" and an "@" or a
// "?"); the cheap test before masking.
bool MayHoldURLCredentials(std::string_view text);

// text with the credentials of every URL replaced by "***": the user
// information ("https://user:pw@host/r" → "https://***@host/r") and the
// values of secret query parameters ("https://host/r?access_token=***").
// Addresses without "://" (scp-like "git@host:path") stay as they are.
std::string MaskURLCredentials(std::string_view text, URLScope scope = URLScope::Text);

// The first URL of url without its credentials: the user information and its
// "@" removed, and the secret query parameters. An ssh:// URL keeps its user
// name, the account to log in as, and loses only a password. What is stored
// (a remote's address) goes through here; what is shown or logged is masked.
std::string StripURLCredentials(std::string_view url);

}  // namespace larkspire::base
