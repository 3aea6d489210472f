/*
 * Keeps the recent repositories as one JSON list under a single key. Each change rewrites the
 * whole value, and remember and ForgetRecent first read it through Recent, so a process-wide mutex
 * covers their read and write together. Recent itself takes no lock, which is what lets them call
 * it while holding the mutex.
 */
#include "service/core/recent.h"

#include <algorithm>
#include <mutex>

#include "apperr/error.h"
#include "base/strings.h"
#include "model/json.h"
#include "service/core/validate.h"
#include "store/db.h"

namespace larkspire::service {
namespace {

constexpr const char* kRecentKey = "git.recent";
constexpr size_t kMaxRecent = 10;

// One lock for the whole process: every window's service changes the same
// stored list, and a read-change-write of one must not overwrite another's.
std::mutex& recentMu() {
  static std::mutex mu;
  return mu;
}

}  // namespace

RecentRepos::RecentRepos(std::shared_ptr<store::DB> db, logging::SLogger logger)
    : db_(std::move(db)), logger_(std::move(logger)) {}

base::Result<std::vector<model::RecentRepo>> RecentRepos::Recent(const base::Context& ctx) {
  std::vector<model::RecentRepo> list;
  if (!db_) return list;
  auto value = TRY(db_->GetKV(ctx, kRecentKey));
  if (!value || value->empty()) return list;
  // Text that does not parse reads as an empty list rather than an error, so the next remember can
  // replace it.
  if (model::FromJSON(*value, list)) return std::vector<model::RecentRepo>{};
  // Sorted before the cut, so the oldest entries are the ones dropped; equal times keep their
  // stored order.
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& a, const auto& b) { return a.OpenedAt > b.OpenedAt; });
  if (list.size() > kMaxRecent) list.resize(kMaxRecent);
  return list;
}

void RecentRepos::remember(const base::Context& ctx, const std::string& path,
                           const std::string& name, const std::string& branch) {
  if (!db_) return;
  std::lock_guard lock(recentMu());
  // The new entry goes in first and an older one with the same path is skipped below, so reopening
  // moves a repository to the front with fresh name, branch and time.
  std::vector<model::RecentRepo> list{
      model::RecentRepo{path, name, branch, base::Time::Now().UTC()}};
  if (auto current = Recent(ctx)) {
    for (auto& r : *current) {
      if (r.Path != path) list.push_back(std::move(r));
    }
  }
  // Ten stored entries plus a new path make eleven; the last one, the oldest, falls off.
  if (list.size() > kMaxRecent) list.resize(kMaxRecent);
  if (auto err = db_->SetKV(ctx, kRecentKey, model::ToJSON(list))) {
    logger_.Warn("recent repositories write failed", "err", err);
  }
}

base::Err RecentRepos::ForgetRecent(const base::Context& ctx, std::string_view rawPath) {
  if (!db_) return nullptr;
  const std::string path(base::TrimSpace(rawPath));
  if (path.empty()) return Invalid("git.recent.forget", "missing path");
  std::lock_guard lock(recentMu());
  auto list = TRY(Recent(ctx));
  // Paths match exactly, and forgetting one that is not listed still succeeds.
  std::erase_if(list, [&](const model::RecentRepo& r) { return r.Path == path; });
  return apperr::Wrap(apperr::codes::Internal, "git.recent.forget",
                      db_->SetKV(ctx, kRecentKey, model::ToJSON(list)));
}

base::Err RecentRepos::ClearRecent(const base::Context& ctx) {
  if (!db_) return nullptr;
  std::lock_guard lock(recentMu());
  return apperr::Wrap(apperr::codes::Internal, "git.recent.clear",
                      db_->SetKV(ctx, kRecentKey, "[]"));
}

}  // namespace larkspire::service
