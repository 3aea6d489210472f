// The Git hooks dialog's state: the list and samples, the toggle, the sample
// install, and the editor's read and save. Each completion is dropped when
// another repository is shown; a save's ends its busy state whatever happens.

#include <memory>
#include <utility>

#include "locales/catalog_gen.h"
#include "views/hooks/hooks_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

constexpr std::string_view kSampleSuffix = ".sample";

bool shownRepo(const SessionPart& a, const std::string& id) {
  return a.gitRepo && a.gitRepo->ID == id;
}

// The open repository's id when a hooks task can start: a root, no opening
// and the hooks role; else empty.
std::string hooksRepoID(const SessionPart& a) {
  if (!a.services.Hooks() || !a.gitRepo || a.gitRepo->Root.empty() || a.gitOpening) return {};
  return a.gitRepo->ID;
}

}  // namespace

std::string hookSampleShortName(std::string_view sample) {
  if (sample.size() >= kSampleSuffix.size() && sample.ends_with(kSampleSuffix)) {
    return std::string(sample.substr(0, sample.size() - kSampleSuffix.size()));
  }
  return std::string(sample);
}

bool hookUsesCRLF(std::string_view script) {
  const size_t lf = script.find('\n');
  return lf != std::string_view::npos && lf > 0 && script[lf - 1] == '\r';
}

std::string hookEditorShown(std::string_view script) {
  std::string out;
  out.reserve(script.size());
  for (size_t i = 0; i < script.size(); ++i) {
    if (script[i] == '\r' && i + 1 < script.size() && script[i + 1] == '\n') continue;
    out += script[i];
  }
  return out;
}

