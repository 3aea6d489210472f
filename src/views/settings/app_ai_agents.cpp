// The AI tab's agent block: finding installed agents, choosing one, the
// connection test (probe), sign-in and the model select. The slow steps run
// as background tasks; every field is touched on the main thread.

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <map>
#include <memory>

#include "base/path.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/frame.h"
#include "views/session/session_part.h"
#include "views/settings/settings_part.h"

namespace larkspire::views {
namespace {

std::string agentTrim(std::string_view s) {
  return std::string(base::TrimSpace(s));
}

// Whether value stands in label as a whole: not inside a longer word.
bool labelNamesValue(std::string_view label, std::string_view value) {
  // The cast matters: std::isalnum is undefined for a negative char, which bytes of UTF-8 text can
  // be.
  auto wordChar = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
  };
  // Tries each occurrence, not just the first: for "pro" in "improper pro" the one at 2 sits
  // inside a word and fails, the one at 9 passes. The value must not be empty, since front() and
  // back() are read below; modelChoices checks that before it calls.
  for (size_t at = label.find(value); at != std::string_view::npos;
       at = label.find(value, at + 1)) {
    const size_t end = at + value.size();
    // An edge of the value that is no word character is a boundary by itself, whatever stands next
    // to it in the label.
    const bool before = at == 0 || !wordChar(label[at - 1]) || !wordChar(value.front());
    const bool after = end == label.size() || !wordChar(label[end]) || !wordChar(value.back());
    if (before && after) return true;
  }
  return false;
}

// format with its "%s" markers replaced by values, in order; a marker
// inside a value is left as it is.
std::string agentFill(std::string_view format, std::initializer_list<std::string_view> values) {
  std::string out;
  auto value = values.begin();
  for (size_t at = 0;;) {
    const size_t marker = format.find("%s", at);
    // When the values run out, the rest of the format is copied as it stands, further markers
    // included; values without a marker are dropped.
    if (marker == std::string_view::npos || value == values.end()) {
      out.append(format.substr(at));
      return out;
    }
    out.append(format.substr(at, marker - at)).append(*value++);
    // The search goes on in the format, past the marker, and never looks at the text just
    // inserted.
    at = marker + 2;
  }
}

}  // namespace

// Shortens the command to its last path element: "/usr/bin/agent" with the argument "--fast" reads
// "agent --fast". A command ending in "/" or in "/." has no usable last element and is shown
// whole.
std::string agentCommandLabel(std::string_view command, const std::vector<std::string>& args) {
  const std::string cmd = agentTrim(command);
  std::string last = cmd;
  if (size_t slash = cmd.find_last_of('/'); slash != std::string::npos) {
    last = cmd.substr(slash + 1);
  }
  std::string label = (last.empty() || last == ".") ? std::string(command) : last;
  if (!args.empty()) label += " " + base::Join(args, " ");
  return label;
}

void SettingsPart::detectAgents() {
  if (aiDetecting) return;
  auto ai = session().services().AI;
  if (!ai) return;
  aiDetecting = true;
  // The task writes only to this shared vector; the fields change in the completion below. Both
  // lambdas hold the pointer, so it outlives this method.
  auto found = std::make_shared<std::vector<model::AgentCandidate>>();
  session().background(
      "ai.detect", TaskKind::Quiet,
      [ai, found](const base::Context&) {
        *found = ai->DetectAgents();
        return base::Err();
      },
      [this, found](const base::Err& err) {
        // Cleared on failure too, or the guard at the top would block every later detection.
        aiDetecting = false;
        if (err) {
          aiProbeErr = errorText(err);
        } else {
          aiDetected = std::move(*found);
          // Tells "looked and found none" from "not looked yet"; setAIEnabled picks its toast by
          // it.
          aiDetectedSet = true;
          afterAIDetect();
        }
        session().refresh();
      });
}

void SettingsPart::afterAIDetect() {
  if (agentTrim(aiCommand).empty()) {
    // Only a single find is chosen without asking. With none or several the command stays empty
    // until the user picks one.
    if (aiDetected.size() == 1) selectAgent(aiDetected.front());
    return;
  }
  // A configured command is probed once after detection: a running probe, an earlier attempt, a
  // result or an error each keep this from starting another.
  if (!aiProbing && !aiProbeAttempted && aiProbe.Name.empty() && aiProbeErr.empty()) {
    probeAgent();
  }
}

// Compares the arguments as text joined by blanks, the form in which selectAgent writes them into
// aiArgs.
bool SettingsPart::agentMatches(const model::AgentCandidate& candidate) const {
  return candidate.Command == agentTrim(aiCommand) &&
         base::Join(candidate.Args, " ") == agentTrim(aiArgs);
}

bool SettingsPart::anyAgentMatches() const {
  return std::any_of(aiDetected.begin(), aiDetected.end(),
                     [this](const model::AgentCandidate& c) { return agentMatches(c); });
}

