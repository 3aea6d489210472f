/*
 * Checks the two questions asked of a push scan: whether there is nothing to confirm, and whether
 * its findings may be pushed past. Clean reads the stored counts while Overridable reads the
 * listed issues, so the tests fill the two independently and a record's counts need not match its
 * list. The shared findings are built once and copied into tables of named cases, which each test
 * walks. No repository is scanned.
 */
#include "model/push_safety.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkspire::model {
namespace {

PushPreflightIssue issue(const std::string& severity, const std::string& code) {
  PushPreflightIssue i;
  i.Severity = severity;
  i.Code = code;
  return i;
}

// These two differ in severity only, which separates the check on a single issue (code alone) from
// the one on tags and reports (code and severity together). The strings they copy are inline
// variables of the included header, defined earlier, so they are initialized first.
const PushPreflightIssue blockedKey = issue(push_severity::Block, push_code::PrivateKey);
const PushPreflightIssue warnedKey = issue(push_severity::Warn, push_code::PrivateKey);
const PushPreflightIssue awsKey = issue(push_severity::Block, push_code::AWSKey);
const PushPreflightIssue largeFile = issue(push_severity::Warn, push_code::LargeFile);

// Blocking and Warnings stay 0 whatever is passed in, so a test that depends on the counts must
// set them itself.
PushPreflightTag tagWith(std::vector<PushPreflightIssue> issues) {
  PushPreflightTag t;
  t.Name = "v1.0";
  t.Issues = std::move(issues);
  return t;
}

TEST(ModelPushSafetyTest, IssueOverridable) {
  struct Case {
    std::string name;
    PushPreflightIssue issue;
    bool overridable;
  };
  const std::vector<Case> cases = {
      {"blocking private key", blockedKey, false},
      // The severity is not looked at: a private key is never pushable.
      {"private key as a warning", warnedKey, false},
      {"other blocking secret", awsKey, true},
      {"warning", largeFile, true},
  };
  for (const auto& c : cases) {
    // Names the case in a failure message; as EXPECT_EQ does not stop the test, the remaining
    // cases still run.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.issue.Overridable(), c.overridable);
  }
}

TEST(ModelPushSafetyTest, Clean) {
  struct Case {
    std::string name;
    int64_t blocking;
    int64_t warnings;
    std::vector<PushPreflightIssue> issues;
    bool clean;
  };
  const std::vector<Case> cases = {
      {"nothing found", 0, 0, {}, true},
      {"one warning", 0, 1, {largeFile}, false},
      {"one blocking finding", 1, 0, {awsKey}, false},
      // Only the counts decide.
      {"zero counts with issues listed", 0, 0, {blockedKey, largeFile}, true},
      {"counts without issues listed", 0, 2, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Tag and report each have their own Clean, so both get the same counts and must give the same
    // answer.
    PushPreflightTag tag = tagWith(c.issues);
    tag.Blocking = c.blocking;
    tag.Warnings = c.warnings;
    EXPECT_EQ(tag.Clean(), c.clean);

    PushPreflight report;
    report.Issues = c.issues;
    report.Blocking = c.blocking;
    report.Warnings = c.warnings;
    EXPECT_EQ(report.Clean(), c.clean);
  }
}

TEST(ModelPushSafetyTest, TagOverridable) {
  struct Case {
    std::string name;
    std::vector<PushPreflightIssue> issues;
    bool overridable;
  };
  const std::vector<Case> cases = {
      {"no issues", {}, true},
      {"warnings and other secrets", {largeFile, awsKey}, true},
      {"blocking private key among others", {largeFile, blockedKey}, false},
      {"private key only as a warning", {warnedKey}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tagWith(c.issues).Overridable(), c.overridable);
  }
}

TEST(ModelPushSafetyTest, ReportOverridable) {
  struct Case {
    std::string name;
    std::vector<PushPreflightIssue> issues;
    std::vector<PushPreflightTag> tags;
    bool overridable;
  };
  // A report passes only if its own list and every tag pass. With no issues of its own and tags
  // holding {largeFile} and {blockedKey}, the first tag gives true and the second false, so the
  // report gives false.
  const std::vector<Case> cases = {
      {"nothing found", {}, {}, true},
      {"one warning", {largeFile}, {}, true},
      {"blocking private key in its own issues", {blockedKey}, {}, false},
      {"private key only as a warning", {warnedKey}, {tagWith({warnedKey})}, true},
      {"blocking private key in one tag", {}, {tagWith({largeFile}), tagWith({blockedKey})}, false},
      {"tags with overridable findings", {awsKey}, {tagWith({awsKey}), tagWith({})}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PushPreflight report;
    report.Kind = push_target_kind::Tags;
    report.Issues = c.issues;
    report.Tags = c.tags;
    EXPECT_EQ(report.Overridable(), c.overridable);
  }
}

// A report with a warning needs acceptance but may still be pushed.
TEST(ModelPushSafetyTest, WarningIsNotCleanButOverridable) {
  PushPreflight report;
  report.Issues = {largeFile};
  // Set by hand because adding to Issues does not update the count; left at 0, Clean would return
  // true.
  report.Warnings = 1;
  EXPECT_FALSE(report.Clean());
  EXPECT_TRUE(report.Overridable());
}

}  // namespace
}  // namespace larkspire::model
