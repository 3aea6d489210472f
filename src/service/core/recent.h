#pragma once

// The recently opened repositories, kept in the key-value state so that every
// window and every start sees the same list.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "logging/slog.h"
#include "model/repo.h"

namespace larkspire::store {
class DB;
}

namespace larkspire::service {

class RecentRepos {
 public:
  // Without a database the list is always empty and changes are ignored.
  RecentRepos(std::shared_ptr<store::DB> db, logging::SLogger logger);

  // At most 10 repositories, most recently opened first.
  base::Result<std::vector<model::RecentRepo>> Recent(const base::Context& ctx);
  base::Err ForgetRecent(const base::Context& ctx, std::string_view path);
  base::Err ClearRecent(const base::Context& ctx);
  // Puts the repository first; a failed write is only logged.
  void remember(const base::Context& ctx, const std::string& path, const std::string& name,
                const std::string& branch);

 private:
  const std::shared_ptr<store::DB> db_;
  const logging::SLogger logger_;
};

}  // namespace larkspire::service
