#pragma once

// The editor menu: opens a work-tree file in one of the external editors
// installed on the machine, or with the system's default application. The
// choice is remembered in the settings and preferred from then on. The
// Files tab shows it as a tool button with a menu and as items of its row
// menus; quick open opens its Ctrl+Enter row through it. Other features
// open a file with editors::Open and take the items of a file's
// menu from the session's editorMenu, the tool button's answers from its
// editorButton.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/diagnostics.h"
#include "views/framework/menu.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// The editors installed on the machine (window-wide) and the choice among
// them.
struct EditorsState {
  // The remembered choice: an editor id, "system", or empty for none (a
  // working copy of the stored setting).
  std::string gitExternalEditor;
  std::vector<model::Editor> editors;  // empty until detected
  bool editorsDetecting = false;
  bool editorsDetected = false;
};

struct EditorsPart : EditorsState, SessionLink {
  // Starts the detection once per window; without an editors service the
  // window has detected none.
  void ensureEditors();
  // Detects the installed editors once, in the background.
  void detectEditors();
  // The editor preferred now: none for "system"; the remembered one while it
  // is detected; else the first detected; none without editors.
  std::optional<std::string> preferredEditor() const;
  // The button's tooltip: "Open in {name}" of the preferred editor, else
  // "Open in editor".
  std::string editorButtonTip() const;
  // Whether the button opens the menu (some editor was detected) rather than
  // opening the file with the system default at once.
  bool editorButtonHasMenu() const;
  // The button was clicked without a menu: path (relative to the opened
  // folder, or absolute) opens with the system default.
  void clickEditorButton(const std::string& path, int line);
  // The editor items for path at line: one tickable "Open in {name}" per
  // detected editor and "System default", the preferred one ticked; without
  // editors a single "Open in editor".
  std::vector<MenuItem> fillEditorMenu(const std::string& path, int line);
  // Stores the choice (an editor id or "system") in the window and the
  // settings.
  void rememberEditor(std::string_view id);
  // Opens path (relative to the opened folder, or absolute) at line in the
  // editor, or with the system default without one.
  void openFileInEditor(const std::string& path, std::optional<std::string> editor, int line);
  // Opens the absolute path with an editor and the editors service in that
  // editor at line (0: the top), else with the system's default
  // application; a desktop entry or an executable file, which the desktop
  // would run, is revealed instead. A failure goes to the banner.
  void openPathInEditor(std::string path, std::optional<std::string> editor, int line = 0);
};

// Registers the editors' command, the file menus' editor items and the
// detection when a repository is shown.
void registerEditors(EditorsPart& part);

}  // namespace larkspire::views
