#pragma once

// The "Automated bisect" dialog: a form (good and bad revision, the test
// command, recent commits to pick from), a confirmation, a running panel
// with the live output and a result panel. A run leaves its bisect in
// progress whatever the outcome; the user inspects the result where it is
// and ends the bisect with "Abort bisect" (here or in the operation banner).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/exchange.h"
#include "model/history.h"
#include "views/bisectrun/bisect_output.h"
#include "views/framework/dialogs.h"
#include "views/framework/stream.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kBisectRunDialog{"BisectRun"};

// The longest command the form accepts, in bytes after trimming.
inline constexpr size_t kBisectCommandBytes = 4096;

// Which panel the dialog shows.
enum class BisectPanel { Form, Confirm, Running, Result };

// Whether the trimmed command can be run: 1 to 4096 bytes, no NUL.
bool bisectCommandValid(std::string_view command);

struct BisectRunState {
  bool bisectRunOpen = false;
  bool bisectRunConfirm = false;
  bool bisectRunFinished = false;
  // bisectRunRunning lives in the session: the operation banner reads it too.
  std::string bisectRunGood;
  std::string bisectRunBad;
  std::string bisectRunCommand;
  std::vector<model::CommitInfo> bisectRunRecent;
  bool bisectRunRecentBusy = false;
  BisectOutputRing bisectRunOutput;
  uint64_t bisectRunOutputRevision = 0;  // moves with every change of the output
  model::BisectRunResult bisectRunResult;
  std::string bisectRunError;
  // The run, reporting each output line. Its Cancel (the dialog's and the
  // operation banner's) is offered while it runs: cancelBisectRun stops the
  // command and the run still reports.
  Stream<std::string> bisectRunStream;
};

struct BisectRunPart : BisectRunState, SessionLink {
  void openBisectRun();
  void closeBisectRun();
  void loadBisectRunRecent();
  void useBisectRunRecent(const std::string& hash);
  // "Review and run" is enabled.
  bool bisectRunCanReview() const;
  void requestBisectRun();
  void backBisectRun();
  void startBisectRun();
  void cancelBisectRun();
  void appendBisectRunOutput(std::string line);
  void openBisectRunCommit();
  void requestAbortBisectRun();
  // The status reports a bisect in progress.
  bool bisectInProgress() const;
  // "Abort bisect" is offered: a bisect is in progress, or the shown run
  // started one.
  bool bisectRunCanAbort() const;
  // An operation is in progress (any kind).
  bool bisectRunBlocked() const;
  BisectPanel bisectRunPanel() const;
  std::string bisectRunRangeLabel() const;
  std::string bisectRunShortRange() const;

  // Another repository is shown: the dialog closes, a running run is
  // cancelled and nothing of it is kept.
  void resetBisectRun();
};

void registerBisectRun(BisectRunPart& part);

}  // namespace larkspire::views
