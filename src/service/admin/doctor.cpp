#include "service/admin/doctor.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include "apperr/error.h"
#include "base/rooted.h"
#include "base/strings.h"
#include "base/time.h"
#include "git/blob.h"
#include "git/maintenance.h"
#include "git/parse_util.h"
#include "service/admin/admin.h"
#include "service/admin/lfs.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"

namespace larkspire::service {
namespace {

namespace code = model::doctor_code;
namespace check = model::doctor_check;
namespace severity = model::doctor_severity;
namespace action = model::doctor_action;
using Findings = std::vector<model::DoctorFinding>;

constexpr std::string_view kDoctorOp = "git.doctor";

model::DoctorFinding finding(const std::string& checkID, const model::DoctorSeverity& sev,
                             const std::string& findingCode, int64_t count,
                             const model::DoctorAction& fix = action::None) {
  model::DoctorFinding f;
  f.Check = checkID;
  f.Severity = sev;
  f.Code = findingCode;
  f.Count = count;
  f.Action = fix;
  return f;
}

base::Result<Findings> failed(const base::Context& ctx, const base::Err& err) {
  return base::Fail(classify(ctx, kDoctorOp, err));
}

// ---- the checks, in check order ---------------------------------------------

base::Result<Findings> doctorFSCK(const base::Context& ctx, repoState& st, model::DoctorReport&) {
  git::Result r = git::Fsck(st.runner, ctx);
  TRY(doctorContext(ctx));
  std::string text = git::CombinedOutput(r);
  if (r.Err && text.empty()) return failed(ctx, r.Err);
  return doctorFsckFindings(text, r.Err != nullptr);
}

base::Result<Findings> doctorObjects(const base::Context& ctx, repoState& st,
                                     model::DoctorReport&) {
  auto out = git::CountObjects(st.runner, ctx);
  if (!out) return failed(ctx, out.error());
  return doctorObjectFindings(ParseRepoStats(*out));
}

struct blob {
  std::string path;
  int64_t size = 0;
};

base::Result<Findings> doctorLargest(const base::Context& ctx, repoState& st,
                                     model::DoctorReport& report) {
  auto listing = git::ListObjects(st.runner, ctx, kDoctorObjectLimit);
  if (!listing) return failed(ctx, listing.error());
  report.Scanned = static_cast<int64_t>(listing->Objects.size());
  if (listing->Limited) report.Limited = true;
  if (listing->Objects.empty()) return Findings{};

  std::unordered_map<std::string, std::string> pathOf;
  pathOf.reserve(listing->Objects.size());
  std::vector<std::string> ids;
  ids.reserve(listing->Objects.size());
  for (auto& object : listing->Objects) {
    ids.push_back(object.ID);
    pathOf[object.ID] = std::move(object.Path);
  }
  auto infos = git::ObjectInfos(st.runner, ctx, ids);
  if (!infos) return failed(ctx, infos.error());

  std::vector<blob> blobs;
  for (const auto& info : *infos) {
    if (info.Type != "blob" || info.Size < kDoctorLargeSize) continue;
    auto at = pathOf.find(info.ID);
    blobs.push_back(blob{at == pathOf.end() ? std::string() : at->second, info.Size});
  }
  if (blobs.empty()) return Findings{};
  std::sort(blobs.begin(), blobs.end(), [](const blob& a, const blob& b) {
    return a.size != b.size ? a.size > b.size : a.path < b.path;
  });
  if (blobs.size() > kDoctorLargeItems) blobs.resize(kDoctorLargeItems);
  auto f = finding(check::Largest, severity::Info, code::ObjectsLarge,
                   static_cast<int64_t>(blobs.size()));
  for (auto& b : blobs) f.Items.push_back({std::move(b.path), b.size});
  return Findings{std::move(f)};
}

base::Result<Findings> doctorBranches(const base::Context& ctx, repoState& st,
                                      model::DoctorReport&) {
  auto merged = git::MergedBranches(st.runner, ctx);
  if (!merged) {
    // A repository without a commit has nothing merged; that is no failure.
    if (!ctx.Err() && !git::HeadResolves(st.runner, ctx)) return Findings{};
    return failed(ctx, merged.error());
  }
  std::string current = git::CurrentBranch(st.runner, ctx);
  auto f = finding(check::Branches, severity::Info, code::BranchesMerged, 0, action::DeleteMerged);
  for (auto& name : *merged) {
    if (name != current) f.Items.push_back({std::move(name), 0});
  }
  if (f.Items.empty()) return Findings{};
  f.Count = static_cast<int64_t>(f.Items.size());
  return Findings{std::move(f)};
}

base::Result<Findings> doctorRefs(const base::Context& ctx, repoState& st, model::DoctorReport&) {
  auto branches = git::BranchUpstreams(st.runner, ctx);
  if (!branches) return failed(ctx, branches.error());
  std::map<std::string, std::vector<std::string>> goneByRemote;  // remotes in byte order
  for (auto& b : *branches) {
    if (b.Name.empty() || b.Upstream.empty()) continue;
    if (base::ToLower(b.Track).find("gone") == std::string::npos) continue;
    // A local upstream (".") has no remote to prune.
    std::string remote = b.Remote.empty() ? b.Upstream.substr(0, b.Upstream.find('/')) : b.Remote;
    if (!remote.empty() && remote != ".") goneByRemote[remote].push_back(std::move(b.Name));
  }
  Findings found;
  for (auto& [remote, names] : goneByRemote) {
    auto f = finding(check::Refs, severity::Warning, code::RefsGone,
                     static_cast<int64_t>(names.size()), action::PruneRemote);
    f.ActionRef = remote;
    for (auto& name : names) f.Items.push_back({std::move(name), 0});
    found.push_back(std::move(f));
  }
  return found;
}

base::Result<Findings> doctorClone(const base::Context& ctx, repoState& st, model::DoctorReport&) {
  bool shallow = st.repo.Shallow;
  if (auto now = git::IsShallowRepository(st.runner, ctx)) shallow = *now;
  auto partial = git::HasPromisorRemote(st.runner, ctx);
  if (!partial) return failed(ctx, partial.error());
  Findings found;
  if (shallow) found.push_back(finding(check::Clone, severity::Info, code::CloneShallow, 1));
  if (*partial) found.push_back(finding(check::Clone, severity::Info, code::ClonePartial, 1));
  return found;
}

base::Result<Findings> doctorLFS(const base::Context& ctx, repoState& st, model::DoctorReport&) {
  model::LFSHealth health = lfsHealth(ctx, st);
  if (!health.Used) return Findings{};
  if (!health.Installed) {
    return Findings{finding(check::LFS, severity::Warning, code::LFSMissing, 1)};
  }
  if (health.Pending > 0) {
    return Findings{
        finding(check::LFS, severity::Warning, code::LFSPending, health.Pending, action::LFSPull)};
  }
  return Findings{finding(check::LFS, severity::Info, code::LFSUsed, 1)};
}

base::Result<Findings> doctorUntracked(const base::Context& ctx, repoState& st,
                                       model::DoctorReport&) {
  if (st.repo.Bare) return Findings{};
  git::Runner runner = st.runner;
  runner.Dir = st.repo.Root;
  auto root = base::Root::Open(st.repo.Root);
  if (!root) return failed(ctx, root.error());

  auto f = finding(check::Untracked, severity::Warning, code::WorktreeUntrackedLarge, 0);
  size_t examined = 0;
  auto err = git::StreamUntracked(runner, ctx, [&](std::string_view path) {
    if (++examined > kDoctorUntrackedLimit) return false;
    // The entry itself: a link adds only its target's name to a commit, so
    // it is never a large file, wherever it points.
    auto info = root->Lstat(path);
    if (info && S_ISREG(info->st_mode) && info->st_size >= kDoctorLargeSize) {
      f.Items.push_back({std::string(path), static_cast<int64_t>(info->st_size)});
    }
    return f.Items.size() < kDoctorLargeItems;
  });
  if (err) return failed(ctx, err);
  if (f.Items.empty()) return Findings{};
  f.Count = static_cast<int64_t>(f.Items.size());
  return Findings{std::move(f)};
}

// The code and text of a check's failure.
std::pair<std::string, std::string> failureOf(const base::Err& err) {
  std::string errCode = apperr::CodeOf(err);
  if (errCode.empty()) errCode = apperr::codes::Internal;
  return {errCode, doctorTruncate(err->what(), kDoctorFailureBytes)};
}

}  // namespace

const std::vector<DoctorCheckDef>& doctorChecks() {
  static const std::vector<DoctorCheckDef> checks = {
      {check::Fsck, doctorFSCK},       {check::Objects, doctorObjects},
      {check::Largest, doctorLargest}, {check::Branches, doctorBranches},
      {check::Refs, doctorRefs},       {check::Clone, doctorClone},
      {check::LFS, doctorLFS},         {check::Untracked, doctorUntracked},
  };
  return checks;
}

base::Err doctorContext(const base::Context& ctx) {
  base::Err err = ctx.Err();
  return err ? apperr::Wrap(apperr::codes::Cancelled, std::string(kDoctorOp), err) : nullptr;
}

const model::DoctorSeverity& doctorWorse(const model::DoctorSeverity& a,
                                         const model::DoctorSeverity& b) {
  return model::DoctorSeverityRank(b) > model::DoctorSeverityRank(a) ? b : a;
}

void doctorSortFindings(std::vector<model::DoctorFinding>& findings) {
  std::map<std::string, size_t> position;
  const auto& checks = doctorChecks();
  for (size_t i = 0; i < checks.size(); ++i) position[checks[i].ID] = i;
  auto placeOf = [&](const model::DoctorFinding& f) {
    auto at = position.find(f.Check);
    return at == position.end() ? checks.size() : at->second;
  };
  std::stable_sort(findings.begin(), findings.end(),
                   [&](const model::DoctorFinding& a, const model::DoctorFinding& b) {
                     size_t pa = placeOf(a), pb = placeOf(b);
                     if (pa != pb) return pa < pb;
                     return model::DoctorSeverityRank(a.Severity) >
                            model::DoctorSeverityRank(b.Severity);
                   });
}

std::string doctorTruncate(std::string_view text, size_t max, std::string_view suffix) {
  if (text.size() <= max) return std::string(text);
  size_t cut = max;
  // Back up over continuation bytes so no UTF-8 sequence is split.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + std::string(suffix);
}

std::vector<model::DoctorFinding> doctorFsckFindings(std::string_view text, bool commandFailed) {
  std::vector<std::string> kept;
  int64_t errors = 0, warnings = 0, problems = 0;
  while (!text.empty()) {
    std::string_view line = base::TrimSpace(git::nextLine(text));
    if (line.empty()) continue;
    if (kept.size() < kDoctorFsckLines) kept.push_back(doctorTruncate(line, kDoctorFsckLineBytes));
    std::string lower = base::ToLower(line);
    bool isError = lower.starts_with("error");
    bool isWarning = lower.starts_with("warning");
    if (isError) ++errors;
    if (isWarning) ++warnings;
    if (isError || isWarning || lower.starts_with("missing") || lower.starts_with("broken") ||
        lower.starts_with("bad ")) {
      ++problems;
    }
  }
  if (problems == 0 && !commandFailed) return {};

  auto f = finding(check::Fsck, errors > 0 || commandFailed ? severity::Danger : severity::Warning,
                   code::FsckProblems, 0, action::Fsck);
  f.Count = errors > 0     ? errors
            : warnings > 0 ? warnings
            : problems > 0 ? problems
                           : static_cast<int64_t>(kept.size());
  f.Detail = doctorTruncate(base::Join(kept, "\n"), kDoctorFsckDetailBytes);
  for (size_t i = 0; i < kept.size() && i < kDoctorFsckItems; ++i) f.Items.push_back({kept[i], 0});
  return {std::move(f)};
}

std::vector<model::DoctorFinding> doctorObjectFindings(const model::RepoStats& stats) {
  std::vector<model::DoctorFinding> found;
  if (stats.Garbage >= 1) {
    found.push_back(finding(check::Objects, severity::Warning, code::ObjectsGarbage, stats.Garbage,
                            action::GC));
  }
  if (stats.PrunePackable >= 1) {
    found.push_back(finding(check::Objects, severity::Info, code::ObjectsPackable,
                            stats.PrunePackable, action::GC));
  }
  if (stats.Count >= kDoctorLooseObjects) {
    auto f = finding(check::Objects, severity::Info, code::ObjectsLoose, stats.Count, action::GC);
    f.Detail = stats.Size;
    found.push_back(std::move(f));
  }
  return found;
}

base::Result<model::DoctorReport> runDoctorChecks(const base::Context& ctx, repoState& st,
                                                  const std::vector<DoctorCheckDef>& checks,
                                                  const logging::SLogger& logger) {
  model::DoctorReport report;
  report.CheckedAt = base::Time::Now();
  for (const auto& def : checks) {
    TRY(doctorContext(ctx));
    auto found = def.Run(ctx, st, report);
    // A check that ended with the context is cancelled, whatever it returned.
    TRY(doctorContext(ctx));
    model::DoctorCheck record;
    record.ID = def.ID;
    if (!found) {
      auto [errCode, text] = failureOf(found.error());
      auto f = finding(def.ID, severity::Danger, code::CheckFailed, 1);
      f.Detail = text;
      f.ErrCode = errCode;
      report.Findings.push_back(std::move(f));
      record.Severity = severity::Danger;
      record.Findings = 1;
      record.Failed = true;
      record.ErrCode = errCode;
      record.Detail = text;
      logger.Warn("repository doctor check failed", "check", def.ID, "code", errCode, "error",
                  text);
    } else {
      record.Severity = severity::Ok;
      for (const auto& f : *found) record.Severity = doctorWorse(record.Severity, f.Severity);
      record.Findings = static_cast<int64_t>(found->size());
      for (auto& f : *found) report.Findings.push_back(std::move(f));
    }
    report.Checks.push_back(std::move(record));
  }
  doctorSortFindings(report.Findings);
  logger.Info("repository doctor scanned", "findings", static_cast<int64_t>(report.Findings.size()),
              "objects", report.Scanned, "limited", report.Limited);
  return report;
}

base::Result<model::DoctorReport> Admin::RepoDoctor(const base::Context& ctx, std::string_view id) {
  TRY(doctorContext(ctx));
  auto st = TRY(state(id));
  if (!st->hasGit()) {
    return base::Fail(
        apperr::New(apperr::codes::GitNotRepo, std::string(kDoctorOp), "no git repository"));
  }
  return runDoctorChecks(ctx, *st, doctorChecks(), logger());
}

}  // namespace larkspire::service
