#pragma once

// Windows and sessions: every main window is a session with its own view
// state, window services and Host. The window itself is reached through
// WindowHandle, so the session logic runs in tests on fake windows.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "appsvc/container.h"
#include "base/context.h"
#include "model/ai.h"
#include "views/window/window_seams.h"

namespace larkspire::app {

class SessionHost;

// At most this many main windows are open at once.
inline constexpr int kMaxWindows = 8;

// What a window is opened with. x and y of 0 centre the window.
struct WindowSpec {
  std::string title;
  int width = 0, height = 0, minWidth = 0, minHeight = 0;
  std::string stateKey;  // the window's frame is remembered under this key
  int x = 0, y = 0;
  void* parent = nullptr;       // the parent's native window, or none
  views::App* views = nullptr;  // a main window's view state
  bool settings = false;        // the settings window of views
};

// An open window. close, focus, hide and show run on the main thread (at
// once there, else posted and waited for); update only posts.
class WindowHandle {
 public:
  virtual ~WindowHandle() = default;
  virtual void close() = 0;
  virtual void focus() = 0;
  virtual void hide() = 0;
  virtual bool isDestroyed() const = 0;
  virtual bool isFocused() const = 0;
  virtual bool isVisible() const = 0;
  virtual void* native() = 0;
  // Runs before the window closes; returning false keeps it open.
  virtual void onClose(std::function<bool()> handler) = 0;
  virtual void onClosed(std::function<void()> handler) = 0;
  virtual void onFocus(std::function<void()> handler) = 0;
  virtual void setTitle(const std::string& title) = 0;
  virtual void show() = 0;
  // Posts fn to the main loop; after it ran, the window redraws.
  virtual void update(std::function<void()> fn) = 0;
};

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  virtual std::shared_ptr<WindowHandle> open(const WindowSpec& spec) = 0;
};

// The permission handler of a window's agent, on the agent's thread: the
// chosen option's ID from the window's prompt; empty when the user rejected
// or on any error (a time-out among them). The prompt is withdrawn when turn
// (the agent's turn that asked) ends.
std::string askWindowPermission(views::App& views, const base::Context& turn,
                                const model::PermissionRequest& req);

// One main window. Members are destroyed bottom-up: the window (and its
// widgets, which read views) first, the Host that views points at last.
struct Session {
  uint64_t id = 0;
  std::unique_ptr<SessionHost> host;
  std::shared_ptr<appsvc::Container> services;
  views::AppPtr views;
  bool ownerOfSettings = false;
  bool closed = false;
  std::string title;
  std::shared_ptr<WindowHandle> window;

  // The window's running background work, by tracking number.
  std::mutex cancelMu;
  std::optional<std::map<uint64_t, base::CancelFunc>> cancels;
  uint64_t cancelSeq = 0;

  ~Session();

  // Keeps cancel under a new number (from 1); 0 and nothing kept for none.
  uint64_t track(base::CancelFunc cancel);
  void untrack(uint64_t number);
  // Cancels every tracked piece of work; later completions are dropped.
  void stopBackground();
};

}  // namespace larkspire::app
