#include "views/app.h"

namespace larkspire::views {

void App::applyAISettings(const config::AISettings& /*ai*/) {}  // the AI settings form fills it in

}  // namespace larkspire::views
