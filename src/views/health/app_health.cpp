// The repository-health dialog: statistics, gc, fsck and the doctor's scan.

#include <memory>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/batch/confirms.h"
#include "views/framework/format.h"
#include "views/health/confirms.h"
#include "views/health/health_part.h"
#include "views/repos/requests.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// A cancel can arrive as the application's own error code or as the base library's Canceled; both
// count, so the scan's completion shows the cancelled text rather than a raw error.
bool cancelled(const base::Err& err) {
  return apperr::Is(err, apperr::codes::Cancelled) || base::Is(err, base::Canceled);
}

}  // namespace

// Does nothing without an opened repository with a root, while one is still opening, or without
// the maintenance service. The last fsck's output and the scan's error marks are cleared, but
// doctorReport is kept: an earlier report stays on screen while the new scan runs.
void HealthPart::openMaintenance() {
  const SessionPart& s = session();
  if (!s.gitRepo || s.gitRepo->Root.empty() || s.gitOpening || !s.services().Maintenance()) return;
  maintenanceOpen = true;
  maintenanceOutput.clear();
  maintenanceFailed = false;
  maintenanceRan = false;
  doctorErr.clear();
  doctorStale = false;
  loadRepoStats();
  loadRepoDoctor();
  session().refresh();
}

void HealthPart::closeMaintenance() {
  // A running scan goes on; its report is kept for the next opening.
  maintenanceOpen = false;
  session().refresh();
}

// The work function holds its own service handle and repository id and touches no member; only the
// completion writes to the part. There is no busy check, so this can overlap a running gc or fsck,
// and maintenanceBusy() then returns 2.
void HealthPart::loadRepoStats() {
  if (!session().services().Maintenance() || !session().gitRepo) return;
  const std::string id = session().gitRepo->ID;
  maintenanceStatsLoad.start(
      session(), "git.maintenance.stats", TaskKind::Normal, id,
      [maintenance = session().services().Maintenance(), id](const base::Context& ctx) {
        return maintenance->RepoStats(ctx, id);
      },
      [this](base::Result<model::RepoStats> got) {
        if (!got) {
          // On failure the statistics read earlier stay in place.
          session().reportError(got.error());
        } else {
          maintenanceStats = std::move(*got);
        }
        session().refresh();
      });
}

void HealthPart::requestRepoGC() {
  if (!session().services().Maintenance() || maintenanceBusy()) return;
  session().requestConfirm(health::ConfirmRunGC{});
  session().refresh();
}

// Checks the busy count again although requestRepoGC did, because a task may have started while
// the confirmation was waiting for its answer.
void HealthPart::runRepoGC() {
  if (!session().services().Maintenance() || !session().gitRepo || maintenanceBusy()) return;
  const std::string id = session().gitRepo->ID;
  maintenanceGC.start(
      session(), "git.maintenance.gc", TaskKind::Normal, id,
      [maintenance = session().services().Maintenance(),
       id](const base::Context& ctx) -> base::Result<std::monostate> {
        // RunGC yields only an error, so success is turned into a monostate, the value this load
        // carries.
        if (base::Err err = maintenance->RunGC(ctx, id)) return std::unexpected(err);
        return std::monostate{};
      },
      [this](base::Result<std::monostate> got) {
        if (!got) {
          session().reportError(got.error());
        } else {
          session().clearError();
          session().ShowToast(L::WorkbenchMaintenanceGCDone());
          // gc changes what the object statistics count, so they are read again. The scan is
          // repeated only while the dialog shows, since opening it starts one anyway.
          loadRepoStats();
          if (maintenanceOpen) loadRepoDoctor();
        }
        session().refresh();
      });
}

void HealthPart::runRepoFSCK() {
  if (!session().services().Maintenance() || !session().gitRepo || maintenanceBusy()) return;
  const std::string id = session().gitRepo->ID;
  maintenanceFailed = false;
  // The check reports its output whether it passes or fails: the result is
  // the load's value either way.
  maintenanceFSCK.start(
      session(), "git.maintenance.fsck", TaskKind::Normal, id,
      [maintenance = session().services().Maintenance(), id](const base::Context& ctx) {
        return base::Result<model::FSCKResult>(maintenance->FSCK(ctx, id));
      },
      [this](base::Result<model::FSCKResult> got) {
        maintenanceRan = true;
        // Two failures meet here: the load itself failed, which leaves no output, or the check ran
        // and put its error in the result beside its output.
        const base::Err err = got ? got->Err : got.error();
        maintenanceOutput = got ? got->Output : std::string();
        if (err) {
          maintenanceFailed = true;
          // Output that says something is shown in the dialog and needs no second report. With an
          // error and blank output, such as a lone line feed, the error is reported instead.
          if (base::TrimSpace(maintenanceOutput).empty()) session().reportError(err);
        } else {
          session().clearError();
        }
        session().refresh();
      });
}

