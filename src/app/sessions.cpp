/*
 * Opens, tracks, refreshes and closes the program's windows, each a Session with its own services,
 * host, views and window. newSession builds these in that order, bindWindow leads the window's
 * events back to the App, and closedSession or shutdownWindows takes the session out again. The
 * sessions list, focusedSession and mainSession hold strong references and must be updated
 * together; the closed flag makes late events pass without effect. One settings window at most is
 * tracked, drawn by the views of the session that owns it. This state is used without a lock,
 * which is why approveMCP enters through onMain.
 */
#include "app/sessions.h"

#include <algorithm>

#include "app/session_host.h"
#include "app/shell_app.h"
#include "base/path.h"
#include "locales/application.h"
#include "locales/catalog_gen.h"
#include "version/version.h"

namespace larkspire::app {

namespace {

constexpr int kWindowWidth = 1300, kWindowHeight = 900;
constexpr int kWindowMinWidth = 860, kWindowMinHeight = 620;

service::Services viewServices(const appsvc::Container& c) {
  service::Services out;
  out.Settings = c.Settings;
  out.Notes = c.Notes;
  out.Git = c.Git;
  out.Files = c.Files;
  out.Forge = c.Forge;
  out.Editors = c.Editors;
  out.Diagnostics = c.Diagnostics;
  out.Updates = c.Updates;
  out.Projects = c.Projects;
  out.AI = c.AI;
  out.MCP = c.MCP;
  // The window's Git service is also its workspace service.
  out.Workspace = c.Git;
  return out;
}

// Releases what belongs to the window alone.
void releaseServices(Session& s) {
  // Callers stop the session's background work first, so that no such work is still using the
  // services closed here.
  if (!s.services) return;
  if (s.services->AI) s.services->AI->Close();
  if (s.services->Git) s.services->Git->Close();
}

}  // namespace

Session::~Session() = default;

// Returns null at the window limit, without services or backend, or when the container or window
// cannot be made. The session joins the list only after its window has opened, so a failure before
// that leaves the App's lists as they were.
std::shared_ptr<Session> App::newSession(const std::string& path, bool first) {
  // A window hidden by the close rule in bindWindow is still in the list and counts towards the
  // limit.
  if (static_cast<int>(sessions.size()) >= kMaxWindows) {
    notifyWindowLimit();
    return nullptr;
  }
  if (!services || !backend) return nullptr;
  auto container = appsvc::NewWindowContainer(services);
  if (!container) return nullptr;

  auto s = std::make_shared<Session>();
  s->id = ++nextSessionID;
  s->services = container;
  // The session owns its host, so the host gets weak pointers; a strong one back would keep both
  // alive for good.
  s->host = std::make_unique<SessionHost>(weak_from_this(), s);
  std::string version = appVersionValue.empty() ? version::Current().Version : appVersionValue;
  s->views =
      views::newWindowState(s->host.get(), version, crashed, !first, viewServices(*container));
  views::frameworkOf(*s->views).ApplyProjectSnapshot(projSnap);
  // The window's agent asks the user through this window while it is open.
  if (container->AI) {
    // The session owns the container and, through it, this handler. A strong capture would close
    // the circle and the session would never be freed.
    std::weak_ptr<Session> weak = s;
    container->AI->SetPermissionHandler(
        [weak](const base::Context& turn, const model::PermissionRequest& req) {
          auto session = weak.lock();
          // An empty answer is also what askWindowPermission gives when nothing was chosen, so a
          // closed window reads as no choice.
          if (!session || !session->views) return std::string();
          return askWindowPermission(*session->views, turn, req);
        });
  }

  WindowSpec spec;
  spec.title = locales::AppName();
  spec.width = kWindowWidth;
  spec.height = kWindowHeight;
  spec.minWidth = kWindowMinWidth;
  spec.minHeight = kWindowMinHeight;
  spec.views = s->views.get();
  // The list does not hold the new session yet, so empty means this is the only window, which has
  // a saved state of its own. The others share one key and are set apart by id: id 2 opens at 2 *
  // 32 + 64 = 128 on both axes, id 3 at 160.
  if (!sessions.empty()) {
    spec.stateKey = "window";
    spec.x = spec.y = static_cast<int>(s->id) * 32 + 64;
  } else {
    spec.stateKey = "main";
  }
  s->window = backend->open(spec);
  // Undoes by hand what was started above. The session was not yet listed or focused, so nothing
  // else has to be taken back.
  if (!s->window || s->window->isDestroyed()) {
    s->stopBackground();
    releaseServices(*s);
    s->window.reset();
    return nullptr;
  }
  s->title = spec.title;

  sessions.push_back(s);
  if (!mainSession) mainSession = s;
  setFocusedSession(s);
  bindWindow(s);
  installMenu();

  // A given path wins over restoring. Only the first window without one restores the recent
  // repositories, and onboarding is still offered when their list cannot be read.
  if (!path.empty()) {
    views::openRepoIn(*s->views, path);
  } else if (first && container->Git) {
    auto recent = container->Git->Recent(base::Context::Background());
    if (!recent) {
      logger.Warn("recent repositories unavailable", "err", recent.error());
    } else {
      views::restoreRecentIn(*s->views, *recent);
    }
    views::maybeOpenOnboarding(*s->views);
  }
  // Set before the window is shown, so a repository already open is in the title from the start.
  updateSessionTitle(s);
  s->window->show();
  s->window->focus();
  logger.Info("window.opened", "session", static_cast<int64_t>(s->id), "windows",
              static_cast<int64_t>(sessions.size()), "repo", path);
  return s;
}

// The callbacks hold weak pointers because the session owns the window they are attached to.
void App::bindWindow(const std::shared_ptr<Session>& s) {
  std::weak_ptr<App> weakApp = weak_from_this();
  std::weak_ptr<Session> weak = s;
  s->window->onClose([weakApp, weak]() -> bool {
    auto self = weakApp.lock();
    auto session = weak.lock();
    if (!self || !session) return true;
    // Returning false refuses the close. The last window is only hidden, keeping its session and
    // services, and showWindow brings it back; of two windows the first really closes and the
    // second hides. While quitting, the last one may close too.
    if (!self->quitting && self->sessions.size() == 1) {
      session->window->hide();
      self->logger.Info("window.hidden", "session", static_cast<int64_t>(session->id));
      return false;
    }
    return true;
  });
  s->window->onClosed([weakApp, weak] {
    auto self = weakApp.lock();
    if (self) self->closedSession(weak.lock());
  });
  s->window->onFocus([weakApp, weak] {
    auto self = weakApp.lock();
    auto session = weak.lock();
    if (self && session) self->setFocusedSession(session);
  });
}

// Runs once per session, since a second call finds it closed. The caller must pass a shared_ptr of
// its own, as bindWindow does: a reference to an entry of sessions or to focusedSession would
// change under the lines below.
void App::closedSession(const std::shared_ptr<Session>& s) {
  if (!s || s->closed) return;
  // Must come before closed is set, because CloseSettings tells the owner's views only while the
  // owner is not closed.
  if (s->ownerOfSettings) CloseSettings();
  s->closed = true;
  s->stopBackground();
  std::erase(sessions, s);
  releaseServices(*s);
  if (focusedSession == s) focusedSession.reset();
  // The oldest window left becomes the main one and the newest gets the focus. With A, B and C
  // open and A both main and focused, closing A makes B main and C focused.
  if (mainSession == s) mainSession = sessions.empty() ? nullptr : sessions.front();
  if (!focusedSession && !sessions.empty()) setFocusedSession(sessions.back());
  installMenu();
  logger.Info("window.closed", "session", static_cast<int64_t>(s->id), "windows",
              static_cast<int64_t>(sessions.size()));
}

// Records the focus and routes the tools and the recent menu to it, without raising the window;
// focusSession does both.
void App::setFocusedSession(const std::shared_ptr<Session>& s) {
  if (!s || s->closed) return;
  focusedSession = s;
  // The automation tools work on the focused window's repositories.
  if (s->services && services) services->RouteMCP(s->services->Git, s->services->Files);
  syncRecentMenu();
}

void App::focusSession(const std::shared_ptr<Session>& s) {
  if (!s || s->closed || !s->window || s->window->isDestroyed()) return;
  setFocusedSession(s);
  s->window->show();
  s->window->focus();
}

void App::notifyWindowLimit() {
  std::string text = locales::ToastWindowLimit(std::to_string(kMaxWindows));
  if (auto* v = activeViews()) {
    views::frameworkOf(*v).ShowToast(text);
  } else {
    logger.Info("window.limit", "max", int64_t{kMaxWindows});
  }
}

// A redraw of one window grows to all when the shared settings have changed since the last look.
// If the revision went from 7 to 8, the first refresh redraws every open window and the next one
// only its own.
void App::refreshSession(const std::shared_ptr<Session>& s) {
  if (!s || s->closed) return;
  if (syncSharedSettings()) {
    refreshAllSessions();
  } else {
    updateSessionTitle(s);
    if (s->window && !s->window->isDestroyed()) s->window->update({});
  }
  syncRecentMenu();
  if (settingsWindow && !settingsWindow->isDestroyed()) settingsWindow->update({});
}

void App::refreshAllSessions() {
  for (const auto& s : sessions) {
    if (s->closed || !s->window || s->window->isDestroyed()) continue;
    updateSessionTitle(s);
    s->window->update({});
  }
}

bool App::syncSharedSettings() {
  if (!cfg) return false;
  uint64_t rev = cfg->Revision();
  if (rev == settingsRev) return false;
  // The revision is read before the snapshot. A change that lands between the two is then applied
  // once more at the next call instead of being missed.
  settingsRev = rev;
  config::Settings snapshot = cfg->Snapshot();
  for (const auto& s : sessions) {
    if (!s->closed && s->views) views::applySettingsIn(*s->views, snapshot);
  }
  return true;
}

std::string App::sessionLabel(const std::shared_ptr<Session>& s) const {
  if (!s || !s->views) return locales::AppName();
  std::string root = views::sessionOf(*s->views).RepoRoot();
  if (root.empty()) return locales::AppName();
  return base::BaseName(root);
}

void App::updateSessionTitle(const std::shared_ptr<Session>& s) {
  if (!s || s->closed || !s->window || !s->views) return;
  std::string appName = locales::AppName();
  std::string root = views::sessionOf(*s->views).RepoRoot();
  std::string title =
      root.empty() ? appName : locales::WindowTitleWithRepo(base::BaseName(root), appName);
  // The title last set is remembered, so a refresh that changes nothing touches neither the window
  // nor the menu.
  if (title == s->title) return;
  s->title = title;
  if (!s->window->isDestroyed()) s->window->setTitle(title);
  installMenu();
}

void App::shutdownWindows() {
  if (settingsWindow) {
    // Moved out before the close, so the onClosed handler finds settingsWindow empty and returns
    // at once.
    auto window = std::move(settingsWindow);
    settingsOwner.reset();
    if (!window->isDestroyed()) window->close();
  }
  for (const auto& s : sessions) {
    if (s->closed) continue;
    // Marked first, so that a closed event arriving during this loop returns early from
    // closedSession and does not erase from the list being walked.
    s->closed = true;
    s->ownerOfSettings = false;
    s->stopBackground();
    releaseServices(*s);
  }
  sessions.clear();
  mainSession.reset();
  focusedSession.reset();
}

void App::showWindow() {
  auto active = activeSession();
  if (active && active->window && !active->window->isDestroyed()) {
    active->window->show();
    active->window->focus();
    return;
  }
  // Counts as the first window only when no session is left at all; a listed session whose window
  // is destroyed makes it an additional one.
  newSession({}, !mainSession && sessions.empty());
}

void App::newWindowWithRepository() {
  std::string title = locales::WorkbenchOpenRepo();
  auto folder = shellHost->PickFolder(title);
  // A failed dialog and an empty choice both end here without a new window.
  if (!folder || folder->empty()) return;
  newSession(*folder, false);
}

void App::closeFocusedWindow() {
  auto active = activeSession();
  // Only asks the window to close; the session leaves the list later, when onClosed fires.
  if (active && active->window && !active->window->isDestroyed()) active->window->close();
}

void App::bringAllToFront() {
  for (const auto& s : sessions) {
    if (!s->closed && s->window && !s->window->isDestroyed()) s->window->show();
  }
  auto active = activeSession();
  // Focused after all the others are shown, so that the active window ends up with the focus.
  if (active && active->window && !active->window->isDestroyed()) active->window->focus();
}

void App::showSettingsFor(std::shared_ptr<Session> s) {
  if (!s) {
    showWindow();
    // Still null when showWindow could not open a window.
    s = activeSession();
    if (!s) return;
  }
  // The settings window is drawn by its owner's views, so for another session it has to be closed
  // and opened anew. For the same owner it is only brought forward.
  if (settingsWindow && settingsOwner && settingsOwner != s) CloseSettings();
  showSettingsWindow(s);
}

void App::showSettingsWindow(const std::shared_ptr<Session>& s) {
  if (settingsWindow && !settingsWindow->isDestroyed()) {
    settingsWindow->show();
    settingsWindow->focus();
    logger.Info("ui.settings", "outcome", "focused");
    return;
  }
  if (!s || !s->views || !s->window || !backend) return;
  WindowSpec spec;
  spec.title = locales::SettingsTitle();
  spec.width = 780;
  spec.height = 720;
  spec.minWidth = 640;
  spec.minHeight = 520;
  spec.stateKey = "settings";
  spec.parent = s->window->native();
  spec.views = s->views.get();
  spec.settings = true;
  auto window = backend->open(spec);
  if (!window || window->isDestroyed()) return;
  std::weak_ptr<App> weakApp = weak_from_this();
  // Weak, since a window holding itself through its own callback would never be freed.
  std::weak_ptr<WindowHandle> weakWindow = window;
  window->onClosed([weakApp, weakWindow] {
    auto self = weakApp.lock();
    auto closed = weakWindow.lock();
    // CloseSettings and shutdownWindows empty settingsWindow before they close it, so the rest
    // runs only when the window was closed in some other way. The comparison also keeps a late
    // event of an old settings window from clearing a newer one.
    if (!self || !closed || self->settingsWindow != closed) return;
    self->settingsWindow.reset();
    if (auto owner = std::exchange(self->settingsOwner, nullptr)) {
      owner->ownerOfSettings = false;
      if (!owner->closed && owner->views) views::settingsWindowClosed(*owner->views);
    }
    self->logger.Info("ui.settings", "outcome", "closed");
  });
  settingsWindow = window;
  settingsOwner = s;
  s->ownerOfSettings = true;
  window->show();
  window->focus();
  logger.Info("ui.settings", "outcome", "opened");
}

void App::CloseSettings() {
  // Window and owner are taken out of the members before the close, so the onClosed handler does
  // not tell the views a second time.
  auto window = std::move(settingsWindow);
  settingsWindow.reset();
  if (auto owner = std::exchange(settingsOwner, nullptr)) {
    owner->ownerOfSettings = false;
    if (!owner->closed && owner->views) views::settingsWindowClosed(*owner->views);
  }
  if (window && !window->isDestroyed()) {
    window->close();
    logger.Info("ui.settings", "outcome", "closed");
  }
}

void App::Refresh() {
  // The result is not needed here, as all windows are redrawn either way.
  syncSharedSettings();
  refreshAllSessions();
  syncRecentMenu();
  if (settingsWindow && !settingsWindow->isDestroyed()) settingsWindow->update({});
}

// A closed session is passed over even while a member still points to it, so callers get an open
// one or null.
std::shared_ptr<Session> App::activeSession() const {
  if (focusedSession && !focusedSession->closed) return focusedSession;
  if (mainSession && !mainSession->closed) return mainSession;
  return nullptr;
}

base::Result<bool> App::approveMCP(const base::Context& ctx, const model::MCPApprovalRequest& req) {
  std::shared_ptr<Session> target;  // kept alive while its window is asked
  // target is captured by reference and read right below, so onMain must have run the function by
  // the time it returns.
  onMain([this, &target] {
    if (!activeViews()) return;
    target = activeSession();
    showWindow();
  });
  // With no window to ask in, the request is refused without a question.
  if (!target) return false;
  // Asked outside the onMain function, so a caller on another thread waits for the answer without
  // holding up the main thread.
  return views::frameworkOf(*target->views)
      .AskMCPApproval(ctx, req.ID, req.Action, req.RepoID, req.Path, req.Remote, req.Summary);
}

std::string askWindowPermission(views::App& views, const base::Context& turn,
                                const model::PermissionRequest& req) {
  auto chosen = views::frameworkOf(views).AskPermission(turn, req.Title, req.Kind, req.Locations,
                                                        req.Options);
  return chosen ? *chosen : std::string();
}

// The session owns the views: use the pointer at once and do not keep it past the session's close.
views::App* App::activeViews() const {
  auto s = activeSession();
  return s ? s->views.get() : nullptr;
}

}  // namespace larkspire::app
