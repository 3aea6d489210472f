/*
 * Picks the terminal program from the environment, resolves it with base::LookPath and starts it
 * detached in the given folder, adding the program's name to a failed start.
 */
#include "platform/terminal.h"

#include <stdlib.h>

#include "base/process.h"
#include "base/strings.h"

namespace larkspire::platform {

base::Err OpenTerminal(const std::string& folder) {
  if (folder.empty()) return TerminalDirEmpty;
  const char* env = ::getenv("TERMINAL");
  std::string name(base::TrimSpace(env ? env : ""));
  if (name.empty()) name = "x-terminal-emulator";

  base::ProcessSpec spec;
  spec.Path = TRY(base::LookPath(name));
  spec.Args = {name};
  spec.Env = base::Environ();
  spec.Dir = folder;
  return base::Wrapf(base::StartDetached(spec), "start {}", name);
}

}  // namespace larkspire::platform
