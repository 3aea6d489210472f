/*
 * Appends log records to size-limited files in one folder and reads the end of such a file back.
 * Write is the main path: under mu_ it calls rotate when no file is open or the record would not
 * fit, and rotate opens a fresh name, then prunes old logs. fd_, name_ and size_ describe the one
 * open file and are reset together, so an fd_ of -1 goes with an empty name_. Files and Tail take
 * no lock and work from the disk alone.
 */
#include "logging/rotating_writer.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "base/fd.h"
#include "base/file.h"
#include "base/time.h"

namespace larkspire::logging {
namespace {

constexpr int kMaxNameAttempts = 1000;

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// Every entry of dir that is not a folder and whose name ends in ".log",
// newest first; entries that cannot be examined are passed over. Equal times
// put the greater name first, which for our names is the later stamp.
base::Result<std::vector<model::LogFile>> listLogFiles(const std::string& dir) {
  std::unique_ptr<DIR, DirCloser> d(::opendir(dir.c_str()));
  if (!d) return base::Fail(base::SystemError(errno, "open", dir));
  std::vector<model::LogFile> files;
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    const dirent* e = ::readdir(d.get());
    if (e == nullptr) {
      if (errno != 0) return base::Fail(base::SystemError(errno, "readdir", dir));
      break;
    }
    std::string_view name = e->d_name;
    if (!name.ends_with(".log")) continue;
    struct stat st;
    // A link is judged as itself, so one that points to a folder is still listed. A file deleted
    // since readdir is skipped here.
    if (::fstatat(::dirfd(d.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) continue;
    files.push_back(model::LogFile{
        .Name = std::string(name),
        .Size = static_cast<int64_t>(st.st_size),
        .ModTime = base::Time::FromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec).Local()});
  }
  std::sort(files.begin(), files.end(), [](const model::LogFile& a, const model::LogFile& b) {
    if (a.ModTime != b.ModTime) return a.ModTime > b.ModTime;
    return a.Name > b.Name;
  });
  return files;
}

int64_t orDefault(int64_t maxBytes) {
  return maxBytes > 0 ? maxBytes : kDefaultMaxBytes;
}
// Never gives less than 1, so maxFiles_ - 1 in prune cannot fall below 0.
int orDefault(int maxFiles) {
  return maxFiles > 0 ? maxFiles : kDefaultMaxFiles;
}

}  // namespace

RotatingWriter::RotatingWriter(std::string dir, std::string prefix, int64_t maxBytes, int maxFiles)
    : dir_(std::move(dir)),
      prefix_(prefix.empty() ? "app" : std::move(prefix)),
      maxBytes_(orDefault(maxBytes)),
      maxFiles_(orDefault(maxFiles)) {}

RotatingWriter::~RotatingWriter() {
  if (fd_ >= 0) ::close(fd_);
}

base::Result<std::shared_ptr<RotatingWriter>> NewRotatingWriter(const std::string& dir,
                                                                std::string prefix,
                                                                int64_t maxBytes, int maxFiles) {
  TRY(base::MkdirAll(dir, 0700));
  auto w = std::make_shared<RotatingWriter>(dir, std::move(prefix), maxBytes, maxFiles);
  {
    std::lock_guard lock(w->mu_);
    TRY(w->rotate());  // prunes too
  }
  return w;
}

WriteResult RotatingWriter::Write(std::string_view bytes) {
  // Held for the whole loop, so records from several threads cannot mix even when write takes one
  // in pieces.
  std::lock_guard lock(mu_);
  const auto len = static_cast<int64_t>(bytes.size());
  // Without the size_ > 0 test, an oversized record would leave an empty file behind. With a limit
  // of 100, records of 60 and 40 bytes share a file, and 1 more byte opens the next.
  if (fd_ < 0 || (size_ > 0 && size_ + len > maxBytes_)) {
    if (auto err = rotate()) return {0, err};
  }
  std::size_t done = 0;
  base::Err err;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = base::SystemError(errno, "write", dir_ + "/" + name_);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  size_ += static_cast<int64_t>(done);
  return {done, err};
}

base::Err RotatingWriter::rotate() {
  if (fd_ >= 0) {
    // The file is forgotten even when its close fails: the descriptor is gone
    // either way, and keeping it would make every later write fail on it.
    const int fd = std::exchange(fd_, -1);
    const std::string old = dir_ + "/" + std::exchange(name_, {});
    size_ = 0;
    // Ends this call without a new file, but fd_ is already -1, so the next Write calls rotate
    // again.
    if (::close(fd) != 0) return base::SystemError(errno, "close", old);
  }
  // Taken once, so that after a clash only the counter changes between attempts.
  const std::string stamp = base::Time::Now().FileStampMillis();
  for (int i = 0; i < kMaxNameAttempts; ++i) {
    std::string name = i == 0 ? fmt::format("{}-{}.log", prefix_, stamp)
                              : fmt::format("{}-{}-{}.log", prefix_, stamp, i);
    const std::string path = dir_ + "/" + name;
    // O_EXCL refuses a name already in use, so an existing file is never appended to; EEXIST leads
    // to the next counter, other errors end the search.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return base::SystemError(errno, "open", path);
    }
    fd_ = fd;
    size_ = 0;
    // Set before prune, which knows the current file by name_ and would otherwise treat it as a
    // candidate for deletion.
    name_ = std::move(name);
    [[maybe_unused]] base::Err ignored = prune();
    return nullptr;
  }
  return base::Errorf("cannot create a unique log file in {}", dir_);
}

