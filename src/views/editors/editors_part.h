#pragma once

// The editor menu: opens a work-tree file in one of the external editors
// installed on the machine, or with the system's default application. The
// choice is remembered in the settings and preferred from then on. The
// Files tab shows it as a tool button with a menu and as items of its row
// menus; quick open opens its Ctrl+Enter row through it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "views/framework/menu.h"

namespace larkspire::views {

struct App;
struct SessionPart;

struct EditorsPart {
  App& app();
  const App& app() const;
  // The window's framework and its shown repository.
  SessionPart& session();
  const SessionPart& session() const;

  // Starts the detection once per window; without an editors service the
  // window has detected none.
  void ensureEditors();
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
};

}  // namespace larkspire::views
