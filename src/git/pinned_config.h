#pragma once

// The settings every command pins (kConfigPrefix and kNoFsmonitor of
// runner.h), as the configuration listing sees them.

#include <string_view>

namespace larkspire::git {

// Whether key=value is one of the settings commands pin, with the key as Git
// lists it (section and name in any letter case).
bool PinnedConfig(std::string_view key, std::string_view value);

}  // namespace larkspire::git
