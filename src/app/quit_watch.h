#pragma once

// SIGTERM and SIGINT end the program whatever its main thread is doing. The
// signal handler only writes a byte to a pipe; a watch thread of its own
// reads it, asks the main loop to quit (the ordinary shutdown), and, when the
// program has not ended in time (its main thread busy or stuck), removes the
// run lock as the shutdown would and ends the process.

#include <chrono>
#include <functional>
#include <string>

namespace larkspire::app {

struct QuitWatchOptions {
  // Removed before a forced end; none when empty.
  std::string runLock;
  // Called on the watch thread for the first signal: hand the quit to the
  // main loop (it must not wait for the main thread).
  std::function<void()> requestQuit;
  // How long after the signal the main loop has to begin its shutdown, and
  // how long a shutdown it began may take; the later end counts.
  std::chrono::milliseconds quitGrace{std::chrono::seconds(5)};
  std::chrono::milliseconds shutdownGrace{std::chrono::seconds(10)};
};

// Installs the handlers and starts the watch thread, once per process. False
// when the pipe or the thread cannot be made: the signals then keep their
// default action.
bool InstallQuitWatch(QuitWatchOptions options);

// Main thread: the shutdown began (the main loop took up the quit). The
// watch gives it shutdownGrace from the first call.
void QuitWatchShutdownBegan();

}  // namespace larkspire::app
