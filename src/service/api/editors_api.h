#pragma once

// The external code editors installed on the machine, and opening a file at
// a line in one of them.

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/diagnostics.h"

namespace larkspire::service {

class EditorsAPI {
 public:
  virtual ~EditorsAPI() = default;

  // The installed editors, in catalogue order. Never fails.
  virtual std::vector<model::Editor> Detect() const = 0;
  // Opens path at line (0 or less: no line) in the editor id. ctx may be
  // null: the start is then bounded by a time-out of its own. Failures have
  // code "editor".
  virtual base::Err Open(const base::Context* ctx, std::string_view id, const std::string& path,
                         int line) const = 0;
};

}  // namespace larkspire::service
