// The AI tab's form: loading it from the "ai" section, saving it back, the
// agent profiles (choice, creation, deletion) and the credential row of the
// shown profile. The form is a working copy: typing changes only its fields;
// every save writes the whole form and reloads it from what was saved.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>

#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/session/session_part.h"
#include "views/settings/confirms.h"
#include "views/settings/settings_part.h"

namespace larkspire::views {
namespace {

std::string aiTrim(std::string_view s) {
  return std::string(base::TrimSpace(s));
}

// A list that is not set reads as an empty one.
std::vector<std::string> aiListOf(const config::NullableList& list) {
  return list ? *list : std::vector<std::string>{};
}

// The form's agent as it would be saved.
struct AIFormValues {
  std::string command;
  std::vector<std::string> args;
  std::string model;
  std::vector<std::string> envKeys;
  std::string name;
};

// Trims and splits the raw text of the form in one place, so that saving and creating a profile
// store the same values.
AIFormValues aiFormValues(const AISettingsState& f) {
  return {.command = aiTrim(f.aiCommand),
          .args = base::Fields(f.aiArgs),
          .model = aiTrim(f.aiModel),
          .envKeys = splitEnvKeys(f.aiEnvKeys),
          .name = aiTrim(f.aiProfileName)};
}

// The credential row's signature: the profile id, NUL, the names joined by
// NUL.
std::string aiSecretSignature(const std::string& profileID, const std::vector<std::string>& names) {
  // The separator needs its explicit length: "\0" taken as a C string would be empty, and the
  // names "A", "B" would then sign the same as the single name "AB".
  return profileID + '\0' + base::Join(names, std::string_view("\0", 1));
}

// Makes profile ids differ within one run even if two are created at the same clock reading.
std::atomic<int64_t> aiProfileCounter{0};

}  // namespace

// Names keep the order of their first appearance, without blanks or repeats: "A, B;A" gives "A"
// and "B".
std::vector<std::string> splitEnvKeys(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  // Takes the piece from start up to end. Neighbouring separators, as in ", ", leave an empty
  // piece that is dropped.
  auto take = [&](size_t end) {
    std::string name = aiTrim(text.substr(start, end - start));
    if (!name.empty() && std::find(out.begin(), out.end(), name) == out.end()) {
      out.push_back(std::move(name));
    }
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\n') {
      take(i);
      start = i + 1;
    }
  }
  // The last name has no separator after it, so it is taken here.
  take(text.size());
  return out;
}

// Fills the form from the saved settings: the active profile if it exists, else the first one,
// else the section's own command, arguments and model. The signature and statuses of the
// credential row are kept unless the profile changes.
void SettingsPart::applyAISettings(const config::Settings& s) {
  const std::string previousID = aiProfileID;
  const config::AISettings& ai = s.AI;
  aiEnabled = ai.Enabled;
  aiCommitStyle = ai.CommitStyle.empty() ? std::string("conventional") : ai.CommitStyle;
  const config::AgentProfile* profile = nullptr;
  for (const config::AgentProfile& p : ai.Profiles) {
    // An empty active id matches nothing, so the choice falls to the first profile below.
    if (!ai.ActiveProfile.empty() && p.ID == ai.ActiveProfile) {
      profile = &p;
      break;
    }
  }
  if (!profile && !ai.Profiles.empty()) profile = &ai.Profiles.front();
  std::string model;
  if (profile) {
    aiProfileID = profile->ID;
    aiProfileName = profile->Name;
    aiCommand = profile->Command;
    aiArgs = base::Join(aiListOf(profile->Args), " ");
    aiEnvKeys = base::Join(profile->EnvKeys, ", ");
    // A profile without a model of its own takes the section's.
    model = profile->Model.empty() ? ai.Model : profile->Model;
  } else {
    aiProfileID.clear();
    aiProfileName.clear();
    aiCommand = ai.Command;
    aiArgs = base::Join(aiListOf(ai.Args), " ");
    aiEnvKeys.clear();
    model = ai.Model;
  }
  // Without this the select could go on showing the old model's label, since shownModelLabel keeps
  // any label that is still offered.
  if (model != aiModel) aiModelLabel.clear();
  aiModel = std::move(model);
  if (aiProfileID != previousID) {
    // The statuses belong to the previous profile. An empty signature makes ensureAISecretStatus
    // ask again for this one.
    aiSecretSig.clear();
    aiSecretSet.clear();
    // The select shows the newly active profile, not the label chosen last.
    aiProfileLabel.clear();
  }
}

