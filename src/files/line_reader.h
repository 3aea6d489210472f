#pragma once

// Records and lines read from a stream of bytes through a buffer, each kept
// up to a bound: the rest of a longer one is read and dropped, so no input
// can make a record grow without limit.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "base/error.h"

namespace larkspire::files {

class ByteReader {
 public:
  // Appends the next bytes to out; false (with nothing appended) at the end.
  using Source = std::function<base::Result<bool>(std::string& out)>;

  explicit ByteReader(Source source) : source_(std::move(source)) {}

  // A source reading the descriptor fd from where it stands, 64 KiB at a time.
  static Source FromFd(int fd, std::string what);

  // The next record up to the byte delim (not part of it), at most max bytes
  // of it kept; at the end a non-empty partial record, then nothing.
  base::Result<std::optional<std::string>> Record(char delim, size_t max);

  struct Line {
    std::string text;   // without its line end; a cut line ends in "…"
    bool crlf = false;  // it ended in CR LF
    bool cut = false;   // more than a line end was dropped
  };
  // The next line, at most max bytes of it kept; a last line without a line
  // feed counts; nothing at the end.
  base::Result<std::optional<Line>> NextLine(size_t max);

 private:
  // What one read through delim gave: up to keep bytes (the delimiter among
  // them when it fits), and how much more was dropped, with its last bytes.
  struct piece {
    std::string kept;
    size_t dropped = 0;
    std::string droppedTail;  // the last two bytes dropped at most
    bool any = false;         // anything was read at all
  };
  base::Result<piece> until(char delim, size_t keep);

  Source source_;
  std::string buf_;
  size_t pos_ = 0;
  bool ended_ = false;
};

}  // namespace larkspire::files