std::string hookEditorScript(std::string_view shown, bool crlf) {
  if (!crlf) return std::string(shown);
  std::string out;
  out.reserve(shown.size() + shown.size() / 16);
  for (char c : shown) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void HooksPart::openHooks() {
  if (hooksRepoID(session()).empty()) return;
  hooksOpen = true;
  reloadHooks();
  session().refresh();
}

void HooksPart::closeHooks() {
  hooksOpen = false;
  session().refresh();
}

void HooksPart::reloadHooks() {
  SessionPart& a = session();
  const std::string id = hooksRepoID(a);
  if (id.empty()) return;
  hooksBusy = true;
  struct lists {
    std::vector<model::Hook> hooks;
    std::vector<std::string> samples;
  };
  auto out = std::make_shared<lists>();
  auto hooks = a.services.Hooks();
  a.background(
      "git.hooks", TaskKind::Normal,
      [hooks, id, out](const base::Context& ctx) -> base::Err {
        base::Result<std::vector<model::Hook>> found = hooks->Hooks(ctx, id);
        if (!found) return found.error();
        out->hooks = std::move(*found);
        base::Result<std::vector<std::string>> samples = hooks->HookSamples(ctx, id);
        if (!samples) return samples.error();
        out->samples = std::move(*samples);
        return nullptr;
      },
      [this, id, out](const base::Err& err) {
        SessionPart& a = session();
        if (!shownRepo(a, id)) return;
        hooksBusy = false;
        if (err) {
          a.reportError(err);
        } else {
          gitHooks = std::move(out->hooks);
          gitHookSamples = std::move(out->samples);
        }
        a.refresh();
      });
}

void HooksPart::toggleHook(const model::Hook& hook) {
  SessionPart& a = session();
  const std::string id = hooksRepoID(a);
  if (id.empty() || hooksBusy) return;
  hooksBusy = true;
  const bool enable = !hook.Enabled;
  const std::string name = hook.Name;
  auto hooks = a.services.Hooks();
  a.background(
      "git.hooks.toggle", TaskKind::Normal,
      [hooks, id, name, enable](const base::Context& ctx) {
        return hooks->SetHookEnabled(ctx, id, name, enable);
      },
      [this, id, name, enable](const base::Err& err) {
        SessionPart& a = session();
        if (!shownRepo(a, id)) return;
        hooksBusy = false;
        if (err) {
          a.reportError(err);
        } else {
          a.ShowToast(enable ? L::WorkbenchHookEnabled(name) : L::WorkbenchHookDisabled(name));
          reloadHooks();
        }
        a.refresh();
      });
}

void HooksPart::installHookSample(const std::string& sample) {
  SessionPart& a = session();
  const std::string id = hooksRepoID(a);
  if (id.empty() || hooksBusy) return;
  hooksBusy = true;
  auto installed = std::make_shared<std::string>();
  auto hooks = a.services.Hooks();
  a.background(
      "git.hooks.install", TaskKind::Normal,
      [hooks, id, sample, installed](const base::Context& ctx) -> base::Err {
        base::Result<std::string> got = hooks->InstallHookSample(ctx, id, sample);
        if (!got) return got.error();
        *installed = std::move(*got);
        return nullptr;
      },
      [this, id, installed](const base::Err& err) {
        SessionPart& a = session();
        if (!shownRepo(a, id)) return;
        hooksBusy = false;
        if (err) {
          a.reportError(err);
        } else {
          a.clearError();
          a.ShowToast(L::WorkbenchHookInstalled(*installed));
          reloadHooks();
        }
        a.refresh();
      });
}

void HooksPart::openHookEditor(const model::Hook& hook) {
  SessionPart& a = session();
  const std::string id = hooksRepoID(a);
  if (id.empty() || hooksBusy || !hooksOpen) return;
  hooksBusy = true;
  const std::string name = hook.Name;
  auto text = std::make_shared<std::string>();
  auto hooks = a.services.Hooks();
  a.background(
      "git.hooks.read", TaskKind::Normal,
      [hooks, id, name, text](const base::Context& ctx) -> base::Err {
        base::Result<std::string> got = hooks->HookContent(ctx, id, name);
        if (!got) return got.error();
        *text = std::move(*got);
        return nullptr;
      },
      [this, id, name, text](const base::Err& err) {
        SessionPart& a = session();
        if (!shownRepo(a, id)) return;
        hooksBusy = false;
        if (err) {
          a.reportError(err);  // the list stays
        } else if (hooksOpen) {
          a.clearError();
          hookEditorName = name;
          hookEditorText = std::move(*text);
          hookEditorOpen = true;
          hooksOpen = false;
        }
        a.refresh();
      });
}

void HooksPart::setHookEditorShown(std::string_view shown) {
  hookEditorText = hookEditorScript(shown, hookUsesCRLF(hookEditorText));
}

void HooksPart::saveHookEditor() {
  SessionPart& a = session();
  if (hookEditorName.empty() || hookEditorBusy || !a.services.Hooks() || !a.gitRepo) return;
  const std::string id = a.gitRepo->ID;
  const std::string name = hookEditorName;
  const std::string text = hookEditorText;  // later edits are not part of this save
  hookEditorBusy = true;
  auto hooks = a.services.Hooks();
  a.background(
      "git.hooks.save", TaskKind::Normal,
      [hooks, id, name, text](const base::Context& ctx) {
        return hooks->SaveHookContent(ctx, id, name, text);
      },
      [this, id, name](const base::Err& err) {
        SessionPart& a = session();
        hookEditorBusy = false;
        if (!shownRepo(a, id) || !hookEditorOpen || hookEditorName != name) {
          a.refresh();
          return;
        }
        if (err) {
          a.reportError(err);  // the editor keeps the text
          a.refresh();
          return;
        }
        a.clearError();
        hookEditorOpen = false;
        hookEditorName.clear();
        hookEditorText.clear();
        a.ShowToast(L::WorkbenchHookSaved(name));
        openHooks();
        a.refresh();
      });
}

void HooksPart::cancelHookEditor() {
  if (hookEditorBusy) return;
  hookEditorOpen = false;
  hookEditorName.clear();
  hookEditorText.clear();
  openHooks();
  session().refresh();
}

void HooksPart::closeHookEditor() {
  hookEditorOpen = false;
  session().refresh();
}

void HooksPart::resetHooks() {
  static_cast<HooksState&>(*this) = HooksState{};
}

}  // namespace larkspire::views
