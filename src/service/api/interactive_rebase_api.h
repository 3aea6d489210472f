#pragma once

// An interactive rebase paused on its todo list, and the edits of that
// list.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"

namespace larkspire::service {

class InteractiveRebaseAPI {
 public:
  virtual ~InteractiveRebaseAPI() = default;

  // Starts "rebase -i" onto base (or from the root) paused before its first
  // step, so that the todo list can be edited.
  virtual base::Err StartInteractiveRebase(const base::Context& ctx, std::string_view id,
                                           std::string_view base, bool root) = 0;
  // New message for the commit where the rebase stopped, then continues;
  // returns that commit's hash before the change.
  virtual base::Result<std::string> RewordRebaseHead(const base::Context& ctx, std::string_view id,
                                                     std::string_view message) = 0;
  // Edits of the paused rebase's todo list; index counts its entries from 0.
  // command: pick, reword, edit, squash, fixup or drop (or one letter).
  virtual base::Err SetRebaseTodo(const base::Context& ctx, std::string_view id, int64_t index,
                                  std::string_view command) = 0;
  virtual base::Err DropRebaseTodo(const base::Context& ctx, std::string_view id,
                                   int64_t index) = 0;
  virtual base::Err KeepRebaseTodo(const base::Context& ctx, std::string_view id,
                                   int64_t index) = 0;
  // delta: -1 or +1.
  virtual base::Err MoveRebaseTodo(const base::Context& ctx, std::string_view id, int64_t index,
                                   int64_t delta) = 0;
  // Moves an entry before the one at target (the entry count: the end).
  virtual base::Err ReorderRebaseTodo(const base::Context& ctx, std::string_view id, int64_t source,
                                      int64_t target) = 0;
  // Puts "fixup!"/"squash!" commits after their targets; how many moved.
  virtual base::Result<int64_t> AutosquashRebaseTodo(const base::Context& ctx,
                                                     std::string_view id) = 0;
};

}  // namespace larkspire::service
