#include "views/app.h"

namespace larkspire::views {

void registerTags(App& app) {
  // the dialogs, form, multi-selection and verification
  app.repoEvents.onClosed([&app] { app.resetTags(); });
  // An open list follows the tags; a closed one is read when it opens.
  app.repoEvents.onChanged([&app](const model::RepoChange& change) {
    if (change.refs && app.tagsOpen) app.reloadTags();
  });
  app.commands.add(Command::Tags, [&app](const CommandArgs& args) { app.openTagsAt(args.option); });
  app.confirmActions.add("delete-tag", [](App& a) { a.deleteTag(a.confirmTag); });
  app.confirmActions.add("delete-tags", [](App& a) { a.deleteTags(a.confirmDiscardPaths); });
  app.confirmActions.add("delete-remote-tag",
                         [](App& a) { a.deleteRemoteTag(a.confirmRemote, a.confirmTag); });
}

}  // namespace larkspire::views
