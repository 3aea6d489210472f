#pragma once

// Records of the project catalogue: the repositories found under the scan
// roots and their quick status.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/time.h"

namespace larkspire::model {

// One repository of the catalogue.
struct ProjectRepo {
  std::string Path;    // repository folder
  std::string Name;    // display name
  std::string Remote;  // URL of the remote "origin"; empty when none
  std::string Branch;  // current branch when last inspected
  base::Time Mtime;    // last modification time seen; zero when never seen
};

// The quick status of one catalogue repository.
struct ProjectStat {
  bool Upstream = false;  // the branch has an upstream
  int64_t Ahead = 0;
  int64_t Behind = 0;
  int64_t Dirty = 0;  // number of changed paths
  bool DetachedHead = false;
  bool NotRepo = false;  // the folder is no longer a repository
};

// The catalogue's state handed to the screens.
struct ProjectSnapshot {
  std::vector<ProjectRepo> Repos;   // in catalogue order
  std::vector<std::string> Roots;   // scan root folders
  std::vector<std::string> Hidden;  // repository folders the user hid
  bool Scanning = false;            // a scan is running
  bool Stale = false;               // the catalogue may be out of date
  base::Time ScannedAt;             // end of the last scan
  std::string Err;                  // text of the last scan failure; empty when none
  uint64_t Version = 0;             // change counter: a higher version replaces a lower one
  std::map<std::string, ProjectStat> Stats;  // repository folder → quick status
};

}  // namespace larkspire::model
