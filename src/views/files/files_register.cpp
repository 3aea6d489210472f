#include "locales/catalog_gen.h"
#include "views/files/confirms.h"
#include "views/files/files_memory.h"
#include "views/files/files_part.h"
#include "views/files/requests.h"
#include "views/session/session_events.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(SessionPart& s) {
  using C = ConfirmIcon;
  s.confirmRows.add<files::ConfirmDeleteFiles>(
      {C::Trash, true, []() { return L::WorkbenchFilesDeleteTitle(); },
       [&s]() {
         return L::WorkbenchFilesDeleteMessage(s.confirming<files::ConfirmDeleteFiles>()->path);
       },
       []() { return L::WorkbenchFilesDeleteNote(); }, []() { return L::WorkbenchFilesDelete(); }});
}

}  // namespace

void registerFiles(FilesPart& part) {
  SessionPart& s = part.session();
  registerFilesMemory(part);
  // Each status read builds the badges beside it while the tab shows them.
  s.addStatusShare([&part] { return part.filesStatusShare(); });
  s.repoEvents.onClosed([&part, &s] {
    part.filesPathDialogOpen = false;
    s.filesLoading = false;
  });
  s.repoEvents.onChanged([&part](const model::RepoChange& change) {
    if (change.worktree) part.followWorktreeChange();
  });
  s.requests.handle<files::ShowLoading>([&s](const files::ShowLoading&) { s.filesLoading = true; });
  s.requests.handle<files::Reload>([&part](const files::Reload& a) {
    if (a.ifUnlisted && !part.filesChildren.empty()) return;
    part.reloadFilesRoot();
  });
  // The tab turned to loads through the request other screens ask.
  s.events.on<session::TabTurned>([&s](const session::TabTurned& t) {
    if (t.tab == WorkbenchTab::Files) s.requests.ask(files::Reload{});
  });
  // a jump from another screen: the file at its line, in the tree and the preview
  s.requests.handle<files::OpenAt>([&part](const files::OpenAt& args) {
    if (!args.path.empty()) part.selectFilesPath(args.path, args.line);
  });
  addConfirmRows(s);
  s.confirmActions.add<files::ConfirmDeleteFiles>([&part](const files::ConfirmDeleteFiles& c) {
    part.deleteFiles(std::vector<std::string>{c.path});
  });

  // the tree's rows and the search results
  part.filesList.Selected = &part.filesSelected;
  part.filesList.Count = [&part] { return static_cast<int>(part.filesRows.size()); };
  part.filesList.KeyOf = [&part](int i) { return part.filesRows[static_cast<size_t>(i)].Path; };
  part.filesList.LabelOf = [&part](int i) { return part.filesRows[static_cast<size_t>(i)].Name; };
  part.filesMatchList.Selected = &part.filesMatchSelected;
  part.filesMatchList.Count = [&s] { return static_cast<int>(s.filesMatches.size()); };
  part.filesMatchList.KeyOf = [&s](int i) {
    const model::FileMatch& m = s.filesMatches[static_cast<size_t>(i)];
    return m.Path + ":" + std::to_string(m.Line);
  };
  part.filesMatchList.LabelOf = [&s](int i) { return s.filesMatches[static_cast<size_t>(i)].Path; };

  // The Files tab's path dialog: its draft stays for the next open.
  s.dialogTable.add(
      kFilesPathDialog, 200, [&part]() { return part.filesPathDialogOpen; },
      [&part]() { part.closeFilesPathDialog(); });
}

}  // namespace larkspire::views
