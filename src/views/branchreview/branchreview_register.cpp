#include "views/app.h"

namespace larkspire::views {

void registerBranchReview(App& app) {
  app.commands.add(Command::BranchReview, [&app](const CommandArgs&) { app.openBranchReview(); });
}

}  // namespace larkspire::views
