#include <memory>
#include <utility>

#include "apperr/error.h"
#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/clone/clone_part.h"
#include "views/repos/requests.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

bool cloneCancelled(const base::Err& err) {
  return err && (base::Is(err, base::Canceled) || apperr::Is(err, apperr::codes::Cancelled));
}

}  // namespace

std::string cloneDirName(std::string_view url) {
  // "https://user:secret@host" would otherwise name the folder, and with it
  // the toast, after the secret.
  if (const size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    const std::string_view rest = url.substr(scheme + 3);
    const size_t at = rest.find('@');
    if (at != std::string_view::npos && rest.substr(0, at).find('/') == std::string_view::npos) {
      url = rest.substr(at + 1);
    }
  }
  while (url.ends_with('/')) url.remove_suffix(1);
  if (url.size() >= 4 && url.ends_with(".git")) url.remove_suffix(4);
  if (const size_t cut = url.find_last_of("/\\"); cut != std::string_view::npos) {
    url = url.substr(cut + 1);
  }
  return url.empty() ? std::string("repository") : std::string(url);
}

std::string initRepoNameProblem(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
    return "repository name must be a folder name";
  }
  return {};
}

namespace {

// The dialog's text for a failed clone: what the code means and, when Git
// said it, why.
std::string cloneProblemText(const base::Err& err) {
  std::string text = errorText(err);
  if (const auto said = base::As<apperr::GitReason>(err)) text += "\n" + said->Said;
  return text;
}

}  // namespace

void ClonePart::openClone() {
  cloneOpen = true;
  cloneProblem.clear();
  session().refresh();
}

void ClonePart::closeClone() {
  cloneOpen = false;
  session().refresh();
}

void ClonePart::cloneCloseOrCancel() {
  if (session().cloneBusy()) {
    cancelClone();
  } else {
    closeClone();
  }
}

void ClonePart::chooseCloneDir() {
  SessionPart& s = session();
  if (!s.host()) return;
  base::Result<std::string> picked = s.host()->PickFolder(L::WorkbenchCloneChoose());
  if (!picked) {
    s.reportError(picked.error());
    s.refresh();
    return;
  }
  if (base::TrimSpace(*picked).empty()) return;
  cloneDir = base::JoinPath(*picked, cloneDirName(cloneURL));
  s.refresh();
}

void ClonePart::startClone() {
  SessionPart& s = session();
  if (s.cloneBusy()) return;
  if (base::TrimSpace(cloneURL).empty() || base::TrimSpace(cloneDir).empty()) {
    s.ShowError(L::ErrorsValidation(), std::string(apperr::codes::Validation));
    s.refresh();
    return;
  }
  auto repositories = s.services().Repositories();
  if (!repositories) return;
  cloneProblem.clear();
  model::CloneRequest req;
  req.URL = cloneURL;
  req.Dir = cloneDir;
  req.Depth = cloneShallow ? 1 : 0;
  req.RecurseSubmodules = cloneSubmodules;
  req.Partial = clonePartial;
  req.SingleBranch = cloneSingleBranch;
  req.Branch = cloneBranch;
  auto out = std::make_shared<model::Repo>();
  s.background(
      "git.clone", TaskKind::Clone,
      [repositories, req = std::move(req), out](const base::Context& ctx) -> base::Err {
        base::Result<model::Repo> got = repositories->Clone(ctx, req);
        if (!got) return got.error();
        *out = std::move(*got);
        return nullptr;
      },
      [this, out](const base::Err& err) {
        SessionPart& s = session();
        if (cloneCancelled(err)) {
          s.clearError();
          s.ShowToast(L::WorkbenchCloneCanceled());
        } else if (err) {
          s.reportError(err);
          cloneProblem = cloneProblemText(err);
          // The banner's recovery steps for these lie under the dialog.
          if (apperr::Is(err, apperr::codes::GitAuth) ||
              apperr::Is(err, apperr::codes::GitMissing)) {
            cloneOpen = false;
          }
        } else {
          s.clearError();
          cloneOpen = false;
          cloneURL.clear();
          cloneDir.clear();
          cloneBranch.clear();
          s.ShowToast(L::WorkbenchCloneDone(out->Name));
          s.requests.ask(repos::Open{out->ID.empty() ? out->Root : out->ID});
        }
        s.refresh();
      });
}

void ClonePart::cancelClone() {
  SessionPart& s = session();
  if (CancelFunc cancel = s.cloneCancel()) cancel();
  s.refresh();
}

void ClonePart::NewRepository() {
  SessionPart& s = session();
  initRepoOpen = true;
  initRepoBusy = false;
  initRepoName.clear();
  if (s.gitRepo && !s.gitRepo->Root.empty()) {
    std::string root = base::CleanPath(s.gitRepo->Root);
    initRepoParent = base::DirName(root);
  }
  s.refresh();
}

void ClonePart::closeNewRepository() {
  initRepoOpen = false;
  session().refresh();
}

void ClonePart::chooseInitParent() {
  SessionPart& s = session();
  if (!s.host()) return;
  base::Result<std::string> picked = s.host()->PickFolder(L::WorkbenchNewRepositoryTitle());
  if (!picked || base::TrimSpace(*picked).empty()) return;
  initRepoParent = *picked;
  s.refresh();
}

void ClonePart::createRepository() {
  SessionPart& s = session();
  auto repositories = s.services().Repositories();
  if (initRepoBusy || !repositories) return;
  const std::string parent(base::TrimSpace(initRepoParent));
  const std::string name(base::TrimSpace(initRepoName));
  if (parent.empty() || name.empty()) {
    s.reportError(apperr::New(apperr::codes::Validation, "git.init", "missing parent or name"));
    s.refresh();
    return;
  }
  if (std::string problem = initRepoNameProblem(name); !problem.empty()) {
    s.reportError(apperr::New(apperr::codes::Validation, "git.init", std::move(problem)));
    s.refresh();
    return;
  }
  const std::string path = base::CleanPath(base::JoinPath(parent, name));
  initRepoBusy = true;
  auto out = std::make_shared<model::Repo>();
  s.background(
      "git.init", TaskKind::Normal,
      [repositories, path, out](const base::Context& ctx) -> base::Err {
        base::Result<model::Repo> got = repositories->Init(ctx, path);
        if (!got) return got.error();
        *out = std::move(*got);
        return nullptr;
      },
      [this, out](const base::Err& err) {
        SessionPart& s = session();
        initRepoBusy = false;
        if (err) {
          s.reportError(err);
        } else {
          s.clearError();
          initRepoOpen = false;
          initRepoParent.clear();
          initRepoName.clear();
          s.ShowToast(L::WorkbenchRepoCreated(out->Name));
          s.requests.ask(repos::Open{out->ID.empty() ? out->Root : out->ID});
        }
        s.refresh();
      });
}

}  // namespace larkspire::views
