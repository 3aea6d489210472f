#pragma once

// What the other parts of a window ask of the settings feature.

#include <string>

namespace larkspire::views::settings {

// The window's settings changed: the AI form is filled again.
struct ApplyAI {};
// The forge host's provider is saved at once; an empty provider detects it.
struct SetForgeProvider {
  std::string host;
  std::string provider{};
};
// The folder of the log files opens.
struct OpenLogFolder {};
// The folder of the application's data opens.
struct OpenDataFolder {};
// The diagnostics are written to a file the user picks.
struct ExportDiagnostics {};
// The notes are written to a file the user picks.
struct ExportNotes {};

}  // namespace larkspire::views::settings
