#include <string>

#include "locales/catalog_gen.h"
#include "views/framework/format.h"
#include "views/framework/framework_part.h"

namespace larkspire::views {

// What the scope leaves out, what else the prompt holds, the caps when they
// cut, and that the list is no sandbox; one sentence each, single spaces.
std::string aiScopeNote(const model::AIScope& scope) {
  namespace L = locales;
  std::string note = L::WorkbenchAIScopeExcluded();
  note += ' ';
  note += L::WorkbenchAIScopeFields();
  if (scope.Truncated) {
    note += ' ';
    note +=
        L::WorkbenchAIScopeCapped(std::to_string(scope.FilesLimit), formatBytes(scope.BytesLimit));
  }
  note += ' ';
  note += L::WorkbenchAIScopeReadBoundary();
  return note;
}

ConfirmRow aiSecretConfirmRow(std::function<std::vector<std::string>()> paths) {
  namespace L = locales;
  return {ConfirmIcon::Warning,
          true,
          []() { return L::WorkbenchAISecretTitle(); },
          [paths = std::move(paths)]() {
            // The message quotes its subject: each file gets quotes of its own.
            std::string names;
            for (const std::string& path : paths()) {
              if (!names.empty()) names += "\u201d, \u201c";
              names += path;
            }
            return L::WorkbenchAISecretMessage(names);
          },
          nullptr,
          []() { return L::WorkbenchAISecretSend(); }};
}

}  // namespace larkspire::views
