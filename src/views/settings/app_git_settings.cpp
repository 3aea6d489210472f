// The Git tab of the settings window: the commit identity and the signing
// configuration of the shown repository (written to Git's configuration by
// the Git service), the executable test, and the working Git values that the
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
  return app.services.Git && app.gitRepo && !app.gitRepo->Root.empty() && !app.gitOpening;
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

void App::persistGitRuntimeSettings() {
  updateSettings([this](config::Settings& s) {
    storeSharedCopies(*this, s);
    return base::Err();
  });
}

void App::saveGitSettings() {
  updateSettings(
      [this](config::Settings& s) {
        storeSharedCopies(*this, s);
        s.Git.Binary = std::string(base::TrimSpace(gitBinary));
        return base::Err();
      },
      [this](const config::Settings&) { toastMsg = locales::SettingsGitSaved(); });
}

void App::chooseGitPullMode(std::string_view label) {
  gitPullMode = pullModeValue(label);
  persistGitRuntimeSettings();
}

void App::setGitShowUntracked(bool on) {
  gitShowUntracked = on;
  persistGitRuntimeSettings();
  syncGitRows();  // the change list follows at once, without a status read
}

void App::setGitStageAllByDefault(bool on) {
  gitStageAllByDefault = on;
  persistGitRuntimeSettings();
}

void App::setGitAutoFetchMinutes(double minutes) {
  gitAutoFetchMinutes = wholeIn(minutes, 0, 240, gitAutoFetchMinutes);
  persistGitRuntimeSettings();
  // A wake armed for the old interval would fetch late; plan it afresh.
  autoFetchWakeArmed = false;
  armAutoFetchWake();
}

void App::setGitPushLargeFileMB(double megabytes) {
  gitPushLargeFileMB = wholeIn(megabytes, 1, 2048, gitPushLargeFileMB);
  persistGitRuntimeSettings();
}

void App::chooseDefaultDiffLayout(std::string_view label) {
  gitDiffSplit = label == locales::WorkbenchDiffSplit();
  persistGitRuntimeSettings();
}

void App::setGitDiffContext(double lines) {
  gitDiffContext = wholeIn(lines, 0, 20, gitDiffContext);
  persistGitRuntimeSettings();
}

std::string App::gitRemoteSummary() const {
  if (gitRemotes.empty()) return {};
  const model::Remote& r = gitRemotes.front();
  std::string out = r.Name;
  out += " · ";
  // The service lists addresses without credentials; a stray one stays hidden.
  out += base::MaskURLCredentials(r.FetchURL);
  return out;
}

// ---- executable test --------------------------------------------------------

void App::testGitBinary() {
  if (gitBinaryTesting || !services.Git) return;
  const std::string candidate(base::TrimSpace(gitBinary));
  gitBinaryTesting = true;
  gitBinaryProbe.clear();
  gitBinaryProbeOK = false;
  auto git = services.Git;
  auto found = std::make_shared<model::GitBinary>();
  background(
      "git.detect", TaskKind::Normal,
      [git, candidate, found](const base::Context& ctx) -> base::Err {
        auto r = git->DetectBinary(ctx, candidate);
        if (!r) return r.error();
        *found = std::move(*r);
        return {};
      },
      [this, found](const base::Err& err) {
        gitBinaryTesting = false;
        if (err) {
          gitBinaryProbeOK = false;
          gitBinaryProbe = errorText(err);
          reportError(err);
          refresh();
          return;
        }
        clearError();
        gitBinaryProbeOK = true;
        gitBinary = found->Path;
        gitBinaryProbe = locales::SettingsGitBinaryOK(found->Path, found->Version);
        updateSettings([path = found->Path](config::Settings& s) {
          s.Git.Binary = path;
          return base::Err();
        });
      });
  refresh();
}

// ---- identity -----------------------------------------------------------------

void App::loadGitIdentity() {
  if (!configReady(*this)) return;
  const std::string id = shownID(*this);
  gitIdentityBusy = true;
  auto git = services.Git;
  gitIdentityLoad.start(
      *this, "git.identity", TaskKind::Normal, id,
      [git, id](const base::Context& ctx) { return git->Identity(ctx, id); },
      [this](base::Result<model::GitIdentity> got) {
        gitIdentityBusy = false;
        if (!got) {
          reportError(got.error());
        } else {
          gitIdentityName = got->Name;
          gitIdentityEmail = got->Email;
          gitIdentityLoaded = true;
        }
        refresh();
      },
      // The newest load ends the busy state even when its repository is
      // gone: nothing else would enable the fields again.
      [this](base::Result<model::GitIdentity>) { gitIdentityBusy = gitIdentityLoad.running(); });
}

