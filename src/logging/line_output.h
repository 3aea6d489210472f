#pragma once

#include <memory>
#include <mutex>
#include <string_view>

#include "base/error.h"
#include "logging/level_var.h"
#include "logging/slog.h"
#include "logging/writer.h"

namespace larkspire::logging {

// What a line handler shares with the handlers derived from it by WithAttrs
// and WithGroup: the level it follows and the sink, whose writes it
// serialises so that lines from many threads never interleave.
class LineOutput {
 public:
  // A null level means info.
  LineOutput(std::shared_ptr<Writer> out, std::shared_ptr<const LevelVar> level)
      : sink_(std::make_shared<Sink>(std::move(out))),
        level_(level ? std::move(level) : std::make_shared<const LevelVar>()) {}

  bool Enabled(Level level) const { return level >= level_->Get(); }

  base::Err WriteLine(std::string_view line) const {
    std::lock_guard lock(sink_->mu);
    return sink_->out->Write(line).Err;
  }

 private:
  struct Sink {
    explicit Sink(std::shared_ptr<Writer> w) : out(std::move(w)) {}
    std::mutex mu;
    std::shared_ptr<Writer> out;
  };
  std::shared_ptr<Sink> sink_;
  std::shared_ptr<const LevelVar> level_;
};

}  // namespace larkspire::logging
