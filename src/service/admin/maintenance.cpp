/*
 * Reports object statistics, runs garbage collection and checks the integrity of a repository.
 * Each method looks up the repository's state by id, runs one Git command through its runner and
 * passes a failure through classify under its own operation name. Only RunGC takes the write lock.
 */
#include "git/maintenance.h"

#include <mutex>
#include <string>

#include "base/strings.h"
#include "git/parse_util.h"
#include "service/admin/admin.h"
#include "service/admin/doctor.h"
#include "service/core/classify.h"

namespace larkspire::service {
namespace {

// fsck output beyond this many bytes is cut.
constexpr size_t kFsckOutputBytes = 65536;

// A value that is no number counts as 0, so one odd line does not spoil the other statistics.
int64_t countOf(std::string_view value) {
  return git::parseInt64(value).value_or(0);
}

}  // namespace

model::RepoStats ParseRepoStats(std::string_view text) {
  model::RepoStats stats;
  while (!text.empty()) {
    // nextLine also shortens text, which is what ends the loop.
    std::string_view line = git::nextLine(text);
    size_t sep = line.find(": ");
    // The blank is part of the separator: "count: 12" gives 12, while "count:5" is skipped.
    if (sep == std::string_view::npos) continue;
    std::string_view key = line.substr(0, sep);
    std::string_view value = base::TrimSpace(line.substr(sep + 2));
    if (key == "count") {
      stats.Count = countOf(value);
    } else if (key == "size") {
      // Sizes stay text because they carry their unit, as in "48.00 KiB".
      stats.Size = std::string(value);
    } else if (key == "in-pack") {
      stats.InPack = countOf(value);
    } else if (key == "packs") {
      stats.Packs = countOf(value);
    } else if (key == "size-pack") {
      stats.SizePack = std::string(value);
    } else if (key == "prune-packable") {
      stats.PrunePackable = countOf(value);
    } else if (key == "garbage") {
      stats.Garbage = countOf(value);
    }
  }
  return stats;
}

base::Result<model::RepoStats> Admin::RepoStats(const base::Context& ctx, std::string_view id) {
  auto st = TRY(state(id));
  if (!st->hasGit()) return model::RepoStats{};
  auto out = git::CountObjects(st->runner, ctx);
  if (!out) return base::Fail(classify(ctx, "git.maintenance.stats", out.error()));
  return ParseRepoStats(*out);
}

base::Err Admin::RunGC(const base::Context& ctx, std::string_view id) {
  auto st = TRY(state(id));
  // Held until Git has finished, so GC waits for whoever holds the lock and keeps others out
  // meanwhile.
  std::lock_guard lock(st->write);
  return classify(ctx, "git.maintenance.gc", git::GC(st->runner, ctx));
}

model::FSCKResult Admin::FSCK(const base::Context& ctx, std::string_view id) {
  auto st = state(id);
  // The error travels inside the result, beside the output, so a failed check can still show what
  // fsck printed.
  if (!st) return {"", st.error()};
  git::Result r = git::Fsck((*st)->runner, ctx);
  std::string text = git::CombinedOutput(r);
  text = doctorTruncate(text, kFsckOutputBytes, "\n…");
  return {std::move(text), classify(ctx, "git.maintenance.fsck", r.Err)};
}

}  // namespace larkspire::service
