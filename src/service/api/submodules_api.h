/*
 * Declares an abstract interface for listing, adding, removing, syncing and updating a
 * repository's submodules, where each call names the repository by id and hands back its failure
 * as a return value.
 */
#pragma once

// Submodules.

#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/admin.h"

namespace larkspire::service {

// Each operation is pure virtual, so an implementation must define them all before it can be
// instantiated.
class SubmodulesAPI {
 public:
  // Virtual so that deleting an implementation through a SubmodulesAPI pointer runs the derived
  // destructor.
  virtual ~SubmodulesAPI() = default;

  virtual base::Result<std::vector<model::Submodule>> Submodules(const base::Context& ctx,
                                                                 std::string_view id) = 0;
  virtual base::Err AddSubmodule(const base::Context& ctx, std::string_view id,
                                 std::string_view url, std::string_view path,
                                 std::string_view branch) = 0;
  // Deinitialises, then removes from the index and the work tree.
  virtual base::Err RemoveSubmodule(const base::Context& ctx, std::string_view id,
                                    std::string_view path) = 0;
  virtual base::Err SyncSubmodules(const base::Context& ctx, std::string_view id) = 0;
  // A blank path updates every submodule.
  virtual base::Err UpdateSubmodules(const base::Context& ctx, std::string_view id,
                                     std::string_view path) = 0;
  virtual base::Err UpdateSubmodulesRemote(const base::Context& ctx, std::string_view id,
                                           std::string_view path, bool merge) = 0;
};

}  // namespace larkspire::service
