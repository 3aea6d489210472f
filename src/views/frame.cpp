/*
 * Computes what one frame shows and updates the App record on the way. The layout is settled
 * first, then the toast and the recurring steps, then the route, and the dialogs are stacked last,
 * after the settle calls have changed what they will.
 */
#include "views/frame.h"

#include "views/framework/confirm.h"

namespace larkspire::views {
namespace {

ShellLayout layoutOf(const App& app) {
  if (!app.services.Projects)
    return repoRailWidth(app) > 0 ? ShellLayout::RailExpanded : ShellLayout::Plain;
  return app.projRailCollapsed ? ShellLayout::RailCollapsed : ShellLayout::RailExpanded;
}

// Each load is cleared before it is called, so a cancel that re-enters the
// window finds nothing left to stop.
void stopLoad(CancelFunc& slot) {
  if (!slot) return;
  CancelFunc cancel = std::move(slot);
  // Moving from a callable need not leave it empty, so the slot is cleared explicitly.
  slot = nullptr;
  cancel();
}

}  // namespace

FrameOut beginFrame(App& app, const FrameIn& in, const std::vector<DialogID>& previous) {
  FrameOut out;
  out.theme = app.settings.Theme;
  out.finishAnimations = app.settings.Motion == "off";
  out.railWidth = repoRailWidth(app);
  out.layout = layoutOf(app);
  // With a rail of 220, a width of 1119 leaves 899 and is compact; 1120 leaves 900 and is not.
  app.compactLayout = in.contentWidth - out.railWidth < 900;
  out.compact = app.compactLayout;
  handOverToast(app);
  // The serial lets each toast out once; later frames find it equal.
  if (app.mainToastSerial != app.handedToastSerial) {
    app.mainToastSerial = app.handedToastSerial;
    // The action belongs to the main window's toast alone.
    Toast& t = app.handedToast;
    out.toast = Toast{t.Message, std::move(t.ActionLabel), std::move(t.Action), std::move(t.Type)};
    t.Action = nullptr;
  }
  app.settleConfirm();
  app.commands.run(Command::AutoFetch);
  out.redrawAfter = app.maybeRetryGitStatus();
  app.retitleGitRows();

  out.path = app.router.Path();
  // True for a single frame per change, as lastRoute catches up at once.
  app.routeChanged = out.path != app.lastRoute;
  if (app.routeChanged) app.lastRoute = out.path;
  if (!out.path.starts_with("/workspace")) {
    stopLoad(app.workspaceCancel);
    stopLoad(app.workspaceActivityCancel);
    stopLoad(app.workspaceCodeCancel);
  }
  out.page = pageOf(out.path);
  out.title = pageTitle(out.page);
  app.settlePrompts();
  app.settleQuickOpen();
  out.dialogs = stackDialogs(app, previous);
  return out;
}

}  // namespace larkspire::views
