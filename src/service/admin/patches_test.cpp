/*
 * Runs the Git service's patch, range, archive, bundle, snapshot and file-at-a-commit calls
 * against temporary repositories and checks both what they write and what they leave alone. A test
 * shapes history and work tree through repo_, calls git_ with the opened repository's id_, then
 * reads the result from dir_ or asks git for the same data to compare. Failures are matched by
 * error code and operation, and often by message text, so rewording a service message breaks cases
 * here. Several tests build on the starting commit, in which a.txt holds the single line "one".
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "apperr/codes.h"
#include "base/file.h"
#include "base/strings.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "testing/linear_history.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"
#include "testing/zip_reader.h"

// Cases name only the fields that matter.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::service {
namespace {

using testing::HasCode;
using ::testing::HasSubstr;
using testing::IsOk;
namespace codes = apperr::codes;
namespace fs = std::filesystem;

// Splits on newlines, which are dropped. Text ending in a newline gives no extra empty element,
// and empty text gives an empty vector, so git's line output can be compared directly with a list
// of names.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class ServicePatchesTest : public ServiceRepoFixture {
 protected:
  // The hash is kept because later commits move HEAD; tests use first_ as the root of the history
  // and as a point to reset to.
  void SetUp() override {
    first_ = repo_.CommitFile("a.txt", "one\n", "first");
    open();
  }
  std::string out(const std::string& name) const { return dir_.Join(name); }
  // Work tree and index as git sees them, for "nothing changed" checks.
  std::string snapshot() const {
    // Status alone would miss a further edit to a file already listed as modified, so the text of
    // the unstaged and staged diffs is added. With -uall, files in untracked folders are listed
    // one by one.
    return repo_.Git({"status", "--porcelain=v1", "-uall"}) + repo_.Git({"diff"}) +
           repo_.Git({"diff", "--cached"});
  }

  // Results go here and not into the work tree, where they would appear as untracked files and
  // disturb the checks on its state.
  testing::TempDir dir_;
  std::string first_;
};

// Table of calls that must fail with an exact code, operation and message. Cases are lambdas, so
// the calls run in the loop below and not while the table is built.
TEST_F(ServicePatchesTest, RefusesBadInputBeforeGitRuns) {
  using Call = std::function<base::Err()>;
  // Some calls return a value or an error, others just an error. This reduces the first kind to
  // the second, with an empty Err for success, which lets one table hold both.
  auto errOf = [](auto r) { return r ? base::Err() : r.error(); };
  const std::string dest = out("x");
  struct Case {
    std::string name;
    Call call;
    std::string code, op, msg;
  };
  // Some rows fix more than a message. "main" and first_ are different spellings of the only
  // commit, so the two-commit minimum has to be judged on resolved commits. The blank patch text
  // is sent with an id that was never opened and still reports "patch is empty", so the text is
  // checked ahead of the repository. "\etc\passwd" counts as absolute, so backslashes are treated
  // as separators. The NUL path needs its explicit length of 3, or the string would end after "a".
  const std::vector<Case> cases = {
      {"export: blank commit", [&] { return git_->ExportCommitPatch(ctx_, id_, " ", dest); },
       codes::Validation, "git.patch.export", "missing commit"},
      {"export: option-like commit",
       [&] { return git_->ExportCommitPatch(ctx_, id_, "--output=/tmp/x", dest); },
       codes::Validation, "git.patch.export", "invalid commit"},
      {"export: blank destination", [&] { return git_->ExportCommitPatch(ctx_, id_, "HEAD", ""); },
       codes::Validation, "git.patch.export", "missing destination"},
      {"copy: option-like commit", [&] { return errOf(git_->CommitPatch(ctx_, id_, "-1")); },
       codes::Validation, "git.patch.copy", "invalid commit"},
      {"range: blank end", [&] { return errOf(git_->CommitRangePatch(ctx_, id_, "HEAD", "")); },
       codes::Validation, "git.patch.range", "invalid commit range"},
      {"range: option-like start",
       [&] { return errOf(git_->CommitRangePatch(ctx_, id_, "--all", "HEAD")); }, codes::Validation,
       "git.patch.range", "invalid commit range"},
      {"range: unknown start",
       [&] { return errOf(git_->CommitRangePatch(ctx_, id_, "nope", "HEAD")); }, codes::Validation,
       "git.patch.range", "unknown start commit"},
      {"range: unknown end",
       [&] { return errOf(git_->CommitRangePatch(ctx_, id_, "HEAD", "nope")); }, codes::Validation,
       "git.patch.range", "unknown end commit"},
      {"range: one commit under two names",
       [&] { return errOf(git_->CommitRangePatch(ctx_, id_, "main", first_)); }, codes::Validation,
       "git.patch.range", "range needs at least two commits"},
      {"archive: option-like commit",
       [&] { return git_->ExportCommitArchive(ctx_, id_, "--remote=x", dest); }, codes::Validation,
       "git.patch.archive", "invalid commit"},
      {"archive: empty destination",
       [&] { return git_->ExportCommitArchive(ctx_, id_, "HEAD", ""); }, codes::Validation,
       "git.patch.archive", "missing destination"},
      {"save: absolute path",
       [&] { return git_->SaveCommitFile(ctx_, id_, "HEAD", "\\etc\\passwd", dest); },
       codes::Validation, "git.file.commit", "absolute paths are not allowed"},
      {"save: parent path",
       [&] { return git_->SaveCommitFile(ctx_, id_, "HEAD", "a/../../b", dest); },
       codes::Validation, "git.file.commit", "parent paths are not allowed"},
      {"save: blank destination",
       [&] { return git_->SaveCommitFile(ctx_, id_, "HEAD", "a.txt", ""); }, codes::Validation,
       "git.file.commit", "missing destination"},
      {"preview: path with NUL",
       [&] { return errOf(git_->CommitFilePreview(ctx_, id_, "HEAD", std::string("a\0b", 3))); },
       codes::Validation, "git.file.commit", "invalid path"},
      {"worktree: blank destination", [&] { return git_->ExportWorktreePatch(ctx_, id_, "", ""); },
       codes::Validation, "git.patch.worktree", "missing destination"},
      {"worktree: nothing changed", [&] { return git_->ExportWorktreePatch(ctx_, id_, "", dest); },
       codes::Validation, "git.patch.worktree", "no changes to export"},
      {"apply: blank text", [&] { return git_->ApplyPatchText(ctx_, "not open", " \n"); },
       codes::GitPatch, "git.patch.apply", "patch is empty"},
      {"apply: blank file", [&] { return git_->ApplyPatch(ctx_, id_, ""); }, codes::Validation,
       "git.patch.apply", "missing patch file"},
      {"apply: a folder", [&] { return git_->ApplyPatch(ctx_, id_, dir_.Path()); },
       codes::Validation, "git.patch.apply", "patch is not a regular file"},
      {"mailbox: a folder", [&] { return git_->ApplyMailbox(ctx_, id_, dir_.Path()); },
       codes::GitPatch, "git.patch.am", "invalid mailbox file"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(c.call(), HasCode(c.code, c.op, c.msg)) << c.name;
  }
  // The cases that name a usable destination share this one path, so a single check after the loop
  // covers them together.
  EXPECT_FALSE(std::filesystem::exists(dest));
}

// Checks that the text for the clipboard and the exported file are byte for byte the same patch.
TEST_F(ServicePatchesTest, ExportsAndCopiesOneCommitAsItsPatch) {
  const std::string second = repo_.CommitFile("a.txt", "two\n", "second change");
  auto text = git_->CommitPatch(ctx_, id_, second);
  ASSERT_THAT(text, IsOk());
  EXPECT_THAT(*text, HasSubstr("Subject: [PATCH] second change"));
  EXPECT_THAT(*text, HasSubstr("-one\n+two\n"));

  // A link at the destination is replaced, not written through.
  const std::string victim = out("victim");
  // The returned error converts to true on failure, hence ASSERT_FALSE for a write that must
  // succeed.
  ASSERT_FALSE(base::WriteFileAtomic(victim, "keep"));
  ASSERT_EQ(::symlink(victim.c_str(), out("c.patch").c_str()), 0);
  // Blanks around the commit are trimmed: the padded hash must give the same patch as the bare one
  // above.
  ASSERT_THAT(git_->ExportCommitPatch(ctx_, id_, " " + second + " ", out("c.patch")), IsOk());
  EXPECT_EQ(*base::ReadFile(out("c.patch")), *text);
  EXPECT_EQ(*base::ReadFile(victim), "keep");
  struct stat st {};
  // lstat looks at the path itself. stat would follow a link left in place and report on the
  // victim instead.
  ASSERT_EQ(::lstat(out("c.patch").c_str(), &st), 0);
  // The mask removes the file type and keeps the permission, setuid, setgid and sticky bits, so
  // the mode has to be exactly 0644.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Every export refuses a destination inside any Git folder or beginning with
// "-", and first saves a work-tree file holding uncommitted work that it is
// about to replace.
TEST_F(ServicePatchesTest, ExportDestinationsAreCheckedAndWhatTheyReplaceIsSaved) {
  repo_.CommitFile("clean.txt", "committed\n", "clean");
  repo_.Write("a.txt", "two\n");  // the work tree's patch has something to hold
  // A bare repository is a Git folder without being called .git, so a check on the path's name
  // alone would let its refs be overwritten.
  testing::TempRepo bare(/*bare=*/true);
  const std::string link = out("git-link");
  // The link lies outside the repository and its name gives nothing away; the destination must be
  // resolved to see that it leads into .git.
  ASSERT_EQ(::symlink(repo_.Path(".git").c_str(), link.c_str()), 0);
  // ExportSnapshot needs an existing snapshot to export. Its action is "discard" and its path
  // a.txt, so saved() does not count it below.
  ASSERT_OK_AND_ASSIGN(auto source, svc_.snapshots().saveFileSnapshot(id_, "a.txt", "discard",
                                                                      repo_.Path("a.txt"), false));
  auto errOf = [](auto r) { return r ? base::Err() : r.error(); };

  // Each entry reduces one export to a function of its destination, so the same rules are checked
  // for all of them. A new kind of export belongs in this table.
  struct Export {
    std::string name, op;
    std::function<base::Err(const std::string&)> run;
  } exports[] = {
      {"commit patch", "git.patch.export",
       [&](const std::string& d) { return git_->ExportCommitPatch(ctx_, id_, first_, d); }},
      {"archive", "git.patch.archive",
       [&](const std::string& d) { return git_->ExportCommitArchive(ctx_, id_, first_, d); }},
      {"file at a commit", "git.file.commit",
       [&](const std::string& d) { return git_->SaveCommitFile(ctx_, id_, first_, "a.txt", d); }},
      {"work-tree patch", "git.patch.worktree",
       [&](const std::string& d) { return git_->ExportWorktreePatch(ctx_, id_, "", d); }},
      {"bundle", "git.bundle.export",
       [&](const std::string& d) { return errOf(git_->ExportBundle(ctx_, id_, d, {})); }},
      {"snapshot", "git.snapshot.export",
       [&](const std::string& d) { return git_->ExportSnapshot(id_, source.ID, d); }},
  };
  // Covers a new file, a hook, the .git folder itself, another letter case in a subfolder, a bare
  // repository and a path through the link.
  const std::string refused[] = {
      repo_.Path(".git/out.patch"), repo_.Path(".git/hooks/pre-commit"), repo_.Path(".git"),
      repo_.Path("sub/.GIT/out"),   bare.Path("refs/heads/x"),           link + "/out.patch",
  };
  // Counts the snapshots of one path taken because an export replaced it. It uses EXPECT_THAT
  // because ASSERT macros return without a value and cannot stand in a lambda that returns a
  // count.
  auto saved = [&](const std::string& rel) {
    auto all = git_->Snapshots(id_);
    EXPECT_THAT(all, IsOk());
    return std::count_if(all->begin(), all->end(), [&](const model::Snapshot& s) {
      return s.Path == rel && s.Action == model::snapshot_action::ExportOverwrite;
    });
  };
  for (const Export& e : exports) {
    SCOPED_TRACE(e.name);
    for (const std::string& dest : refused) {
      SCOPED_TRACE(dest);
      EXPECT_THAT(e.run(dest),
                  HasCode(codes::Validation, e.op, "destination is inside a Git folder"));
    }
    EXPECT_FALSE(fs::exists(repo_.Path(".git/out.patch")));
    EXPECT_FALSE(fs::exists(repo_.Path(".git/hooks/pre-commit")));
    EXPECT_TRUE(fs::is_directory(repo_.Path(".git")));
    // A relative name beginning with "-" is refused alike: nothing lands in
    // the program's working folder.
    EXPECT_THAT(e.run("-out.x"), HasCode(codes::Validation, e.op, "invalid destination"));
    // With an error code, remove does not throw, and it returns false when there was nothing to
    // delete. A stray file would fail the test and be cleaned up at once.
    std::error_code ec;
    EXPECT_FALSE(fs::remove("-out.x", ec));

    // An untracked file is saved before it is replaced; a committed one
    // comes back from git and is not.
    repo_.Write("notes.txt", "mine\n");
    // The previous export left its output in notes.txt, so the file is rewritten first. Snapshots
    // pile up across the loop, 0 to 1 for the first export, 1 to 2 for the second, so the check is
    // on the increase and not on a fixed total.
    const auto before = saved("notes.txt");
    ASSERT_THAT(e.run(repo_.Path("notes.txt")), IsOk());
    EXPECT_EQ(saved("notes.txt"), before + 1);
    auto all = git_->Snapshots(id_);
    ASSERT_THAT(all, IsOk());
    auto newest = std::max_element(all->begin(), all->end(), [](const auto& a, const auto& b) {
      return a.CreatedAt < b.CreatedAt;
    });
    // max_element returns end() for an empty list, which must not be dereferenced.
    ASSERT_NE(newest, all->end());
    ASSERT_OK_AND_ASSIGN(auto detail, git_->SnapshotDetail(id_, newest->ID));
    // Finding the old text and not the export's output shows that the copy was taken before the
    // file was replaced.
    EXPECT_EQ(detail.Preview, "mine\n");

    ASSERT_THAT(e.run(repo_.Path("clean.txt")), IsOk());
    EXPECT_EQ(saved("clean.txt"), 0);
    // Puts the committed text back for the next export. Otherwise clean.txt would hold uncommitted
    // output, the next export would save it, and the expected count of 0 would fail.
    repo_.Git({"checkout", "--", "clean.txt"});
  }
}

