#pragma once

// The external code editors installed here, for the screens: listing them and
// opening a file at a line in one of them, over the editor catalogue.

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "logging/slog.h"
#include "model/diagnostics.h"
#include "service/api/editors_api.h"

namespace larkspire::appsvc {

// One installed editor as the screens show it.
using Editor = model::Editor;

// Keeps no state; any thread may call it.
class Editors : public service::EditorsAPI {
 public:
  explicit Editors(logging::SLogger logger = {}) : logger_(std::move(logger)) {}

  // The installed editors, in catalogue order. Never fails.
  std::vector<Editor> Detect() const override;

  // Opens path at line (0 or less: no line) in the editor id. ctx may be null:
  // the start is then bounded by a background context of 8 seconds. Every
  // failure comes back with code "editor", the catalogue's error as cause.
  base::Err Open(const base::Context* ctx, std::string_view id, const std::string& path,
                 int line) const override;

 private:
  logging::SLogger logger_;
};

}  // namespace larkspire::appsvc
