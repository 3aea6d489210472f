// The data pages' loads and exports; the About and Data screens fill them
// in.

#include "views/app.h"

namespace larkspire::views {

void App::reloadDiagnostics() {}
void App::exportNotes() {}
void App::exportDiagnostics() {}

void App::clearNotes() {}     // the Data settings section fills it in
void App::resetSettings() {}  // the Data settings section fills it in

}  // namespace larkspire::views
