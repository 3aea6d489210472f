/*
 * Declares the bundle operations as a stateless interface: the calls name the repository by id,
 * take the caller's context first and return either a value or an error in base::Result.
 */
#pragma once

// Bundles: a repository's history in one file, written, inspected and read
// back.

#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/exchange.h"

namespace larkspire::service {

class BundlesAPI {
 public:
  // Virtual so that deleting an implementation through a BundlesAPI pointer is well defined.
  virtual ~BundlesAPI() = default;

  virtual base::Result<model::BundleInfo> ExportBundle(const base::Context& ctx,
                                                       std::string_view id,
                                                       std::string_view destination,
                                                       const model::BundleSpec& spec) = 0;
  // Takes the same id and path as ImportBundle, so a caller can list a bundle's refs before
  // picking the prefix to import under.
  virtual base::Result<std::vector<model::BundleRef>> InspectBundle(const base::Context& ctx,
                                                                    std::string_view id,
                                                                    std::string_view path) = 0;
  // Branches under "refs/remotes/bundle/<prefix>/", missing tags as tags.
  virtual base::Result<model::BundleImport> ImportBundle(const base::Context& ctx,
                                                         std::string_view id, std::string_view path,
                                                         std::string_view prefix) = 0;
};

}  // namespace larkspire::service
