#pragma once

// The repository catalogue as the screens and the shell see it: the
// catalogue service over the database, the settings' git executable for the
// status readings and the recent repositories' folders as further scan
// roots. One per process; every window's Services holds the same one.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/store.h"
#include "logging/slog.h"
#include "model/projects.h"
#include "projects/catalog.h"
#include "service/api/projects_api.h"

namespace larkspire::service {

class Projects final : public ProjectsAPI {
 public:
  // An adapter over svc; a null svc makes every call do nothing.
  Projects(std::shared_ptr<projects::Service> svc, logging::SLogger logger)
      : svc_(std::move(svc)), logger_(std::move(logger)) {}

  void AddRepo(std::string_view path) override;
  void AddRoot(std::string_view path) override;
  void Close() override;
  // Walks at most a few thousand folders on the caller's thread.
  std::string FirstRepo(std::string_view path) override;
  void Hide(std::string_view path) override;
  model::ProjectSnapshot Restore() override;
  void Scan() override;
  void ScanIfStale(std::chrono::nanoseconds maxAge) override;
  model::ProjectSnapshot Snapshot() override;
  void Unhide(std::string_view path) override;

  // fn receives every later snapshot, converted, on the catalogue's thread:
  // it must return at once (the shell only posts it to the main thread).
  void Subscribe(std::function<void(model::ProjectSnapshot)> fn);

  const std::shared_ptr<projects::Service>& service() const { return svc_; }

 private:
  std::shared_ptr<projects::Service> svc_;
  logging::SLogger logger_;  // kept for the catalogue's own lines
};

// The catalogue's snapshot as the model's record; an empty one (Version 0)
// for none.
model::ProjectSnapshot toModel(const std::shared_ptr<const projects::Snapshot>& snap);

// The adapter over a new catalogue: saved in db, its status read with the
// git executable of cfg's settings ("git" without cfg or when unset), scanning
// extraRoots' folders besides its own roots.
std::shared_ptr<Projects> NewProjects(std::shared_ptr<projects::IndexStore> db,
                                      std::shared_ptr<config::Store> cfg, logging::SLogger logger,
                                      std::function<std::vector<std::string>()> extraRoots);

}  // namespace larkspire::service