base::Err RotatingWriter::prune() {
  auto files = TRY(listLogFiles(dir_));
  // The current file counts towards maxFiles but is never a candidate.
  int kept = 0;
  // The list runs newest first, so the first maxFiles_ - 1 other files stay and the rest go: with
  // a limit of 3, the current file and two more. With no file open, name_ is empty and matches
  // none.
  for (const model::LogFile& f : files) {
    if (f.Name == name_) continue;
    if (kept < maxFiles_ - 1) {
      ++kept;
      continue;
    }
    ::unlink((dir_ + "/" + f.Name).c_str());  // a failure is retried at the next prune
  }
  return nullptr;
}

void RotatingWriter::SetLimits(int64_t maxBytes, int maxFiles) {
  std::lock_guard lock(mu_);
  // A current file already above the new size stays open until the next Write makes the
  // comparison.
  maxBytes_ = orDefault(maxBytes);
  maxFiles_ = orDefault(maxFiles);
  [[maybe_unused]] base::Err ignored = prune();
}

base::Err RotatingWriter::Close() {
  std::lock_guard lock(mu_);
  if (fd_ < 0) return nullptr;
  const int fd = std::exchange(fd_, -1);
  const std::string path = dir_ + "/" + std::exchange(name_, {});
  size_ = 0;
  if (::close(fd) != 0) return base::SystemError(errno, "close", path);
  return nullptr;
}

base::Result<std::vector<model::LogFile>> RotatingWriter::Files() const {
  return listLogFiles(dir_);
}

base::Result<std::vector<std::string>> Tail(const std::string& path, int64_t maxBytes, int n) {
  // Non-blocking, so that a FIFO planted under a log name cannot hang the open.
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return base::Fail(base::SystemError(errno, "open", path));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return base::Fail(base::SystemError(errno, "stat", path));
  // Checked on the open descriptor, so the file tested is the file read even if path is replaced
  // meanwhile.
  if (!S_ISREG(st.st_mode)) return base::Fail(base::Errorf("{} is not a regular file", path));

  const int64_t window = maxBytes < 1 ? kTailWindow : maxBytes;
  const int64_t start = std::max<int64_t>(0, st.st_size - window);
  std::string data(static_cast<std::size_t>(st.st_size - start), '\0');
  std::size_t got = 0;
  while (got < data.size()) {
    ssize_t r = ::pread(fd.get(), data.data() + got, data.size() - got,
                        static_cast<off_t>(start + static_cast<int64_t>(got)));
    if (r < 0) {
      if (errno == EINTR) continue;
      if (got == 0) return base::Fail(base::SystemError(errno, "read", path));
      break;
    }
    if (r == 0) break;  // the file shrank meanwhile
    got += static_cast<std::size_t>(r);
  }
  data.resize(got);
  // A last line without its line feed may be a record still being written.
  const std::size_t end = data.rfind('\n');
  data.resize(end == std::string::npos ? 0 : end + 1);

  std::vector<std::string> lines;
  std::size_t from = 0;
  // Gives at least one piece even for empty data, which the erase below relies on. From
  // "first\nsecond\nthi" a 12-byte window holds "t\nsecond\nthi"; the unfinished end is already
  // cut, the pieces are "t", "second" and "", and only "second" is left after the steps below.
  for (;;) {
    const std::size_t nl = data.find('\n', from);
    lines.emplace_back(data.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
    if (nl == std::string::npos) break;
    from = nl + 1;
  }
  if (start > 0) lines.erase(lines.begin());  // the window began inside a line
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  const auto keep = static_cast<std::size_t>(n < 1 ? 500 : n);
  if (lines.size() > keep)
    lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(keep));
  return lines;
}

}  // namespace larkspire::logging
