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

// Completions call this because the shown repository can change while a task runs. With no
// repository open it is false, so a late result is dropped then too.
bool shownRepo(const SessionPart& s, const std::string& id) {
  return s.gitRepo && s.gitRepo->ID == id;
}

// The open repository's id when a hooks task can start: a root, no opening
// and the hooks role; else empty.
std::string hooksRepoID(const SessionPart& s) {
  if (!s.services().Hooks() || !s.gitRepo || s.gitRepo->Root.empty() || s.gitOpening) return {};
  return s.gitRepo->ID;
}

}  // namespace

// Cuts one trailing suffix: "pre-commit.sample" gives "pre-commit", and a name without the suffix
// comes back whole.
std::string hookSampleShortName(std::string_view sample) {
  if (sample.size() >= kSampleSuffix.size() && sample.ends_with(kSampleSuffix)) {
    return std::string(sample.substr(0, sample.size() - kSampleSuffix.size()));
  }
  return std::string(sample);
}

// Only the first line break decides: "a\r\nb\n" counts as CRLF, "a\nb\r\n" does not. A script with
// no line break, or one that starts with "\n", is not CRLF.
bool hookUsesCRLF(std::string_view script) {
  const size_t lf = script.find('\n');
  return lf != std::string_view::npos && lf > 0 && script[lf - 1] == '\r';
}

// Drops a '\r' only when '\n' follows it directly, so "a\r\nb\rc" becomes "a\nb\rc" and a lone
// '\r' survives.
std::string hookEditorShown(std::string_view script) {
  std::string out;
  out.reserve(script.size());
  for (size_t i = 0; i < script.size(); ++i) {
    if (script[i] == '\r' && i + 1 < script.size() && script[i + 1] == '\n') continue;
    out += script[i];
  }
  return out;
}

// The way back from hookEditorShown. With crlf set, every '\n' gets a '\r' before it, so the input
// must hold bare '\n' only: "a\r\n" would turn into "a\r\r\n".
std::string hookEditorScript(std::string_view shown, bool crlf) {
  if (!crlf) return std::string(shown);
  std::string out;
  // Room for one line break in 16 characters; a script with shorter lines just makes the string
  // grow.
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

// Does not stop on hooksBusy, unlike the toggle, the install and the editor's read: opening the
// dialog must be able to read the lists at any time.
void HooksPart::reloadHooks() {
  SessionPart& s = session();
  const std::string id = hooksRepoID(s);
  if (id.empty()) return;
  hooksBusy = true;
  struct lists {
    std::vector<model::Hook> hooks;
    std::vector<std::string> samples;
  };
  // Shared by both lambdas: the work fills it, and the part's own fields change only in the
  // completion.
  auto out = std::make_shared<lists>();
  auto hooks = s.services().Hooks();
  s.background(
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
        SessionPart& s = session();
        // Returns before touching hooksBusy, which by now may stand for a task of the repository
        // shown instead.
        if (!shownRepo(s, id)) return;
        hooksBusy = false;
        if (err) {
          s.reportError(err);
        } else {
          // Both lists are replaced together, so when either read fails the earlier two stay.
          gitHooks = std::move(out->hooks);
          gitHookSamples = std::move(out->samples);
        }
        s.refresh();
      });
}

void HooksPart::toggleHook(const model::Hook& hook) {
  SessionPart& s = session();
  const std::string id = hooksRepoID(s);
  if (id.empty() || hooksBusy) return;
  hooksBusy = true;
  const bool enable = !hook.Enabled;
  // Copied, since the hook is a reference and may not outlive this call, while both lambdas need
  // the name later.
  const std::string name = hook.Name;
  auto hooks = s.services().Hooks();
  s.background(
      "git.hooks.toggle", TaskKind::Normal,
      [hooks, id, name, enable](const base::Context& ctx) {
        return hooks->SetHookEnabled(ctx, id, name, enable);
      },
      [this, id, name, enable](const base::Err& err) {
        SessionPart& s = session();
        if (!shownRepo(s, id)) return;
        hooksBusy = false;
        if (err) {
          s.reportError(err);
        } else {
          s.ShowToast(enable ? L::WorkbenchHookEnabled(name) : L::WorkbenchHookDisabled(name));
          // Sets hooksBusy again, so another toggle or install stays refused until the new list
          // has landed.
          reloadHooks();
        }
        s.refresh();
      });
}

