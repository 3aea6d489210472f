#pragma once

// The Host of one window (or, without a session, the shell's own): six
// operations act for the window, the rest for the whole application.

#include <memory>

#include "app/sessions.h"
#include "views/framework/host.h"

namespace larkspire::app {

class App;

class SessionHost final : public views::Host, public views::WindowHost {
 public:
  // session is empty for the shell's own Host, which acts for the active
  // window.
  SessionHost(std::weak_ptr<App> app, std::weak_ptr<Session> session)
      : app_(std::move(app)), session_(std::move(session)) {}

  base::Err ApplyLogging(const config::LoggingSettings& logging) override;
  base::Err ApplyShortcut(std::string_view accelerator, bool enabled) override;
  void ApplyTheme(std::string_view theme) override;
  std::string Autonym(std::string_view tag) override;
  views::CancelFunc Background(std::string name, views::WorkFunc work,
                               views::DoneFunc done) override;
  std::vector<std::string> ClipboardFiles() override;
  std::string ClipboardImage() override;
  std::string ClipboardText() override;
  void CloseSettings() override;
  void Copy(std::string_view text) override;
  void CopyFiles(const std::vector<std::string>& paths) override;
  void CopyImage(std::string_view bytes) override;
  std::vector<std::string> Languages() override;
  bool LaunchAtLogin() override;
  std::string Locale() override;
  void OnMain(std::function<void()> fn) override;
  base::Err OpenPath(std::string_view path) override;
  base::Err OpenTerminal(std::string_view folder) override;
  base::Err OpenURL(std::string_view url) override;
  base::Result<std::string> PickFile(std::string_view title,
                                     const std::vector<std::string>& extensions) override;
  base::Result<std::string> PickFolder(std::string_view title) override;
  void Refresh() override;
  void Reveal(std::string_view path) override;
  base::Result<std::string> SaveFile(std::string_view title, std::string_view defaultName,
                                     const std::vector<std::string>& extensions) override;
  base::Err SetLaunchAtLogin(bool enabled) override;
  base::Err SetLocale(std::string_view tag) override;
  void ShowSettings() override;

  void NewWindow() override;
  void OpenRepoInNewWindow(std::string path) override;

 private:
  // This window, or for the shell's own Host the active one.
  std::shared_ptr<Session> target() const;
  // The settings window when it is open and focused, else the window's own.
  void* dialogParent() const;
  // A failure of a desktop program, logged and coded "desktop" so the banner
  // says what failed and why; null stays null.
  base::Err desktopFailed(std::string op, base::Err err) const;

  std::weak_ptr<App> app_;
  std::weak_ptr<Session> session_;
};

// The UI locale the catalogue shows; empty follows the system.
std::string CurrentUILocale();
void SetUILocale(std::string tag);

}  // namespace larkspire::app