bool App::gitIdentitySaveEnabled() const {
  return !gitIdentityBusy && !base::TrimSpace(gitIdentityName).empty() &&
         !base::TrimSpace(gitIdentityEmail).empty();
}

void App::saveGitIdentity() {
  if (!configReady(*this) || gitIdentityBusy || gitIdentitySaveBusy) return;
  const std::string id = shownID(*this);
  std::string name(base::TrimSpace(gitIdentityName));
  std::string email(base::TrimSpace(gitIdentityEmail));
  const bool global = gitIdentityGlobal;
  gitIdentitySaveBusy = true;
  refresh();
  auto git = services.Git;
  background(
      "git.identity.save", TaskKind::Normal,
      [git, id, name, email, global](const base::Context& ctx) -> base::Err {
        return git->SetIdentity(ctx, id, name, email, global);
      },
      [this, id](const base::Err& err) {
        gitIdentitySaveBusy = false;
        if (shownID(*this) != id) return;
        if (err) {
          reportError(err);
        } else {
          clearError();
          toastMsg = locales::SettingsIdentitySaved();
        }
        refresh();
      });
}

// ---- signing --------------------------------------------------------------------

void App::loadGitSigning() {
  if (!configReady(*this)) return;
  const std::string id = shownID(*this);
  gitSigningBusy = true;
  auto git = services.Git;
  gitSigningLoad.start(
      *this, "git.signing", TaskKind::Normal, id,
      [git, id](const base::Context& ctx) { return git->SigningConfig(ctx, id); },
      [this](base::Result<model::CommitSigning> got) {
        gitSigningBusy = false;
        if (!got) {
          gitSigningError = errorText(got.error());
        } else {
          gitSigningEnabled = got->Sign;
          gitSigningKeyPath = got->Key;
          gitSigningFormat = signingFormatOf(got->Format);
          gitSigningError.clear();
          gitSigningLoaded = true;
        }
        refresh();
      },
      // As for the identity: never left busy.
      [this](base::Result<model::CommitSigning>) { gitSigningBusy = gitSigningLoad.running(); });
}

bool App::gitSigningSaveEnabled() const {
  return !gitSigningBusy && configReady(*this);
}

void App::saveGitSigning() {
  if (!configReady(*this) || gitSigningBusy || gitSigningSaveBusy) return;
  model::CommitSigning signing;
  signing.Format = signingFormatOf(gitSigningFormat);
  signing.Key = model::signingKeyAsTyped(signing.Format, gitSigningKeyPath);
  signing.Sign = gitSigningEnabled;
  if (signing.Sign && signing.Key.empty()) {
    gitSigningError = locales::SettingsGitSigningKeyRequired();
    refresh();
    return;
  }
  const std::string id = shownID(*this);
  const bool global = gitSigningGlobal;
  gitSigningSaveBusy = true;
  gitSigningError.clear();
  refresh();
  auto git = services.Git;
  background(
      "git.signing.save", TaskKind::Normal,
      [git, id, signing, global](const base::Context& ctx) -> base::Err {
        return git->SetSigningConfig(ctx, id, signing, global);
      },
      [this, id, signing](const base::Err& err) {
        gitSigningSaveBusy = false;
        if (shownID(*this) != id) return;
        if (err) {
          gitSigningError = errorText(err);
          refresh();
          return;
        }
        // Git holds the configuration now, whether or not the settings file
        // takes the format; a failed save keeps its own toast.
        updateSettings(
            [format = signing.Format](config::Settings& s) {
              s.Git.SigningFormat = format;
              return base::Err();
            },
            [this](const config::Settings&) { toastMsg = locales::SettingsGitSigningSaved(); });
        gitSigningEnabled = signing.Sign;
        gitSigningKeyPath = signing.Key;
        gitSigningFormat = signing.Format;
        gitSigningError.clear();
        refresh();
      });
}

void App::chooseGitSigningFormat(std::string_view label) {
  gitSigningFormat = label == locales::SettingsGitSigningSSH() ? model::signing_format::SSH
                                                               : model::signing_format::OpenPGP;
  gitSigningError.clear();
  refresh();
}

void App::setGitSigningKeyPath(std::string key) {
  gitSigningKeyPath = std::move(key);
  gitSigningError.clear();
  refresh();
}

void App::resetGitConfigForms() {
  gitIdentityName.clear();
  gitIdentityEmail.clear();
  gitIdentityBusy = false;
  gitIdentityLoaded = false;
  gitSigningBusy = false;
  gitSigningLoaded = false;
  gitSigningEnabled = false;
  gitSigningError.clear();
  gitSigningKeyPath.clear();
}

}  // namespace larkspire::views