void HealthPart::loadRepoDoctor() {
  if (!session().services().Maintenance() || !session().gitRepo || session().gitRepo->ID.empty())
    return;
  const std::string id = session().gitRepo->ID;
  // The scan is not part of maintenanceBusy(), so code that must wait for it checks doctorBusy as
  // well, as doctorAction does.
  doctorBusy = true;
  doctorLoad.start(
      session(), "git.doctor.scan", TaskKind::Normal, id,
      [maintenance = session().services().Maintenance(), id](const base::Context& ctx) {
        return maintenance->RepoDoctor(ctx, id);
      },
      [this](base::Result<model::DoctorReport> got) {
        doctorBusy = false;
        if (!got) {
          doctorErr =
              cancelled(got.error()) ? L::WorkbenchDoctorCancelled() : errorText(got.error());
          // A failed or cancelled rescan leaves the previous report readable but marks it stale.
          // Without a report there is nothing to mark.
          if (doctorLoaded) doctorStale = true;
        } else {
          doctorErr.clear();
          doctorReport = std::move(*got);
          ++doctorReportRevision;
          doctorLoaded = true;
          // A report without its own time is dated by healthClock, so that its age can still be
          // judged.
          doctorAt = doctorReport.CheckedAt.IsZero() ? healthClock() : doctorReport.CheckedAt;
          doctorStale = false;
        }
        session().refresh();
      });
}

// doctorBusy stays set here: the interrupted load still completes, and its completion clears the
// flag and stores the cancelled text.
void HealthPart::cancelDoctorScan() {
  if (!doctorLoad.running()) return;
  doctorLoad.interrupt();
  session().refresh();
}

void HealthPart::refreshDoctor() {
  loadRepoStats();
  loadRepoDoctor();
  session().refresh();
}

bool HealthPart::doctorIsStale() const {
  return doctorStaleAt(doctorLoaded, doctorStale, doctorAt, healthClock());
}

// The order is the precedence. With a report 400 s old and a rescan running, the header is
// Scanning; if the rescan then fails it is Stale, and if it succeeds with a current time it is
// Scanned.
DoctorHeader HealthPart::doctorHeader() const {
  if (doctorBusy) return DoctorHeader::Scanning;
  if (doctorIsStale()) return DoctorHeader::Stale;
  if (doctorLoaded) return DoctorHeader::Scanned;
  return DoctorHeader::None;
}

// A report wins over a running scan, so a rescan does not blank the findings. Loading appears only
// for a scan with no report before it, and Nothing when such a scan ended in an error.
DoctorBody HealthPart::doctorBody() const {
  if (doctorLoaded) {
    return doctorReport.Findings.empty() ? DoctorBody::Clean : DoctorBody::Findings;
  }
  if (doctorBusy) return DoctorBody::Loading;
  return doctorErr.empty() ? DoctorBody::Idle : DoctorBody::Nothing;
}

// gc, prune-remote and delete-merged ask for confirmation first; fsck and lfs-pull go ahead
// directly. An unknown action has no effect.
void HealthPart::doctorAction(const std::string& action, const std::string& ref) {
  if (!session().services().Maintenance() || doctorBusy || maintenanceBusy()) return;
  if (action == "gc") {
    requestRepoGC();
  } else if (action == "fsck") {
    runRepoFSCK();
  } else if (action == "lfs-pull") {
    session().requests.ask(repos::PullLFS{});
  } else if (action == "prune-remote") {
    // The confirmation's message and the later prune request both carry this name, so a blank one
    // stops here.
    if (base::TrimSpace(ref).empty()) return;
    session().requestConfirm(health::ConfirmDoctorPruneRemote{ref});
    session().refresh();
  } else if (action == "delete-merged") {
    session().requestConfirm(batch::ConfirmDeleteMergedBranches{});
    session().refresh();
  }
}

std::string HealthPart::doctorReportText() const {
  const std::string name = session().gitRepo ? session().gitRepo->Name : std::string();
  return doctorReportTextOf(name, doctorReport, formatTime(doctorAt));
}

void HealthPart::copyDoctorReport() {
  if (!doctorLoaded || !session().host()) return;
  session().host()->Copy(doctorReportText());
  session().ShowToast(L::WorkbenchDoctorCopied());
  session().refresh();
}

void HealthPart::resetHealth() {
  doctorLoad.cancel();
  // A running gc or fsck finishes; its report no longer belongs here.
  maintenanceStatsLoad.outdate();
  maintenanceGC.outdate();
  maintenanceFSCK.outdate();
  maintenanceOpen = false;
  maintenanceStats = {};
  maintenanceOutput.clear();
  maintenanceFailed = false;
  maintenanceRan = false;
  doctorBusy = false;
  doctorReport = {};
  // Raised rather than set back to zero, so that a number remembered from the old report cannot
  // match the emptied one.
  ++doctorReportRevision;
  doctorLoaded = false;
  doctorErr.clear();
  doctorAt = {};
  doctorStale = false;
}

}  // namespace larkspire::views
