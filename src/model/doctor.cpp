/*
 * Ranks severities by exact, case-sensitive text comparison and filters a report's findings by
 * check id.
 */
#include "model/doctor.h"

#include <algorithm>
#include <iterator>

namespace larkspire::model {

int DoctorSeverityRank(const DoctorSeverity& severity) {
  if (severity == doctor_severity::Ok) return 0;
  if (severity == doctor_severity::Info) return 1;
  if (severity == doctor_severity::Warning) return 2;
  if (severity == doctor_severity::Danger) return 3;
  return -1;
}

std::vector<DoctorFinding> DoctorReport::FindingsFor(const std::string& checkID) const {
  std::vector<DoctorFinding> found;
  // Copies are appended in the order of Findings, so changing the returned list leaves the report
  // as it was.
  std::ranges::copy_if(Findings, std::back_inserter(found),
                       [&](const DoctorFinding& f) { return f.Check == checkID; });
  return found;
}

}  // namespace larkspire::model
