#pragma once

// Branches, branch actions and merge previews.

#include <cstdint>
#include <string>
#include <vector>

#include "base/time.h"

namespace larkspire::model {

// One local or remote-tracking branch.
struct Branch {
  std::string Name;      // short name; a remote-tracking branch includes its remote
  std::string Hash;      // tip commit
  std::string Upstream;  // of a local branch; empty when none
  bool Current = false;  // HEAD is on it
  bool Remote = false;   // remote-tracking
  base::Time Time;       // time of the tip commit
  std::string LastSubject;
  int64_t Ahead = 0;
  int64_t Behind = 0;
};

// One branch action; the first that applies is taken: Delete deletes Name
// (forced with Force); a NewName renames Name; a Start creates Name there;
// otherwise Name is switched to.
struct BranchRequest {
  std::string RepoID;
  std::string Name;  // required (trimmed)
  std::string Start;
  std::string NewName;
  bool Delete = false;
  bool Force = false;  // delete even when not merged
};

// The result of merging Source into Target, computed without touching the
// work tree.
struct MergePreview {
  std::string Target;
  std::string Source;
  std::string Base;                    // merge base commit
  int64_t Ahead = 0;                   // source commits not in the target
  int64_t Behind = 0;                  // target commits not in the source
  bool Clean = false;                  // no conflict
  std::vector<std::string> Conflicts;  // paths that would conflict
  std::string TreeOID;                 // tree the merge would produce
};

}  // namespace larkspire::model
