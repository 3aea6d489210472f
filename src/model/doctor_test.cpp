/*
 * Tests the selection of findings by check id and the ranking of severity texts. The first test
 * builds one report whose findings for different checks are interleaved, then queries it with each
 * row's id and compares the resulting codes in order.
 */
#include "model/doctor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkspire::model {
namespace {

DoctorFinding finding(const std::string& check, const std::string& code) {
  DoctorFinding f;
  f.Check = check;
  f.Code = code;
  return f;
}

// Reduces findings to their codes, because DoctorFinding defines no equality; comparing the lists
// still covers both selection and order.
std::vector<std::string> codesOf(const std::vector<DoctorFinding>& findings) {
  std::vector<std::string> codes;
  for (const auto& f : findings) codes.push_back(f.Code);
  return codes;
}

TEST(ModelDoctorTest, FindingsFor) {
  DoctorReport report;
  report.Findings = {
      finding(doctor_check::Objects, doctor_code::ObjectsGarbage),
      finding(doctor_check::Branches, doctor_code::BranchesMerged),
      finding(doctor_check::Objects, doctor_code::ObjectsLoose),
      finding(doctor_check::LFS, doctor_code::LFSPending),
  };

  struct Case {
    std::string name;
    std::string check;
    std::vector<std::string> codes;
  };
  // For "objects" the first and third findings must come back, with the branches finding between
  // them left out; "Objects" and "object" differ from that id and match nothing.
  const std::vector<Case> cases = {
      {"several findings, in report order",
       doctor_check::Objects,
       {doctor_code::ObjectsGarbage, doctor_code::ObjectsLoose}},
      {"one finding", doctor_check::LFS, {doctor_code::LFSPending}},
      {"a check without findings", doctor_check::Fsck, {}},
      {"the id is compared exactly", "Objects", {}},
      {"no prefix match", "object", {}},
      {"empty id", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(codesOf(report.FindingsFor(c.check)), c.codes);
  }
}

TEST(ModelDoctorTest, FindingsForEmptyReport) {
  EXPECT_TRUE(DoctorReport{}.FindingsFor(doctor_check::Fsck).empty());
}

TEST(ModelDoctorTest, SeverityRank) {
  struct Case {
    DoctorSeverity severity;
    int rank;
  };
  // The last three texts equal none of the four known ones, so they get -1, below the 0 of "ok".
  const std::vector<Case> cases = {
      {doctor_severity::Ok, 0},
      {doctor_severity::Info, 1},
      {doctor_severity::Warning, 2},
      {doctor_severity::Danger, 3},
      {"", -1},
      {"Danger", -1},
      {"critical", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.severity);
    EXPECT_EQ(DoctorSeverityRank(c.severity), c.rank);
  }
}

}  // namespace
}  // namespace larkspire::model
