/*
 * Connects the editors part to the session, so that a shown repository starts detection and other
 * features reach the menu, the button and file opening through the session's hooks.
 */
#include "views/editors/editors_part.h"
#include "views/editors/requests.h"
#include "views/session/session_part.h"

namespace larkspire::views {

void registerEditors(EditorsPart& part) {
  // The callbacks below hold part by reference, so it must outlive their use.
  SessionPart& s = part.session();
  // Once per window: "Open in editor" needs them.
  s.repoEvents.onShown([&part](const std::string&) { part.detectEditors(); });
  s.requests.handle<editors::Open>([&part](const editors::Open& args) {
    // The preference is read per request, so a new choice applies to the next one.
    part.openPathInEditor(args.path, part.preferredEditor(), args.line);
  });
  s.editorMenu = [&part](const std::string& path, int line) {
    return part.fillEditorMenu(path, line);
  };
  s.editorButton.tip = [&part] {
    part.ensureEditors();
    return part.editorButtonTip();
  };
  s.editorButton.hasMenu = [&part] { return part.editorButtonHasMenu(); };
  s.editorButton.open = [&part](const std::string& path, int line) {
    part.clickEditorButton(path, line);
  };
}

}  // namespace larkspire::views
