/*
 * Notes each call with its base in one list and answers at once from public members, which a test
 * may change between calls. The receipt and the fingerprint share their commit and digest
 * constants, so a review of origin/feature is fresh until a test alters one side. A review plays
 * its events through the callback before it returns its outcome, and a context cancelled
 * beforehand ends it without any event.
 */
#pragma once

// Test-only: an agent service that answers the branch review from a script
// and records what it was asked, for the modal's tests and screenshots.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "views/framework/plain_ai_fake.h"

namespace larkspire::views {

// One repeated letter each, so shortened forms are easy to expect: the first seven of this one are
// "bbbbbbb".
inline const std::string kBaseOID(40, 'b');
inline const std::string kHeadOID(40, 'h');
inline const std::string kDigest(64, 'd');

// Only the base's name varies. Receipts for two bases carry the same commits and digest, so a test
// can tell them apart by Base alone.
inline model::BranchReviewReceipt receiptFor(const std::string& base) {
  return {.Base = base,
          .BaseOID = kBaseOID,
          .Head = "feature",
          .HeadOID = kHeadOID,
          .Digest = kDigest,
          .Agent = "agent",
          .Model = "",
          .Files = 1,
          .Bytes = 10,
          .CreatedAt = {}};
}

// Being both interfaces is what gives the part its branch review. A PlainAI by itself counts as a
// service without it.
class ScriptedBranchReview : public PlainAI, public service::AIBranchReviewAPI {
 public:
  // One option of each kind. Tests remove options by position, so the order matters: index 1 is
  // origin/main.
  base::Result<model::BranchReviewBases> bases = model::BranchReviewBases{
      .Head = "feature",
      .Upstream = "origin/feature",
      .Default = "origin/main",
      .Choice = "origin/feature",
      .Options = {{.Ref = "origin/feature", .Kind = "upstream", .OID = kBaseOID},
                  {.Ref = "origin/main", .Kind = "default", .OID = "m"},
                  {.Ref = "alpha", .Kind = "local", .OID = "a"},
                  {.Ref = "origin/zeta", .Kind = "remote", .OID = "z"}}};
  base::Err scopeErr;
  std::vector<std::string> secrets;  // what the scope names as looking secret
  std::optional<model::BranchReviewReceipt> stored;
  // Answers with Base "origin/feature" whatever base is asked for.
  base::Result<model::BranchReviewFingerprint> fingerprint =
      model::BranchReviewFingerprint{.Base = "origin/feature",
                                     .BaseOID = kBaseOID,
                                     .Head = "feature",
                                     .HeadOID = kHeadOID,
                                     .Digest = kDigest};
  std::vector<model::AIEvent> events;
  std::string reply = "## Summary\nFine.";
  base::Err reviewErr;
  std::vector<model::BranchReviewFinding> findings = {
      {.Path = "a.go", .Line = 5, .EndLine = 0, .Text = "a.go:5 x", .Verified = true, .Reason = ""},
      {.Path = "c.go",
       .Line = 1,
       .EndLine = 0,
       .Text = "c.go:1 y",
       .Verified = false,
       .Reason = "path"}};
  // The commits a review's receipt names.
  std::string baseOID = kBaseOID, headOID = kHeadOID;
  // When set, the fingerprint reads the branch as it is now: the base commit
  // above and this head, with the receipts' digest.
  std::function<std::string()> headNow;
  std::vector<std::string> calls;
  // Reviews whose context was already cancelled when they were called.
  int cancelledReviews = 0;

  base::Result<model::BranchReviewBases> ReviewBranchBases(const base::Context&,
                                                           std::string_view) override {
    calls.push_back("bases");
    return bases;
  }
  base::Result<model::BranchReviewScope> ReviewBranchScope(const base::Context&, std::string_view,
                                                           std::string_view base) override {
    calls.push_back("scope " + std::string(base));
    // The call is noted before the error is returned, so failed reads show up in the record too.
    if (scopeErr) return std::unexpected(scopeErr);
    model::BranchReviewScope scope = scopeOf(base);
    scope.Secrets = secrets;
    return scope;
  }
  service::BranchReviewRun ReviewBranchStream(const base::Context& ctx, std::string_view,
                                              std::string_view base,
                                              const service::AIEventFunc& on) override {
    calls.push_back("review " + std::string(base));
    // The context is looked at once, on entry. A review that gets past this point plays to its
    // end.
    if (ctx.Err()) {
      ++cancelledReviews;
      return {.Outcome = {}, .Err = apperr::New(apperr::codes::Cancelled, "ai.prompt", "")};
    }
    for (const auto& e : events) on(e);
    // The added line breaks make the part trim the text.
    model::BranchReviewOutcome o{.Text = "\n" + reply + "\n",
                                 .Scope = scopeOf(base),
                                 .Receipt = receiptFor(std::string(base)),
                                 .Findings = findings,
                                 .Unverified = 0};
    o.Receipt.BaseOID = baseOID;
    o.Receipt.HeadOID = headOID;
    // Counted from the findings, so a test that replaces them gets a matching number.
    for (const auto& f : findings) o.Unverified += f.Verified ? 0 : 1;
    // The outcome goes out even beside an error, as a partial result would.
    return {.Outcome = std::move(o), .Err = reviewErr};
  }
  std::optional<model::BranchReviewReceipt> ReviewBranchReceipt(const base::Context&,
                                                                std::string_view) override {
    calls.push_back("receipt");
    return stored;
  }
  base::Result<model::BranchReviewFingerprint> ReviewBranchFingerprint(
      const base::Context&, std::string_view, std::string_view base) override {
    calls.push_back("fingerprint " + std::string(base));
    // A scripted error wins over headNow, so a failed read can be played whatever the branch does.
    if (!headNow || !fingerprint) return fingerprint;
    model::BranchReviewFingerprint now = *fingerprint;
    now.BaseOID = baseOID;
    now.HeadOID = headNow();
    return now;
  }

  static model::BranchReviewScope scopeOf(std::string_view base) {
    model::BranchReviewScope s;
    s.Base = std::string(base);
    s.Head = "feature";
    s.Commits = 2;
    s.Files = 3;
    // Equal to Files, so the scope does not count as cut by default.
    s.FilesListed = 3;
    s.Bytes = 2048;
    return s;
  }
};

}  // namespace larkspire::views
