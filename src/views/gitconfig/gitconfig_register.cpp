#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(App& app) {
  using C = ConfirmIcon;
  app.confirmRows.add({"apply-sparse", C::Warning, true,
                       [](const App&) { return L::WorkbenchSparseApplyTitle(); },
                       [](const App& a) {
                         return L::WorkbenchSparseApplyMessage(
                             confirmCount(splitSparsePatterns(a.sparseText).size()));
                       },
                       [](const App&) { return L::WorkbenchSparseWarning(); },
                       [](const App&) { return L::WorkbenchSparseApply(); }});
  app.confirmRows.add({"disable-sparse", C::Warning, true,
                       [](const App&) { return L::WorkbenchSparseDisableTitle(); },
                       [](const App&) { return L::WorkbenchSparseDisableMessage(); },
                       [](const App&) { return L::WorkbenchSparseWarning(); },
                       [](const App&) { return L::WorkbenchSparseDisableConfirm(); }});
}

}  // namespace

void registerGitConfig(App& app) {
  // the configuration, sparse checkout and output dialogs; the identity and
  // signing forms show the repository they were loaded for
  app.repoEvents.onClosed([&app] {
    app.outputOpen = false;
    app.resetGitConfigDialogs();
    app.resetGitConfigForms();
  });
  app.commands.add(Command::GitConfig, [&app](const CommandArgs&) { app.openGitConfig(); });
  app.commands.add(Command::SparseCheckout,
                   [&app](const CommandArgs&) { app.openSparseCheckout(); });
  // The palette, the diff header and the banner show the log and then ask
  // for its load.
  app.commands.add(Command::GitOutput, [&app](const CommandArgs&) {
    app.outputOpen = true;
    app.loadOutput();
  });
  addConfirmRows(app);
  app.confirmActions.add("apply-sparse", [](App& a) { a.runSparseApply(); });
  app.confirmActions.add("disable-sparse", [](App& a) { a.runSparseDisable(); });

  app.dialogTable.add(
      DialogID::GitConfig, 450, [](const App& a) { return a.gitConfigOpen; },
      [](App& a) { a.closeGitConfig(); });
  app.dialogTable.add(
      DialogID::Sparse, 460, [](const App& a) { return a.sparseOpen; },
      [](App& a) { a.closeSparseCheckout(); });
  app.dialogTable.add(
      DialogID::GitOutput, 470, [](const App& a) { return a.outputOpen; },
      [](App& a) { a.closeOutput(); });
}

}  // namespace larkspire::views
