#pragma once

// A repository's Git configuration as git reads it (its own files over the
// user's, includes followed), kept between actions: one git process reads
// every value, and it runs again only when a file the configuration comes
// from changed, so a value set in a terminal is seen at the next action.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "git/config_files.h"
#include "git/discover.h"
#include "git/runner.h"

namespace larkspire::service {

class configCache {
 public:
  // The value of key as "git config --get" gives it (the last one set, the
  // line end dropped), nullopt when unset or unreadable. A value with no "="
  // reads as empty.
  std::optional<std::string> value(const base::Context& ctx, const git::Runner& runner,
                                   const git::Repo& repo, std::string_view key) const;

 private:
  // The configuration read, and the files it was read from, as they were
  // just before git read them.
  struct kept {
    std::vector<git::ConfigText> files;
    std::vector<std::pair<std::string, std::string>> values;  // in git's order
  };

  mutable std::mutex mu_;
  mutable std::shared_ptr<const kept> kept_;  // guarded by mu_
};

// The records of "git config --list -z" as key and value, in order.
std::vector<std::pair<std::string, std::string>> parseConfigList(std::string_view out);

// key as git compares it: the section and the name in lower case, a
// subsection as written.
std::string normalConfigKey(std::string_view key);

}  // namespace larkspire::service
