#include "git/log_walk.h"

#include <algorithm>

namespace larkspire::git {
namespace {

// The longest line kept; the rest of a longer one is passed over, as the
// other log readers do.
constexpr size_t kMaxLine = 1 << 20;

}  // namespace

base::Result<std::unique_ptr<LogWalk>> LogWalk::Start(const Runner& runner,
                                                      std::string_view revision,
                                                      std::string_view path,
                                                      const LogOptions& opts) {
  std::vector<std::string> args = TRY(LogWalkArgs(revision, path, opts));
  Runner run = path.empty() ? runner : runner.Literal();
  auto reader = TRY(run.Start(args));
  return std::unique_ptr<LogWalk>(new LogWalk(std::move(run), std::move(args), std::move(reader)));
}

void LogWalk::parseLines() {
  size_t start = 0;
  for (size_t nl = buf_.find('\n'); nl != std::string::npos; nl = buf_.find('\n', start)) {
    if (!dropping_) {
      std::string_view line(buf_.data() + start, std::min(nl - start, kMaxLine));
      ParseLogRecords(line, [&](LogEntry& e) {
        ready_.push_back(std::move(e));
        return true;
      });
    }
    dropping_ = false;
    start = nl + 1;
  }
  buf_.erase(0, start);
  if (buf_.size() > kMaxLine) {
    // An overlong line: its head was kept whole above once it ends; here the
    // buffer holds only the head and the rest is dropped as it comes.
    if (!dropping_) {
      std::string head = buf_.substr(0, kMaxLine);
      ParseLogRecords(head, [&](LogEntry& e) {
        ready_.push_back(std::move(e));
        return true;
      });
    }
    dropping_ = true;
    buf_.clear();
  }
}

base::Err LogWalk::fill(const base::Context& ctx) {
  while (ready_.empty() && reader_) {
    if (failed_) return failed_;
    auto more = reader_->Read(ctx, buf_);
    if (!more) return more.error();
    if (*more) {
      parseLines();
      continue;
    }
    if (!dropping_ && !buf_.empty()) {
      ParseLogRecords(buf_, [&](LogEntry& e) {
        ready_.push_back(std::move(e));
        return true;
      });
    }
    buf_.clear();
    failed_ = runner_.Finished(ctx, args_, *reader_);
    reader_.reset();
  }
  return ready_.empty() ? failed_ : nullptr;
}

base::Err LogWalk::Read(const base::Context& ctx, size_t count,
                        const std::function<void(LogEntry&)>& onEntry) {
  for (size_t given = 0; given < count; ++given) {
    TRY(fill(ctx));
    if (ready_.empty()) return nullptr;
    onEntry(ready_.front());
    ready_.pop_front();
  }
  return nullptr;
}

base::Result<bool> LogWalk::HasMore(const base::Context& ctx) {
  TRY(fill(ctx));
  return !ready_.empty();
}

}  // namespace larkspire::git
