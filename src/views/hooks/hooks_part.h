#pragma once

// The Git hooks dialog and the hook editor: the scripts of the open
// repository's hooks folder, enabled when executable; enabling and disabling
// one, revealing it, installing a sample as a hook, and editing a script in
// place. The editor shows the script with "\n" line ends and writes it back
// with the script's own ("\r\n" when it was read so), so only the user's
// edits change.

#include <string>
#include <string_view>
#include <vector>

#include "model/admin.h"
#include "views/framework/dialogs.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kHooksDialog{"Hooks"};
inline constexpr DialogID kHookEditorDialog{"HookEditor"};

// A sample's name without ".sample" (a name of at least 7 characters ending
// so), else the name itself.
std::string hookSampleShortName(std::string_view sample);
// Whether a script's lines end in "\r\n".
bool hookUsesCRLF(std::string_view script);
// The editor's text of a script: its "\r\n" line ends as "\n".
std::string hookEditorShown(std::string_view script);
// The script of the editor's text: "\n" written as "\r\n" when crlf.
std::string hookEditorScript(std::string_view shown, bool crlf);

struct HooksState {
  bool hooksOpen = false;
  bool hooksBusy = false;
  std::vector<model::Hook> gitHooks;
  std::vector<std::string> gitHookSamples;
  bool hookEditorOpen = false;
  std::string hookEditorName;
  std::string hookEditorText;  // the script as it will be written
  bool hookEditorBusy = false;
};

struct HooksPart : HooksState, SessionLink {
  void openHooks();
  void closeHooks();
  void reloadHooks();
  void toggleHook(const model::Hook& hook);
  void installHookSample(const std::string& sample);
  void openHookEditor(const model::Hook& hook);
  // The editor's text area changed: shown is its "\n" text.
  void setHookEditorShown(std::string_view shown);
  void saveHookEditor();
  void cancelHookEditor();
  // The editor's frame closed by Escape, the backdrop or ×.
  void closeHookEditor();
  // A repository switch: both dialogs closed and emptied.
  void resetHooks();
};

void registerHooks(HooksPart& part);

}  // namespace larkspire::views