void SettingsPart::persistAISettings(bool showToast) {
  // Everything is copied out of the form first, so the update works on these values and not on
  // fields that its own reload rewrites.
  const AIFormValues f = aiFormValues(*this);
  const std::string id = aiProfileID;
  const bool enabled = aiEnabled;
  const std::string style = aiCommitStyle;
  session().updateSettings(
      [f, id, enabled, style](config::Settings& s) {
        s.AI.Enabled = enabled;
        // The agent is written twice, to the section itself and to the shown profile, so the
        // section's fields follow the profile in use. With no profile only the section is written.
        s.AI.Command = f.command;
        s.AI.Args = f.args;
        s.AI.Model = f.model;
        s.AI.CommitStyle = style;
        if (!id.empty()) {
          s.AI.ActiveProfile = id;
          for (config::AgentProfile& p : s.AI.Profiles) {
            if (p.ID != id) continue;
            p.Name = f.name;
            p.Command = f.command;
            p.Args = f.args;
            p.Model = f.model;
            p.EnvKeys = f.envKeys;
            break;
          }
        }
        return base::Err();
      },
      [this, showToast](const config::Settings&) {
        if (showToast) session().ShowToast(locales::SettingsAISaved());
      });
}

SettingsChoices SettingsPart::aiProfileChoices() const {
  SettingsChoices out;
  const auto& profiles = session().settings().AI.Profiles;
  // The placeholder has an empty value, like aiProfileID when there is no profile; the list is
  // therefore never empty.
  if (profiles.empty()) {
    out.labels.push_back(locales::SettingsAIProfileNone());
    out.values.emplace_back();
    return out;
  }
  std::map<std::string, int> seen;
  for (const config::AgentProfile& p : profiles) {
    std::string label = p.Name.empty() ? p.ID : p.Name;
    // Repeated names are numbered from the second on: "Work", "Work" shows as "Work" and "Work ·
    // 2". The select works by label, so equal ones could not be told apart.
    const int n = ++seen[label];
    if (n > 1) label += " · " + std::to_string(n);
    out.labels.push_back(std::move(label));
    out.values.push_back(p.ID);
  }
  return out;
}

std::string SettingsPart::shownAIProfileLabel() {
  const SettingsChoices choices = aiProfileChoices();
  const auto& labels = choices.labels;
  if (aiProfileLabel.empty() ||
      std::find(labels.begin(), labels.end(), aiProfileLabel) == labels.end()) {
    // Used when no entry has the shown profile's id.
    std::string label = labels.front();
    for (size_t i = 0; i < choices.values.size(); ++i) {
      if (choices.values[i] == aiProfileID) {
        label = labels[i];
        break;
      }
    }
    aiProfileLabel = std::move(label);
  }
  return aiProfileLabel;
}

void SettingsPart::chooseAIProfileLabel(const std::string& label) {
  const SettingsChoices choices = aiProfileChoices();
  auto it = std::find(choices.labels.begin(), choices.labels.end(), label);
  if (it == choices.labels.end()) return;
  aiProfileLabel = label;
  const std::string id = choices.values[static_cast<size_t>(it - choices.labels.begin())];
  selectAIProfile(id);
  // If the switch did not take hold, the label just set would name the wrong profile; cleared, it
  // is derived again from aiProfileID.
  if (aiProfileID != id) aiProfileLabel.clear();
}

