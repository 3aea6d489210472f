#pragma once

// Test-only: a Git service whose snapshot and journal folders lie beside a
// real database in a temporary folder, a repository with a spread of local
// changes, and the exact state of its work tree and index to compare a
// restore against.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>

#include "apperr/error.h"
#include "base/file.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "store/db.h"
#include "testing/log_capture.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

namespace larkspire::service {

// Whether anything (a link included) stands at path.
inline bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// One work-tree entry: its kind and permission bits, and its content (a
// link's target text for a link).
struct treeEntry {
  char kind = 'f';  // 'f' file, 'l' link
  mode_t mode = 0;
  std::string content;
  friend bool operator==(const treeEntry&, const treeEntry&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const treeEntry& e) {
  return os << e.kind << " " << std::oct << e.mode << std::dec << " " << e.content.size()
            << " bytes";
}

// Everything a restore must bring back: every entry of the work tree but the
// Git folder, and the index entries (mode, object, stage, path).
struct repoSnapshot {
  std::map<std::string, treeEntry> tree;
  std::string index;
};

inline std::map<std::string, treeEntry> readTree(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, treeEntry> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const std::string rel = it->path().lexically_relative(root).string();
    if (rel == ".git") {
      it.disable_recursion_pending();
      continue;
    }
    struct stat st;
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) continue;  // folders, FIFOs
    treeEntry e;
    e.mode = st.st_mode & 07777;
    if (S_ISLNK(st.st_mode)) {
      e.kind = 'l';
      e.mode = 0;
      e.content = fs::read_symlink(it->path(), ec).string();
    } else {
      e.content = base::ReadFile(it->path().string()).value_or("<unreadable>");
    }
    out[rel] = e;
  }
  return out;
}

class RecoveryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_OK_AND_ASSIGN(auto db, store::DB::Open(ctx_, data_.Join("app.db")));
    db_ = db;
    svc_ = NewTestService(nullptr, db_, log_.logger);
    git_ = svc_.git;
  }

  void open() {
    ASSERT_OK_AND_ASSIGN(auto r, git_->Open(ctx_, repo_.Root()));
    id_ = r.ID;
  }

  repoState& st() { return **svc_.repos().state(id_); }

  std::string trash() const { return data_.Join("trash"); }

  repoSnapshot capture() const {
    return {readTree(repo_.Root()), repo_.Git({"ls-files", "--stage", "-z"})};
  }

  static void expectSame(const repoSnapshot& want, const repoSnapshot& got) {
    EXPECT_EQ(want.tree, got.tree);
    EXPECT_EQ(want.index, got.index);
  }

  // A first commit, then local changes of every kind: modified, staged,
  // staged and modified again, a staged new file, untracked text and binary
  // files, a file in a new folder, a modified binary file, a link, and
  // root-level files named like the control files of a snapshot.
  void makeChanges() {
    commitBase();
    changeEverything();
  }

  // The first commit of makeChanges (with whatever else was written).
  void commitBase() {
    repo_.Write("tracked.txt", "one\ntwo\nthree\n");
    repo_.Write("staged.txt", "s1\ns2\n");
    repo_.Write("both.txt", "b1\nb2\n");
    repo_.Write("bin.dat", std::string("\0\1\2binary\0", 10));
    repo_.Write("keep.txt", "unchanged\n");
    repo_.Commit("base");
  }

  // The local changes of makeChanges, over commitBase.
  void changeEverything() {
    repo_.Write("tracked.txt", "one\nTWO\nthree\n");
    repo_.Write("staged.txt", "s1\nS2\n");
    repo_.Write("both.txt", "b1\nB2\n");
    repo_.Write("added.txt", "new and staged\n");
    repo_.Git({"add", "staged.txt", "both.txt", "added.txt"});
    repo_.Write("both.txt", "b1\nB2\nb3\n");
    repo_.Write("bin.dat", std::string("\0\1\2BINARY\0\7", 12));
    repo_.Write("untracked.txt", "loose\n");
    repo_.Write("new.bin", std::string("\0\xff\0\xfe", 4));
    repo_.Write("newdir/deep/file.txt", "in a new folder\n");
    repo_.Write("index.patch", "a work-tree file, not a control file\n");
    repo_.Write("expected.json", "{\"mine\":true}\n");
    ASSERT_EQ(::symlink("keep.txt", repo_.Path("link").c_str()), 0);
    ASSERT_EQ(::chmod(repo_.Path("untracked.txt").c_str(), 0755), 0);
  }

  base::Context ctx_ = base::Context::Background();
  testing::TempDir data_;
  testing::TempRepo repo_;
  testing::RecordingLogger log_;
  std::shared_ptr<store::DB> db_;
  TestService svc_;
  std::shared_ptr<Git> git_;
  std::string id_;
};

}  // namespace larkspire::service
