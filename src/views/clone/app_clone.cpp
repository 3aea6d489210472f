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
  if (session().cloneBusy) {
    cancelClone();
  } else {
    closeClone();
  }
}

void ClonePart::chooseCloneDir() {
  SessionPart& a = session();
  if (!a.host) return;
  base::Result<std::string> picked = a.host->PickFolder(L::WorkbenchCloneChoose());
  if (!picked) {
    a.reportError(picked.error());
    a.refresh();
    return;
  }
  if (base::TrimSpace(*picked).empty()) return;
  cloneDir = base::JoinPath(*picked, cloneDirName(cloneURL));
  a.refresh();
}

void ClonePart::startClone() {
  SessionPart& a = session();
  if (a.cloneBusy) return;
  if (base::TrimSpace(cloneURL).empty() || base::TrimSpace(cloneDir).empty()) {
    a.ShowError(L::ErrorsValidation(), std::string(apperr::codes::Validation));
    a.refresh();
    return;
  }
  auto repositories = a.services.Repositories();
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
  a.background(
      "git.clone", TaskKind::Clone,
      [repositories, req = std::move(req), out](const base::Context& ctx) -> base::Err {
        base::Result<model::Repo> got = repositories->Clone(ctx, req);
        if (!got) return got.error();
        *out = std::move(*got);
        return nullptr;
      },
      [this, out](const base::Err& err) {
        SessionPart& a = session();
        if (cloneCancelled(err)) {
          a.clearError();
          a.ShowToast(L::WorkbenchCloneCanceled());
        } else if (err) {
          a.reportError(err);
          cloneProblem = cloneProblemText(err);
          // The banner's recovery steps for these lie under the dialog.
          if (apperr::Is(err, apperr::codes::GitAuth) ||
              apperr::Is(err, apperr::codes::GitMissing)) {
            cloneOpen = false;
          }
        } else {
          a.clearError();
          cloneOpen = false;
          cloneURL.clear();
          cloneDir.clear();
          cloneBranch.clear();
          a.ShowToast(L::WorkbenchCloneDone(out->Name));
          a.requests.ask(repos::Open{out->ID.empty() ? out->Root : out->ID});
        }
        a.refresh();
      });
}

void ClonePart::cancelClone() {
  SessionPart& a = session();
  if (CancelFunc cancel = a.cloneCancel) cancel();
  a.refresh();
}

void ClonePart::NewRepository() {
  SessionPart& a = session();
  initRepoOpen = true;
  initRepoBusy = false;
  initRepoName.clear();
  if (a.gitRepo && !a.gitRepo->Root.empty()) {
    std::string root = base::CleanPath(a.gitRepo->Root);
    initRepoParent = base::DirName(root);
  }
  a.refresh();
}

void ClonePart::closeNewRepository() {
  initRepoOpen = false;
  session().refresh();
}

void ClonePart::chooseInitParent() {
  SessionPart& a = session();
  if (!a.host) return;
  base::Result<std::string> picked = a.host->PickFolder(L::WorkbenchNewRepositoryTitle());
  if (!picked || base::TrimSpace(*picked).empty()) return;
  initRepoParent = *picked;
  a.refresh();
}

void ClonePart::createRepository() {
  SessionPart& a = session();
  auto repositories = a.services.Repositories();
  if (initRepoBusy || !repositories) return;
  const std::string parent(base::TrimSpace(initRepoParent));
  const std::string name(base::TrimSpace(initRepoName));
  if (parent.empty() || name.empty()) {
    a.reportError(apperr::New(apperr::codes::Validation, "git.init", "missing parent or name"));
    a.refresh();
    return;
  }
  if (std::string problem = initRepoNameProblem(name); !problem.empty()) {
    a.reportError(apperr::New(apperr::codes::Validation, "git.init", std::move(problem)));
    a.refresh();
    return;
  }
  const std::string path = base::CleanPath(base::JoinPath(parent, name));
  initRepoBusy = true;
  auto out = std::make_shared<model::Repo>();
  a.background(
      "git.init", TaskKind::Normal,
      [repositories, path, out](const base::Context& ctx) -> base::Err {
        base::Result<model::Repo> got = repositories->Init(ctx, path);
        if (!got) return got.error();
        *out = std::move(*got);
        return nullptr;
      },
      [this, out](const base::Err& err) {
        SessionPart& a = session();
        initRepoBusy = false;
        if (err) {
          a.reportError(err);
        } else {
          a.clearError();
          initRepoOpen = false;
          initRepoParent.clear();
          initRepoName.clear();
          a.ShowToast(L::WorkbenchRepoCreated(out->Name));
          a.requests.ask(repos::Open{out->ID.empty() ? out->Root : out->ID});
        }
        a.refresh();
      });
}

}  // namespace larkspire::views
