/*
 * Finds the installed editors, works out which one is preferred, and opens files in it or through
 * the desktop. Detection runs as a background task whose completion fills the editors list; until
 * then the button and menu behave as if there were none. The button and menu paths go through
 * openFileInEditor, which makes the path absolute, and end in openPathInEditor, which picks the
 * editors service or the host. A menu choice is stored before the file opens, so it also steers
 * the next preferredEditor call.
 */
#include <filesystem>
#include <memory>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/path.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/editors/editors_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Whether the desktop would run the file instead of opening it: a desktop
// entry, or a regular file (symbolic links followed) with an execute bit.
bool launchable(const std::string& path) {
  // Decided by name alone, in any letter case, so "Tool.DESKTOP" counts without looking at the
  // disk.
  if (base::ToLower(path).ends_with(".desktop")) return true;
  std::error_code ec;
  const auto st = std::filesystem::status(path, ec);
  // A missing or unreadable path is not launchable, nor is a directory, whose execute bits only
  // permit entering it.
  if (ec || !std::filesystem::is_regular_file(st)) return false;
  using std::filesystem::perms;
  // One of the three bits is enough: mode 0744 counts, 0644 does not.
  return (st.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) !=
         perms::none;
}

}  // namespace

void EditorsPart::ensureEditors() {
  if (editorsDetected || editorsDetecting) return;
  if (!session().services().Editors) {
    editorsDetected = true;
    editors.clear();
    return;
  }
  detectEditors();
}

void EditorsPart::detectEditors() {
  SessionPart& s = session();
  // The guards are repeated because the repository event calls this directly, without
  // ensureEditors.
  if (editorsDetecting || editorsDetected || !s.services().Editors) return;
  editorsDetecting = true;
  // Shared by both callbacks: the task fills the vector, and the completion moves it into the
  // part.
  auto found = std::make_shared<std::vector<model::Editor>>();
  s.background(
      "editors.detect", TaskKind::Quiet,
      [svc = s.services().Editors, found](const base::Context&) {
        *found = svc->Detect();
        return base::Err();
      },
      [this, found](const base::Err&) {
        editorsDetecting = false;
        editorsDetected = true;
        editors = std::move(*found);
        session().refresh();
      });
}

// A remembered editor that is not detected falls back to the first one without changing the stored
// choice, so it is preferred again once detected.
std::optional<std::string> EditorsPart::preferredEditor() const {
  if (gitExternalEditor == "system") return std::nullopt;
  for (const model::Editor& e : editors) {
    if (e.ID == gitExternalEditor) return e.ID;
  }
  if (editors.empty()) return std::nullopt;
  return editors.front().ID;
}

std::string EditorsPart::editorButtonTip() const {
  const std::optional<std::string> id = preferredEditor();
  for (const model::Editor& e : editors) {
    if (id && e.ID == *id) return L::WorkbenchOpenInEditor(e.Name);
  }
  return L::WorkbenchOpenExternal();
}

bool EditorsPart::editorButtonHasMenu() const {
  return !editors.empty();
}

void EditorsPart::clickEditorButton(const std::string& path, int line) {
  ensureEditors();
  openFileInEditor(path, std::nullopt, line);
}

// Detection started here is not waited for; the items reflect the editors known now. Each action
// owns copies of its id and path, so it does not depend on the list staying the same.
std::vector<MenuItem> EditorsPart::fillEditorMenu(const std::string& path, int line) {
  ensureEditors();
  std::vector<MenuItem> items;
  if (editors.empty()) {
    items.push_back(actionItem(L::WorkbenchOpenExternal(), true, [this, path, line]() {
      openFileInEditor(path, std::nullopt, line);
    }));
    return items;
  }
  const std::optional<std::string> preferred = preferredEditor();
  for (const model::Editor& e : editors) {
    items.push_back({L::WorkbenchOpenInEditor(e.Name), true, true, preferred == e.ID,
                     [this, id = e.ID, path, line]() {
                       rememberEditor(id);
                       openFileInEditor(path, id, line);
                     }});
  }
  // The list is not empty here, so no preferred editor can only mean the choice "system".
  items.push_back({L::WorkbenchOpenSystemDefault(), true, true, !preferred, [this, path, line]() {
                     rememberEditor("system");
                     openFileInEditor(path, std::nullopt, line);
                   }});
  return items;
}

// The window's copy changes at once; the settings callback holds its own string, since a
// string_view does not keep its text alive.
void EditorsPart::rememberEditor(std::string_view id) {
  gitExternalEditor = std::string(id);
  session().updateSettings([id = std::string(id)](config::Settings& s) -> base::Err {
    s.Git.ExternalEditor = id;
    return nullptr;
  });
}

void EditorsPart::openFileInEditor(const std::string& path, std::optional<std::string> editor,
                                   int line) {
  const SessionPart& s = session();
  if (!s.gitRepo || path.empty()) return;
  // Cleaning comes before joining: with root "/r/sub", "a/../b.txt" becomes "b.txt" and then
  // "/r/sub/b.txt".
  std::string abs = base::CleanPath(path);
  if (!abs.starts_with("/")) abs = base::JoinPath(s.gitRepo->Root, abs);
  openPathInEditor(std::move(abs), std::move(editor), line);
}

void EditorsPart::openPathInEditor(std::string path, std::optional<std::string> editor, int line) {
  SessionPart& s = session();
  if (!path.starts_with("/")) return;
  // An editor id without a service falls through to the system default, where the line number is
  // dropped.
  if (editor && s.services().Editors) {
    s.background(
        "editors.open", TaskKind::Quiet,
        [svc = s.services().Editors, id = *editor, path, line](const base::Context& ctx) {
          return svc->Open(&ctx, id, path, line);
        },
        [this](const base::Err& err) {
          // A cancelled opening is no failure to show.
          if (err && !apperr::Is(err, apperr::codes::Cancelled)) session().reportError(err);
        });
    return;
  }
  if (!s.host()) return;
  if (launchable(path)) {
    s.host()->Reveal(path);
    return;
  }
  if (base::Err err = s.host()->OpenPath(path)) s.reportError(err);
  s.refresh();
}

}  // namespace larkspire::views
