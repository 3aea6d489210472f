// The Logs page's loads; the Logs screen fills them in.

#include "views/app.h"

namespace larkspire::views {

void App::reloadLogs() {}

}  // namespace larkspire::views
