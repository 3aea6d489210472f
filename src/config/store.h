#pragma once

// The settings store: the one Settings record of the process and its file.
// It loads the file once, hands out copies, applies changes through an edit
// function, writes the file atomically and counts revisions so that every
// window can notice a change. One store per process, shared by everything.

#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>

#include "base/error.h"
#include "config/settings.h"
#include "logging/slog.h"

namespace larkspire::config {

class Store;

// What Open gives: always a usable store, and why the settings in force are
// not (all) those of the file, if they are not.
struct Opened {
  std::shared_ptr<config::Store> Store;
  base::Err Err;
};

// What Update and Reset give: a copy of the settings in force afterwards
// (the unchanged ones after a failure) and the failure.
struct Updated {
  config::Settings Settings;
  base::Err Err;
};

class Store {
 public:
  // Changes the copy it is given; an error leaves the store as it was.
  using Edit = std::function<base::Err(Settings&)>;

  // Loads the file at path over the defaults. A missing file gives the
  // defaults and no error; a corrupt file or one from a newer version gives
  // the defaults, a backup of its bytes beside it, and the reason. The logger
  // may be empty. Temporary files of saves that a crash cut short are
  // removed.
  static Opened Open(std::string path, logging::SLogger logger = {});

  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::string& Path() const { return path_; }

  // A copy of the settings in force; it shares nothing with the store.
  Settings Snapshot() const;

  // 0 after Open, one more for every successful Update or Reset.
  uint64_t Revision() const;

  // Applies edit to a copy, repairs it, writes it and puts it in force. The
  // edit runs under the store's lock and must not call the store. An edit
  // that changes nothing still writes the file and counts a revision.
  Updated Update(const Edit& edit);

  // Puts the built-in defaults in force, through Update.
  Updated Reset();

 private:
  Store(std::string path, logging::SLogger logger);

  // Everything of Open after the store exists.
  base::Err load();
  void backUp(const std::string& bytes) const;

  const std::string path_;
  const logging::SLogger logger_;

  mutable std::shared_mutex mu_;  // guards cur_ and rev_
  Settings cur_;
  uint64_t rev_ = 0;
};

}  // namespace larkspire::config