// Both ends of a range are included, and the limit of 200 counts them both.
TEST_F(ServicePatchesTest, RangePatchesFollowOneChainUpTo200Commits) {
  // Indexes run from h[0] to h[200], all on top of first_.
  const std::vector<std::string> h = testing::LinearHistory(repo_, 201);
  // From a root commit every commit up to the end is included.
  auto fromRoot = git_->CommitRangePatch(ctx_, id_, first_, h[2]);
  ASSERT_THAT(fromRoot, IsOk());
  const auto subjects = std::ranges::count_if(
      lines(*fromRoot), [](const std::string& l) { return l.starts_with("Subject: "); });
  // The four are first_, h[0], h[1] and h[2].
  EXPECT_EQ(subjects, 4);
  // The bracket closes the "[PATCH n/m]" prefix, so this matches the subject whatever its number.
  EXPECT_THAT(*fromRoot, HasSubstr("] first"));

  // h[1] to h[200] is exactly 200 commits; starting at h[0] makes 201, one too many.
  EXPECT_THAT(git_->CommitRangePatch(ctx_, id_, h[1], h[200]), IsOk());  // 200 commits
  EXPECT_THAT(git_->CommitRangePatch(ctx_, id_, h[0], h[200]),
              HasCode(codes::Validation, "git.patch.range", "range has too many commits"));

  // The new commit's parent is h[0], and h[3] descends from h[0] by another path. Neither is an
  // ancestor of the other, so no single chain joins them.
  repo_.Git({"checkout", "-q", "-b", "side", h[0]});
  const std::string side = repo_.CommitFile("s.txt", "s\n", "side");
  EXPECT_THAT(git_->CommitRangePatch(ctx_, id_, side, h[3]),
              HasCode(codes::Validation, "git.patch.range", "commits are not in one chain"));
}

