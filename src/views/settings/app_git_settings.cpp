// The Git tab of the settings window: the commit identity and the signing
// configuration of the shown repository (written to Git's configuration by
// the configuration role), the executable test, and the working Git values that the
// tab and other features share and store in the settings.

#include <algorithm>
#include <cmath>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/strings.h"
#include "base/url_credentials.h"
#include "locales/catalog_gen.h"
#include "model/admin.h"
#include "views/session/session_part.h"
#include "views/settings/settings_part.h"
#include "views/sync/requests.h"
#include "views/workbench/requests.h"

namespace larkspire::views {
namespace {

// The shown repository's id; empty when none is shown.
std::string shownID(const SessionPart& s) {
  return s.gitRepo ? s.gitRepo->ID : std::string();
}

// A repository is shown whose configuration can be read: not while its open
// runs, since the service knows it only once the open is done (which loads
// the forms itself).
bool configReady(const SessionPart& s) {
  return s.services().Config() && s.gitRepo && !s.gitRepo->Root.empty() && !s.gitOpening;
}

// No repository is shown or opening: the identity form is the user's own.
bool noRepoShown(const SessionPart& s) {
  return !s.gitRepo && !s.gitOpening;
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

void SettingsPart::persistGitRuntimeSettings(
    const std::function<void(config::GitSettings&)>& edit) {
  session().updateSettings([this, edit](config::Settings& s) {
    if (workingCopies.storeShared) workingCopies.storeShared(s);
    if (edit) edit(s.Git);
    return base::Err();
  });
}

void SettingsPart::saveGitSettings() {
  const std::string typed(base::TrimSpace(gitBinary));
  if (typed.empty() || !session().services().Repositories()) {
    storeGitSettings(typed);
    return;
  }
  detectGitBinary([this](const model::GitBinary& found) { storeGitSettings(found.Path); });
}

void SettingsPart::storeGitSettings(std::string path) {
  session().updateSettings(
      [this, path = std::move(path)](config::Settings& s) {
        if (workingCopies.storeShared) workingCopies.storeShared(s);
        s.Git.Binary = path;
        return base::Err();
      },
      [this](const config::Settings&) { session().ShowToast(locales::SettingsGitSaved()); });
}

void SettingsPart::chooseGitPullMode(std::string_view label) {
  gitPullMode = pullModeValue(label);
  persistGitRuntimeSettings();
}

void SettingsPart::setGitShowUntracked(bool on) {
  persistGitRuntimeSettings([on](config::GitSettings& g) { g.ShowUntracked = on; });
  // The change list follows at once, without a status read.
  session().requests.ask(workbench::RebuildChangeRows{});
}

void SettingsPart::setGitStageAllByDefault(bool on) {
  persistGitRuntimeSettings([on](config::GitSettings& g) { g.StageAllByDefault = on; });
}

void SettingsPart::setGitAutoFetchMinutes(double minutes) {
  const int64_t interval = wholeIn(minutes, 0, 240, session().settings().Git.AutoFetchMinutes);
  persistGitRuntimeSettings([interval](config::GitSettings& g) { g.AutoFetchMinutes = interval; });
  // A wake armed for the old interval would fetch late.
  session().requests.ask(sync::ReplanAutoFetch{});
}

void SettingsPart::setGitPushLargeFileMB(double megabytes) {
  gitPushLargeFileMB = wholeIn(megabytes, 1, 2048, gitPushLargeFileMB);
  persistGitRuntimeSettings();
}

void SettingsPart::chooseDefaultDiffLayout(std::string_view label) {
  const bool split = label == locales::WorkbenchDiffSplit();
  persistGitRuntimeSettings([split](config::GitSettings& g) { g.DiffSplit = split; });
}

void SettingsPart::setGitDiffContext(double lines) {
  gitDiffContext = wholeIn(lines, 0, 20, gitDiffContext);
  persistGitRuntimeSettings();
}

std::string SettingsPart::gitRemoteSummary() const {
  if (session().gitRemotes.empty()) return {};
  const model::Remote& r = session().gitRemotes.front();
  std::string out = r.Name;
  out += " · ";
  // The service lists addresses without credentials; a stray one stays hidden.
  out += base::MaskURLCredentials(r.FetchURL);
  return out;
}

// ---- executable test --------------------------------------------------------

void SettingsPart::testGitBinary() {
  detectGitBinary([this](const model::GitBinary& found) {
    session().updateSettings([path = found.Path](config::Settings& s) {
      s.Git.Binary = path;
      return base::Err();
    });
  });
}

void SettingsPart::detectGitBinary(std::function<void(const model::GitBinary&)> then) {
  if (gitBinaryTesting || !session().services().Repositories()) return;
  const std::string candidate(base::TrimSpace(gitBinary));
  gitBinaryTesting = true;
  gitBinaryProbe.clear();
  gitBinaryProbeOK = false;
  auto repositories = session().services().Repositories();
  auto found = std::make_shared<model::GitBinary>();
  session().background(
      "git.detect", TaskKind::Normal,
      [repositories, candidate, found](const base::Context& ctx) -> base::Err {
        auto r = repositories->DetectBinary(ctx, candidate);
        if (!r) return r.error();
        *found = std::move(*r);
        return {};
      },
      [this, candidate, found, then = std::move(then)](const base::Err& err) {
        gitBinaryTesting = false;
        if (err) {
          gitBinaryProbeOK = false;
          // A typed path was tested alone: the probe names it. The answer is
          // about the field, not about the Git the window runs: it stays
          // beside the field, out of the error banner.
          const bool typedMissing =
              !candidate.empty() && apperr::CodeOf(err) == apperr::codes::GitMissing;
          gitBinaryProbe =
              typedMissing ? locales::SettingsGitBinaryNotFound(candidate) : errorText(err);
          session().refresh();
          return;
        }
        session().clearError();
        gitBinaryProbeOK = true;
        gitBinary = found->Path;
        gitBinaryProbe = locales::SettingsGitBinaryOK(found->Path, found->Version);
        then(*found);
      });
  session().refresh();
}

// ---- identity -----------------------------------------------------------------

void SettingsPart::loadGitIdentity() {
  const bool user = gitIdentityUserOnly();
  if (!user && !configReady(session())) return;
  // The user's identity has no repository to wait for; it lands only while
  // none is shown.
  const std::string id = user ? std::string() : shownID(session());
  gitIdentityBusy = true;
  auto config = session().services().Config();
  gitIdentityLoad.start(
      session(), "git.identity", TaskKind::Normal, id,
      [config, id](const base::Context& ctx) { return config->Identity(ctx, id); },
      [this, user](base::Result<model::GitIdentity> got) {
        gitIdentityBusy = false;
        if (user && !noRepoShown(session())) return;
        if (!got) {
          session().reportError(got.error());
        } else {
          session().gitIdentityName = got->Name;
          session().gitIdentityEmail = got->Email;
          session().gitIdentityLoaded = !user;
        }
        session().refresh();
      },
      // The newest load ends the busy state even when its repository is
      // gone: nothing else would enable the fields again.
      [this](base::Result<model::GitIdentity>) { gitIdentityBusy = gitIdentityLoad.running(); });
}

bool SettingsPart::gitIdentityUserOnly() const {
  return session().services().Config() && noRepoShown(session());
}

bool SettingsPart::gitIdentitySaveEnabled() const {
  return !gitIdentityBusy && !base::TrimSpace(session().gitIdentityName).empty() &&
         !base::TrimSpace(session().gitIdentityEmail).empty();
}

void SettingsPart::saveGitIdentity() {
  const bool user = gitIdentityUserOnly();
  if ((!user && !configReady(session())) || gitIdentityBusy || gitIdentitySaveBusy) return;
  const std::string id = user ? std::string() : shownID(session());
  std::string name(base::TrimSpace(session().gitIdentityName));
  std::string email(base::TrimSpace(session().gitIdentityEmail));
  const bool global = user || gitIdentityGlobal;
  gitIdentitySaveBusy = true;
  session().refresh();
  auto config = session().services().Config();
  session().background(
      "git.identity.save", TaskKind::Normal,
      [config, id, name, email, global](const base::Context& ctx) -> base::Err {
        return config->SetIdentity(ctx, id, name, email, global);
      },
      [this, id](const base::Err& err) {
        gitIdentitySaveBusy = false;
        if (shownID(session()) != id) return;
        if (err) {
          session().reportError(err);
        } else {
          session().clearError();
          session().ShowToast(locales::SettingsIdentitySaved());
        }
        session().refresh();
      });
}

// ---- signing --------------------------------------------------------------------

void SettingsPart::loadGitSigning() {
  if (!configReady(session())) return;
  const std::string id = shownID(session());
  gitSigningBusy = true;
  auto config = session().services().Config();
  gitSigningLoad.start(
      session(), "git.signing", TaskKind::Normal, id,
      [config, id](const base::Context& ctx) { return config->SigningConfig(ctx, id); },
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
        session().refresh();
      },
      // As for the identity: never left busy.
      [this](base::Result<model::CommitSigning>) { gitSigningBusy = gitSigningLoad.running(); });
}

bool SettingsPart::gitSigningSaveEnabled() const {
  return !gitSigningBusy && configReady(session());
}

void SettingsPart::saveGitSigning() {
  if (!configReady(session()) || gitSigningBusy || gitSigningSaveBusy) return;
  model::CommitSigning signing;
  signing.Format = signingFormatOf(gitSigningFormat);
  signing.Key = model::signingKeyAsTyped(signing.Format, gitSigningKeyPath);
  signing.Sign = gitSigningEnabled;
  if (signing.Sign && signing.Key.empty()) {
    gitSigningError = locales::SettingsGitSigningKeyRequired();
    session().refresh();
    return;
  }
  const std::string id = shownID(session());
  const bool global = gitSigningGlobal;
  gitSigningSaveBusy = true;
  gitSigningError.clear();
  session().refresh();
  auto config = session().services().Config();
  session().background(
      "git.signing.save", TaskKind::Normal,
      [config, id, signing, global](const base::Context& ctx) -> base::Err {
        return config->SetSigningConfig(ctx, id, signing, global);
      },
      [this, id, signing](const base::Err& err) {
        gitSigningSaveBusy = false;
        if (shownID(session()) != id) return;
        if (err) {
          gitSigningError = errorText(err);
          session().refresh();
          return;
        }
        // Git holds the configuration now, whether or not the settings file
        // takes the format; a failed save keeps its own toast.
        session().updateSettings(
            [format = signing.Format](config::Settings& s) {
              s.Git.SigningFormat = format;
              return base::Err();
            },
            [this](const config::Settings&) {
              session().ShowToast(locales::SettingsGitSigningSaved());
            });
        gitSigningEnabled = signing.Sign;
        gitSigningKeyPath = signing.Key;
        gitSigningFormat = signing.Format;
        gitSigningError.clear();
        session().refresh();
      });
}

void SettingsPart::chooseGitSigningFormat(std::string_view label) {
  gitSigningFormat = label == locales::SettingsGitSigningSSH() ? model::signing_format::SSH
                                                               : model::signing_format::OpenPGP;
  gitSigningError.clear();
  session().refresh();
}

void SettingsPart::setGitSigningKeyPath(std::string key) {
  gitSigningKeyPath = std::move(key);
  gitSigningError.clear();
  session().refresh();
}

void SettingsPart::resetGitConfigForms() {
  session().gitIdentityName.clear();
  session().gitIdentityEmail.clear();
  gitIdentityBusy = false;
  session().gitIdentityLoaded = false;
  gitSigningBusy = false;
  gitSigningLoaded = false;
  gitSigningEnabled = false;
  gitSigningError.clear();
  gitSigningKeyPath.clear();
}

}  // namespace larkspire::views
