#pragma once

#include <functional>

namespace larkspire::platform {

// Runs fn on the main thread of the application's QGuiApplication: at once
// when called there, else queued. Without such an application nothing runs.
void runOnGuiThread(std::function<void()> fn);

}  // namespace larkspire::platform
