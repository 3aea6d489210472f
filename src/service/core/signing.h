#pragma once

// Reading Git's commit-signing configuration, for the commit operation and
// the signing settings.

#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"

namespace larkspire::service {

struct repoState;

// The trimmed value of a Git configuration key as the repository sees it
// (its own configuration over the user's); nullopt when the key is unset or
// cannot be read. Any key: the commit operation also reads the identity and
// the message template with it.
std::optional<std::string> signingConfigValue(const base::Context& ctx, const repoState& st,
                                              std::string_view key);

// True for "1", "on", "yes" and "true" (trimmed, any case); anything else is
// false.
bool signingConfigBool(std::string_view text);

}  // namespace larkspire::service