void HooksPart::installHookSample(const std::string& sample) {
  SessionPart& s = session();
  const std::string id = hooksRepoID(s);
  if (id.empty() || hooksBusy) return;
  hooksBusy = true;
  // Carries the string the install returns over to the completion, which names it in the toast.
  auto installed = std::make_shared<std::string>();
  auto hooks = s.services().Hooks();
  s.background(
      "git.hooks.install", TaskKind::Normal,
      [hooks, id, sample, installed](const base::Context& ctx) -> base::Err {
        base::Result<std::string> got = hooks->InstallHookSample(ctx, id, sample);
        if (!got) return got.error();
        *installed = std::move(*got);
        return nullptr;
      },
      [this, id, installed](const base::Err& err) {
        SessionPart& s = session();
        if (!shownRepo(s, id)) return;
        hooksBusy = false;
        if (err) {
          s.reportError(err);
        } else {
          s.clearError();
          s.ShowToast(L::WorkbenchHookInstalled(*installed));
          reloadHooks();
        }
        s.refresh();
      });
}

// Reads the script first and swaps the list for the editor only once the text is there.
void HooksPart::openHookEditor(const model::Hook& hook) {
  SessionPart& s = session();
  const std::string id = hooksRepoID(s);
  if (id.empty() || hooksBusy || !hooksOpen) return;
  hooksBusy = true;
  const std::string name = hook.Name;
  auto text = std::make_shared<std::string>();
  auto hooks = s.services().Hooks();
  s.background(
      "git.hooks.read", TaskKind::Normal,
      [hooks, id, name, text](const base::Context& ctx) -> base::Err {
        base::Result<std::string> got = hooks->HookContent(ctx, id, name);
        if (!got) return got.error();
        *text = std::move(*got);
        return nullptr;
      },
      [this, id, name, text](const base::Err& err) {
        SessionPart& s = session();
        if (!shownRepo(s, id)) return;
        hooksBusy = false;
        if (err) {
          s.reportError(err);  // the list stays
        } else if (hooksOpen) {
          // hooksOpen is checked again here because the list can be closed during the read; the
          // text is then dropped and no editor opens.
          s.clearError();
          hookEditorName = name;
          hookEditorText = std::move(*text);
          hookEditorOpen = true;
          hooksOpen = false;
        }
        s.refresh();
      });
}

// The old text is asked for its line ending before it is replaced, so a CRLF script stays CRLF
// through edits. Once the text has no line break left, later ones are plain '\n'.
void HooksPart::setHookEditorShown(std::string_view shown) {
  hookEditorText = hookEditorScript(shown, hookUsesCRLF(hookEditorText));
}

void HooksPart::saveHookEditor() {
  SessionPart& s = session();
  if (hookEditorName.empty() || hookEditorBusy || !s.services().Hooks() || !s.gitRepo) return;
  const std::string id = s.gitRepo->ID;
  const std::string name = hookEditorName;
  const std::string text = hookEditorText;  // later edits are not part of this save
  hookEditorBusy = true;
  auto hooks = s.services().Hooks();
  s.background(
      "git.hooks.save", TaskKind::Normal,
      [hooks, id, name, text](const base::Context& ctx) {
        return hooks->SaveHookContent(ctx, id, name, text);
      },
      [this, id, name](const base::Err& err) {
        SessionPart& s = session();
        // Cleared before the checks below: left set, it would block every later save and cancel,
        // also after a switch to another repository.
        hookEditorBusy = false;
        // The name is compared too, since the editor can be closed and opened on another hook
        // while this save runs; that hook's text must not be cleared.
        if (!shownRepo(s, id) || !hookEditorOpen || hookEditorName != name) {
          s.refresh();
          return;
        }
        if (err) {
          s.reportError(err);  // the editor keeps the text
          s.refresh();
          return;
        }
        s.clearError();
        hookEditorOpen = false;
        hookEditorName.clear();
        hookEditorText.clear();
        s.ShowToast(L::WorkbenchHookSaved(name));
        openHooks();
        s.refresh();
      });
}

void HooksPart::cancelHookEditor() {
  // Refused during a save, whose completion closes the editor on success and keeps the text on
  // failure.
  if (hookEditorBusy) return;
  hookEditorOpen = false;
  hookEditorName.clear();
  hookEditorText.clear();
  openHooks();
  session().refresh();
}

// Unlike cancelling, this works during a save and does not bring the list back. The save still
// runs, but its completion finds the editor closed and only refreshes.
void HooksPart::closeHookEditor() {
  hookEditorOpen = false;
  session().refresh();
}

void HooksPart::resetHooks() {
  // Assigns just the HooksState base, so each field declared there returns to its default,
  // including ones added later.
  static_cast<HooksState&>(*this) = HooksState{};
}

}  // namespace larkspire::views