TEST_F(ServicePatchesTest, ClipboardPatchesStopAtFourMebibytes) {
  // A one-line file's patch grows by one byte per byte of the line.
  auto patchOf = [&](size_t n) {
    // Going back to first_ makes big.txt a new file every time. Without the reset, the patch would
    // also carry the removed line of the previous size and the arithmetic below would be off.
    repo_.Git({"reset", "-q", "--hard", first_});
    repo_.CommitFile("big.txt", std::string(n, 'x') + "\n", "big");
    return git_->CommitPatch(ctx_, id_, "HEAD");
  };
  auto probe = patchOf(1000);
  ASSERT_THAT(probe, IsOk());
  // The probe's size less 1000 is the fixed cost of headers and markers, and the line may fill the
  // rest of 4 MiB (4,194,304 bytes). Were the probe 1,400 bytes, the cost would be 400 and exact
  // 4,193,904.
  const size_t exact = 1000 + (size_t{4} << 20) - probe->size();
  auto fits = patchOf(exact);
  ASSERT_THAT(fits, IsOk());
  // The limit is inclusive: a patch of exactly 4 MiB passes, and one more byte is refused.
  EXPECT_EQ(fits->size(), size_t{4} << 20);
  EXPECT_THAT(patchOf(exact + 1),
              HasCode(codes::GitPatch, "git.patch.copy", "patch is too large for the clipboard"));
}

