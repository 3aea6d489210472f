#pragma once

// The catalogue of repositories found on this machine, as the repository
// rail and the shell use it. Changes are queued to the catalogue's worker
// and return at once; screens read the catalogue from its snapshots.

#include <chrono>
#include <string>
#include <string_view>

#include "model/projects.h"

namespace larkspire::service {

class ProjectsAPI {
 public:
  virtual ~ProjectsAPI() = default;

  // Adds one folder as a catalogue entry.
  virtual void AddRepo(std::string_view path) = 0;
  // Adds a scan root, then rescans.
  virtual void AddRoot(std::string_view path) = 0;
  // Stops the catalogue; later calls do nothing.
  virtual void Close() = 0;
  // The first repository at or below path; path itself when there is none.
  virtual std::string FirstRepo(std::string_view path) = 0;
  virtual void Hide(std::string_view path) = 0;
  // Loads the saved catalogue, waiting for it, and returns it.
  virtual model::ProjectSnapshot Restore() = 0;
  // Rescans now.
  virtual void Scan() = 0;
  // Rescans when the catalogue is stale, never scanned, or at least maxAge
  // old.
  virtual void ScanIfStale(std::chrono::nanoseconds maxAge) = 0;
  // The latest catalogue; empty (Version 0) before the first. Never waits.
  virtual model::ProjectSnapshot Snapshot() = 0;
  virtual void Unhide(std::string_view path) = 0;
};

}  // namespace larkspire::service
