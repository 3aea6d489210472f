#pragma once

// What every operation group of the repository service shares: the registry
// of open repositories, the settings, the database and the logger.

#include <memory>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "config/settings.h"
#include "git/detect.h"
#include "logging/slog.h"
#include "service/core/limits.h"
#include "service/core/registry.h"

namespace larkspire::config {
class Store;
}
namespace larkspire::store {
class DB;
}

namespace larkspire::service {

struct Env {
  std::shared_ptr<Registry> repos;
  std::shared_ptr<config::Store> cfg;  // may be null: default settings
  std::shared_ptr<store::DB> db;       // may be null: no database
  logging::SLogger logger;
  Limits limits;
};

// The base of one group of operations: the shared parts under the names its
// operations use.
class OperationGroup {
 public:
  const logging::SLogger& logger() const { return logger_; }
  Registry& repos() const { return *repos_; }

  base::Result<std::shared_ptr<repoState>> state(std::string_view id) const {
    return repos_->state(id);
  }
  base::Result<git::Executable> binary(const base::Context& ctx) const {
    return repos_->binary(ctx);
  }
  // A copy of the current settings, or the defaults without a store.
  config::Settings settings() const;

 protected:
  explicit OperationGroup(const Env& env)
      : repos_(env.repos), cfg_(env.cfg), db_(env.db), logger_(env.logger), limits_(env.limits) {}

  const std::shared_ptr<Registry> repos_;
  const std::shared_ptr<config::Store> cfg_;
  const std::shared_ptr<store::DB> db_;
  const logging::SLogger logger_;
  const Limits limits_;
};

}  // namespace larkspire::service
