#include "config/store.h"

#include <errno.h>
#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <string_view>
#include <utility>

#include "apperr/error.h"
#include "base/file.h"
#include "base/time.h"
#include "config/json.h"

namespace larkspire::config {
namespace {

namespace codes = apperr::codes;

constexpr mode_t kFolderMode = 0755;
constexpr mode_t kFileMode = 0600;
// A temporary file of a save this old was left by a process that died while
// saving; a younger one may belong to another instance saving right now.
constexpr std::chrono::seconds kStaleTemporaryAge{60};

// The Op that names the step of the atomic write that failed.
std::string writeStepOp(const base::Err& err) {
  static constexpr std::pair<std::string_view, const char*> kSteps[] = {
      {"create temp", "config.temp"}, {"chmod", "config.chmod"}, {"write", "config.write"},
      {"fsync", "config.sync"},       {"close", "config.close"}, {"rename", "config.rename"},
  };
  if (auto sys = base::As<base::SystemFailure>(err)) {
    for (const auto& [step, op] : kSteps) {
      if (sys->op() == step) return op;
    }
  }
  return "config.write";
}

// Writes the document so that path holds either the old or the new one,
// never a part; when the final rename fails the old file stays in place.
base::Err writeSettings(const std::string& path, const Settings& settings) {
  if (auto err = base::MkdirAll(base::DirName(path), kFolderMode)) {
    return apperr::Wrap(codes::IO, "config.mkdir", err);
  }
  auto text = ToJSON(settings);
  if (!text) return apperr::Wrap(codes::Validation, "config.encode", text.error());
  if (auto err = base::WriteFileAtomic(path, *text, kFileMode)) {
    return apperr::Wrap(codes::IO, writeStepOp(err), err);
  }
  return nullptr;
}

}  // namespace

Store::Store(std::string path, logging::SLogger logger)
    : path_(std::move(path)), logger_(std::move(logger)) {}

Opened Store::Open(std::string path, logging::SLogger logger) {
  std::shared_ptr<Store> store(new Store(std::move(path), std::move(logger)));
  base::Err err = store->load();
  return {std::move(store), std::move(err)};
}

// Runs before the store is handed out, so no other thread can see it yet.
base::Err Store::load() {
  if (auto err = base::MkdirAll(base::DirName(path_), kFolderMode)) {
    return apperr::Wrap(codes::IO, "config.mkdir", err);
  }
  // Leftovers never stop the start: the worst they do is take room.
  (void)base::RemoveStaleTemporaries(path_, kStaleTemporaryAge);
  auto bytes = base::ReadFile(path_);
  if (!bytes) {
    if (base::IsNotExist(bytes.error())) return nullptr;
    return apperr::Wrap(codes::IO, "config.read", bytes.error());
  }

  Settings read = Default();
  if (auto err = FromJSON(*bytes, read)) {
    backUp(*bytes);
    logger_.Warn("settings corrupted; using defaults", "path", path_, "err", err);
    return apperr::Wrapf(codes::Validation, "config.decode", err, "settings.json is corrupt");
  }
  if (auto err = read.ValidateReadable()) {
    backUp(*bytes);
    logger_.Warn("settings from a newer version; using defaults", "path", path_, "err", err);
    return apperr::Wrap(codes::Validation, "config.version", err);
  }

  // A migrated record that cannot be written is still the user's settings:
  // it stays in force (falling back to the defaults would let the next save
  // overwrite them), and the failure is reported.
  base::Err writeErr;
  if (Migrate(read, logger_)) writeErr = writeSettings(path_, read);

  // Repairs reach the file with the next Update, not now.
  if (auto err = read.Validate()) return apperr::Wrap(codes::Validation, "config.validate", err);
  cur_ = std::move(read);
  return writeErr;
}

// Keeps the bytes of an unusable file beside it; a failure never stops Open.
void Store::backUp(const std::string& bytes) const {
  const std::string backup = path_ + ".bak." + base::Time::Now().Local().FileStamp();
  if (auto err = base::WriteFileAtomic(backup, bytes, kFileMode)) {
    logger_.Warn("failed to back up corrupt settings", "path", backup, "err", err);
  }
}

Settings Store::Snapshot() const {
  std::shared_lock lock(mu_);
  return cur_;
}

uint64_t Store::Revision() const {
  std::shared_lock lock(mu_);
  return rev_;
}

Updated Store::Update(const Edit& edit) {
  if (!edit) return {Snapshot(), apperr::New(codes::Validation, "config.update", "nil update")};

  // Held across the edit and the write: updates are serialised and readers
  // never see settings that are not on disk.
  std::unique_lock lock(mu_);
  Settings next = cur_;
  if (auto err = edit(next)) return {cur_, err};
  next.Version = CurrentVersion;
  if (auto err = next.Validate()) {
    return {cur_, apperr::Wrap(codes::Validation, "config.validate", err)};
  }
  if (auto err = writeSettings(path_, next)) return {cur_, err};
  cur_ = std::move(next);
  ++rev_;
  return {cur_, nullptr};
}

Updated Store::Reset() {
  return Update([](Settings& settings) {
    settings = Default();
    return base::Err();
  });
}

}  // namespace larkspire::config
