#pragma once

// Records of the repository doctor: its checks, their findings and the fixes
// the findings offer.

#include <cstdint>
#include <string>
#include <vector>

#include "base/time.h"

namespace larkspire::model {

// How serious a finding is, ordered ok < info < warning < danger.
using DoctorSeverity = std::string;

namespace doctor_severity {
inline const DoctorSeverity Ok = "ok";
inline const DoctorSeverity Info = "info";
inline const DoctorSeverity Warning = "warning";
inline const DoctorSeverity Danger = "danger";
}  // namespace doctor_severity

// The place of a severity in the order ok < info < warning < danger (0 to 3);
// -1 for any other text, so an unknown value never outranks a known one. The
// texts themselves do not sort in that order.
int DoctorSeverityRank(const DoctorSeverity& severity);

// The fix a finding offers; empty for none.
using DoctorAction = std::string;

namespace doctor_action {
inline const DoctorAction None = "";
inline const DoctorAction Fsck = "fsck";
inline const DoctorAction GC = "gc";
inline const DoctorAction DeleteMerged = "delete-merged";
inline const DoctorAction PruneRemote = "prune-remote";
inline const DoctorAction LFSPull = "lfs-pull";
}  // namespace doctor_action

// Values of DoctorCheck::ID and DoctorFinding::Check, in check order.
namespace doctor_check {
inline const std::string Fsck = "fsck";
inline const std::string Objects = "objects";
inline const std::string Largest = "largest";
inline const std::string Branches = "branches";
inline const std::string Refs = "refs";
inline const std::string Clone = "clone";
inline const std::string LFS = "lfs";
inline const std::string Untracked = "untracked";
}  // namespace doctor_check

// Values of DoctorFinding::Code.
namespace doctor_code {
inline const std::string FsckProblems = "fsck.problems";
inline const std::string ObjectsGarbage = "objects.garbage";
inline const std::string ObjectsPackable = "objects.packable";
inline const std::string ObjectsLoose = "objects.loose";
inline const std::string ObjectsLarge = "objects.large";
inline const std::string BranchesMerged = "branches.merged";
inline const std::string RefsGone = "refs.gone";
inline const std::string CloneShallow = "clone.shallow";
inline const std::string ClonePartial = "clone.partial";
inline const std::string LFSMissing = "lfs.missing";
inline const std::string LFSPending = "lfs.pending";
inline const std::string LFSUsed = "lfs.used";
inline const std::string WorktreeUntrackedLarge = "worktree.untracked-large";
inline const std::string CheckFailed = "check.failed";  // the check itself could not run
}  // namespace doctor_code

// One check of the doctor.
struct DoctorCheck {
  std::string ID;           // one of doctor_check
  DoctorSeverity Severity;  // the highest severity of its findings; "ok" when none
  int64_t Findings = 0;     // number of its findings
  bool Failed = false;      // the check itself failed to run
  std::string ErrCode;      // error code of that failure
  std::string Detail;       // text of that failure, cut at 2048 bytes followed by "…"
};

// One thing a finding concerns.
struct DoctorItem {
  std::string Name;  // object, branch, ref or path
  int64_t Size = 0;  // its size in bytes, when it has one
};

// One finding of the doctor.
struct DoctorFinding {
  std::string Check;  // id of the check that made it
  DoctorSeverity Severity;
  std::string Code;               // one of doctor_code
  int64_t Count = 0;              // how many things it concerns
  std::string Detail;             // short description
  std::vector<DoctorItem> Items;  // the things concerned
  DoctorAction Action;            // fix offered
  std::string ActionRef;          // the ref or path the fix applies to, when it needs one
  std::string ErrCode;            // error code when the finding reports a failure
};

// The result of the repository doctor.
struct DoctorReport {
  std::vector<DoctorCheck> Checks;      // one per check, in check order
  std::vector<DoctorFinding> Findings;  // all findings, in a fixed order by code
  int64_t Scanned = 0;                  // objects examined
  bool Limited = false;                 // the object scan stopped at its limit
  base::Time CheckedAt;                 // when the report was made

  // The findings of one check (the id compared exactly), in report order.
  std::vector<DoctorFinding> FindingsFor(const std::string& checkID) const;
};

}  // namespace larkspire::model
