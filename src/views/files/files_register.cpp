#include "locales/catalog_gen.h"
#include "views/files/files_memory.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(App& app) {
  using C = ConfirmIcon;
  app.confirmRows.add(
      {"delete-files", C::Trash, true, [](const App&) { return L::WorkbenchFilesDeleteTitle(); },
       [](const App& a) { return L::WorkbenchFilesDeleteMessage(a.confirmDiscard); },
       [](const App&) { return L::WorkbenchFilesDeleteNote(); },
       [](const App&) { return L::WorkbenchFilesDelete(); }});
}

}  // namespace

void registerFiles(App& app) {
  registerFilesMemory(app);
  app.repoEvents.onClosed([&app] { app.filesPathDialogOpen = false; });
  app.commands.add(Command::ReloadFiles, [&app](const CommandArgs&) { app.reloadFilesRoot(); });
  // a jump from another screen: the file at its line, in the tree and the preview
  app.commands.add(Command::OpenFileAt, [&app](const CommandArgs& args) {
    if (!args.target.empty()) app.selectFilesPath(args.target, args.number);
  });
  addConfirmRows(app);
  app.confirmActions.add("delete-files",
                         [](App& a) { a.deleteFiles(std::vector<std::string>{a.confirmDiscard}); });

  // the tree's rows and the search results
  app.filesList.Selected = &app.filesSelected;
  app.filesList.Count = [&app] { return static_cast<int>(app.filesRows.size()); };
  app.filesList.KeyOf = [&app](int i) { return app.filesRows[static_cast<size_t>(i)].Path; };
  app.filesList.LabelOf = [&app](int i) { return app.filesRows[static_cast<size_t>(i)].Name; };
  app.filesMatchList.Selected = &app.filesMatchSelected;
  app.filesMatchList.Count = [&app] { return static_cast<int>(app.filesMatches.size()); };
  app.filesMatchList.KeyOf = [&app](int i) {
    const model::FileMatch& m = app.filesMatches[static_cast<size_t>(i)];
    return m.Path + ":" + std::to_string(m.Line);
  };
  app.filesMatchList.LabelOf = [&app](int i) {
    return app.filesMatches[static_cast<size_t>(i)].Path;
  };

  // The Files tab's path dialog: its draft stays for the next open.
  app.dialogTable.add(
      DialogID::FilesPath, 200, [](const App& a) { return a.filesPathDialogOpen; },
      [](App& a) { a.closeFilesPathDialog(); });
}

}  // namespace larkspire::views
