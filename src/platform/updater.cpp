/*
 * Loads the update preferences and the last check time once, at construction, and afterwards
 * answers from memory. Each change goes through save(), which rewrites the whole record from the
 * fields, so the file is never read again. The public methods take mu_ and the private ones rely
 * on it being held.
 */
#include "platform/updater.h"

#include <nlohmann/json.hpp>

#include "base/file.h"

namespace larkspire::platform {
namespace {

// Files larger than this are not an updater record.
constexpr size_t kMaxRecord = 4096;

}  // namespace

Updater::Updater(std::string path) : path_(std::move(path)) {
  if (path_.empty()) return;
  auto text = base::ReadFile(path_);
  if (!text || text->size() > kMaxRecord) return;
  // With exceptions off, bad JSON gives a discarded value, which is not an object and so leaves
  // the defaults.
  auto json = nlohmann::json::parse(*text, nullptr, false);
  if (!json.is_object()) return;
  // Each field is judged alone: one of the wrong type keeps its default while the others still
  // load.
  if (auto it = json.find("automaticChecks"); it != json.end() && it->is_boolean()) {
    automaticChecks_ = it->get<bool>();
  }
  if (auto it = json.find("automaticDownloads"); it != json.end() && it->is_boolean()) {
    automaticDownloads_ = it->get<bool>();
  }
  if (auto it = json.find("lastCheck"); it != json.end() && it->is_string()) {
    if (auto when = base::Time::ParseRFC3339(it->get<std::string>())) lastCheck_ = *when;
  }
}

base::Err Updater::save() {
  if (path_.empty()) return nullptr;
  nlohmann::json json = {{"automaticChecks", automaticChecks_},
                         {"automaticDownloads", automaticDownloads_}};
  if (!lastCheck_.IsZero()) json["lastCheck"] = lastCheck_.UTC().RFC3339Nano();
  base::Err err = base::WriteFileAtomic(path_, json.dump(2) + "\n", 0600);
  // Memory already holds the new value when a write fails; the flag makes set() try again even for
  // an equal value, until a write succeeds.
  unsaved_ = err != nullptr;
  return err;
}

base::Err Updater::set(bool& field, bool enabled) {
  if (field == enabled && !unsaved_) return nullptr;
  field = enabled;
  return save();
}

base::Err Updater::CheckNow() {
  std::lock_guard lock(mu_);
  lastCheck_ = base::Time::Now();
  return save();
}

bool Updater::AutomaticChecks() const {
  std::lock_guard lock(mu_);
  return automaticChecks_;
}

base::Err Updater::SetAutomaticChecks(bool enabled) {
  std::lock_guard lock(mu_);
  return set(automaticChecks_, enabled);
}

bool Updater::AutomaticDownloads() const {
  std::lock_guard lock(mu_);
  return automaticDownloads_;
}

base::Err Updater::SetAutomaticDownloads(bool enabled) {
  std::lock_guard lock(mu_);
  return set(automaticDownloads_, enabled);
}

base::Time Updater::LastCheck() const {
  std::lock_guard lock(mu_);
  return lastCheck_;
}

}  // namespace larkspire::platform