void SettingsPart::selectAIProfile(const std::string& id) {
  // This also covers the placeholder, whose empty id equals aiProfileID when there are no
  // profiles.
  if (id == aiProfileID) return;
  session().updateSettings([id](config::Settings& s) {
    s.AI.ActiveProfile = id;
    return base::Err();
  });
  aiModelLabel.clear();
}

void SettingsPart::newAIProfile() {
  const int64_t nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  const int64_t n = aiProfileCounter.fetch_add(1) + 1;
  // The new profile starts as a copy of the agent in the form, including edits not saved yet; the
  // profile shown before is not written here.
  const AIFormValues f = aiFormValues(*this);
  config::AgentProfile p;
  p.ID = "profile-" + std::to_string(nanos) + "-" + std::to_string(n);
  // Numbered by count: with two profiles the next gets "3" in its default name. Names may repeat
  // after a deletion, which is why profiles are told apart by id.
  p.Name = locales::SettingsAIProfileDefaultName(
      std::to_string(session().settings().AI.Profiles.size() + 1));
  p.Command = f.command;
  p.Args = f.args;
  p.Model = f.model;
  p.EnvKeys = f.envKeys;
  session().updateSettings(
      [p](config::Settings& s) {
        // Added and made active in the same update, so the active id does not name a profile that
        // is yet to be stored.
        s.AI.Profiles.push_back(p);
        s.AI.ActiveProfile = p.ID;
        return base::Err();
      },
      [this](const config::Settings&) { session().ShowToast(locales::SettingsAISaved()); });
  aiModelLabel.clear();
}

void SettingsPart::requestDeleteAIProfile() {
  if (aiProfileID.empty()) return;
  // Only asks; the removal itself is done by deleteAIProfile.
  session().requestConfirm(settings::ConfirmDeleteAIProfile{});
}

void SettingsPart::deleteAIProfile() {
  if (aiProfileID.empty()) return;
  // A copy, because reloading the form after the save puts another profile's id into aiProfileID.
  const std::string id = aiProfileID;
  session().updateSettings(
      [id](config::Settings& s) {
        std::erase_if(s.AI.Profiles, [&](const config::AgentProfile& p) { return p.ID == id; });
        // The first remaining profile takes over, or none when the list is empty; applyAISettings
        // then falls back to the section's own fields.
        if (s.AI.ActiveProfile == id) {
          s.AI.ActiveProfile = s.AI.Profiles.empty() ? std::string() : s.AI.Profiles.front().ID;
        }
        return base::Err();
      },
      [this](const config::Settings&) {
        session().ShowToast(locales::SettingsAIProfileDeleted());
      });
  aiModelLabel.clear();
}

std::vector<std::string> SettingsPart::shownAISecretKeys() {
  std::vector<std::string> names = splitEnvKeys(aiEnvKeys);
  // Moves the selected variable to the first name when the one selected is no longer in the list,
  // for instance after the names were edited. That is why this getter changes state.
  if (std::find(names.begin(), names.end(), aiSecretKey) == names.end()) {
    aiSecretKey = names.empty() ? std::string() : names.front();
  }
  return names;
}

void SettingsPart::ensureAISecretStatus() {
  const std::vector<std::string> names = splitEnvKeys(aiEnvKeys);
  const std::string sig = aiSecretSignature(aiProfileID, names);
  // One request for each combination of profile and names: repeated calls with the same form stop
  // here.
  if (sig == aiSecretSig) return;
  // Recorded before the request starts, so further calls do not ask again while it runs, and so
  // the completion can tell whether its answer still fits.
  aiSecretSig = sig;
  if (aiProfileID.empty() || names.empty()) {
    aiSecretSet.clear();
    return;
  }
  auto ai = session().services().AI;
  if (!ai) return;
  aiSecretBusy = true;
  auto status = std::make_shared<std::map<std::string, bool>>();
  session().background(
      "ai.secret.status", TaskKind::Normal,
      [ai, status, id = aiProfileID, names](const base::Context&) {
        *status = ai->SecretStatus(id, names);
        return base::Err();
      },
      [this, status, sig](const base::Err& err) {
        aiSecretBusy = false;
        // An answer for another profile or another list of names is stale.
        if (!err && aiSecretSig == sig) aiSecretSet = std::move(*status);
        session().refresh();
      });
}

