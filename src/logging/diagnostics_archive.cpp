#include "logging/diagnostics_archive.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "apperr/error.h"
#include "base/fd.h"
#include "base/file.h"
#include "base/path.h"
#include "logging/secrets.h"
#include "model/json.h"

namespace larkspire::logging {
namespace {

namespace codes = apperr::codes;

constexpr size_t kWriteBuffer = 4096;

// The archive's stream: a stdio stream over a duplicate of the temporary
// file's descriptor, with a buffer of its own.
struct StreamOpener {
  int fd;
  std::vector<char> buffer = std::vector<char>(kWriteBuffer);
};

voidpf ZCALLBACK openStream(voidpf opaque, const void* /*filename*/, int /*mode*/) {
  auto* opener = static_cast<StreamOpener*>(opaque);
  int copy = ::fcntl(opener->fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  FILE* f = ::fdopen(copy, "wb");
  if (!f) {
    ::close(copy);
    return nullptr;
  }
  ::setvbuf(f, opener->buffer.data(), _IOFBF, opener->buffer.size());
  return f;
}

zip_fileinfo entryInfo(const base::Time& at) {
  zip_fileinfo info{};
  time_t secs = static_cast<time_t>(at.Unix());
  struct tm local {};
  ::localtime_r(&secs, &local);
  info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
  info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
  info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
  info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
  info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
  info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
  return info;
}

base::Err zipError(int rc, const char* what) {
  if (rc == ZIP_ERRNO) return base::SystemError(errno, what);
  return base::Errorf("{}: zip error {}", what, rc);
}

// Reads a log file; anything but a regular file is refused (a FIFO named
// "*.log" must not block the export).
base::Result<std::string> readLogFile(const std::string& path) {
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return base::Fail(base::SystemError(errno, "open", path));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return base::Fail(base::SystemError(errno, "stat", path));
  if (!S_ISREG(st.st_mode)) return base::Fail(base::SystemError(EINVAL, "read", path));
  std::string out;
  TRY(base::ReadChunks(fd.get(), path, [&](std::string_view chunk) -> base::Err {
    out.append(chunk);
    return nullptr;
  }));
  return out;
}

// The names of the log files in dir, sorted; a missing folder has none.
base::Result<std::vector<std::string>> logFileNames(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec == std::errc::no_such_file_or_directory) return names;
  if (ec) return base::Fail(base::SystemError(ec.value(), "open", dir));
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() < 4 || !name.ends_with(".log")) continue;
    std::error_code statErr;
    if (it->is_directory(statErr)) continue;
    names.push_back(std::move(name));
  }
  if (ec) return base::Fail(base::SystemError(ec.value(), "read", dir));
  std::sort(names.begin(), names.end());
  return names;
}

// One export in progress: the temporary file and the ZIP writer over it.
class Archive {
 public:
  explicit Archive(ExportRequest& req) : req_(req) {}
  ~Archive() { abandon(); }

  base::Err Create(const std::string& dir) {
    std::string tmpl = base::JoinPath(dir, ".diagnostics-XXXXXX.zip");
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    fd_.reset(::mkostemps(name.data(), 4, O_CLOEXEC));
    if (fd_.get() < 0) return base::SystemError(errno, "create temp", dir);
    tmp_ = name.data();
    if (::fchmod(fd_.get(), 0600) != 0) return base::SystemError(errno, "chmod", tmp_);
    opener_.fd = fd_.get();
    zlib_filefunc64_def funcs;
    fill_fopen64_filefunc(&funcs);
    funcs.zopen64_file = openStream;
    funcs.opaque = &opener_;
    zip_ = zipOpen2_64(tmp_.c_str(), APPEND_STATUS_CREATE, nullptr, &funcs);
    if (!zip_) return base::New("cannot start the zip writer");
    return nullptr;
  }

  // Starts an entry, writes data into it with its secrets masked and closes
  // it. startFailed tells whether the entry could not even be started.
  base::Err Add(const std::string& name, std::string_view raw, bool* startFailed = nullptr) {
    // Every entry is masked here, so none can hand over a credential.
    const std::string masked = MaskSecrets(raw);
    std::string_view data = masked;
    zip_fileinfo info = entryInfo(now());
    int rc = zipOpenNewFileInZip64(zip_, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                   Z_DEFLATED, Z_DEFAULT_COMPRESSION, /*zip64=*/0);
    if (rc != ZIP_OK) {
      if (startFailed) *startFailed = true;
      return zipError(rc, "start entry");
    }
    // Written in pieces: the library takes a 32-bit length.
    while (!data.empty()) {
      auto piece = static_cast<unsigned>(std::min<size_t>(data.size(), 1u << 30));
      rc = zipWriteInFileInZip(zip_, data.data(), piece);
      if (rc != ZIP_OK) return zipError(rc, "write entry");
      data.remove_prefix(piece);
    }
    rc = zipCloseFileInZip(zip_);
    if (rc != ZIP_OK) return zipError(rc, "finish entry");
    if (req_.OnEntry) req_.OnEntry(name);
    return nullptr;
  }

