#pragma once

// The project catalogue's index as it is kept between runs: the repositories
// it found, its scan roots, the repositories the user hid and when the last
// scan ended. The catalogue restores it at start-up and saves the whole index
// after every change through an IndexStore.

#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/time.h"

namespace larkspire::projects {

// One repository of the catalogue.
struct Repo {
  std::string Path;    // repository folder
  std::string Name;    // display name
  std::string Remote;  // URL of the remote "origin"; empty when none
  std::string Branch;  // current branch when last inspected
  base::Time Mtime;    // last modification seen; zero when none

  friend bool operator==(const Repo&, const Repo&) = default;
};

struct Index {
  std::vector<Repo> Repos;          // in catalogue order
  std::vector<std::string> Roots;   // scan root folders, in order
  std::vector<std::string> Hidden;  // repository folders the user hid
  base::Time ScannedAt;             // end of the last finished scan; zero when none

  friend bool operator==(const Index&, const Index&) = default;
};

// Where the catalogue keeps its index.
class IndexStore {
 public:
  virtual ~IndexStore();

  virtual base::Result<Index> LoadIndex(const base::Context& ctx) = 0;
  // Replaces the whole stored index with index, or leaves it as it was.
  virtual base::Err SaveIndex(const base::Context& ctx, const Index& index) = 0;
};

}  // namespace larkspire::projects
