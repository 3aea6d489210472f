#include "views/framework/commands.h"

namespace larkspire::views {

void Commands::add(Command command, Handler handler) {
  if (!handler) {
    handlers_.erase(command);
    return;
  }
  handlers_[command] = std::move(handler);
}

bool Commands::has(Command command) const {
  return handlers_.contains(command);
}

bool Commands::run(Command command, const CommandArgs& args) const {
  auto it = handlers_.find(command);
  if (it == handlers_.end()) return false;
  // A copy: the handler may register another one for its own command.
  Handler handler = it->second;
  handler(args);
  return true;
}

}  // namespace larkspire::views
