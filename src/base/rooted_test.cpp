#include "base/rooted.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/file.h"
#include "base/sys.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

// Cases name only the fields that matter; GCC 12 would warn about every
// field a designated initializer leaves out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::base {
namespace {

using ::larkspire::testing::IsOkAndHolds;

using ::larkspire::testing::IsOk;

void plant(const std::string& path, std::string_view content) {
  ASSERT_FALSE(MkdirAll(DirName(path), 0755));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  ASSERT_TRUE(out) << path;
}

void link(const std::string& target, const std::string& at) {
  ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at;
}

std::string contentOf(const std::string& path) {
  auto got = ReadFile(path);
  return got ? *got : "<" + got.error().what() + ">";
}

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

size_t entriesIn(const std::string& dir) {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

// A name that is no text at all: blanks, a line feed and a byte that is not
// UTF-8, taken literally.
const std::string kOddName = "odd name\nwith \xff byte";

// A root "root" beside a folder "outside" that nothing below the root may
// reach; every test runs with the kernel's resolution and with the walk.
class RootTest : public ::testing::TestWithParam<RootResolver> {
 protected:
  void SetUp() override {
    if (GetParam() == RootResolver::Kernel && !KernelResolvesBeneath()) {
      GTEST_SKIP() << "this kernel has no openat2";
    }
    root = dir.Join("root");
    outside = dir.Join("outside");
    plant(outside + "/secret", "outside secret");
    plant(root + "/file.txt", "hello");
    plant(root + "/sub/inner.txt", "inner");
    plant(root + "/" + kOddName, "odd");
    link("sub", root + "/in-dir");             // a folder inside
    link("../sub", root + "/sub/up");          // climbs, but stays inside
    link(root + "/sub", root + "/abs-in");     // absolute, even though inside
    link(outside, root + "/abs-out");          // absolute, outside
    link("../outside", root + "/climb");       // relative, climbs out
    link("sub/hop", root + "/chain");          // a chain ...
    link("../../outside", root + "/sub/hop");  // ... whose second link climbs out
    link("loop", root + "/loop");              // never ends
    link("file.txt", root + "/to-file");       // a link as the last element
    ASSERT_EQ(::mkfifo((root + "/pipe").c_str(), 0644), 0);
  }

  Root open(RootLinks links = RootLinks::Inside) const {
    auto r = Root::Open(root, {.Links = links, .Resolver = GetParam()});
    EXPECT_THAT(r, IsOk());
    return std::move(*r);
  }

  testing::TempDir dir;
  std::string root;
  std::string outside;
};

INSTANTIATE_TEST_SUITE_P(Resolvers, RootTest,
                         ::testing::Values(RootResolver::Kernel, RootResolver::Walk),
                         [](const auto& info) {
                           return info.param == RootResolver::Kernel ? "Kernel" : "Walk";
                         });

// One expected outcome: the content read, a fixed error, or an errno.
struct Outcome {
  std::string content;
  Err sentinel;
  int errnum = 0;
};

void expectOutcome(const Result<std::string>& got, const Outcome& want) {
  if (!want.sentinel && want.errnum == 0) {
    EXPECT_THAT(got, IsOkAndHolds(want.content));
    return;
  }
  ASSERT_FALSE(got) << "read " << *got;
  if (want.sentinel) {
    EXPECT_TRUE(Is(got.error(), want.sentinel)) << got.error().what();
  } else {
    auto sys = As<SystemFailure>(got.error());
    ASSERT_TRUE(sys) << got.error().what();
    EXPECT_EQ(sys->errnum(), want.errnum) << got.error().what();
  }
}

TEST_P(RootTest, ReadsStayBelowTheRoot) {
  struct Case {
    std::string name, rel;
    Outcome inside;  // links inside followed
    Outcome never;   // no links at all (the same where the path has none)
  };
  const Outcome escapes{.sentinel = PathEscapesRoot};
  const Outcome refused{.sentinel = LinkNotFollowed};
  const Outcome notRegular{.sentinel = NotRegularFile};
  const std::vector<Case> cases = {
      {"plain", "file.txt", {"hello"}, {"hello"}},
      {"in a folder", "sub/inner.txt", {"inner"}, {"inner"}},
      {"unclean slashes and dots", ".//sub/./inner.txt", {"inner"}, {"inner"}},
      {"literal odd name", kOddName, {"odd"}, {"odd"}},
      {"linked folder inside", "in-dir/inner.txt", {"inner"}, refused},
      {"link climbing but staying inside", "sub/up/inner.txt", {"inner"}, refused},
      {"dot-dot", "../outside/secret", escapes, escapes},
      {"dot-dot that would stay inside", "sub/../file.txt", escapes, escapes},
      {"absolute path", outside + "/secret", escapes, escapes},
      {"absolute link to the outside", "abs-out/secret", escapes, refused},
      {"absolute link to the inside", "abs-in/inner.txt", escapes, refused},
      {"relative link climbing out", "climb/secret", escapes, refused},
      {"link chain leading out", "chain/secret", escapes, refused},
      {"link loop", "loop/x", refused, refused},
      {"NUL byte", std::string("file.txt\0x", 10), escapes, escapes},
      {"link as the last element", "to-file", notRegular, notRegular},
      {"absolute link as the last element", "abs-out", notRegular, notRegular},
      {"FIFO, without blocking", "pipe", notRegular, notRegular},
      {"folder", "sub", {.errnum = EISDIR}, {.errnum = EISDIR}},
      {"the root itself", "", {.errnum = EISDIR}, {.errnum = EISDIR}},
      {"missing", "nope", {.errnum = ENOENT}, {.errnum = ENOENT}},
      {"missing folder", "nope/x", {.errnum = ENOENT}, {.errnum = ENOENT}},
      {"file as a folder", "file.txt/x", {.errnum = ENOTDIR}, {.errnum = ENOTDIR}},
  };
  const Root inside = open();
  const Root never = open(RootLinks::Never);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectOutcome(inside.ReadFile(c.rel, 1024), c.inside);
    expectOutcome(never.ReadFile(c.rel, 1024), c.never);
  }
}

TEST_P(RootTest, MagicLinksAreNeverFollowed) {
  // /proc/self/root leads to "/" and /proc/self/fd/N to any open file, with no
  // path the rules could check.
  ASSERT_OK_AND_ASSIGN(auto proc, Root::Open("/proc/self", {.Resolver = GetParam()}));
  auto viaRoot = proc.ReadFile("root" + outside + "/secret", 1024);
  ASSERT_FALSE(viaRoot);
  EXPECT_TRUE(Is(viaRoot.error(), LinkNotFollowed)) << viaRoot.error().what();
  auto sub = proc.Sub("cwd");
  ASSERT_FALSE(sub);
  EXPECT_TRUE(Is(sub.error(), LinkNotFollowed)) << sub.error().what();

  // Planted inside a root, such a link is absolute and so refused anyway.
  UniqueFd held(::open(outside.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(held.valid());
  link("/proc/self/fd/" + std::to_string(held.get()), root + "/magic");
  auto viaFd = open().ReadFile("magic/secret", 1024);
  ASSERT_FALSE(viaFd);
  EXPECT_TRUE(Is(viaFd.error(), PathEscapesRoot)) << viaFd.error().what();
}

TEST_P(RootTest, ReadsAreCapped) {
  plant(root + "/big", std::string(100, 'x'));
  const Root r = open();
  EXPECT_EQ(r.ReadFile("big", 10).value(), std::string(10, 'x'));
  EXPECT_EQ(r.ReadFile("big", 101).value(), std::string(100, 'x'));
}

TEST_P(RootTest, WritesReplaceAtomically) {
  const Root r = open();
  // A new file, then a replacement with another mode; a link standing at the
  // name is replaced itself, its target left alone.
  ASSERT_FALSE(r.WriteFile("sub/new.txt", "one"));
  EXPECT_EQ(contentOf(root + "/sub/new.txt"), "one");
  ASSERT_FALSE(r.WriteFile("sub/new.txt", "two", 0640));
  EXPECT_EQ(contentOf(root + "/sub/new.txt"), "two");
  struct stat st;
  ASSERT_EQ(::stat((root + "/sub/new.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_FALSE(r.WriteFile("to-file", "replaced"));
  EXPECT_EQ(contentOf(root + "/to-file"), "replaced");
  EXPECT_EQ(contentOf(root + "/file.txt"), "hello");
  ASSERT_FALSE(r.WriteFile(kOddName, "still odd"));
  EXPECT_EQ(contentOf(root + "/" + kOddName), "still odd");

  // A fill that fails half-way, and a rename that fails (a folder stands at
  // the name): the old entry stays whole and no temporary file is left.
  const size_t before = entriesIn(root + "/sub");
  ASSERT_OK_AND_ASSIGN(auto entry, r.Entry("sub/new.txt"));
  Err half = ReplaceAt(
      entry.Dir.get(), entry.Name, 0600,
      [](int fd) {
        EXPECT_FALSE(WriteAll(fd, "half", "tmp"));
        return New("disk full");
      },
      entry.Path);
  EXPECT_TRUE(half);
  EXPECT_EQ(contentOf(root + "/sub/new.txt"), "two");
  ASSERT_FALSE(r.MkdirAll("sub/taken/inner", 0755));
  EXPECT_TRUE(r.WriteFile("sub/taken", "x"));
  EXPECT_TRUE(std::filesystem::is_directory(root + "/sub/taken/inner"));
  EXPECT_EQ(entriesIn(root + "/sub"), before + 1);  // only the folder made above

  // Escapes write nothing anywhere.
  EXPECT_TRUE(Is(r.WriteFile("abs-out/secret", "x"), PathEscapesRoot));
  EXPECT_TRUE(Is(r.WriteFile("climb/new", "x"), PathEscapesRoot));
  EXPECT_EQ(contentOf(outside + "/secret"), "outside secret");
  EXPECT_EQ(entriesIn(outside), 1u);
}

TEST_P(RootTest, RemoveAndLookAtEntriesNeverFollowTheLastLink) {
  const Root r = open();
  ASSERT_OK_AND_ASSIGN(auto st, r.Lstat("to-file"));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(r.ReadLink("abs-out").value(), outside);
  ASSERT_FALSE(r.Remove("to-file"));
  EXPECT_FALSE(exists(root + "/to-file"));
  EXPECT_TRUE(exists(root + "/file.txt"));
  EXPECT_TRUE(r.Remove("sub"));  // a folder is not removed
  EXPECT_TRUE(Is(r.Remove("climb/secret"), PathEscapesRoot));
  EXPECT_TRUE(exists(outside + "/secret"));
}

TEST_P(RootTest, FoldersAreMadeInsideWithTheExactMode) {
  const Root r = open();
  const mode_t old = ::umask(077);
  Err made = r.MkdirAll("in-dir/a/b", 0755);  // through a link inside
  auto entry = r.EntryCreating("new/deep/file", 0750);
  ::umask(old);
  ASSERT_FALSE(made) << made.what();
  struct stat st;
  ASSERT_EQ(::stat((root + "/sub/a/b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ASSERT_THAT(entry, IsOk());
  ASSERT_FALSE(entry->Write("x"));
  ASSERT_EQ(::stat((root + "/new/deep").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_EQ(contentOf(root + "/new/deep/file"), "x");

  EXPECT_TRUE(Is(r.MkdirAll("abs-out/made", 0755), PathEscapesRoot));
  EXPECT_TRUE(Is(r.MkdirAll("climb/made", 0755), PathEscapesRoot));
  EXPECT_TRUE(Is(open(RootLinks::Never).MkdirAll("in-dir/c", 0755), LinkNotFollowed));
  EXPECT_FALSE(exists(root + "/sub/c"));
  EXPECT_EQ(entriesIn(outside), 1u);
}

TEST_P(RootTest, OpenFollowingFollowsTheLastLinkByTheSameRules) {
  plant(root + "/sub/nested/keep", "nested");
  link("sub/nested", root + "/alias");
  link("../inner.txt", root + "/sub/nested/up");  // ".." from where the walk stands
  link("abs-out/secret", root + "/via-abs");
  link("../outside/secret", root + "/out-file");
  link("to-file", root + "/twice");
  struct Case {
    std::string name, rel;
    Outcome inside, never;
  };
  const Outcome escapes{.sentinel = PathEscapesRoot};
  const Outcome refused{.sentinel = LinkNotFollowed};
  const std::vector<Case> cases = {
      {"plain", "file.txt", {"hello"}, {"hello"}},
      {"link to a file", "to-file", {"hello"}, refused},
      {"link to a link", "twice", {"hello"}, refused},
      {"climbing from a linked folder", "alias/up", {"inner"}, refused},
      {"relative link climbing out", "out-file", escapes, refused},
      {"absolute link", "abs-out", escapes, refused},
      {"link through an absolute link", "via-abs", escapes, refused},
      {"loop", "loop", refused, refused},
      {"folder", "in-dir", {.errnum = EISDIR}, refused},
      {"missing", "nope", {.errnum = ENOENT}, {.errnum = ENOENT}},
  };
  auto read = [](const Root& r, const std::string& rel) -> Result<std::string> {
    UniqueFd fd = TRY(r.OpenFollowing(rel, O_RDONLY | O_NONBLOCK));
    const struct stat st = TRY(sys::Fstat(fd.get(), rel));
    if (S_ISDIR(st.st_mode)) return Fail(SystemError(EISDIR, "read", rel));
    return ReadUpTo(fd.get(), 64, rel);
  };
  const Root inside = open();
  const Root never = open(RootLinks::Never);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectOutcome(read(inside, c.rel), c.inside);
    expectOutcome(read(never, c.rel), c.never);
  }
}

TEST_P(RootTest, SubRootsKeepTheirOwnBoundary) {
  const Root r = open();
  auto sub = r.Sub("in-dir");  // a link inside as the last element is followed
  ASSERT_THAT(sub, IsOk());
  EXPECT_EQ(sub->ReadFile("inner.txt", 64).value(), "inner");
  // "up" climbs to the folder above the sub root: outside it now.
  auto up = sub->ReadFile("up/inner.txt", 64);
  ASSERT_FALSE(up);
  EXPECT_TRUE(Is(up.error(), PathEscapesRoot)) << up.error().what();
  EXPECT_FALSE(r.Sub("abs-in"));
  EXPECT_FALSE(r.Sub("file.txt"));
}

}  // namespace
}  // namespace larkspire::base
