#pragma once

// The one system-wide keyboard shortcut of the process (showing or hiding the
// application's window), registered through the UI shell's global-shortcut
// facility.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/error.h"
#include "logging/slog.h"

namespace larkspire::appsvc {

// What the UI shell offers for global shortcuts. Accelerators are in the
// shell's notation, modifiers and key joined by "+" ("CmdOrCtrl+Shift+O").
class ShortcutBackend {
 public:
  virtual ~ShortcutBackend() = default;
  // Registers accelerator so that fired runs on each press; fails when the
  // system refuses it.
  virtual base::Err Register(const std::string& accelerator, std::function<void()> fired) = 0;
  // Unregisters accelerator; unknown accelerators are ignored.
  virtual base::Err Unregister(const std::string& accelerator) = 0;
};

// The cause of every registration without a backend (no facility on this
// desktop, such as a Wayland session whose shell offers none).
inline const base::Err NoShortcutBackend = base::New("no global shortcut facility");

class Shortcuts {
 public:
  // backend may be null: every registration then fails with code "shortcut".
  explicit Shortcuts(std::shared_ptr<ShortcutBackend> backend, logging::SLogger logger = {});
  Shortcuts(const Shortcuts&) = delete;
  Shortcuts& operator=(const Shortcuts&) = delete;
  // Closes.
  ~Shortcuts();

  // Replaces the registered shortcut with accelerator when enabled and not
  // empty (otherwise registers nothing), and handler as the action it runs.
  // The previous shortcut is unregistered first, and handler replaces the old
  // one even when the registration fails (code "shortcut", nothing stays
  // registered). The handler runs on the shell's thread with no lock held; it
  // may call Apply.
  base::Err Apply(const std::string& accelerator, bool enabled, std::function<void()> handler);

  // Unregisters the shortcut and forgets the handler; a late press runs nothing.
  void Close();

  // The accelerator registered now; empty when none.
  std::string Applied() const;

 private:
  struct State {
    mutable std::mutex mu;
    std::string applied;
    std::function<void()> handler;
  };

  std::shared_ptr<ShortcutBackend> backend_;
  logging::SLogger logger_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace larkspire::appsvc
