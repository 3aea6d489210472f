#pragma once

// The "Repository health" dialog: object statistics, Git's gc and fsck, and
// the repository doctor's read-only scan, whose findings are shown grouped by
// check in a fixed order, each with an optional repair.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/time.h"
#include "model/admin.h"
#include "model/doctor.h"
#include "views/framework/dialogs.h"
#include "views/framework/load.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kMaintenanceDialog{"Maintenance"};

// ---- pure helpers (health_texts.cpp) ---------------------------------------------

// The checks in the order their groups are drawn.
const std::vector<std::string>& doctorCheckOrder();
// danger 3, warning 2, info 1, anything else 0.
int doctorSeverityRank(std::string_view severity);
std::string doctorCheckLabel(std::string_view check);
std::string doctorSeverityLabel(std::string_view severity);
std::string doctorActionLabel(std::string_view action);
// The sentence of a finding, from its code.
std::string doctorFindingText(const model::DoctorFinding& f);
// The formatted size, two blanks and the name; the name alone without a size.
std::string doctorItemText(const model::DoctorItem& item);

// One group of the findings: a check of the fixed order that has findings,
// its worst severity (ties keep the earlier) and its findings' indices in
// report order.
struct DoctorGroup {
  std::string check;
  std::string worst = "ok";
  std::vector<size_t> findings;
};
std::vector<DoctorGroup> doctorGroups(const model::DoctorReport& report);

// Whether a shown scan taken at `at` counts as out of date at now: marked
// stale, or more than 300 s old. Never without a scan.
inline constexpr int64_t kDoctorStaleSeconds = 300;
bool doctorStaleAt(bool loaded, bool stale, const base::Time& at, const base::Time& now);

// The copied report: title, time, the limit line, one line per finding with
// its items, or the clean line; joined by line feeds.
std::string doctorReportTextOf(std::string_view repoName, const model::DoctorReport& report,
                               std::string_view scannedTime);

// What the header row shows.
enum class DoctorHeader { None, Scanning, Stale, Scanned };
// What the findings area shows.
enum class DoctorBody { Nothing, Loading, Findings, Clean, Idle };

struct HealthState {
  bool maintenanceOpen = false;
  // The statistics read, gc and fsck; gc and fsck start only while none runs.
  // A repository closed cancels them.
  Load<model::RepoStats> maintenanceStatsLoad;
  Load<std::monostate> maintenanceGC;
  Load<model::FSCKResult> maintenanceFSCK;
  model::RepoStats maintenanceStats;
  std::string maintenanceOutput;  // the last fsck's output
  bool maintenanceFailed = false;
  bool maintenanceRan = false;

  bool doctorBusy = false;
  model::DoctorReport doctorReport;
  bool doctorLoaded = false;
  std::string doctorErr;
  base::Time doctorAt;
  bool doctorStale = false;
  uint64_t doctorReportRevision = 0;  // moves whenever doctorReport is replaced
  // The scan; Cancel interrupts it, and its completion reports the cancel.
  Load<model::DoctorReport> doctorLoad;
  // The clock staleness is judged by; tests put a fake one in.
  std::function<base::Time()> healthClock = [] { return base::Time::Now(); };
};

struct HealthPart : HealthState, SessionLink {
  // ---- maintenance (app_health.cpp) ---------------------------------------------
  void openMaintenance();
  void closeMaintenance();
  void loadRepoStats();
  void requestRepoGC();
  void runRepoGC();
  void runRepoFSCK();
  // The maintenance tasks running.
  int maintenanceBusy() const {
    return int(maintenanceStatsLoad.running()) + int(maintenanceGC.running()) +
           int(maintenanceFSCK.running());
  }
  bool maintenanceActionsAllowed() const { return !maintenanceBusy() && !doctorBusy; }

  // ---- the doctor ---------------------------------------------------------------
  void loadRepoDoctor();
  void cancelDoctorScan();
  void refreshDoctor();
  bool doctorIsStale() const;
  void doctorAction(const std::string& action, const std::string& ref);
  void copyDoctorReport();
  std::string doctorReportText() const;
  DoctorHeader doctorHeader() const;
  DoctorBody doctorBody() const;

  // Closes the dialog, cancels a scan and forgets everything (another
  // repository is shown).
  void resetHealth();
};

void registerHealth(HealthPart& part);

}  // namespace larkspire::views
