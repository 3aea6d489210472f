#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(App& app) {
  using C = ConfirmIcon;
  app.confirmRows.add({"delete-tag", C::Trash, true,
                       [](const App&) { return L::WorkbenchDeleteTagTitle(); },
                       [](const App& a) { return L::WorkbenchDeleteTagMessage(a.confirmTag); },
                       nullptr, [](const App&) { return L::WorkbenchDeleteTag(); }});
  app.confirmRows.add(
      {"delete-tags", C::Trash, true, [](const App&) { return L::WorkbenchDeleteTagsTitle(); },
       [](const App& a) {
         return L::WorkbenchDeleteTagsMessage(confirmCount(a.confirmDiscardPaths.size()));
       },
       [](const App&) { return L::WorkbenchDeleteTagsNote(); },
       [](const App&) { return L::WorkbenchDeleteTagsAction(); }});
  app.confirmRows.add({"delete-remote-tag", C::Trash, true,
                       [](const App&) { return L::WorkbenchDeleteRemoteTagTitle(); },
                       [](const App& a) {
                         return L::WorkbenchDeleteRemoteTagMessage(a.confirmRemote + "/" +
                                                                   a.confirmTag);
                       },
                       [](const App&) { return L::WorkbenchDeleteRemoteTagNote(); },
                       [](const App&) { return L::WorkbenchDeleteRemoteTagConfirm(); }});
}

}  // namespace

void registerTags(App& app) {
  // the dialogs, form, multi-selection and verification
  app.repoEvents.onClosed([&app] { app.resetTags(); });
  // An open list follows the tags; a closed one is read when it opens.
  app.repoEvents.onChanged([&app](const model::RepoChange& change) {
    if (change.refs && app.tagsOpen) app.reloadTags();
  });
  app.commands.add(Command::Tags, [&app](const CommandArgs& args) { app.openTagsAt(args.option); });
  addConfirmRows(app);
  app.confirmActions.add("delete-tag", [](App& a) { a.deleteTag(a.confirmTag); });
  app.confirmActions.add("delete-tags", [](App& a) { a.deleteTags(a.confirmDiscardPaths); });
  app.confirmActions.add("delete-remote-tag",
                         [](App& a) { a.deleteRemoteTag(a.confirmRemote, a.confirmTag); });

  app.dialogTable.add(
      DialogID::Tags, 370, [](const App& a) { return a.tagsOpen; }, [](App& a) { a.closeTags(); });
  // The rename dialog does not depend on the Tags dialog being open.
  app.dialogTable.add(
      DialogID::TagRename, 380, [](const App& a) { return a.tagRenameOpen; },
      [](App& a) {
        if (!a.tagRenameBusy) a.closeTagRename();
      });
}

}  // namespace larkspire::views
