#pragma once

// Who last changed each line of a file, and which branches hold a commit.

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/history.h"

namespace larkspire::service {

class BlameAPI {
 public:
  virtual ~BlameAPI() = default;

  // Whether the repository has a ".git-blame-ignore-revs" file to offer.
  virtual base::Result<bool> BlameIgnoreRevs(const base::Context& ctx, std::string_view id) = 0;
  // Blame of the work-tree file path.
  virtual base::Result<std::vector<model::BlameLine>> Blame(const base::Context& ctx,
                                                            std::string_view id,
                                                            std::string_view path,
                                                            bool ignoreWhitespace,
                                                            bool useIgnoreRevs) = 0;
  // Blame of path as it is at revision.
  virtual base::Result<std::vector<model::BlameLine>> BlameAt(
      const base::Context& ctx, std::string_view id, std::string_view revision,
      std::string_view path, bool ignoreWhitespace, bool useIgnoreRevs) = 0;
  // The local and remote-tracking branches that contain commit.
  virtual base::Result<std::vector<std::string>> ContainingBranches(const base::Context& ctx,
                                                                    std::string_view id,
                                                                    std::string_view commit) = 0;
};

}  // namespace larkspire::service
