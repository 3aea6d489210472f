#pragma once

// The log files: every run writes a fresh file in the log folder, a file that
// would grow past the size limit is closed and a new one opened, and only the
// newest files stay.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "logging/writer.h"
#include "model/diagnostics.h"

namespace larkspire::logging {

inline constexpr int64_t kDefaultMaxBytes = 10 << 20;
inline constexpr int kDefaultMaxFiles = 5;
// How much of a log file's end Tail reads when given no window.
inline constexpr int64_t kTailWindow = 1 << 20;

class RotatingWriter final : public Writer {
 public:
  // Use NewRotatingWriter.
  RotatingWriter(std::string dir, std::string prefix, int64_t maxBytes, int maxFiles);
  ~RotatingWriter() override;
  RotatingWriter(const RotatingWriter&) = delete;
  RotatingWriter& operator=(const RotatingWriter&) = delete;

  // Appends one record whole. Opens a new file first when none is open, or
  // when the current one holds bytes and would grow past the size limit; a
  // record larger than the limit still goes whole into a fresh file.
  WriteResult Write(std::string_view bytes) override;

  // New limits, effective at once (0 or less: 10 MiB, 5 files); prunes.
  void SetLimits(int64_t maxBytes, int maxFiles);

  // Closes the current file; a later Write opens a new one.
  base::Err Close();

  const std::string& Dir() const { return dir_; }

  // Every ".log" file of the folder (the crash log included), newest first.
  base::Result<std::vector<model::LogFile>> Files() const;

 private:
  friend base::Result<std::shared_ptr<RotatingWriter>> NewRotatingWriter(const std::string&,
                                                                         std::string, int64_t, int);

  base::Err rotate();  // under mu_
  base::Err prune();   // under mu_

  const std::string dir_;
  const std::string prefix_;

  std::mutex mu_;
  int64_t maxBytes_;
  int maxFiles_;
  int fd_ = -1;
  int64_t size_ = 0;
  std::string name_;
};

// Makes the log folder (mode 0700, with its parents) and opens the first file,
// named "<prefix>-YYYYMMDD-HHMMSS.mmm.log" in local time ("-1" … "-999" added
// on a clash). An empty prefix means "app"; limits of 0 or less the defaults.
base::Result<std::shared_ptr<RotatingWriter>> NewRotatingWriter(const std::string& dir,
                                                                std::string prefix,
                                                                int64_t maxBytes, int maxFiles);

// The last n lines (500 when n < 1) of the last maxBytes of the file at path
// (1 MiB when maxBytes < 1). When the window cuts the file, its partial first
// line is dropped, and so is a last line without its line feed (a record
// still being written); trailing empty lines are dropped; a carriage return
// before a line feed stays. Only regular files are read.
base::Result<std::vector<std::string>> Tail(const std::string& path, int64_t maxBytes, int n);

}  // namespace larkspire::logging
