#pragma once

// The JSON text of the settings document: keys in a fixed order, two-space
// indentation, one trailing newline. Decoding is strict: a value of the wrong
// type is an error, null keeps what the record holds, unknown keys are
// ignored.

#include <string>
#include <string_view>

#include "base/error.h"
#include "config/settings.h"

namespace larkspire::config {

// Fails only for a float that is not a finite number (JSON cannot carry it).
base::Result<std::string> ToJSON(const Settings& settings);

// Reads text over out, so keys the text lacks keep out's values. On failure
// out is left as it was.
base::Err FromJSON(std::string_view text, Settings& out);

}  // namespace larkspire::config