void SettingsPart::selectAgent(const model::AgentCandidate& candidate) {
  aiCommand = candidate.Command;
  aiArgs = base::Join(candidate.Args, " ");
  // The old result, error and model label belong to the previous command, so they go before the
  // new one is saved and probed.
  aiProbe = {};
  aiProbeErr.clear();
  aiModelLabel.clear();
  aiProbeAttempted = false;
  persistAISettings(false);
  probeAgent();
}

void SettingsPart::clickAgentCard(const model::AgentCandidate& candidate) {
  // A second click on the chosen card is ignored while its probe runs or once it has answered.
  // After a failed probe aiProbe is empty, so the click tries again.
  if (agentMatches(candidate) && (aiProbing || !aiProbe.Name.empty())) return;
  selectAgent(candidate);
}

void SettingsPart::probeAgent() {
  auto ai = session().services().AI;
  if (!ai) return;
  // Command and arguments are copied here on the main thread; the task must not read the form,
  // which can change while it runs.
  const std::string command = agentTrim(aiCommand);
  const std::vector<std::string> args = base::Fields(aiArgs);
  // Marks the attempt before the task starts, so that afterAIDetect does not launch a second probe
  // and aiProbeSummary knows a test was made.
  aiProbeAttempted = true;
  aiProbing = true;
  aiProbeErr.clear();
  session().refresh();
  auto result = std::make_shared<model::AgentProbe>();
  session().background(
      "ai.probe", TaskKind::Normal,
      [ai, command, args, result](const base::Context& ctx) {
        auto probe = ai->Probe(ctx, command, args);
        if (!probe) return probe.error();
        *result = std::move(*probe);
        return base::Err();
      },
      [this, result](const base::Err& err) {
        aiProbing = false;
        if (err) {
          aiProbe = {};
          aiProbeErr = errorText(err) + " · " + err->what();
        } else {
          aiProbe = std::move(*result);
          aiProbeErr.clear();
          // An agent answers now: a toast saying there is none is over.
          withdrawToast(session(), locales::SettingsAIEnableNoAgent());
          withdrawToast(session(), locales::SettingsAIEnableNoCommand());
          // As long as the agent asks for sign-in the chosen model is left alone;
          // authenticateAgent probes again afterwards and the choice is settled then.
          if (!aiProbe.NeedsAuth) {
            aiModelLabel.clear();
            const auto& models = aiProbe.Models;
            std::string model;
            if (!models.empty()) {
              // Matches by name as well as by value, so a model given by its name is replaced by
              // its value: "Fast" becomes "m1" if the agent offers "m1" under that name.
              auto byChoice = std::find_if(models.begin(), models.end(), [&](const auto& m) {
                return m.Value == aiModel || m.Name == aiModel;
              });
              auto byCurrent = std::find_if(models.begin(), models.end(), [&](const auto& m) {
                return m.Value == aiProbe.Current;
              });
              // The user's choice wins, then the agent's current model, then the first offered.
              // With no models offered the value stays empty, which modelChoices lists as the
              // default entry.
              model = byChoice != models.end()    ? byChoice->Value
                      : byCurrent != models.end() ? byCurrent->Value
                                                  : models.front().Value;
            }
            aiModel = std::move(model);
          }
          persistAISettings(false);
        }
        session().refresh();
      });
}

// The order of the checks matters: a new probe leaves the previous aiProbe in place while it runs,
// so the running state must be tested before the old result is read.
AgentCardLine SettingsPart::agentCardLine(const model::AgentCandidate& candidate,
                                          bool matches) const {
  if (!matches) return {};
  if (aiProbing) return {locales::SettingsAITesting(), AgentLineTone::Muted};
  if (!aiProbeErr.empty()) return {locales::SettingsAIProbeFailed(), AgentLineTone::Danger};
  if (aiProbe.NeedsAuth) return {locales::SettingsAINeedsSignIn(), AgentLineTone::Danger};
  if (!aiProbe.Name.empty()) {
    std::string who = agentTrim(aiProbe.Version);
    // Falls back from the version to the agent's own name, then to the candidate's, if trimming
    // leaves nothing.
    if (who.empty()) who = agentTrim(aiProbe.Name);
    if (who.empty()) who = candidate.Name;
    return {agentFill(locales::SettingsAIConnected(), {who}), AgentLineTone::Success};
  }
  return {};
}

// Empty unless the last probe has finished, succeeded and needs no sign-in.
std::string SettingsPart::aiProbeSummary() const {
  if (!aiProbeAttempted || aiProbing || !aiProbeErr.empty() || aiProbe.NeedsAuth) return {};
  std::string who = agentTrim(aiProbe.Title);
  if (who.empty()) who = agentTrim(aiProbe.Name);
  if (who.empty()) who = agentCommandLabel(agentTrim(aiCommand), base::Fields(aiArgs));
  // Without a version no blank is left over.
  return agentTrim(agentFill(locales::SettingsAIProbeOK(), {who, agentTrim(aiProbe.Version)}));
}

