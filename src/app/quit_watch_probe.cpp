// A small program for the quit watch's tests: installs the watch over the
// run lock argv[1] with the graces argv[2] and argv[3] (milliseconds), writes
// its pid into the lock and says "ready" on its standard error. Then, by
// argv[4]: "busy" keeps the main thread busy for good and never quits;
// "shutdown:N" quits when asked, with a shutdown of N milliseconds that
// removes the lock and ends with status 0.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "app/quit_watch.h"

namespace {

std::atomic<bool> quitAsked{false};

}  // namespace

int main(int argc, char** argv) {
  using namespace std::chrono;
  if (argc != 5) return 2;
  const std::string lock = argv[1];
  const std::string mode = argv[4];
  std::ofstream(lock) << "{\"pid\":" << ::getpid() << "}";
  const bool installed =
      larkspire::app::InstallQuitWatch({.runLock = lock,
                                        .requestQuit = [] { quitAsked = true; },
                                        .quitGrace = milliseconds(std::stol(argv[2])),
                                        .shutdownGrace = milliseconds(std::stol(argv[3]))});
  if (!installed) return 3;
  std::fputs("ready\n", stderr);
  if (mode == "busy") {
    // A main thread that never comes back to its loop.
    volatile unsigned long spin = 0;
    while (true) spin = spin + 1;
  }
  if (!mode.starts_with("shutdown:")) return 2;
  while (!quitAsked) std::this_thread::sleep_for(milliseconds(5));
  larkspire::app::QuitWatchShutdownBegan();
  std::this_thread::sleep_for(milliseconds(std::stol(mode.substr(9))));
  ::unlink(lock.c_str());
  return 0;
}
