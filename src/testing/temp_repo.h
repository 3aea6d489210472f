#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace larkspire::testing {

// A folder under the isolated test root, removed with everything in it when
// the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string Join(std::string_view rel) const { return path_ + "/" + std::string(rel); }

 private:
  std::string path_;
};

// What one git command printed.
struct GitRun {
  int ExitStatus = -1;
  std::string Stdout;
  std::string Stderr;
};

// Runs the real git in dir; no prefix, the isolated environment.
// Dates path and everything below it an hour back (modification and access
// times), so that a write now gives every file it touches a time it never had:
// a check by file times then sees it however soon it follows.
void Backdate(const std::string& path);

GitRun RunGit(const std::string& dir, const std::vector<std::string>& args,
              std::string_view stdinData = {});

// A real Git repository in a temporary folder, with helpers to write files and
// commit. The test process's identity and configuration are isolated by the
// test main. Failed git commands are reported as test failures.
class TempRepo {
 public:
  // git init on branch "main"; bare when asked.
  explicit TempRepo(bool bare = false);

  struct CopyOf {
    const TempRepo& repo;
  };
  // A copy of another repository's folder, every file and link as it is,
  // its index refreshed: cheaper than building the same repository again.
  explicit TempRepo(CopyOf from);

  const std::string& Root() const { return dir_.Path(); }
  std::string Path(std::string_view rel) const { return dir_.Join(rel); }

  // Writes a file below the root, creating its folders.
  void Write(std::string_view rel, std::string_view content) const;
  std::string Read(std::string_view rel) const;

  // Runs git in the root; a failure is a test failure. Returns stdout.
  std::string Git(std::initializer_list<std::string_view> args) const;
  std::string Git(const std::vector<std::string>& args) const;

  // Stages everything and commits; returns the new HEAD hash.
  std::string Commit(std::string_view message) const;

  // Writes one file and commits it; returns the new HEAD hash.
  std::string CommitFile(std::string_view rel, std::string_view content,
                         std::string_view message) const;

  // The commit HEAD names, read from the files where it can be.
  std::string Head() const;

 private:
  TempDir dir_;
};

}  // namespace larkspire::testing