// Compares names and bytes in the ZIP with git's own listing and blobs.
TEST_F(ServicePatchesTest, ArchiveEntriesMatchTheCommitsTree) {
  repo_.Write("dir/b.txt", "bee\n");
  repo_.Write("dir/deeper/c.bin", std::string("\0\1\2", 3));
  repo_.Write("name with blanks.txt", "");
  const std::string commit = repo_.Commit("tree");
  // Edited after the commit, so an archive built from the work tree would show the wrong bytes for
  // this file.
  repo_.Write("dir/b.txt", "changed in the work tree\n");

  ASSERT_THAT(git_->ExportCommitArchive(ctx_, id_, commit, out("t.zip")), IsOk());
  std::vector<std::string> entries;
  for (const auto& [name, bytes] : testing::ReadZip(out("t.zip"), /*anyMethod=*/true)) {
    if (name.ends_with('/')) continue;  // folders
    entries.push_back(name);
    // cat-file prints the stored blob unaltered, so binary and empty files are compared exactly
    // too.
    EXPECT_EQ(bytes, repo_.Git({"cat-file", "blob", commit + ":" + name})) << name;
  }
  std::ranges::sort(entries);
  // ls-tree lists full paths in byte order, the same order the sort gives, so the lists can be
  // compared element by element.
  EXPECT_EQ(entries, lines(repo_.Git({"ls-tree", "-r", "--name-only", commit})));

  // The name does not look like an option, so it gets past validation and fails in git, hence
  // codes::Git.
  EXPECT_THAT(git_->ExportCommitArchive(ctx_, id_, "no-such-commit", out("t.zip")),
              HasCode(codes::Git, "git.patch.archive"));
  // Six entries: the files a.txt, dir/b.txt, dir/deeper/c.bin and "name with blanks.txt", plus the
  // folders dir/ and dir/deeper/.
  EXPECT_EQ(testing::ReadZip(out("t.zip"), true).size(), 6u);  // the earlier archive stays
}

