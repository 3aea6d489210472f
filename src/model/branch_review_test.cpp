/*
 * Checks the staleness rule with a table of fingerprints, receipts and expected answers. Cases
 * start from one shared fingerprint and mostly change a single aspect, so a failure points at the
 * comparison that broke.
 */
#include "model/branch_review.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkspire::model {
namespace {

// Copies only what a fingerprint holds; the result is fresh against f as long as f.Digest is not
// empty.
BranchReviewReceipt receiptFor(const BranchReviewFingerprint& f) {
  BranchReviewReceipt r;
  r.Base = f.Base;
  r.BaseOID = f.BaseOID;
  r.Head = f.Head;
  r.HeadOID = f.HeadOID;
  r.Digest = f.Digest;
  return r;
}

TEST(ModelBranchReviewTest, Stale) {
  const BranchReviewFingerprint now{
      .Base = "origin/main", .BaseOID = "b1", .Head = "feature", .HeadOID = "h1", .Digest = "d1"};

  struct Case {
    std::string name;
    BranchReviewFingerprint fingerprint;
    BranchReviewReceipt receipt;
    bool stale;
  };
  std::vector<Case> cases;
  cases.push_back({"identical", now, receiptFor(now), false});
  {
    // Only the commits and the content count: the refs may be renamed.
    BranchReviewReceipt r = receiptFor(now);
    r.Base = "main";
    r.Head = "topic";
    cases.push_back({"ref names differ", now, r, false});
  }
  {
    BranchReviewFingerprint f = now;
    f.Digest.clear();
    // The receipt is built after the digest is cleared, so both are equal and empty; a plain
    // equality test would wrongly report fresh.
    cases.push_back({"empty digest on both", f, receiptFor(f), true});
  }
  {
    BranchReviewReceipt r = receiptFor(now);
    r.Digest.clear();
    cases.push_back({"receipt without digest", now, r, true});
  }
  {
    BranchReviewReceipt r = receiptFor(now);
    r.Digest = "d0";
    cases.push_back({"content changed", now, r, true});
  }
  {
    BranchReviewReceipt r = receiptFor(now);
    r.BaseOID = "b0";
    cases.push_back({"base commit moved", now, r, true});
  }
  {
    BranchReviewReceipt r = receiptFor(now);
    r.HeadOID = "h0";
    cases.push_back({"head commit moved", now, r, true});
  }
  // A default receipt differs from the fingerprint in digest and both commits.
  cases.push_back({"no receipt", now, BranchReviewReceipt{}, true});

  for (const auto& c : cases) {
    // Names the case in failure output, since the cases share one expectation.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.fingerprint.Stale(c.receipt), c.stale);
  }
}

}  // namespace
}  // namespace larkspire::model
