// The automation server's section of the settings window's Advanced tab:
// stopped with the token masked, running with the token revealed, and
// failed on a port in use with the banner and the masked token's last four.

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include "apperr/error.h"
#include "screens_repo.h"
#include "screens_window.h"
#include "service/api/credential_store_failure.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/test_fakes.h"
#include "views/window/settings_window.h"

namespace larkspire::views {
namespace {

const std::string kScreensToken =
    "5f0c9a31d2e84b7f96a0c3e1b74d2f58a6c91e03b7d4f2a85e6c0b19d3a7f4e2";

// A server that reports the state the picture shows.
class ScreensMCP : public service::MCPAPI {
 public:
  explicit ScreensMCP(model::MCPStatus status) : status_(std::move(status)) {}
  model::MCPStartResult Start(const base::Context&) override { return {status_, nullptr}; }
  base::Err Stop(const base::Context&) override { return nullptr; }
  model::MCPStatus Status() override { return status_; }
  base::Result<std::string> Token(const base::Context&) override { return kScreensToken; }
  base::Result<std::string> RotateToken(const base::Context&) override { return kScreensToken; }

 private:
  model::MCPStatus status_;
};

}  // namespace

int renderMCP(const QString& folder, const char* theme, const char* language) {
  struct Shot {
    const char* name;
    bool enabled;
    bool running;
    const char* lastError;  // empty: none
    bool revealed;          // the token shown in full
    bool held;              // the token loaded (masked: its last four)
  };
  const Shot shots[] = {
      {"mcp-stopped", false, false, "", false, false},
      {"mcp-running", true, true, "", true, true},
      {"mcp-failed", true, false, "mcp.start: listen tcp 127.0.0.1:47123: Address already in use",
       false, true},
      {"mcp-no-store", true, false, "mcp.token: credential store unavailable", false, false},
  };
  int failures = 0;
  for (const Shot& shot : shots) {
    FakeHost host;
    config::Settings s = config::Default();
    s.Theme = theme;
    s.Motion = "off";
    s.MCP.Enabled = shot.enabled;
    model::MCPStatus status{shot.enabled, shot.running,   "http://127.0.0.1:47123/mcp",
                            47123,        shot.lastError, true};
    service::Services services;
    services.MCP = std::make_shared<ScreensMCP>(status);
    auto app = newTestApp(&host, s, services);
    app->settingsTab = 3;
    app->Preferences();
    if (shot.held) app->mcpToken = kScreensToken;
    app->mcpTokenReveal = shot.revealed;
    if (std::string_view(shot.lastError).starts_with("mcp.token")) {
      app->reportError(
          apperr::Wrap("mcp", "mcp.token",
                       std::make_shared<const service::CredentialStoreFailure>("", true, nullptr)));
    } else if (*shot.lastError) {
      app->reportError(apperr::New("mcp_port", "mcp.start", "address already in use"));
    }
    SettingsView view(*app);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(780, 720);
    view.show();
    view.sync();
    QApplication::processEvents();
    // The section alone, from its heading to its note.
    QScrollArea* page = view.tabPage(3);
    QWidget* section = page->widget()->findChild<QWidget*>("settingsMCP");
    // Twice: the banner and the wrapped texts settle their heights in the
    // first round.
    for (int round = 0; round < 2; ++round) {
      const int top = page->mapTo(&view, QPoint(0, 0)).y();
      const int needed = section ? section->sizeHint().height() + 48 : 720;
      view.resize(780, std::max(600, top + needed));
      view.sync();
      QApplication::processEvents();
      QApplication::processEvents();
    }
    if (section) page->verticalScrollBar()->setValue(section->y() - 16);
    QApplication::processEvents();
    if (!savePicture(view.grab(), shotFile(folder, shot.name, theme, language))) ++failures;
  }
  return failures;
}

}  // namespace larkspire::views
