#pragma once

// The updater behind the updates settings: it keeps the automatic-check and
// automatic-download preferences and the time of the last check in a small
// file, so they last from one run to the next. It never downloads or runs
// anything: there is no update feed for this build.

#include <mutex>
#include <string>

#include "base/error.h"
#include "base/time.h"

namespace larkspire::platform {

class Updater {
 public:
  // Reads path ("updater.json" in the user-data folder) when it holds a
  // readable record; a missing or damaged file gives the defaults (checks on,
  // downloads off, never checked). An empty path keeps everything in memory.
  explicit Updater(std::string path = {});

  // Records now as the time of the last check.
  base::Err CheckNow();
  bool AutomaticChecks() const;
  // A preference set to what it already is writes nothing (the program
  // sets both at every start), unless an earlier save failed.
  base::Err SetAutomaticChecks(bool enabled);
  bool AutomaticDownloads() const;
  base::Err SetAutomaticDownloads(bool enabled);
  // Zero until the first check.
  base::Time LastCheck() const;

 private:
  base::Err save();  // under mu_
  // Sets *field to enabled and saves, when that changes what is kept.
  base::Err set(bool& field, bool enabled);  // under mu_

  const std::string path_;
  mutable std::mutex mu_;
  bool automaticChecks_ = true;
  bool automaticDownloads_ = false;
  base::Time lastCheck_;
  bool unsaved_ = false;  // the file may not hold what is in memory
};

}  // namespace larkspire::platform
