/*
 * Lets a test wait by polling a condition, and tells from Linux's /proc whether a process still
 * runs.
 */
#include "testing/wait.h"

#include <fstream>
#include <string>
#include <thread>

namespace larkspire::testing {

bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    // Asks once more, since pred may have come true during the last sleep.
    if (std::chrono::steady_clock::now() >= until) return pred();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool ProcessGone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  // The state follows the command name, which is in parentheses.
  auto close = line.rfind(')');
  // In "42 (a) b) Z 1" the last parenthesis ends the name, and the state stands two characters
  // after it.
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z';
}

}  // namespace larkspire::testing
