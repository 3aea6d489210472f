/*
 * Wraps a project discovery service for callers that work with model types. Calls go through a
 * null check on svc_, so without a service the commands do nothing and the queries return an empty
 * snapshot; FirstRepo needs no service at all. Snapshots come back as shared pointers to const
 * data, and toModel copies them into plain values, both for direct reads and for subscribers.
 * NewProjects builds the service and hands it to the wrapper.
 */
#include "service/projects.h"

#include <utility>

#include "base/path.h"
#include "projects/discovery.h"

namespace larkspire::service {

namespace {

// The path as handed on: cleaned; empty stays empty.
std::string cleaned(std::string_view path) {
  return path.empty() ? std::string() : base::CleanPath(path);
}

}  // namespace

// Copies field by field, so the result stays valid after the shared snapshot is released. A null
// snapshot gives a default-constructed model.
model::ProjectSnapshot toModel(const std::shared_ptr<const projects::Snapshot>& snap) {
  model::ProjectSnapshot out;
  if (!snap) return out;
  out.Repos.reserve(snap->Repos.size());
  for (const projects::Repo& r : snap->Repos) {
    out.Repos.push_back(model::ProjectRepo{r.Path, r.Name, r.Remote, r.Branch, r.Mtime});
  }
  out.Roots = snap->Roots;
  out.Hidden = snap->Hidden;
  out.Scanning = snap->Scanning;
  out.Stale = snap->Stale;
  out.ScannedAt = snap->ScannedAt;
  out.Err = snap->Err;
  out.Version = snap->Version;
  for (const auto& [path, s] : snap->Stats) {
    out.Stats.emplace(path, model::ProjectStat{.Upstream = s.Upstream,
                                               .Ahead = s.Ahead,
                                               .Behind = s.Behind,
                                               .Dirty = s.Dirty,
                                               .DetachedHead = s.DetachedHead,
                                               .NotRepo = s.NotRepo});
  }
  return out;
}

void Projects::AddRepo(std::string_view path) {
  if (svc_) svc_->AddRepo(cleaned(path));
}

void Projects::AddRoot(std::string_view path) {
  if (svc_) svc_->AddRoot(cleaned(path));
}

void Projects::Close() {
  if (svc_) svc_->Close();
}

std::string Projects::FirstRepo(std::string_view path) {
  return projects::FirstRepo(path);
}

// The path is passed on as given, without the cleaning that AddRepo and AddRoot do.
void Projects::Hide(std::string_view path) {
  if (svc_) svc_->Hide(path);
}

// Reads the snapshot only after the service's Restore has returned, so the caller needs no second
// call to get the state that follows it.
model::ProjectSnapshot Projects::Restore() {
  if (!svc_) return {};
  svc_->Restore();
  return toModel(svc_->Snapshot());
}

void Projects::Scan() {
  if (svc_) svc_->Scan();
}

void Projects::ScanIfStale(std::chrono::nanoseconds maxAge) {
  if (svc_) svc_->ScanIfStale(maxAge);
}

model::ProjectSnapshot Projects::Snapshot() {
  return svc_ ? toModel(svc_->Snapshot()) : model::ProjectSnapshot{};
}

void Projects::Unhide(std::string_view path) {
  if (svc_) svc_->Unhide(path);
}

// An empty fn is dropped here, since calling it later would throw. Each notification converts the
// snapshot anew, so fn owns what it receives.
void Projects::Subscribe(std::function<void(model::ProjectSnapshot)> fn) {
  if (!svc_ || !fn) return;
  svc_->Subscribe(
      [fn = std::move(fn)](const std::shared_ptr<const projects::Snapshot>& s) { fn(toModel(s)); });
}

std::shared_ptr<Projects> NewProjects(std::shared_ptr<projects::IndexStore> db,
                                      std::shared_ptr<config::Store> cfg, logging::SLogger logger,
                                      std::function<std::vector<std::string>()> extraRoots) {
  // Holds cfg by value to keep the store alive, and reads the setting on every call rather than
  // once here. With no store the name is plain "git".
  std::function<std::string()> gitBinary = [cfg] {
    return cfg ? cfg->Snapshot().Git.Binary : std::string("git");
  };
  // The logger is copied here because the wrapper below takes it too.
  auto svc = projects::Service::New(projects::Deps{.Store = std::move(db),
                                                   .ExtraRoots = std::move(extraRoots),
                                                   .Home = {},
                                                   .GitBinary = std::move(gitBinary),
                                                   .Logger = logger,
                                                   .Now = nullptr,
                                                   .Test = {}});
  return std::make_shared<Projects>(std::move(svc), std::move(logger));
}

}  // namespace larkspire::service