// The archive is what its name says: a tarball, gzipped or not, or else ZIP.
TEST_F(ServicePatchesTest, AnArchiveTakesTheFormatItsNameSays) {
  // ZIP and gzip data begin with their marks, while a tar header holds "ustar" at byte 257. The
  // upper-case names show that letter case in the extension is ignored, and "a.archive" shows the
  // fallback to ZIP.
  const struct {
    std::string name;
    size_t at;  // where the format's mark lies
    std::string mark;
  } cases[] = {
      {"a.zip", 0, "PK\x03\x04"}, {"a.ZIP", 0, "PK\x03\x04"}, {"a.tar.gz", 0, "\x1f\x8b"},
      {"a.TGZ", 0, "\x1f\x8b"},   {"a.tar", 257, "ustar"},    {"a.archive", 0, "PK\x03\x04"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_THAT(git_->ExportCommitArchive(ctx_, id_, first_, out(c.name)), IsOk());
    const std::string bytes = *base::ReadFile(out(c.name));
    // Ensures the mark's range lies inside the data; substr throws when its start is past the end.
    ASSERT_GT(bytes.size(), c.at + c.mark.size());
    EXPECT_EQ(bytes.substr(c.at, c.mark.size()), c.mark);
  }
}

TEST_F(ServicePatchesTest, SavesAndPreviewsFilesAsStoredInACommit) {
  repo_.Write("dir/file.txt", "stored\r\n");
  repo_.Write("bin.dat", std::string("a\0b", 3));
  // Longer than the preview's limit of 524,288 bytes (512 KiB), so the preview has to cut it.
  repo_.Write("long.txt", std::string(600'000, 'y'));
  const std::string commit = repo_.Commit("files");

  // The backslash path finds dir/file.txt, and the CRLF ending must come through unconverted.
  ASSERT_THAT(git_->SaveCommitFile(ctx_, id_, commit, "dir\\file.txt", out("saved")), IsOk());
  EXPECT_EQ(*base::ReadFile(out("saved")), "stored\r\n");
  // "dir" is a folder in the commit, so there is no file content to save, and the failure must not
  // leave an empty file behind.
  EXPECT_THAT(git_->SaveCommitFile(ctx_, id_, commit, "dir", out("tree")),
              HasCode(codes::Git, "git.file.commit"));
  EXPECT_FALSE(std::filesystem::exists(out("tree")));

  auto binary = git_->CommitFilePreview(ctx_, id_, commit, "bin.dat");
  ASSERT_THAT(binary, IsOk());
  EXPECT_TRUE(binary->Binary);
  EXPECT_EQ(binary->Size, 3);
  // A binary file reports its size but hands over no content.
  EXPECT_TRUE(binary->Content.empty());

  auto longText = git_->CommitFilePreview(ctx_, id_, commit, "long.txt");
  ASSERT_THAT(longText, IsOk());
  EXPECT_EQ(longText->Path, "long.txt");
  // Size is that of the whole stored file, not of the shortened content; Truncated tells the two
  // cases apart.
  EXPECT_EQ(longText->Size, 600'000);
  EXPECT_EQ(longText->Content.size(), 524'288u);
  EXPECT_TRUE(longText->Truncated);

  // Blanks belong to the name: no file " long.txt " was committed.
  EXPECT_THAT(git_->CommitFilePreview(ctx_, id_, commit, " long.txt "),
              HasCode(codes::Git, "git.file.commit"));
  // The preview passes a parent segment to Git, which finds nothing there.
  EXPECT_THAT(git_->CommitFilePreview(ctx_, id_, commit, "dir/../a.txt"),
              HasCode(codes::Git, "git.file.commit"));
}

TEST_F(ServicePatchesTest, FilesNamedLikeOptionsAreSavedPreviewedAndExported) {
  repo_.Write("-rf", "dash\r\n");
  // The literal has ten characters, so a length of 11 also takes in its closing NUL. The embedded
  // NUL makes git treat the file as binary.
  repo_.Write("--", std::string("two\0dashes", 11));
  const std::string commit = repo_.Commit("option-like names");
  for (const std::string name : {"-rf", "--"}) {
    ASSERT_THAT(git_->SaveCommitFile(ctx_, id_, commit, name, out("saved")), IsOk()) << name;
    // The work tree still equals the commit at this point, so reading the file there gives the
    // expected bytes.
    EXPECT_EQ(*base::ReadFile(out("saved")), repo_.Read(name)) << name;
  }
  auto preview = git_->CommitFilePreview(ctx_, id_, commit, "-rf");
  ASSERT_THAT(preview, IsOk());
  EXPECT_EQ(preview->Content, "dash\r\n");
  auto binary = git_->CommitFilePreview(ctx_, id_, commit, "--");
  ASSERT_THAT(binary, IsOk());
  EXPECT_TRUE(binary->Binary);
  EXPECT_EQ(binary->Size, 11);

  // The patch of one such file holds that file alone and recreates it.
  repo_.Write("-rf", "changed\r\n");
  repo_.Write("--", "changed too\n");
  repo_.Write("a.txt", "also changed\n");
  for (const std::string name : {"-rf", "--"}) {
    ASSERT_THAT(git_->ExportWorktreePatch(ctx_, id_, name, out("w.patch")), IsOk()) << name;
    const std::string patch = *base::ReadFile(out("w.patch"));
    // The file's header must come first, and a.txt, changed as well, must be absent: the name has
    // to reach git as a path, not as an option or as the "--" separator.
    EXPECT_TRUE(patch.starts_with("diff --git a/" + name + " b/" + name + "\n")) << patch;
    EXPECT_EQ(patch.find("a.txt"), std::string::npos) << patch;
    testing::TempRepo other;
    // A patch applies only to the text it was made from, so the other repository starts with the
    // committed version of this one file.
    other.Write(name, name == "--" ? std::string("two\0dashes", 11) : "dash\r\n");
    auto applied = testing::RunGit(other.Root(), {"apply", out("w.patch")});
    ASSERT_EQ(applied.ExitStatus, 0) << applied.Stderr;
    EXPECT_EQ(other.Read(name), repo_.Read(name)) << name;
  }
}

// With no commit yet there is no HEAD to compare with, so the patch has to come from the index
// alone.
TEST_F(ServicePatchesTest, WorktreePatchOfAnUnbornBranchHoldsWhatIsStaged) {
  testing::TempRepo fresh;
  fresh.Write("new.bin", std::string("\0new", 4));
  fresh.Git({"add", "new.bin"});
  // The fixture's id_ belongs to repo_, so this second repository must be opened to get an id of
  // its own.
  auto opened = git_->Open(ctx_, fresh.Root());
  ASSERT_THAT(opened, IsOk());
  ASSERT_THAT(git_->ExportWorktreePatch(ctx_, opened->ID, "", out("w.patch")), IsOk());
  const std::string patch = *base::ReadFile(out("w.patch"));
  // The NUL makes the file binary; the patch must carry its data, not just a note that binary
  // files differ, or it could not be applied elsewhere.
  EXPECT_THAT(patch, HasSubstr("GIT binary patch"));

  // The exported patch recreates the staged file elsewhere.
  testing::TempRepo other;
  auto applied = testing::RunGit(other.Root(), {"apply", "--index", out("w.patch")});
  ASSERT_EQ(applied.ExitStatus, 0) << applied.Stderr;
  EXPECT_EQ(other.Read("new.bin"), std::string("\0new", 4));

  // Takes the file out of the index but leaves it on disk. It is now merely untracked, which does
  // not count as a change to export.
  fresh.Git({"rm", "-q", "--cached", "new.bin"});
  EXPECT_THAT(git_->ExportWorktreePatch(ctx_, opened->ID, "", out("none.patch")),
              HasCode(codes::Validation, "git.patch.worktree", "no changes to export"));
}

TEST_F(ServicePatchesTest, APatchThatDoesNotApplyChangesNothing) {
  repo_.CommitFile("b.txt", "b1\n", "b");
  // The first half fits a.txt, but the second expects "not there" where b.txt holds "b1". The
  // whole patch must be refused without the good half being applied.
  const std::string patch =
      "--- a/a.txt\n+++ b/a.txt\n@@ -1 +1 @@\n-one\n+ONE\n"
      "--- a/b.txt\n+++ b/b.txt\n@@ -1 +1 @@\n-not there\n+B\n";
  repo_.Write("c.txt", "untracked\n");
  const std::string before = snapshot();
  base::Err refused = git_->ApplyPatchText(ctx_, id_, patch);
  EXPECT_THAT(refused, HasCode(codes::GitPatch, "git.patch.apply"));
  // The condition avoids asking an empty error for its message, so an unexpected success fails the
  // match instead.
  EXPECT_THAT(refused ? refused.what() : "", HasSubstr("patch does not apply"));
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(repo_.Read("a.txt"), "one\n");

  // A patch that applies changes the work tree only.
  ASSERT_FALSE(base::WriteFileAtomic(out("p.diff"), patch.substr(0, patch.find("--- a/b.txt"))));
  // The file holds just the a.txt half, cut off where the b.txt header begins.
  ASSERT_THAT(git_->ApplyPatch(ctx_, id_, out("p.diff")), IsOk());
  EXPECT_EQ(repo_.Read("a.txt"), "ONE\n");
  EXPECT_EQ(repo_.Git({"diff", "--cached"}), "");
}

TEST_F(ServicePatchesTest, AMailboxStoppingHalfWayKeepsItsFirstCommit) {
  const std::string base = repo_.CommitFile("b.txt", "b\n", "base");
  repo_.CommitFile("b.txt", "B\n", "patch one");
  repo_.CommitFile("a.txt", "two\n", "patch two");
  // HEAD~2..HEAD leaves out "base" and yields the two patches in the order they were committed.
  ASSERT_FALSE(base::WriteFileAtomic(out("m.mbox"),
                                     repo_.Git({"format-patch", "--stdout", "HEAD~2..HEAD"})));
  repo_.Git({"reset", "-q", "--hard", base});
  // Patch two turns "one" into "two" and no longer finds "one" here. Patch one touches b.txt,
  // which the reset put back to "b", so it still applies.
  repo_.CommitFile("a.txt", "changed here\n", "diverge");  // the second patch no longer fits

  // Stopped half-way with the am in progress: a conflict for the banner.
  EXPECT_THAT(git_->ApplyMailbox(ctx_, id_, out("m.mbox")),
              HasCode(codes::GitConflict, "git.patch.am"));
  // The newest commit is patch one, on top of "diverge": the failure of the second patch does not
  // roll back the first.
  EXPECT_EQ(repo_.Git({"log", "-1", "--format=%s"}), "patch one\n");
  EXPECT_TRUE(std::filesystem::exists(repo_.Path(".git/rebase-apply/applying")));

  ASSERT_FALSE(base::WriteFileAtomic(out("empty.mbox"), "\n \n"));
  // The earlier am is still in progress, yet the blank mailbox is reported as empty and not as a
  // conflict.
  EXPECT_THAT(git_->ApplyMailbox(ctx_, id_, out("empty.mbox")),
              HasCode(codes::GitPatch, "git.patch.am", "mailbox is empty"));
}

}  // namespace
}  // namespace larkspire::service
