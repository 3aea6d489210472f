// The repository-health dialog: statistics, gc, fsck and the doctor's scan.

#include <memory>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"
#include "views/framework/format.h"

namespace larkspire::views {
namespace {

namespace L = locales;

bool shows(const App& app, const std::string& id) {
  return app.gitRepo && app.gitRepo->ID == id;
}

bool cancelled(const base::Err& err) {
  return apperr::Is(err, apperr::codes::Cancelled) || base::Is(err, base::Canceled);
}

}  // namespace

void HealthPart::openMaintenance() {
  const App& a = app();
  if (!a.gitRepo || a.gitRepo->Root.empty() || a.gitOpening || !a.services.Maintenance()) return;
  maintenanceOpen = true;
  maintenanceOutput.clear();
  maintenanceFailed = false;
  maintenanceRan = false;
  doctorErr.clear();
  doctorStale = false;
  loadRepoStats();
  loadRepoDoctor();
  app().refresh();
}

void HealthPart::closeMaintenance() {
  // A running scan goes on; its report is kept for the next opening.
  maintenanceOpen = false;
  app().refresh();
}

void HealthPart::loadRepoStats() {
  if (!app().services.Maintenance() || !app().gitRepo) return;
  const std::string id = app().gitRepo->ID;
  const uint64_t epoch = maintenanceEpoch;
  ++maintenanceBusy;
  auto stats = std::make_shared<model::RepoStats>();
  app().background(
      "git.maintenance.stats", TaskKind::Normal,
      [maintenance = app().services.Maintenance(), id,
       stats](const base::Context& ctx) -> base::Err {
        auto got = maintenance->RepoStats(ctx, id);
        if (!got) return got.error();
        *stats = std::move(*got);
        return nullptr;
      },
      [this, id, epoch, stats](const base::Err& err) {
        if (!shows(app(), id) || epoch != maintenanceEpoch) return;
        --maintenanceBusy;
        if (err) {
          app().reportError(err);
        } else {
          maintenanceStats = *stats;
        }
        app().refresh();
      });
}

void HealthPart::requestRepoGC() {
  if (!app().services.Maintenance() || maintenanceBusy) return;
  app().requestConfirm("run-gc");
  app().refresh();
}

void HealthPart::runRepoGC() {
  if (!app().services.Maintenance() || !app().gitRepo || maintenanceBusy) return;
  const std::string id = app().gitRepo->ID;
  const uint64_t epoch = maintenanceEpoch;
  ++maintenanceBusy;
  app().background(
      "git.maintenance.gc", TaskKind::Normal,
      [maintenance = app().services.Maintenance(), id](const base::Context& ctx) {
        return maintenance->RunGC(ctx, id);
      },
      [this, id, epoch](const base::Err& err) {
        if (!shows(app(), id) || epoch != maintenanceEpoch) return;
        --maintenanceBusy;
        if (err) {
          app().reportError(err);
        } else {
          app().clearError();
          app().toastMsg = L::WorkbenchMaintenanceGCDone();
          loadRepoStats();
          if (maintenanceOpen) loadRepoDoctor();
        }
        app().refresh();
      });
}

void HealthPart::runRepoFSCK() {
  if (!app().services.Maintenance() || !app().gitRepo || maintenanceBusy) return;
  const std::string id = app().gitRepo->ID;
  const uint64_t epoch = maintenanceEpoch;
  ++maintenanceBusy;
  maintenanceFailed = false;
  auto result = std::make_shared<model::FSCKResult>();
  app().background(
      "git.maintenance.fsck", TaskKind::Normal,
      [maintenance = app().services.Maintenance(), id,
       result](const base::Context& ctx) -> base::Err {
        *result = maintenance->FSCK(ctx, id);
        return result->Err;
      },
      [this, id, epoch, result](const base::Err& err) {
        if (!shows(app(), id) || epoch != maintenanceEpoch) return;
        --maintenanceBusy;
        maintenanceRan = true;
        maintenanceOutput = result->Output;
        if (err) {
          maintenanceFailed = true;
          if (base::TrimSpace(result->Output).empty()) app().reportError(err);
        } else {
          app().clearError();
        }
        app().refresh();
      });
}

void HealthPart::loadRepoDoctor() {
  if (!app().services.Maintenance() || !app().gitRepo || app().gitRepo->ID.empty()) return;
  const std::string id = app().gitRepo->ID;
  doctorBusy = true;
  doctorLoad.start(
      app(), "git.doctor.scan", TaskKind::Normal, id,
      [maintenance = app().services.Maintenance(), id](const base::Context& ctx) {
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
        app().refresh();
      });
}

void HealthPart::cancelDoctorScan() {
  if (!doctorLoad.running()) return;
  doctorLoad.interrupt();
  app().refresh();
}

void HealthPart::refreshDoctor() {
  loadRepoStats();
  loadRepoDoctor();
  app().refresh();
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
  if (!app().services.Maintenance() || doctorBusy || maintenanceBusy) return;
  if (action == "gc") {
    requestRepoGC();
  } else if (action == "fsck") {
    runRepoFSCK();
  } else if (action == "lfs-pull") {
    app().pullLFS();
  } else if (action == "prune-remote") {
    if (base::TrimSpace(ref).empty()) return;
    app().confirmRemote = ref;
    app().requestConfirm("doctor-prune-remote");
    app().refresh();
  } else if (action == "delete-merged") {
    app().requestConfirm("delete-merged-branches");
    app().refresh();
  }
}

std::string HealthPart::doctorReportText() const {
  const std::string name = app().gitRepo ? app().gitRepo->Name : std::string();
  return doctorReportTextOf(name, doctorReport, formatTime(doctorAt));
}

void HealthPart::copyDoctorReport() {
  if (!doctorLoaded || !app().host) return;
  app().host->Copy(doctorReportText());
  app().toastMsg = L::WorkbenchDoctorCopied();
  app().refresh();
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
