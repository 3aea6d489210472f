#pragma once

// The whole log of a history view, read as the caller asks: git runs once
// and waits, blocked on its output pipe, between reads, so that paging
// through a long history walks it once.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/output_reader.h"
#include "git/log.h"
#include "git/runner.h"

namespace larkspire::git {

class LogWalk {
 public:
  // Starts the log that Log (or LogPath, when path is not empty) pages
  // through, every commit of it: Skip and Max are ignored.
  static base::Result<std::unique_ptr<LogWalk>> Start(const Runner& runner,
                                                      std::string_view revision,
                                                      std::string_view path,
                                                      const LogOptions& opts);

  // Hands up to count further commits to onEntry; fewer only when the log
  // ends. Fails with ctx's error when ctx ends first (the walk keeps its
  // place), or with git's failure (the walk has then ended).
  base::Err Read(const base::Context& ctx, size_t count,
                 const std::function<void(LogEntry&)>& onEntry);

  // Whether another commit follows, reading ahead as far as that needs.
  base::Result<bool> HasMore(const base::Context& ctx);

 private:
  LogWalk(Runner runner, std::vector<std::string> args, std::unique_ptr<base::OutputReader> reader)
      : runner_(std::move(runner)), args_(std::move(args)), reader_(std::move(reader)) {}

  // Parses output until a commit is ready or the output ended.
  base::Err fill(const base::Context& ctx);
  void parseLines();

  Runner runner_;
  std::vector<std::string> args_;
  std::unique_ptr<base::OutputReader> reader_;  // none once the output ended
  std::string buf_;                             // output not parsed yet
  bool dropping_ = false;                       // passing over the tail of an overlong line
  std::deque<LogEntry> ready_;
  base::Err failed_;
};

}  // namespace larkspire::git
