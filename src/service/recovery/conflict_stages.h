#pragma once

// The conflict stages of a work-tree snapshot, kept as "conflicts.json": an
// abort or a hard reset puts a single version in place of a conflicted
// path's stages, which the staged diff cannot carry, so the restore writes
// them back from here.

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::service {

inline constexpr const char* kConflictStagesName = "conflicts.json";

// One index entry as "ls-files --stage" lists it.
struct indexEntry {
  std::string mode;
  std::string object;
  int stage = 0;
  std::string path;
  friend bool operator==(const indexEntry&, const indexEntry&) = default;
};

// The entries of "ls-files --stage -z" output, in its order.
std::vector<indexEntry> parseStageListing(std::string_view listing);

base::Err writeConflictStages(const std::string& folder, const std::vector<indexEntry>& stages);

// The saved stages; none when "conflicts.json" is missing. Entries that are
// not a plain stage of a work-tree path are refused.
base::Result<std::vector<indexEntry>> readConflictStages(const std::string& folder);

// Whether the stages must still be written into the index runner works on:
// false when it holds them already (an interrupted restore got that far).
// Refused when a conflicted path is staged differently from commit head and
// from each of its saved stages: a version staged since would be lost.
base::Result<bool> conflictStagesDue(const base::Context& ctx, const git::Runner& runner,
                                     const std::vector<indexEntry>& stages,
                                     const std::string& head);

// Replaces the index entries of the conflicted paths with their stages.
base::Err putConflictStagesBack(const base::Context& ctx, const git::Runner& runner,
                                const std::vector<indexEntry>& stages);

}  // namespace larkspire::service
