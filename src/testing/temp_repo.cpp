#include "testing/temp_repo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "base/context.h"
#include "base/file.h"
#include "base/process.h"
#include "base/strings.h"
#include "testing/isolation.h"

namespace larkspire::testing {

TempDir::TempDir() {
  std::string base = IsolationRoot().empty() ? std::string("/tmp") : IsolationRoot();
  std::string tmpl = base + "/dir-XXXXXX";
  if (!::mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
  // Resolve symbolic links so paths compare byte for byte with what git reports.
  std::error_code ec;
  auto canonical = std::filesystem::canonical(tmpl, ec);
  path_ = ec ? tmpl : canonical.string();
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

GitRun RunGit(const std::string& dir, const std::vector<std::string>& args,
              std::string_view stdinData) {
  base::ProcessSpec spec;
  spec.Path = GitPath();
  spec.Args.push_back("git");
  spec.Args.insert(spec.Args.end(), args.begin(), args.end());
  spec.Env = base::Environ();
  spec.Dir = dir;
  if (!stdinData.empty()) spec.Stdin = stdinData;
  auto r = base::RunProcess(base::Context::Background(), spec);
  return GitRun{r.Exited ? r.ExitStatus : -1, std::move(r.Stdout), std::move(r.Stderr)};
}

TempRepo::TempRepo(bool bare) {
  if (bare) {
    Git({"init", "-q", "--bare", "-b", "main"});
  } else {
    Git({"init", "-q", "-b", "main"});
  }
}

void Backdate(const std::string& path) {
  const timespec hourAgo{::time(nullptr) - 3600, 0};
  const timespec times[2] = {hourAgo, hourAgo};
  auto date = [&](const std::filesystem::path& p) {
    if (::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
      ADD_FAILURE() << "dating " << p << ": " << std::strerror(errno);
    }
  };
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    date(it->path());
  }
  if (ec) ADD_FAILURE() << "dating below " << path << ": " << ec.message();
  date(path);
}

TempRepo::TempRepo(CopyOf from) {
  std::error_code ec;
  std::filesystem::copy(
      from.repo.Root(), Root(),
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, ec);
  if (ec) ADD_FAILURE() << "copying " << from.repo.Root() << ": " << ec.message();
  // A copy may reuse the inode of a file the original replaced, within the
  // second the original's index entry was stamped; with the same size git would
  // then take a changed file for clean. Dating every work-tree copy to the
  // epoch's first second makes the stale entries (those the refresh below
  // cannot renew, as their files differ) never match by their times.
  const timespec epoch[2] = {{1, 0}, {1, 0}};
  for (auto it = std::filesystem::recursive_directory_iterator(Root(), ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().filename() == ".git") {
      it.disable_recursion_pending();
      continue;
    }
    ::utimensat(AT_FDCWD, it->path().c_str(), epoch, AT_SYMLINK_NOFOLLOW);
  }
  if (ec) ADD_FAILURE() << "dating the copy of " << from.repo.Root() << ": " << ec.message();
  // The copies have new inodes and times: refresh the index so that git sees
  // the unchanged ones unchanged, as it saw the originals, and rewrites none.
  if (std::filesystem::exists(Path(".git/index"), ec)) {
    auto r = RunGit(Root(), {"update-index", "-q", "--refresh"});
    (void)r;  // exits 1 when a file differs from its index entry, as it may
  }
}

void TempRepo::Write(std::string_view rel, std::string_view content) const {
  std::string path = Path(rel);
  if (auto err = base::MkdirAll(base::DirName(path), 0755)) ADD_FAILURE() << err.what();
  if (auto err = base::WriteFileAtomic(path, content, 0644)) ADD_FAILURE() << err.what();
}

std::string TempRepo::Read(std::string_view rel) const {
  auto r = base::ReadFile(Path(rel));
  if (!r) {
    ADD_FAILURE() << r.error().what();
    return {};
  }
  return *r;
}

std::string TempRepo::Git(std::initializer_list<std::string_view> args) const {
  return Git(std::vector<std::string>(args.begin(), args.end()));
}

std::string TempRepo::Git(const std::vector<std::string>& args) const {
  auto r = RunGit(Root(), args);
  if (r.ExitStatus != 0) {
    ADD_FAILURE() << "git " << base::Join(args, " ") << " failed (" << r.ExitStatus
                  << "): " << r.Stderr;
  }
  return r.Stdout;
}

std::string TempRepo::Commit(std::string_view message) const {
  Git({"add", "-A"});
  Git({"commit", "-q", "--allow-empty", "-m", message});
  return Head();
}

std::string TempRepo::CommitFile(std::string_view rel, std::string_view content,
                                 std::string_view message) const {
  Write(rel, content);
  return Commit(message);
}

std::string TempRepo::Head() const {
  // A commit leaves its branch as a loose ref: reading it saves a process.
  if (auto head = base::ReadFile(Path(".git/HEAD"))) {
    const std::string_view ref = base::TrimSpace(*head);
    if (ref.starts_with("ref: ")) {
      if (auto oid = base::ReadFile(Path(".git/" + std::string(ref.substr(5))))) {
        return std::string(base::TrimSpace(*oid));
      }
    }
  }
  return std::string(base::TrimSpace(Git({"rev-parse", "HEAD"})));
}

}  // namespace larkspire::testing
