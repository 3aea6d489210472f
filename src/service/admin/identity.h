#pragma once

// The checks behind the identity and signing settings.

#include <string>
#include <string_view>

#include "base/error.h"

namespace larkspire::service {

struct repoState;

// The trimmed value of a user name or e-mail. Refused (validation) when
// empty, when it holds a line feed, carriage return or NUL, or when it
// begins with "-".
base::Result<std::string> validateIdentityValue(std::string_view text);

// The signing key to store for format ("openpgp" or "ssh"): an OpenPGP key id
// as given; for SSH the absolute path of a regular file ("~" and "~/" stand
// for the home folder) that lies outside the repository, links included.
// Key material, option-like values and line breaks are refused.
base::Result<std::string> validateSigningKey(const repoState& st, std::string_view format,
                                             std::string_view key);

// Whether target is base itself or lies below it, by text: the relative path
// from base to target does not climb out. False when none can be computed
// (one path absolute, the other not).
bool pathInside(std::string_view base, std::string_view target);

}  // namespace larkspire::service