void SettingsPart::saveAISecret() {
  const std::string key = aiTrim(aiSecretKey);
  // The value is tested only for being empty and is passed on untrimmed, since blanks may belong
  // to it.
  if (aiProfileID.empty() || key.empty() || aiSecretValue.empty()) return;
  auto ai = session().services().AI;
  if (!ai) return;
  // The variable must be part of the saved profile before the service
  // accepts a value for it.
  persistAISettings(false);
  aiSecretBusy = true;
  session().refresh();
  session().background(
      "ai.secret.set", TaskKind::Normal,
      [ai, id = aiProfileID, key, value = aiSecretValue](const base::Context&) {
        return ai->SetEnvSecret(id, key, value);
      },
      [this, key](const base::Err& err) {
        aiSecretBusy = false;
        if (err) {
          session().reportError(err);
        } else {
          // The typed value is dropped only on success; after an error it stays in the field for
          // another try.
          aiSecretValue.clear();
          // Clearing the signature makes the next ensureAISecretStatus read the real state; until
          // then the entry below shows the variable as set.
          aiSecretSig.clear();
          aiSecretSet[key] = true;
          session().ShowToast(locales::SettingsAIProfileSecretSaved());
        }
        session().refresh();
      });
}

void SettingsPart::deleteAISecret() {
  const std::string key = aiTrim(aiSecretKey);
  if (aiProfileID.empty() || key.empty()) return;
  auto ai = session().services().AI;
  if (!ai) return;
  aiSecretBusy = true;
  session().refresh();
  session().background(
      "ai.secret.delete", TaskKind::Normal,
      [ai, id = aiProfileID, key](const base::Context&) { return ai->DeleteEnvSecret(id, key); },
      [this, key](const base::Err& err) {
        aiSecretBusy = false;
        if (err) {
          session().reportError(err);
        } else {
          // The known result is entered directly and the signature stays, so no new status request
          // follows.
          aiSecretSet[key] = false;
          session().ShowToast(locales::SettingsAIProfileSecretDeleted());
        }
        session().refresh();
      });
}

void SettingsPart::setAICommand(std::string command) {
  aiCommand = std::move(command);
  // A probe result holds only for the command it was made with. Resetting the attempt lets the
  // next detection probe the new one; nothing is saved here.
  aiProbe = {};
  aiProbeErr.clear();
  aiModelLabel.clear();
  aiProbeAttempted = false;
}

void SettingsPart::setAIArgs(std::string args) {
  aiArgs = std::move(args);
  // The arguments are part of what was probed, so changing them voids the result just as a new
  // command does.
  aiProbe = {};
  aiProbeErr.clear();
  aiModelLabel.clear();
  aiProbeAttempted = false;
}

void SettingsPart::setAIEnabled(bool on) {
  // With nothing to run the switch stays off, and says what is missing.
  if (on && aiTrim(aiCommand).empty()) {
    // "No agent" is said only when a detection has finished and found none; in other cases the
    // toast asks for a command.
    session().ShowToast(aiDetectedSet && aiDetected.empty() ? locales::SettingsAIEnableNoAgent()
                                                            : locales::SettingsAIEnableNoCommand());
    session().refresh();
    return;
  }
  aiEnabled = on;
  persistAISettings(false);
}

void SettingsPart::setAICommitStylePlain(bool plain) {
  // "conventional" is also what applyAISettings assumes when no style is saved.
  aiCommitStyle = plain ? "plain" : "conventional";
  persistAISettings(false);
}

}  // namespace larkspire::views
