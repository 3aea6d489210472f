#pragma once

// Opening a terminal window on a folder.

#include <string>

#include "base/error.h"

namespace larkspire::platform {

inline const base::Err TerminalDirEmpty = base::New("terminal directory is empty");

// Starts the user's terminal ($TERMINAL, else x-terminal-emulator) in folder
// and returns once it started (or failed to). The terminal gets a session of
// its own, so it outlives the task that opened it; the folder is its working
// folder, never an argument.
base::Err OpenTerminal(const std::string& folder);

}  // namespace larkspire::platform
