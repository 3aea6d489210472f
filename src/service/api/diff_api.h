/*
 * Declares diff queries in two shapes: one takes a DiffRequest, the other a repository id with an
 * old and a new revision, and both return a value or an error in base::Result.
 */
#pragma once

// Diffs of files, images and revisions, and comparisons of two commits.

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/diff.h"
#include "model/history.h"

namespace larkspire::service {

class DiffAPI {
 public:
  virtual ~DiffAPI() = default;

  virtual base::Result<model::Diff> Diff(const base::Context& ctx,
                                         const model::DiffRequest& req) = 0;
  // Gives the diff as one string, not a model::Diff. Both revisions are string views, so swapping
  // them still compiles but reverses the comparison.
  virtual base::Result<std::string> RefDiff(const base::Context& ctx, std::string_view id,
                                            std::string_view oldRev, std::string_view newRev) = 0;
  virtual base::Result<std::vector<model::CommitCompareFile>> CompareCommits(
      const base::Context& ctx, std::string_view id, std::string_view oldRev,
      std::string_view newRev) = 0;
  // Separate from CompareCommits: if a branch name moves between the two calls, their results
  // describe different commits.
  virtual base::Result<model::CompareStats> CompareStats(const base::Context& ctx,
                                                         std::string_view id,
                                                         std::string_view oldRev,
                                                         std::string_view newRev) = 0;
  virtual base::Result<model::ImageDiff> ImageDiff(const base::Context& ctx,
                                                   const model::DiffRequest& req) = 0;
};

}  // namespace larkspire::service