// Each word is quoted for the shell: the text is pasted into a terminal, and
// the arguments come from the agent.
std::string SettingsPart::authCommand(const model::AgentAuthMethod& method) const {
  // Built from the command and the method's own arguments; those in aiArgs are not part of it.
  std::vector<std::string> parts;
  if (std::string cmd = agentTrim(aiCommand); !cmd.empty()) {
    parts.push_back(base::ShellWord(cmd));
  }
  for (const std::string& arg : method.Args) parts.push_back(base::ShellWord(arg));
  return base::Join(parts, " ");
}

void SettingsPart::copyAuthCommand(const model::AgentAuthMethod& method) {
  if (session().host()) session().host()->Copy(authCommand(method));
  session().ShowToast(locales::WorkbenchCopied());
  session().refresh();
}

void SettingsPart::openAuthLink(const model::AgentAuthMethod& method) {
  if (method.Link.empty() || !session().host()) return;
  if (base::Err err = session().host()->OpenURL(method.Link)) session().reportError(err);
  session().refresh();
}

void SettingsPart::authenticateAgent(const model::AgentAuthMethod& method) {
  // One sign-in at a time; the flag is released in the completion whether it succeeds or fails.
  if (aiAuthBusy) return;
  auto ai = session().services().AI;
  if (!ai) return;
  const std::string command = agentTrim(aiCommand);
  const std::vector<std::string> args = base::Fields(aiArgs);
  aiAuthBusy = true;
  aiAuthErr.clear();
  session().refresh();
  session().background(
      "ai.authenticate", TaskKind::Normal,
      [ai, command, args, id = method.ID](const base::Context& ctx) {
        return ai->Authenticate(ctx, command, args, id);
      },
      [this](const base::Err& err) {
        aiAuthBusy = false;
        if (err) {
          aiAuthErr = errorText(err);
          session().reportError(err);
          session().refresh();
          return;
        }
        aiAuthErr.clear();
        session().clearError();
        session().ShowToast(locales::SettingsAISignedIn());
        // Probes anew because the stored result still says that sign-in is needed and may lack the
        // models. probeAgent also refreshes the screen.
        probeAgent();
      });
}

// Labels and values run in parallel, and index 0 is always the default entry with an empty value,
// so labels.front() is valid for the callers.
SettingsChoices SettingsPart::modelChoices() const {
  SettingsChoices out;
  out.labels.push_back(locales::SettingsAIModelDefault());
  out.values.emplace_back();
  std::vector<std::string> labels;
  std::map<std::string, int> count;
  for (const model::AgentModel& m : aiProbe.Models) {
    std::string label = agentTrim(m.Name);
    if (label.empty()) label = m.Value;
    // Counts plain labels first, so that the loop below knows about a duplicate already at its
    // first occurrence.
    ++count[label];
    labels.push_back(std::move(label));
  }
  for (size_t i = 0; i < labels.size(); ++i) {
    const std::string& value = aiProbe.Models[i].Value;
    std::string label = labels[i];
    // Two models named "Fast" with values "f1" and "f2" become "Fast · f1" and "Fast · f2"; a
    // label that already names its value gets no suffix.
    if (count[label] > 1 && !value.empty() && !labelNamesValue(label, value)) {
      label += " · " + value;
    }
    out.labels.push_back(std::move(label));
    out.values.push_back(value);
  }
  return out;
}

std::string SettingsPart::shownModelLabel() {
  const SettingsChoices choices = modelChoices();
  const auto& labels = choices.labels;
  // Keeps the remembered label while it is still offered; otherwise derives it from aiModel and
  // stores it. A model that is not in the list shows the default label.
  if (std::find(labels.begin(), labels.end(), aiModelLabel) == labels.end()) {
    auto it = std::find(choices.values.begin(), choices.values.end(), aiModel);
    aiModelLabel = it == choices.values.end()
                       ? labels.front()
                       : labels[static_cast<size_t>(it - choices.values.begin())];
  }
  return aiModelLabel;
}

void SettingsPart::chooseModelLabel(const std::string& label) {
  const SettingsChoices choices = modelChoices();
  auto it = std::find(choices.labels.begin(), choices.labels.end(), label);
  if (it == choices.labels.end()) return;
  aiModelLabel = label;
  const std::string& value = choices.values[static_cast<size_t>(it - choices.labels.begin())];
  // The label is remembered even when the model stays the same, but only a real change is saved.
  if (value == aiModel) return;
  aiModel = value;
  persistAISettings(false);
}

}  // namespace larkspire::views
