#pragma once

// A child whose standard output is read only when the caller asks. Between
// reads the child waits on a full pipe, so a long listing can be taken a
// piece at a time, over several calls, without starting it again.

#include <sys/types.h>

#include <memory>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "base/fd.h"
#include "base/process.h"

namespace larkspire::base {

class OutputReader {
 public:
  // Starts spec's Path, Args, Env and Dir in a process group of its own,
  // standard input on /dev/null.
  static Result<std::unique_ptr<OutputReader>> Start(const ProcessSpec& spec);

  OutputReader(const OutputReader&) = delete;
  OutputReader& operator=(const OutputReader&) = delete;
  // Kills the child's group when it has not been reaped, and reaps it.
  ~OutputReader();

  // Appends the next piece of standard output to out; false once the output
  // has ended. Fails with ctx's error when ctx ends first: the child is left
  // as it is, and a later read goes on where this one stopped.
  Result<bool> Read(const Context& ctx, std::string& out);

  // After the output ended: waits for the child and reports it as
  // RunProcess does (Stdout empty, Stderr what it wrote, at most 64 KiB).
  // When ctx ends first the child is killed.
  ProcessResult Finish(const Context& ctx);

 private:
  OutputReader() = default;
  // Waits for output, standard error or ctx; reads what standard error holds.
  Err wait(const Context& ctx, bool wantOutput);
  void readStderr();
  void killAndReap();

  pid_t pid_ = -1;
  bool reaped_ = true;  // until a child was started
  UniqueFd out_, err_;
  std::string stderr_;
  Clock::time_point started_{};
};

}  // namespace larkspire::base
