// The repository-health dialog: statistics, gc, fsck and the doctor's scan.

#include <memory>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/format.h"
#include "views/health/health_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

bool shows(const SessionPart& s, const std::string& id) {
  return s.gitRepo && s.gitRepo->ID == id;
}

bool cancelled(const base::Err& err) {
  return apperr::Is(err, apperr::codes::Cancelled) || base::Is(err, base::Canceled);
}

}  // namespace

void HealthPart::openMaintenance() {
  const SessionPart& a = session();
  if (!a.gitRepo || a.gitRepo->Root.empty() || a.gitOpening || !a.services.Maintenance()) return;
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

void HealthPart::loadRepoStats() {
  if (!session().services.Maintenance() || !session().gitRepo) return;
  const std::string id = session().gitRepo->ID;
  const uint64_t epoch = maintenanceEpoch;
  ++maintenanceBusy;
  auto stats = std::make_shared<model::RepoStats>();
  session().background(
      "git.maintenance.stats", TaskKind::Normal,
      [maintenance = session().services.Maintenance(), id,
       stats](const base::Context& ctx) -> base::Err {
        auto got = maintenance->RepoStats(ctx, id);
        if (!got) return got.error();
        *stats = std::move(*got);
        return nullptr;
      },
      [this, id, epoch, stats](const base::Err& err) {
        if (!shows(session(), id) || epoch != maintenanceEpoch) return;
        --maintenanceBusy;
        if (err) {
          session().reportError(err);
        } else {
          maintenanceStats = *stats;
        }
        session().refresh();
      });
}

void HealthPart::requestRepoGC() {
  if (!session().services.Maintenance() || maintenanceBusy) return;
  session().requestConfirm("run-gc");
  session().refresh();
}

void HealthPart::runRepoGC() {
  if (!session().services.Maintenance() || !session().gitRepo || maintenanceBusy) return;
  const std::string id = session().gitRepo->ID;
  const uint64_t epoch = maintenanceEpoch;
  ++maintenanceBusy;
  session().background(
      "git.maintenance.gc", TaskKind::Normal,
      [maintenance = session().services.Maintenance(), id](const base::Context& ctx) {
        return maintenance->RunGC(ctx, id);
      },
      [this, id, epoch](const base::Err& err) {
        if (!shows(session(), id) || epoch != maintenanceEpoch) return;
        --maintenanceBusy;
        if (err) {
          session().reportError(err);
        } else {
          session().clearError();
          session().toastMsg = L::WorkbenchMaintenanceGCDone();
          loadRepoStats();
          if (maintenanceOpen) loadRepoDoctor();
        }
        session().refresh();
      });
}

void HealthPart::runRepoFSCK() {
  if (!session().services.Maintenance() || !session().gitRepo || maintenanceBusy) return;
  const std::string id = session().gitRepo->ID;
  const uint64_t epoch = maintenanceEpoch;
  ++maintenanceBusy;
  maintenanceFailed = false;
  auto result = std::make_shared<model::FSCKResult>();
  session().background(
      "git.maintenance.fsck", TaskKind::Normal,
      [maintenance = session().services.Maintenance(), id,
       result](const base::Context& ctx) -> base::Err {
        *result = maintenance->FSCK(ctx, id);
        return result->Err;
      },
      [this, id, epoch, result](const base::Err& err) {
        if (!shows(session(), id) || epoch != maintenanceEpoch) return;
        --maintenanceBusy;
        maintenanceRan = true;
        maintenanceOutput = result->Output;
        if (err) {
          maintenanceFailed = true;
          if (base::TrimSpace(result->Output).empty()) session().reportError(err);
        } else {
          session().clearError();
        }
        session().refresh();
      });
}

void HealthPart::loadRepoDoctor() {
  if (!session().services.Maintenance() || !session().gitRepo || session().gitRepo->ID.empty())
    return;
  const std::string id = session().gitRepo->ID;
  doctorBusy = true;
  doctorLoad.start(
      session(), "git.doctor.scan", TaskKind::Normal, id,
      [maintenance = session().services.Maintenance(), id](const base::Context& ctx) {
        return maintenance->RepoDoctor(ctx, id);
      },
      [this](base::Result<model::DoctorReport> got) {
        doctorBusy = false;
        if (!got) {
          doctorErr =
              cancelled(got.error()) ? L::WorkbenchDoctorCancelled() : errorText(got.error());
          if (doctorLoaded) doctorStale = true;
        } else {
          doctorErr.clear();
          doctorReport = std::move(*got);
          ++doctorReportRevision;
          doctorLoaded = true;
          doctorAt = doctorReport.CheckedAt.IsZero() ? healthClock() : doctorReport.CheckedAt;
          doctorStale = false;
        }
        session().refresh();
      });
}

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

DoctorHeader HealthPart::doctorHeader() const {
  if (doctorBusy) return DoctorHeader::Scanning;
  if (doctorIsStale()) return DoctorHeader::Stale;
  if (doctorLoaded) return DoctorHeader::Scanned;
  return DoctorHeader::None;
}

DoctorBody HealthPart::doctorBody() const {
  if (doctorLoaded) {
    return doctorReport.Findings.empty() ? DoctorBody::Clean : DoctorBody::Findings;
  }
  if (doctorBusy) return DoctorBody::Loading;
  return doctorErr.empty() ? DoctorBody::Idle : DoctorBody::Nothing;
}

void HealthPart::doctorAction(const std::string& action, const std::string& ref) {
  if (!session().services.Maintenance() || doctorBusy || maintenanceBusy) return;
  if (action == "gc") {
    requestRepoGC();
  } else if (action == "fsck") {
    runRepoFSCK();
  } else if (action == "lfs-pull") {
    session().commands.run(Command::PullLFS);
  } else if (action == "prune-remote") {
    if (base::TrimSpace(ref).empty()) return;
    session().confirmRemote = ref;
    session().requestConfirm("doctor-prune-remote");
    session().refresh();
  } else if (action == "delete-merged") {
    session().requestConfirm("delete-merged-branches");
    session().refresh();
  }
}

std::string HealthPart::doctorReportText() const {
  const std::string name = session().gitRepo ? session().gitRepo->Name : std::string();
  return doctorReportTextOf(name, doctorReport, formatTime(doctorAt));
}

void HealthPart::copyDoctorReport() {
  if (!doctorLoaded || !session().host) return;
  session().host->Copy(doctorReportText());
  session().toastMsg = L::WorkbenchDoctorCopied();
  session().refresh();
}

void HealthPart::resetHealth() {
  doctorLoad.cancel();
  ++maintenanceEpoch;
  maintenanceOpen = false;
  maintenanceBusy = 0;
  maintenanceStats = {};
  maintenanceOutput.clear();
  maintenanceFailed = false;
  maintenanceRan = false;
  doctorBusy = false;
  doctorReport = {};
  ++doctorReportRevision;
  doctorLoaded = false;
  doctorErr.clear();
  doctorAt = {};
  doctorStale = false;
}

}  // namespace larkspire::views
