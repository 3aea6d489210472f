/*
 * Cuts a byte stream into records or lines of bounded size. A source appends bytes to one buffer,
 * until() takes them out up to a delimiter and counts what exceeds the bound, and Record and
 * NextLine turn that result into their own form. The buffer, the position in it and the end flag
 * last between calls, so each call goes on where the previous one stopped.
 */
#include "files/line_reader.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>

namespace larkspire::files {
namespace {

constexpr size_t kBufferSize = 64 << 10;
constexpr std::string_view kEllipsis = "\u2026";

}  // namespace

// The descriptor is borrowed, not closed here; it must stay open as long as the source is used.
ByteReader::Source ByteReader::FromFd(int fd, std::string what) {
  return [fd, what = std::move(what)](std::string& out) -> base::Result<bool> {
    const size_t old = out.size();
    out.resize(old + kBufferSize);
    for (;;) {
      ssize_t n = ::read(fd, out.data() + old, kBufferSize);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        out.resize(old);
        return base::Fail(base::SystemError(errno, "read", what));
      }
      out.resize(old + static_cast<size_t>(n));
      return n > 0;
    }
  };
}

base::Result<ByteReader::piece> ByteReader::until(char delim, size_t keep) {
  piece p;
  for (;;) {
    if (pos_ >= buf_.size()) {
      buf_.clear();
      pos_ = 0;
      // The buffer is refilled only once used up, and ended_ keeps a finished source from being
      // asked again.
      if (ended_ || !TRY(source_(buf_))) {
        ended_ = true;
        return p;
      }
      continue;
    }
    const size_t at = buf_.find(delim, pos_);
    const size_t stop = at == std::string::npos ? buf_.size() : at + 1;
    std::string_view chunk(buf_.data() + pos_, stop - pos_);
    pos_ = stop;
    p.any = true;
    const size_t take = std::min(keep - std::min(keep, p.kept.size()), chunk.size());
    p.kept.append(chunk.substr(0, take));
    chunk.remove_prefix(take);
    if (!chunk.empty()) {
      p.dropped += chunk.size();
      // The tail is built across refills, so a CR ending one buffer and the LF starting the next
      // still read as "\r\n".
      p.droppedTail.append(chunk.substr(chunk.size() - std::min<size_t>(2, chunk.size())));
      if (p.droppedTail.size() > 2) p.droppedTail.erase(0, p.droppedTail.size() - 2);
    }
    if (at != std::string::npos) return p;
  }
}

base::Result<std::optional<std::string>> ByteReader::Record(char delim, size_t max) {
  // One extra byte leaves room for the delimiter: with max 3, "abc;" is kept whole and then loses
  // its ";".
  piece p = TRY(until(delim, max + 1));
  if (!p.any) return std::nullopt;
  if (p.dropped == 0 && !p.kept.empty() && p.kept.back() == delim) {
    p.kept.pop_back();
  } else if (p.kept.size() > max) {
    p.kept.resize(max);
  }
  return std::move(p.kept);
}

base::Result<std::optional<ByteReader::Line>> ByteReader::NextLine(size_t max) {
  piece p = TRY(until('\n', max));
  if (!p.any) return std::nullopt;
  Line line;
  line.text = std::move(p.kept);
  // With max 3, "abc\r\n" drops just its line end and stays whole, while "abcd\n" drops "d\n" and
  // becomes "abc…".
  if (p.dropped == 0) {
    if (line.text.ends_with('\n')) {
      line.text.pop_back();
      if (line.text.ends_with('\r')) {
        line.text.pop_back();
        line.crlf = true;
      }
    }
  } else if (p.dropped == 1 && p.droppedTail == "\n") {
    // Only the line feed fell past the bound: the line is whole.
    if (line.text.ends_with('\r')) {
      line.text.pop_back();
      line.crlf = true;
    }
  } else if (p.dropped == 2 && p.droppedTail == "\r\n") {
    line.crlf = true;
  } else {
    line.cut = true;
    line.crlf = p.droppedTail == "\r\n";
    line.text.append(kEllipsis);
  }
  return line;
}

}  // namespace larkspire::files
