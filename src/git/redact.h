#pragma once

// Masking of credentials in URLs, and the cap applied to the output copies
// kept in records and errors.

#include <string>
#include <string_view>
#include <vector>

namespace larkspire::git {

// "https://user:pw@host/x" → "https://***@host/x" and
// "https://host/x?access_token=t" → "https://host/x?access_token=***" (the
// values of query parameters named like secrets, base::IsSecretName), for
// every URL in the argument. The user information ends at the last "@" of the authority (the
// text after "://" up to the first "/", "?" or "#"), so a password holding an
// "@" is masked whole; an "@" after the authority belongs to the path or the
// query. scp-like addresses without "://" stay unchanged.
std::string RedactURL(std::string_view arg);
std::vector<std::string> RedactArgs(const std::vector<std::string>& args);

// Like RedactURL but removes the user information and its "@", and the
// secret query parameters (of the first URL of url). An ssh:// URL keeps its
// user name, the account to log in as, and loses only a password.
std::string StripURLCredentials(std::string_view url);

// Masks the credentials of every URL inside free text, such as git's
// standard error ("fatal: unable to access 'https://u:t@host/r/'"); white
// space and quotes that cannot stand in a URL end an authority there too.
std::string RedactText(std::string_view text);

// Trims white space; keeps the first 500 bytes and appends "…" when longer.
std::string CapOutput(std::string_view text);

}  // namespace larkspire::git
