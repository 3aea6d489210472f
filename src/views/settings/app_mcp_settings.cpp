// The automation server's section of the Advanced tab: switching the server
// on and off, applying its port, and showing, copying and rotating its
// access token. The switch shows the saved setting, the status the server's
// live state; the token is held only while it is shown or being copied.

#include <cmath>
#include <memory>
#include <optional>

#include "apperr/error.h"
#include "locales/catalog_gen.h"
#include "views/session/session_part.h"
#include "views/settings/settings_part.h"

namespace larkspire::views {
namespace {

// Runs the server and token actions as background tasks and writes their outcome back to the part
// on completion. Switching on and changing the port save the settings first and act on the server
// afterwards; switching off stops the server first and saves only if that worked. After a start,
// stop or restart the status is read again whether or not it failed, so the display follows the
// server and not the request. The token travels from work to completion in a shared string. The
// port limits are doubles because the field's draft is one.
constexpr double kMinPort = 1024, kMaxPort = 65535;

// The port field as a whole number; a validation error (shown in the banner)
// when it is outside 1024..65535.
std::optional<int64_t> checkedPort(SessionPart& s, double draft) {
  // The fraction is dropped before the range check: 65535.7 becomes 65535 and passes, while 1023.9
  // becomes 1023 and is refused.
  const double port = std::trunc(draft);
  // Written as a negated range so that NaN is refused too: each comparison with NaN is false. The
  // cast below therefore only sees values that fit.
  if (!(port >= kMinPort && port <= kMaxPort)) {
    s.reportError(
        apperr::New(apperr::codes::Validation, "mcp.port", "port must be between 1024 and 65535"));
    s.refresh();
    return std::nullopt;
  }
  return static_cast<int64_t>(port);
}

// Work that reads the token into *out.
WorkFunc tokenWork(std::shared_ptr<service::MCPAPI> mcp, std::shared_ptr<std::string> out,
                   bool rotate) {
  // The closure shares ownership of the service and of the string, so both outlive the calling
  // method. On failure the string is left untouched, and the completion must check the error
  // before using it.
  return [mcp = std::move(mcp), out = std::move(out), rotate](const base::Context& ctx) {
    auto token = rotate ? mcp->RotateToken(ctx) : mcp->Token(ctx);
    if (!token) return token.error();
    *out = std::move(*token);
    return base::Err();
  };
}

}  // namespace

void SettingsPart::refreshMCPStatus() {
  if (session().services().MCP) mcpStatus = session().services().MCP->Status();
}

// The two directions use opposite orders. Off: stop, then save. On: check the port, save, then
// start.
void SettingsPart::setMCPEnabled(bool on) {
  auto mcp = session().services().MCP;
  if (!mcp) return;
  if (!on) {
    mcpBusy = true;
    session().refresh();
    session().background(
        "mcp.stop", TaskKind::Normal, [mcp](const base::Context& ctx) { return mcp->Stop(ctx); },
        [this](const base::Err& err) {
          mcpBusy = false;
          // Comes before the error check so that a failed stop also shows the server's real state.
          refreshMCPStatus();
          if (err) {
            // The server may still run: the setting stays on.
            session().reportError(err);
            session().refresh();
            return;
          }
          session().updateSettings([](config::Settings& s) {
            s.MCP.Enabled = false;
            return base::Err();
          });
        });
    return;
  }
  const auto port = checkedPort(session(), mcpPortDraft);
  // An invalid port ends here, before anything is saved or started.
  if (!port) return;
  // The server reads its port from the saved settings: the save comes first.
  session().updateSettings(
      [port = *port](config::Settings& s) {
        s.MCP.Enabled = true;
        s.MCP.Port = port;
        return base::Err();
      },
      [this, mcp](const config::Settings&) {
        mcpBusy = true;
        session().refresh();
        session().background(
            "mcp.start", TaskKind::Normal,
            [mcp](const base::Context& ctx) { return mcp->Start(ctx).Err; },
            [this](const base::Err& err) {
              mcpBusy = false;
              refreshMCPStatus();
              // The setting stays on; the status shows the server's error.
              if (err) session().reportError(err);
              session().refresh();
            });
      });
}

// Saves the port even while the server is off; a restart follows only if the saved settings have
// it enabled.
void SettingsPart::applyMCPPort() {
  auto mcp = session().services().MCP;
  if (!mcp) return;
  const auto port = checkedPort(session(), mcpPortDraft);
  if (!port) return;
  session().updateSettings(
      [port = *port](config::Settings& s) {
        s.MCP.Port = port;
        return base::Err();
      },
      [this, mcp](const config::Settings& saved) {
        // Decides by the settings as saved, not by the live status. An enabled server that is not
        // running is therefore started here as well.
        if (!saved.MCP.Enabled) {
          // The next start takes the new port.
          refreshMCPStatus();
          return;
        }
        mcpBusy = true;
        // mcpBusy is shared with starting, stopping and rotating; this second flag marks the port
        // change. Both must be reset in the completion, on failure too.
        mcpApplyBusy = true;
        session().refresh();
        session().background(
            "mcp.restart", TaskKind::Normal,
            [mcp](const base::Context& ctx) {
              // Stop and start share one task so that the start follows the stop directly. If the
              // stop fails, no start is tried, and the new port stays in the settings.
              if (base::Err err = mcp->Stop(ctx)) return err;
              return mcp->Start(ctx).Err;
            },
            [this](const base::Err& err) {
              mcpBusy = false;
              mcpApplyBusy = false;
              refreshMCPStatus();
              if (err) session().reportError(err);
              session().refresh();
            });
      });
}

// Hiding drops the token from memory. Showing reads it from the service only if none is held, so
// until the load completes the flag is on while the token is still empty.
void SettingsPart::setMCPTokenRevealed(bool on) {
  mcpTokenReveal = on;
  if (!on) {
    mcpToken.clear();
  } else if (mcpToken.empty()) {
    loadMCPToken();
  }
  session().refresh();
}

void SettingsPart::loadMCPToken() {
  auto mcp = session().services().MCP;
  if (!mcp) return;
  auto token = std::make_shared<std::string>();
  session().background("mcp.token", TaskKind::Normal, tokenWork(mcp, token, false),
                       [this, token](const base::Err& err) {
                         if (err) {
                           session().reportError(err);
                         } else {
                           mcpToken = std::move(*token);
                         }
                         session().refresh();
                       });
}

// A token already held is copied at once; otherwise it is read first and copied in the completion.
void SettingsPart::copyMCPToken() {
  auto mcp = session().services().MCP;
  if (!mcp) return;
  if (!mcpToken.empty()) {
    if (session().host()) session().host()->Copy(mcpToken);
    session().ShowToast(locales::SettingsMCPCopied());
    session().refresh();
    return;
  }
  auto token = std::make_shared<std::string>();
  session().background("mcp.token", TaskKind::Normal, tokenWork(mcp, token, false),
                       [this, token](const base::Err& err) {
                         if (err) {
                           session().reportError(err);
                         } else {
                           mcpToken = std::move(*token);
                           if (session().host()) session().host()->Copy(mcpToken);
                           session().ShowToast(locales::SettingsMCPCopied());
                         }
                         session().refresh();
                       });
}

// The old token stays in place until the new one has arrived: after a failure both the token and
// its visibility are as before.
void SettingsPart::rotateMCPToken() {
  auto mcp = session().services().MCP;
  if (!mcp) return;
  mcpBusy = true;
  mcpRotateBusy = true;
  session().refresh();
  auto token = std::make_shared<std::string>();
  session().background("mcp.token.rotate", TaskKind::Normal, tokenWork(mcp, token, true),
                       [this, token](const base::Err& err) {
                         // Reset before the error check, so that a failed rotation does not leave
                         // the section busy.
                         mcpBusy = false;
                         mcpRotateBusy = false;
                         if (err) {
                           session().reportError(err);
                         } else {
                           // The new token is shown in full at once.
                           mcpToken = std::move(*token);
                           mcpTokenReveal = true;
                           refreshMCPStatus();
                           session().ShowToast(locales::SettingsMCPTokenRotated());
                         }
                         session().refresh();
                       });
}

void SettingsPart::copyMCPEndpoint() {
  if (!session().services().MCP) return;
  // The endpoint comes from the status, so it is read afresh to avoid copying an outdated address.
  refreshMCPStatus();
  if (session().host()) session().host()->Copy(mcpStatus.Endpoint);
  session().ShowToast(locales::SettingsMCPCopied());
  session().refresh();
}

}  // namespace larkspire::views
