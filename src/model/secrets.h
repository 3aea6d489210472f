#pragma once

// The guard before diff text goes to an agent: markers of private keys,
// access keys and password assignments in the lines the new side keeps.
// The services name the files whose text trips it; the screens ask before
// sending them.

#include <string_view>

#include "model/diff.h"

namespace larkspire::model {

// Whether a text holds one of the markers of a private key, an access key or
// a password assignment (case-insensitive).
bool TextLooksSecretive(std::string_view text);
// Whether the diff's added or context lines, else its path, look secret;
// removed lines are never tested.
bool DiffLooksSecretive(const Diff& diff);

}  // namespace larkspire::model
