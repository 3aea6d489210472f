// The doctor's texts, groups, staleness and copied report: plain functions.

#include <string>

#include "locales/catalog_gen.h"
#include "views/framework/format.h"
#include "views/health/health_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

std::string num(int64_t n) {
  return std::to_string(n);
}

}  // namespace

// The list is built once, on the first call, and handed out by reference. Its order is the order
// of the dialog's groups. doctorGroups makes groups only for the checks named here, so a new check
// needs an entry here as well as a label in doctorCheckLabel.
const std::vector<std::string>& doctorCheckOrder() {
  static const std::vector<std::string> order = {"fsck", "objects", "largest", "branches",
                                                 "refs", "clone",   "lfs",     "untracked"};
  return order;
}

// Any other text, the empty one included, ranks 0, below "info". The numbers serve only for
// comparison, when doctorGroups looks for the worst finding.
int doctorSeverityRank(std::string_view severity) {
  if (severity == "danger") return 3;
  if (severity == "warning") return 2;
  if (severity == "info") return 1;
  return 0;
}

std::string doctorCheckLabel(std::string_view check) {
  if (check == "fsck") return L::WorkbenchDoctorGroupFSCK();
  if (check == "objects") return L::WorkbenchDoctorGroupObjects();
  if (check == "largest") return L::WorkbenchDoctorGroupLargest();
  if (check == "branches") return L::WorkbenchDoctorGroupBranches();
  if (check == "refs") return L::WorkbenchDoctorGroupRefs();
  if (check == "clone") return L::WorkbenchDoctorGroupClone();
  if (check == "lfs") return L::WorkbenchDoctorGroupLFS();
  if (check == "untracked") return L::WorkbenchDoctorGroupUntracked();
  // An unknown check appears under its own identifier, so its heading is not blank.
  return std::string(check);
}

std::string doctorSeverityLabel(std::string_view severity) {
  if (severity == "danger") return L::WorkbenchDoctorSeverityDanger();
  if (severity == "warning") return L::WorkbenchDoctorSeverityWarning();
  if (severity == "info") return L::WorkbenchDoctorSeverityInfo();
  return L::WorkbenchDoctorSeverityOK();
}

std::string doctorActionLabel(std::string_view action) {
  if (action == "gc") return L::WorkbenchDoctorActionGC();
  if (action == "fsck") return L::WorkbenchDoctorActionFSCK();
  if (action == "lfs-pull") return L::WorkbenchDoctorActionLFSPull();
  if (action == "prune-remote") return L::WorkbenchDoctorActionPrune();
  if (action == "delete-merged") return L::WorkbenchDoctorActionDeleteMerged();
  // An unknown action has an empty label. The dialog makes a button for every finding with a
  // non-empty action, so a new action needs its label above.
  return {};
}

// The code alone picks the sentence, and most sentences take the count as text. Detail goes only
// into the "objects.loose" sentence; for "check.failed" the sentence names the check, and the
// callers add Detail below it. An unknown code is returned as it is.
std::string doctorFindingText(const model::DoctorFinding& f) {
  const std::string& c = f.Code;
  const std::string n = num(f.Count);
  if (c == "fsck.problems") return L::WorkbenchDoctorFSCKProblems(n);
  if (c == "objects.garbage") return L::WorkbenchMaintenanceGarbage(n);
  if (c == "objects.packable") return L::WorkbenchDoctorPackable(n);
  if (c == "objects.loose") return L::WorkbenchDoctorLooseObjects(n, f.Detail);
  if (c == "objects.large") return L::WorkbenchDoctorLargeObjects(n);
  if (c == "branches.merged") return L::WorkbenchDoctorMergedBranches(n);
  if (c == "refs.gone") return L::WorkbenchDoctorGoneRefs(n);
  if (c == "clone.shallow") return L::WorkbenchDoctorShallow();
  if (c == "clone.partial") return L::WorkbenchDoctorPartial();
  if (c == "lfs.pending") return L::WorkbenchDoctorLFSPending(n);
  if (c == "lfs.used") return L::WorkbenchDoctorLFSUsed();
  if (c == "lfs.missing") return L::WorkbenchDoctorLFSMissing();
  if (c == "worktree.untracked-large") return L::WorkbenchDoctorUntrackedLarge(n);
  if (c == "check.failed") return L::WorkbenchDoctorCheckFailed(doctorCheckLabel(f.Check));
  return c;
}

std::string doctorItemText(const model::DoctorItem& item) {
  // A size of zero or less counts as no size, and the name stands alone.
  if (item.Size > 0) return formatBytes(item.Size) + "  " + item.Name;
  return item.Name;
}

// Goes through all findings once per check, so groups follow doctorCheckOrder and findings keep
// the report's order inside a group. Groups hold indices, not copies, and fit only this report
// while its Findings stay unchanged. Example: findings 0 lfs/warning, 1 fsck/info, 2 fsck/danger
// give fsck {1, 2} with worst "danger", then lfs {0} with worst "warning".
std::vector<DoctorGroup> doctorGroups(const model::DoctorReport& report) {
  std::vector<DoctorGroup> groups;
  for (const std::string& check : doctorCheckOrder()) {
    DoctorGroup g;
    g.check = check;
    for (size_t i = 0; i < report.Findings.size(); ++i) {
      const model::DoctorFinding& f = report.Findings[i];
      if (f.Check != check) continue;
      g.findings.push_back(i);
      // Only a strictly higher rank replaces the worst so far; a group whose findings all rank 0
      // keeps the initial value.
      if (doctorSeverityRank(f.Severity) > doctorSeverityRank(g.worst)) g.worst = f.Severity;
    }
    if (!g.findings.empty()) groups.push_back(std::move(g));
  }
  return groups;
}

// The order of the tests matters: without a loaded report nothing is stale, a set flag wins over
// any age, and a zero time has no age to measure.
bool doctorStaleAt(bool loaded, bool stale, const base::Time& at, const base::Time& now) {
  if (!loaded) return false;
  if (stale) return true;
  if (at.IsZero()) return false;
  // A scan exactly kDoctorStaleSeconds old still counts as fresh.
  return now.Sub(at) > std::chrono::seconds(kDoctorStaleSeconds);
}

// Lists findings in the report's own order, not grouped as in the dialog. A report without
// findings and not limited gives three lines: title, scan time and the clean note.
std::string doctorReportTextOf(std::string_view repoName, const model::DoctorReport& report,
                               std::string_view scannedTime) {
  std::vector<std::string> lines;
  lines.push_back(L::WorkbenchDoctorReportTitle(repoName));
  lines.push_back(L::WorkbenchDoctorReportScanned(scannedTime));
  if (report.Limited) lines.push_back(L::WorkbenchDoctorLimited(num(report.Scanned)));
  for (const model::DoctorFinding& f : report.Findings) {
    lines.push_back(L::WorkbenchDoctorReportLine(doctorSeverityLabel(f.Severity),
                                                 doctorCheckLabel(f.Check), doctorFindingText(f)));
    for (const model::DoctorItem& item : f.Items) {
      lines.push_back(L::WorkbenchDoctorReportItem(doctorItemText(item)));
    }
    // The sentence for a failed check names only the check, so the reason is added here as an
    // item.
    if (f.Code == "check.failed" && !f.Detail.empty()) {
      lines.push_back(L::WorkbenchDoctorReportItem(f.Detail));
    }
  }
  if (report.Findings.empty()) lines.push_back(L::WorkbenchDoctorReportClean());
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Newlines go between lines only: three lines get two, and the text ends without one.
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

}  // namespace larkspire::views
