/*
 * Checks the preview, path, pointer and ancestry readers against real repositories, files and
 * links that each test builds for itself in temporary folders. Most tests first lay out that
 * state, then walk a table of named cases, with a trace naming the case that failed. The readers
 * that return content share one checker, which takes either an expected error or the expected
 * bytes and missing flag. Tests that need git get a new repository and a runner bound to it from
 * the fixture; the path and pointer tests do without both.
 */
#include "git/blob.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "base/file.h"
#include "base/strings.h"
#include "git/worktree_file.h"
#include "testing/git_runner.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

// Cases name only the fields that matter; GCC 12 would warn about every
// field a designated initializer leaves out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::git {
namespace {

using ::larkspire::testing::IsOkAndHolds;

using ::larkspire::testing::IsOk;

// A real pointer as git-lfs writes it.
const std::string kPointer =
    "version https://git-lfs.github.com/spec/v1\n"
    "oid sha256:4d7a214614ab2935c943f9e0ff69d22eadbb8f32b1258daaa5e2ca24d17e2393\n"
    "size 12345\n";

// What a preview reader is expected to give.
struct Want {
  std::string bytes;
  bool missing = false;
  base::Err err;        // an error expected by identity
  std::string errText;  // an error expected by its text
};

// An expected error is handled first and ends the check, since a failed result has no bytes to
// compare. The ASSERT macros return from this helper only, so a table loop that calls it goes on
// to its next case.
void expectPreview(const base::Result<PreviewBytes>& got, const Want& want) {
  if (want.err || !want.errText.empty()) {
    ASSERT_FALSE(got) << "read " << base::Quote(got->Bytes);
    if (want.err) {
      EXPECT_EQ(got.error(), want.err) << got.error().what();
    }
    if (!want.errText.empty()) {
      EXPECT_EQ(got.error().what(), want.errText);
    }
    return;
  }
  ASSERT_THAT(got, IsOk());
  // Both fields are compared even for a missing result. A case that sets only missing therefore
  // also requires empty bytes.
  EXPECT_EQ(got->Missing, want.missing);
  EXPECT_EQ(got->Bytes, want.bytes);
}

class GitBlobTest : public ::testing::Test {
 protected:
  // Must stay declared before runner: members are initialized in declaration order, and runner is
  // built from repo.
  testing::TempRepo repo;
  Runner runner = testing::RepoRunner(repo);
  base::Context ctx = base::Context::Background();
};

TEST_F(GitBlobTest, Blob) {
  repo.Write("a.txt", "committed\n");
  // The length 3 is needed because the literal starts with a NUL byte; without it the string would
  // be built empty.
  repo.Write("sub/b.bin", std::string("\0\x01\xff", 3));
  repo.Write("0:a.txt", "zero\n");
  repo.Write(" ", "blank\n");
  repo.Commit("first");
  // From here a.txt differs in all three places: "committed" in HEAD, "staged" in the index and
  // "work tree only" on disk. A read from the wrong place thus gives the wrong text instead of
  // passing by chance.
  repo.Write("a.txt", "staged\n");
  repo.Git({"add", "a.txt"});
  repo.Write("a.txt", "work tree only\n");

  struct Case {
    std::string name;
    std::string spec;
    int64_t limit = 0;
    Want want;
  };
  // The limit is inclusive: "committed\n" is 10 bytes, so a limit of 10 returns it and 9 gives
  // BlobTooLarge. A spec that names nothing, or names a tree, is expected as missing and not as an
  // error.
  const std::vector<Case> cases = {
      {"at a revision", "HEAD:a.txt", 0, {.bytes = "committed\n"}},
      {"in the index", ":a.txt", 0, {.bytes = "staged\n"}},
      {"binary bytes kept", "HEAD:sub/b.bin", 0, {.bytes = std::string("\0\x01\xff", 3)}},
      {"a spec is literal", "HEAD:a.txt\n", 0, {.missing = true}},
      // ":" + "0:a.txt" would be stage 0 of a.txt.
      {"the index side of a name with a colon", IndexSpec("0:a.txt"), 0, {.bytes = "zero\n"}},
      {"the index side of a name of blanks", IndexSpec(" "), 0, {.bytes = "blank\n"}},
      {"at the limit", "HEAD:a.txt", 10, {.bytes = "committed\n"}},
      {"above the limit", "HEAD:a.txt", 9, {.err = BlobTooLarge}},
      {"empty spec", "", 0, {.missing = true}},
      {"missing path", "HEAD:nope.txt", 0, {.missing = true}},
      {"missing revision", "nosuch:a.txt", 0, {.missing = true}},
      {"a tree is no blob", "HEAD:", 0, {.missing = true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectPreview(Blob(runner, ctx, c.spec, c.limit), c.want);
  }
}

TEST_F(GitBlobTest, DefaultLimitIsEightMiB) {
  repo.Write("exact", std::string(kPreviewLimit, 'x'));
  // One byte above the default limit, so this file and "exact" pin the boundary from both sides.
  repo.Write("over", std::string(kPreviewLimit + 1, 'x'));
  repo.Commit("big");
  // Zero and a negative limit must both select kPreviewLimit; neither may mean "no bytes" or "no
  // limit".
  for (int64_t limit : {int64_t{0}, int64_t{-1}}) {
    SCOPED_TRACE(limit);
    ASSERT_OK_AND_ASSIGN(auto exact, Blob(runner, ctx, "HEAD:exact", limit));
    // Comparing sizes keeps a failure from printing 8 MiB of text.
    EXPECT_EQ(exact.Bytes.size(), static_cast<size_t>(kPreviewLimit));
    expectPreview(Blob(runner, ctx, "HEAD:over", limit), {.err = BlobTooLarge});
    expectPreview(WorktreeBytes(runner, "over", limit), {.err = BlobTooLarge});
    ASSERT_OK_AND_ASSIGN(auto worktree, WorktreeBytes(runner, "exact", limit));
    EXPECT_EQ(worktree.Bytes.size(), static_cast<size_t>(kPreviewLimit));
  }
}

TEST_F(GitBlobTest, UnreadableSizeIsAnError) {
  // A git that prints something other than a number for the size.
  testing::TempDir dir;
  const std::string fake = dir.Join("git");
  // The script ignores its arguments, prints "lots" and exits with 0, so the failure can come only
  // from parsing the output. Mode 0755 makes it executable. WriteFileAtomic returns an error
  // value, so false means the write worked.
  ASSERT_FALSE(base::WriteFileAtomic(fake, "#!/bin/sh\necho lots\n", 0755));
  // Changing a copy leaves the fixture's runner pointing at the real git.
  Runner odd = runner;
  odd.Path = fake;
  expectPreview(Blob(odd, ctx, "HEAD:a.txt", 0),
                {.errText = "blob size: parsing \"lots\": invalid syntax"});
}

TEST_F(GitBlobTest, WorktreeBytes) {
  testing::TempDir outside;
  ASSERT_FALSE(base::WriteFileAtomic(outside.Join("secret"), "secret\n", 0644));
  repo.Write("a.txt", "hello\n");
  repo.Write("sub/c.txt", "c\n");
  repo.Write(" ", "blank\n");
  // One link leads to a file outside the work tree and the other to a folder outside it. The first
  // is read as a link, giving its target path and not "secret\n"; going through the second must
  // fail with PathEscapesWorktree.
  ASSERT_EQ(::symlink(outside.Join("secret").c_str(), repo.Path("to-secret").c_str()), 0);
  ASSERT_EQ(::symlink(outside.Path().c_str(), repo.Path("out-dir").c_str()), 0);
  // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo(repo.Path("pipe").c_str(), 0644), 0);

  struct Case {
    std::string name;
    std::string path;
    int64_t limit = 0;
    Want want;
  };
  const std::vector<Case> cases = {
      {"a file", "a.txt", 0, {.bytes = "hello\n"}},
      {"a path is literal", " sub/c.txt\t", 0, {.missing = true}},
      {"a name of blanks", " ", 0, {.bytes = "blank\n"}},
      {"at the limit", "a.txt", 6, {.bytes = "hello\n"}},
      {"above the limit", "a.txt", 5, {.err = BlobTooLarge}},
      {"a link gives its target text", "to-secret", 0, {.bytes = outside.Join("secret")}},
      {"missing", "nope.txt", 0, {.missing = true}},
      {"missing folder", "nope/x", 0, {.missing = true}},
      {"empty", "", 0, {.missing = true}},
      {"dot-dot climbs out", "../x", 0, {.err = PathEscapesWorktree}},
      {"a linked folder leads out", "out-dir/secret", 0, {.err = PathEscapesWorktree}},
      {"dot is the work tree", ".", 0, {.err = PathIsDirectory}},
      {"a folder", "sub", 0, {.err = PathIsDirectory}},
      {"a FIFO", "pipe", 0, {.err = NotARegularFile}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectPreview(WorktreeBytes(runner, c.path, c.limit), c.want);
  }

  // The file a.txt does exist in the repository, but a runner with an empty Dir has no work tree
  // to look in, and that counts as missing.
  Runner noDir = runner;
  noDir.Dir.clear();
  expectPreview(WorktreeBytes(noDir, "a.txt", 0), {.missing = true});
}

TEST(GitBlobPathTest, IsImagePath) {
  struct Case {
    std::string path;
    bool want;
  };
  // Only the last path element counts, so "dir.png/file" is no image. The dot is required, which
  // rules out "png", while ".png" passes although nothing stands before its dot.
  const std::vector<Case> cases = {
      {"a.png", true},         {"dir/photo.JPG", true}, {"x.jpeg", true},   {"x.gif", true},
      {"x.bmp", true},         {"x.webp", true},        {"icon.Svg", true}, {".png", true},
      {"a.png.txt", false},    {"a.tiff", false},       {"png", false},     {"", false},
      {"img.d/readme", false}, {"dir.png/file", false}, {"a.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsImagePath(c.path), c.want);
  }
}

TEST(GitBlobPathTest, IsLFSPointer) {
  // Takes text by value, so kPointer stays unchanged, and replaces the first match only. The
  // string from must occur in text: otherwise find gives npos and replace throws.
  auto replaced = [](std::string text, std::string_view from, std::string_view to) {
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    std::string name;
    std::string content;
    bool want;
  };
  // Changing one part of a real pointer at a time shows that each is required on its own: the
  // version, the sha256 oid and the size. The words alone are not enough, as the case with all
  // three on one line shows.
  const std::vector<Case> cases = {
      {"a real pointer", kPointer, true},
      {"trailing blank line", kPointer + "\n", true},
      {"white space around it", "  \n" + kPointer + " \r\n\t", true},
      {"with an extension line", replaced(kPointer, "\noid", "\next-0-foo sha256:00\noid"), true},
      {"another version", replaced(kPointer, "/spec/v1", "/spec/v2"), false},
      {"an older version line",
       replaced(kPointer, "https://git-lfs.github.com/spec/v1",
                "https://hawser.github.com/spec/v1"),
       false},
      {"no oid", replaced(kPointer, "oid sha256:", "oid sha1:"), false},
      {"no size", replaced(kPointer, "size ", "length "), false},
      {"the version line alone", "version https://git-lfs.github.com/spec/v1\n", false},
      {"oid and size on the first line",
       "version https://git-lfs.github.com/spec/v1 oid sha256:1 size 2", false},
      {"text that mentions it later", "hello\n" + kPointer, false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsLFSPointer(c.content), c.want);
  }
}

TEST(GitBlobPathTest, FileLooksLikeLFSPointer) {
  testing::TempDir root;
  testing::TempDir outside;
  // A failed ASSERT here leaves only the lambda; the test is marked as failed but runs on.
  auto put = [&](const std::string& rel, std::string_view content) {
    ASSERT_FALSE(base::WriteFileAtomic(root.Join(rel), content, 0644));
  };
  put("pointer", kPointer);
  std::string crlf;
  // Each "\n" becomes "\r\n" and any other character is copied as it is.
  for (char ch : kPointer) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  put("pointer-crlf", crlf);
  put("plain", "just text\n");
  put("empty", "");
  // The start of a long file is all that is looked at.
  put("long", kPointer + std::string(4096, 'z'));
  // The 300 blanks fill the whole 256-byte window, so the pointer behind them is never seen, even
  // though white space around a pointer is otherwise ignored.
  put("late", std::string(300, ' ') + kPointer);
  ASSERT_FALSE(base::WriteFileAtomic(outside.Join("pointer"), kPointer, 0644));
  // This link stays inside root and leads to a valid pointer, so it can be refused only for being
  // a link. The "out" link below covers leaving root through a folder.
  ASSERT_EQ(::symlink("pointer", root.Join("link").c_str()), 0);
  ASSERT_EQ(::symlink(outside.Path().c_str(), root.Join("out").c_str()), 0);
  ASSERT_EQ(::mkfifo(root.Join("pipe").c_str(), 0644), 0);

  struct Case {
    std::string rel;
    bool want;
  };
  const std::vector<Case> cases = {
      {"pointer", true}, {"pointer-crlf", true}, {"long", true},  {"plain", false},
      {"empty", false},  {"late", false},        {"link", false}, {"out/pointer", false},
      {"pipe", false},   {"missing", false},     {"../x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    EXPECT_EQ(FileLooksLikeLFSPointer(root.Path(), c.rel), c.want);
  }
}

TEST_F(GitBlobTest, ResolveCommit) {
  const std::string first = repo.CommitFile("a.txt", "1\n", "first");
  const std::string second = repo.CommitFile("a.txt", "2\n", "second");
  // An annotated tag is an object with its own name. The "v1" case expects the name of first, so
  // the tag must be followed to its commit.
  repo.Git({"tag", "-a", "-m", "annotated", "v1", first});

  struct Case {
    std::string rev;
    std::string want;  // empty: a failure
  };
  const std::vector<Case> cases = {
      {"HEAD", second}, {"HEAD~1", first},  {"v1", first}, {second.substr(0, 10), second},
      {"nosuch", ""},   {"HEAD:a.txt", ""}, {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rev);
    auto got = ResolveCommit(runner, ctx, c.rev);
    if (c.want.empty()) {
      ASSERT_FALSE(got) << *got;
      // Either error is accepted, because git may fail with a message of its own or simply name no
      // commit.
      EXPECT_TRUE(got.error() == RevisionNotCommit || base::As<CommandError>(got.error()))
          << got.error().what();
    } else {
      EXPECT_THAT(got, IsOkAndHolds(c.want));
    }
  }
}

TEST_F(GitBlobTest, IsAncestor) {
  const std::string first = repo.CommitFile("a.txt", "1\n", "first");
  const std::string second = repo.CommitFile("a.txt", "2\n", "second");
  // Branching from first gives it two children, second and side, neither of which is an ancestor
  // of the other.
  repo.Git({"checkout", "-q", "-b", "side", first});
  const std::string side = repo.CommitFile("b.txt", "b\n", "side");

  struct Case {
    std::string name;
    std::string a, b;
    bool want;
    bool fails = false;
  };
  const std::vector<Case> cases = {
      {"parent of child", first, second, true},
      {"child of parent", second, first, false},
      {"itself", second, second, true},
      {"side branches", side, second, false},
      {"unknown commit", "nosuch", second, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = IsAncestor(runner, ctx, c.a, c.b);
    if (c.fails) {
      ASSERT_FALSE(got);
      auto cmd = base::As<CommandError>(got.error());
      ASSERT_TRUE(cmd) << got.error().what();
      // Exit code 1 is how git merge-base --is-ancestor answers "no". An unknown commit must fail
      // with another code, or it would look like a plain false.
      EXPECT_NE(cmd->ExitCode, 1);
      continue;
    }
    EXPECT_THAT(got, IsOkAndHolds(c.want));
  }
}

TEST_F(GitBlobTest, OptionLikeRevisionsAreRefused) {
  // Gives HEAD a commit, so the IsAncestor calls below fail because of the value under test and
  // not because of HEAD.
  repo.CommitFile("a.txt", "1\n", "first");
  testing::TempDir dir;
  const std::string target = dir.Join("written");
  using Call = std::function<base::Err(const std::string&)>;
  // Generic because the three functions return different result types. The condition asks whether
  // the call succeeded, so an IsAncestor answer of false still counts as no error.
  auto errOf = [](const auto& result) { return result ? base::Err() : result.error(); };
  const std::vector<std::pair<std::string, Call>> wrappers = {
      {"Blob", [&](const std::string& v) { return errOf(Blob(runner, ctx, v, 0)); }},
      {"ResolveCommit", [&](const std::string& v) { return errOf(ResolveCommit(runner, ctx, v)); }},
      {"IsAncestor a",
       [&](const std::string& v) { return errOf(IsAncestor(runner, ctx, v, "HEAD")); }},
      {"IsAncestor b",
       [&](const std::string& v) { return errOf(IsAncestor(runner, ctx, "HEAD", v)); }},
  };
  // The value with a leading tab checks that white space cannot hide the dash from the test for
  // options.
  const std::vector<std::string> values = {"--output=" + target, "\t--output=" + target,
                                           "--batch-all-objects", "-p"};
  for (const auto& [name, call] : wrappers) {
    for (const auto& value : values) {
      SCOPED_TRACE(name + " " + base::Quote(value));
      base::Err err = call(value);
      ASSERT_TRUE(err) << "accepted";
      // A CommandError would mean that git was started and then failed; the refusal has to come
      // before that.
      EXPECT_FALSE(base::As<CommandError>(err)) << "git ran: " << err.what();
      // access returns 0 when the file exists, so any other result shows that no --output option
      // took effect.
      EXPECT_NE(::access(target.c_str(), F_OK), 0) << "a file was written";
    }
  }
}

}  // namespace
}  // namespace larkspire::git