  // Writes the central directory and flushes the stream.
  base::Err Finish() {
    int rc = zipClose(zip_, nullptr);
    zip_ = nullptr;
    if (rc != ZIP_OK) return zipError(rc, "finish archive");
    return nullptr;
  }

  base::Err Close() {
    if (::fsync(fd_.get()) != 0) return base::SystemError(errno, "fsync", tmp_);
    if (::close(fd_.release()) != 0) return base::SystemError(errno, "close", tmp_);
    return nullptr;
  }

  // Moves the complete archive onto target with one rename: a file of that
  // name is replaced only by a complete archive and never removed first.
  base::Err Publish(const std::string& target) {
    if (::rename(tmp_.c_str(), target.c_str()) != 0) {
      return base::SystemError(errno, "rename", target);
    }
    tmp_.clear();
    base::UniqueFd dirFd(::open(base::DirName(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() >= 0) ::fsync(dirFd.get());
    return nullptr;
  }

  base::Time now() const { return req_.Now ? req_.Now() : base::Time::Now(); }

 private:
  // Closes the writer and the file (their failures ignored) and removes the
  // temporary file.
  void abandon() {
    if (zip_) zipClose(zip_, nullptr);
    zip_ = nullptr;
    fd_.reset();
    if (!tmp_.empty()) ::unlink(tmp_.c_str());
  }

  ExportRequest& req_;
  base::UniqueFd fd_;
  std::string tmp_;
  StreamOpener opener_{-1};
  zipFile zip_ = nullptr;
};

std::string indentedJSON(const model::SystemInfo& info) {
  auto doc = nlohmann::ordered_json::parse(model::ToJSON(info));
  return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

base::Err cancelled(const base::Context& ctx) {
  base::Err err = ctx.Err();
  if (!err) return nullptr;
  return apperr::Wrap(codes::Cancelled, "logs.export", err);
}

}  // namespace

base::Result<std::string> Export(const base::Context& ctx, ExportRequest req) {
  if (req.DestDir.empty()) {
    return base::Fail(
        apperr::New(codes::Validation, "logs.export", "missing destination directory"));
  }
  if (auto err = base::MkdirAll(req.DestDir, 0700)) {
    return base::Fail(apperr::Wrap(codes::IO, "logs.export.mkdir", err));
  }
  Archive archive(req);
  if (req.Info.ExportedAt.IsZero()) req.Info.ExportedAt = archive.now();

  if (auto err = archive.Create(req.DestDir)) {
    return base::Fail(apperr::Wrap(codes::IO, "logs.export.temp", err));
  }
  TRY(cancelled(ctx));

  std::string system;
  try {
    system = indentedJSON(req.Info);
  } catch (const std::exception& e) {
    return base::Fail(apperr::Wrap(codes::IO, "logs.export.system", base::New(e.what())));
  }
  if (auto err = archive.Add("system.json", system)) {
    return base::Fail(apperr::Wrap(codes::IO, "logs.export.system", err));
  }
  if (req.Settings) {
    if (auto err = archive.Add("settings.json", *req.Settings)) {
      return base::Fail(apperr::Wrap(codes::IO, "logs.export.settings", err));
    }
  }
  if (!req.Readme.empty()) {
    if (auto err = archive.Add("README.txt", req.Readme)) {
      return base::Fail(apperr::Wrap(codes::IO, "logs.export.readme", err));
    }
  }

  auto names = logFileNames(req.LogDir);
  if (!names) return base::Fail(apperr::Wrap(codes::IO, "logs.export.readdir", names.error()));
  bool added = false;
  for (const auto& name : *names) {
    TRY(cancelled(ctx));
    auto data = readLogFile(base::JoinPath(req.LogDir, name));
    if (!data) continue;
    bool startFailed = false;
    if (auto err = archive.Add(name, *data, &startFailed)) {
      return base::Fail(
          apperr::Wrap(codes::IO, startFailed ? "logs.export.entry" : "logs.export.write", err));
    }
    added = true;
  }
  if (!added) (void)archive.Add("no-logs.txt", kNoLogsText);

  if (auto err = archive.Finish())
    return base::Fail(apperr::Wrap(codes::IO, "logs.export.zip", err));
  if (auto err = archive.Close())
    return base::Fail(apperr::Wrap(codes::IO, "logs.export.close", err));

  std::string target =
      base::JoinPath(req.DestDir, "diagnostics-" + archive.now().Local().FileStamp() + ".zip");
  if (auto err = archive.Publish(target)) {
    return base::Fail(apperr::Wrap(codes::IO, "logs.export.rename", err));
  }
  return target;
}

}  // namespace larkspire::logging
