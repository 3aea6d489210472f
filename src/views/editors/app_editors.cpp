#include "base/path.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

}  // namespace

void EditorsPart::ensureEditors() {
  App& a = app();
  if (a.editorsDetected || a.editorsDetecting) return;
  if (!a.services.Editors) {
    a.editorsDetected = true;
    a.editors.clear();
    return;
  }
  a.detectEditors();
}

std::optional<std::string> EditorsPart::preferredEditor() const {
  const App& a = app();
  if (a.gitExternalEditor == "system") return std::nullopt;
  for (const model::Editor& e : a.editors) {
    if (e.ID == a.gitExternalEditor) return e.ID;
  }
  if (a.editors.empty()) return std::nullopt;
  return a.editors.front().ID;
}

std::string EditorsPart::editorButtonTip() const {
  const std::optional<std::string> id = preferredEditor();
  for (const model::Editor& e : app().editors) {
    if (id && e.ID == *id) return L::WorkbenchOpenInEditor(e.Name);
  }
  return L::WorkbenchOpenExternal();
}

bool EditorsPart::editorButtonHasMenu() const {
  return !app().editors.empty();
}

void EditorsPart::clickEditorButton(const std::string& path, int line) {
  ensureEditors();
  openFileInEditor(path, std::nullopt, line);
}

std::vector<MenuItem> EditorsPart::fillEditorMenu(const std::string& path, int line) {
  ensureEditors();
  std::vector<MenuItem> items;
  const std::vector<model::Editor>& editors = app().editors;
  if (editors.empty()) {
    items.push_back(actionItem(L::WorkbenchOpenExternal(), true, [path, line](App& a) {
      a.openFileInEditor(path, std::nullopt, line);
    }));
    return items;
  }
  const std::optional<std::string> preferred = preferredEditor();
  for (const model::Editor& e : editors) {
    items.push_back({L::WorkbenchOpenInEditor(e.Name), true, true, preferred == e.ID,
                     [id = e.ID, path, line](App& a) {
                       a.rememberEditor(id);
                       a.openFileInEditor(path, id, line);
                     }});
  }
  items.push_back({L::WorkbenchOpenSystemDefault(), true, true, !preferred, [path, line](App& a) {
                     a.rememberEditor("system");
                     a.openFileInEditor(path, std::nullopt, line);
                   }});
  return items;
}

void EditorsPart::rememberEditor(std::string_view id) {
  app().gitExternalEditor = std::string(id);
  app().updateSettings([id = std::string(id)](config::Settings& s) -> base::Err {
    s.Git.ExternalEditor = id;
    return nullptr;
  });
}

void EditorsPart::openFileInEditor(const std::string& path, std::optional<std::string> editor,
                                   int line) {
  const App& a = app();
  if (!a.gitRepo || base::TrimSpace(path).empty()) return;
  std::string abs = base::CleanPath(path);
  if (!abs.starts_with("/")) abs = base::JoinPath(a.gitRepo->Root, abs);
  app().openPathInEditor(std::move(abs), std::move(editor), line);
}

}  // namespace larkspire::views
