// The Git tab of the settings window: the commit identity and the signing
// configuration of the shown repository (written to Git's configuration by
// the configuration role), the executable test, and the working Git values that the
// tab and the workbench share and store in the settings.

#include <algorithm>
#include <cmath>

#include "base/strings.h"
#include "base/url_credentials.h"
#include "locales/catalog_gen.h"
#include "model/admin.h"
#include "views/app.h"
#include "views/settings/settings_copies.h"

namespace larkspire::views {
namespace {

// The shown repository's id; empty when none is shown.
std::string shownID(const App& app) {
  return app.gitRepo ? app.gitRepo->ID : std::string();
}

// A repository is shown whose configuration can be read: not while its open
// runs, since the service knows it only once the open is done (which loads
// the forms itself).
bool configReady(const App& app) {
  return app.services.Config() && app.gitRepo && !app.gitRepo->Root.empty() && !app.gitOpening;
}

// A number field's value as a whole number within the field's range; a value
// that is not a number leaves current.
int64_t wholeIn(double value, int64_t lo, int64_t hi, int64_t current) {
  if (std::isnan(value)) return current;
  return static_cast<int64_t>(std::trunc(std::clamp(value, double(lo), double(hi))));
}

std::string signingFormatOf(std::string_view format) {
  return format == model::signing_format::SSH ? model::signing_format::SSH
                                              : model::signing_format::OpenPGP;
}

}  // namespace

std::string pullModeLabel(std::string_view mode) {
  if (mode == "rebase") return locales::SettingsPullRebase();
  if (mode == "ff-only") return locales::SettingsPullFFOnly();
  return locales::SettingsPullMerge();
}

std::string pullModeValue(std::string_view label) {
  if (label == locales::SettingsPullRebase()) return "rebase";
  if (label == locales::SettingsPullFFOnly()) return "ff-only";
  return "merge";
}

std::string signingFormatLabel(std::string_view format) {
  return format == model::signing_format::SSH ? locales::SettingsGitSigningSSH()
                                              : locales::SettingsGitSigningOpenPGP();
}

// ---- working values ---------------------------------------------------------

void SettingsPart::persistGitRuntimeSettings() {
  app().updateSettings([this](config::Settings& s) {
    storeSharedCopies(app(), s);
    return base::Err();
  });
}

void SettingsPart::saveGitSettings() {
  app().updateSettings(
      [this](config::Settings& s) {
        storeSharedCopies(app(), s);
        s.Git.Binary = std::string(base::TrimSpace(app().gitBinary));
        return base::Err();
      },
      [this](const config::Settings&) { app().toastMsg = locales::SettingsGitSaved(); });
}

void SettingsPart::chooseGitPullMode(std::string_view label) {
  app().gitPullMode = pullModeValue(label);
  persistGitRuntimeSettings();
}

void SettingsPart::setGitShowUntracked(bool on) {
  app().gitShowUntracked = on;
  persistGitRuntimeSettings();
  app().syncGitRows();  // the change list follows at once, without a status read
}

void SettingsPart::setGitStageAllByDefault(bool on) {
  app().gitStageAllByDefault = on;
  persistGitRuntimeSettings();
}

void SettingsPart::setGitAutoFetchMinutes(double minutes) {
  app().gitAutoFetchMinutes = wholeIn(minutes, 0, 240, app().gitAutoFetchMinutes);
  persistGitRuntimeSettings();
  // A wake armed for the old interval would fetch late; plan it afresh.
  app().autoFetchWakeArmed = false;
  app().armAutoFetchWake();
}

void SettingsPart::setGitPushLargeFileMB(double megabytes) {
  app().gitPushLargeFileMB = wholeIn(megabytes, 1, 2048, app().gitPushLargeFileMB);
  persistGitRuntimeSettings();
}

void SettingsPart::chooseDefaultDiffLayout(std::string_view label) {
  app().gitDiffSplit = label == locales::WorkbenchDiffSplit();
  persistGitRuntimeSettings();
}

void SettingsPart::setGitDiffContext(double lines) {
  app().gitDiffContext = wholeIn(lines, 0, 20, app().gitDiffContext);
  persistGitRuntimeSettings();
}

std::string SettingsPart::gitRemoteSummary() const {
  if (app().gitRemotes.empty()) return {};
  const model::Remote& r = app().gitRemotes.front();
  std::string out = r.Name;
  out += " · ";
  // The service lists addresses without credentials; a stray one stays hidden.
  out += base::MaskURLCredentials(r.FetchURL);
  return out;
}

// ---- executable test --------------------------------------------------------

void SettingsPart::testGitBinary() {
  if (gitBinaryTesting || !app().services.Repositories()) return;
  const std::string candidate(base::TrimSpace(app().gitBinary));
  gitBinaryTesting = true;
  gitBinaryProbe.clear();
  gitBinaryProbeOK = false;
  auto repositories = app().services.Repositories();
  auto found = std::make_shared<model::GitBinary>();
  app().background(
      "git.detect", TaskKind::Normal,
      [repositories, candidate, found](const base::Context& ctx) -> base::Err {
        auto r = repositories->DetectBinary(ctx, candidate);
        if (!r) return r.error();
        *found = std::move(*r);
        return {};
      },
      [this, found](const base::Err& err) {
        gitBinaryTesting = false;
        if (err) {
          gitBinaryProbeOK = false;
          gitBinaryProbe = errorText(err);
          app().reportError(err);
          app().refresh();
          return;
        }
        app().clearError();
        gitBinaryProbeOK = true;
        app().gitBinary = found->Path;
        gitBinaryProbe = locales::SettingsGitBinaryOK(found->Path, found->Version);
        app().updateSettings([path = found->Path](config::Settings& s) {
          s.Git.Binary = path;
          return base::Err();
        });
      });
  app().refresh();
}

// ---- identity -----------------------------------------------------------------

void SettingsPart::loadGitIdentity() {
  if (!configReady(app())) return;
  const std::string id = shownID(app());
  gitIdentityBusy = true;
  auto config = app().services.Config();
  gitIdentityLoad.start(
      app(), "git.identity", TaskKind::Normal, id,
      [config, id](const base::Context& ctx) { return config->Identity(ctx, id); },
      [this](base::Result<model::GitIdentity> got) {
        gitIdentityBusy = false;
        if (!got) {
          app().reportError(got.error());
        } else {
          app().gitIdentityName = got->Name;
          app().gitIdentityEmail = got->Email;
          app().gitIdentityLoaded = true;
        }
        app().refresh();
      },
      // The newest load ends the busy state even when its repository is
      // gone: nothing else would enable the fields again.
      [this](base::Result<model::GitIdentity>) { gitIdentityBusy = gitIdentityLoad.running(); });
}

bool SettingsPart::gitIdentitySaveEnabled() const {
  return !gitIdentityBusy && !base::TrimSpace(app().gitIdentityName).empty() &&
         !base::TrimSpace(app().gitIdentityEmail).empty();
}

void SettingsPart::saveGitIdentity() {
  if (!configReady(app()) || gitIdentityBusy || gitIdentitySaveBusy) return;
  const std::string id = shownID(app());
  std::string name(base::TrimSpace(app().gitIdentityName));
  std::string email(base::TrimSpace(app().gitIdentityEmail));
  const bool global = app().gitIdentityGlobal;
  gitIdentitySaveBusy = true;
  app().refresh();
  auto config = app().services.Config();
  app().background(
      "git.identity.save", TaskKind::Normal,
      [config, id, name, email, global](const base::Context& ctx) -> base::Err {
        return config->SetIdentity(ctx, id, name, email, global);
      },
      [this, id](const base::Err& err) {
        gitIdentitySaveBusy = false;
        if (shownID(app()) != id) return;
        if (err) {
          app().reportError(err);
        } else {
          app().clearError();
          app().toastMsg = locales::SettingsIdentitySaved();
        }
        app().refresh();
      });
}

// ---- signing --------------------------------------------------------------------

void SettingsPart::loadGitSigning() {
  if (!configReady(app())) return;
  const std::string id = shownID(app());
  gitSigningBusy = true;
  auto config = app().services.Config();
  gitSigningLoad.start(
      app(), "git.signing", TaskKind::Normal, id,
      [config, id](const base::Context& ctx) { return config->SigningConfig(ctx, id); },
      [this](base::Result<model::CommitSigning> got) {
        gitSigningBusy = false;
        if (!got) {
          gitSigningError = errorText(got.error());
        } else {
          app().gitSigningEnabled = got->Sign;
          app().gitSigningKeyPath = got->Key;
          app().gitSigningFormat = signingFormatOf(got->Format);
          gitSigningError.clear();
          gitSigningLoaded = true;
        }
        app().refresh();
      },
      // As for the identity: never left busy.
      [this](base::Result<model::CommitSigning>) { gitSigningBusy = gitSigningLoad.running(); });
}

bool SettingsPart::gitSigningSaveEnabled() const {
  return !gitSigningBusy && configReady(app());
}

void SettingsPart::saveGitSigning() {
  if (!configReady(app()) || gitSigningBusy || gitSigningSaveBusy) return;
  model::CommitSigning signing;
  signing.Format = signingFormatOf(app().gitSigningFormat);
  signing.Key = model::signingKeyAsTyped(signing.Format, app().gitSigningKeyPath);
  signing.Sign = app().gitSigningEnabled;
  if (signing.Sign && signing.Key.empty()) {
    gitSigningError = locales::SettingsGitSigningKeyRequired();
    app().refresh();
    return;
  }
  const std::string id = shownID(app());
  const bool global = gitSigningGlobal;
  gitSigningSaveBusy = true;
  gitSigningError.clear();
  app().refresh();
  auto config = app().services.Config();
  app().background(
      "git.signing.save", TaskKind::Normal,
      [config, id, signing, global](const base::Context& ctx) -> base::Err {
        return config->SetSigningConfig(ctx, id, signing, global);
      },
      [this, id, signing](const base::Err& err) {
        gitSigningSaveBusy = false;
        if (shownID(app()) != id) return;
        if (err) {
          gitSigningError = errorText(err);
          app().refresh();
          return;
        }
        // Git holds the configuration now, whether or not the settings file
        // takes the format; a failed save keeps its own toast.
        app().updateSettings(
            [format = signing.Format](config::Settings& s) {
              s.Git.SigningFormat = format;
              return base::Err();
            },
            [this](const config::Settings&) {
              app().toastMsg = locales::SettingsGitSigningSaved();
            });
        app().gitSigningEnabled = signing.Sign;
        app().gitSigningKeyPath = signing.Key;
        app().gitSigningFormat = signing.Format;
        gitSigningError.clear();
        app().refresh();
      });
}

void SettingsPart::chooseGitSigningFormat(std::string_view label) {
  app().gitSigningFormat = label == locales::SettingsGitSigningSSH()
                               ? model::signing_format::SSH
                               : model::signing_format::OpenPGP;
  gitSigningError.clear();
  app().refresh();
}

void SettingsPart::setGitSigningKeyPath(std::string key) {
  app().gitSigningKeyPath = std::move(key);
  gitSigningError.clear();
  app().refresh();
}

void SettingsPart::resetGitConfigForms() {
  app().gitIdentityName.clear();
  app().gitIdentityEmail.clear();
  gitIdentityBusy = false;
  app().gitIdentityLoaded = false;
  gitSigningBusy = false;
  gitSigningLoaded = false;
  app().gitSigningEnabled = false;
  gitSigningError.clear();
  app().gitSigningKeyPath.clear();
}

}  // namespace larkspire::views
