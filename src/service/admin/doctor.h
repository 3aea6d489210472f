#pragma once

// The pieces of repository maintenance and the repository doctor that stand
// on their own: the object-count parser, the eight checks, the loop that runs
// them into one report, and the rules that turn Git's output into findings.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "logging/slog.h"
#include "model/admin.h"
#include "model/doctor.h"

namespace larkspire::service {

struct repoState;

// The statistics of `count-objects -vH` output: "key: value" lines, keys
// compared exactly, values trimmed; numbers that do not parse give 0, other
// keys and lines are ignored.
model::RepoStats ParseRepoStats(std::string_view text);

// Caps of the doctor, so that a scan stays bounded on any repository.
inline constexpr size_t kDoctorObjectLimit = 50000;
inline constexpr int64_t kDoctorLargeSize = 1 << 20;  // 1 MiB: a blob or file this large counts
inline constexpr size_t kDoctorLargeItems = 20;
inline constexpr size_t kDoctorUntrackedLimit = 2000;
inline constexpr size_t kDoctorFsckLines = 64;
inline constexpr size_t kDoctorFsckLineBytes = 300;
inline constexpr size_t kDoctorFsckDetailBytes = 8192;
inline constexpr size_t kDoctorFsckItems = 10;
inline constexpr size_t kDoctorFailureBytes = 2048;
inline constexpr int64_t kDoctorLooseObjects = 1000;

// One check: its findings, or the error that kept it from finishing. Only
// the object listing writes into the report (Scanned, Limited).
using DoctorCheckFunc = std::function<base::Result<std::vector<model::DoctorFinding>>(
    const base::Context&, repoState&, model::DoctorReport&)>;

struct DoctorCheckDef {
  std::string ID;
  DoctorCheckFunc Run;
};

// The eight checks in their fixed order: fsck, objects, largest, branches,
// refs, clone, lfs, untracked.
const std::vector<DoctorCheckDef>& doctorChecks();

// No error while ctx is live; once it ended, {cancelled, "git.doctor"}
// wrapping the context's error.
base::Err doctorContext(const base::Context& ctx);

// Runs checks in order into one report. A failing check becomes a
// "check.failed" finding and the scan goes on; a context that ends before or
// after any check ends the scan with the cancelled error and no report.
base::Result<model::DoctorReport> runDoctorChecks(const base::Context& ctx, repoState& st,
                                                  const std::vector<DoctorCheckDef>& checks,
                                                  const logging::SLogger& logger);

// Sorts findings in place, stably: by the place of their check in check
// order (unknown checks last), then danger before warning before info.
void doctorSortFindings(std::vector<model::DoctorFinding>& findings);

// The more severe of a and b; a on a tie.
const model::DoctorSeverity& doctorWorse(const model::DoctorSeverity& a,
                                         const model::DoctorSeverity& b);

// text cut to max bytes followed by suffix when longer, never inside a UTF-8
// sequence.
std::string doctorTruncate(std::string_view text, size_t max, std::string_view suffix = "…");

// The finding of fsck's combined output; none when it shows no problem and
// the command succeeded.
std::vector<model::DoctorFinding> doctorFsckFindings(std::string_view text, bool failed);

// The findings of the object statistics: garbage, packable, many loose.
std::vector<model::DoctorFinding> doctorObjectFindings(const model::RepoStats& stats);

}  // namespace larkspire::service
