#pragma once

// Masking of credentials in URLs, and the cap applied to the output copies
// kept in records and errors.

#include <string>
#include <string_view>
#include <vector>

namespace larkspire::git {

// "https://user:pw@host/x" → "https://***@host/x". Only the first "://" is
// considered; an "@" after the first "/" of the address belongs to the path;
// scp-like addresses without "://" stay unchanged.
std::string RedactURL(std::string_view arg);
std::vector<std::string> RedactArgs(const std::vector<std::string>& args);

// Like RedactURL but removes the user information and its "@".
std::string StripURLCredentials(std::string_view url);

// Masks the user information of every URL inside free text, such as git's
// standard error ("fatal: unable to access 'https://u:t@host/r/'").
std::string RedactText(std::string_view text);

// Trims white space; keeps the first 500 bytes and appends "…" when longer.
std::string CapOutput(std::string_view text);

}  // namespace larkspire::git
