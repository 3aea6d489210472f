#pragma once

// The repository's hook scripts.

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/admin.h"

namespace larkspire::service {

class HooksAPI {
 public:
  virtual ~HooksAPI() = default;

  // The hooks of the hooks folder (samples and hidden files left out), sorted
  // by name.
  virtual base::Result<std::vector<model::Hook>> Hooks(const base::Context& ctx,
                                                       std::string_view id) = 0;
  // The names of the sample scripts, sorted.
  virtual base::Result<std::vector<std::string>> HookSamples(const base::Context& ctx,
                                                             std::string_view id) = 0;
  // Creates the hook of a sample, executable, never over an existing entry;
  // returns the hook's name.
  virtual base::Result<std::string> InstallHookSample(const base::Context& ctx, std::string_view id,
                                                      std::string_view sample) = 0;
  virtual base::Err SetHookEnabled(const base::Context& ctx, std::string_view id,
                                   std::string_view name, bool enabled) = 0;
  virtual base::Result<std::string> HookContent(const base::Context& ctx, std::string_view id,
                                                std::string_view name) = 0;
  // Replaces the text atomically; the hook keeps its permission bits.
  virtual base::Err SaveHookContent(const base::Context& ctx, std::string_view id,
                                    std::string_view name, std::string_view text) = 0;
};

}  // namespace larkspire::service
