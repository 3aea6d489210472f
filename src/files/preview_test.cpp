// Previews of real files: images, binary files, encodings, line ends, and
// the bounds of the window in lines, in bytes per line and in bytes.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "files/files_fixture.h"
#include "files/root.h"
#include "testing/matchers.h"

namespace larkspire::files {
namespace {

using ::larkspire::testing::IsOk;

// Lines "line 1", "line 2", …, each padded with dots to width bytes when
// given.
std::string numbered(int from, int to, size_t width = 0) {
  std::string out;
  for (int i = from; i <= to; ++i) {
    std::string line = "line " + std::to_string(i);
    // The resize sets the length without the line end, which is added after it, so a line of width
    // 1000 takes 1,001 bytes in the file.
    if (width > 0) line.resize(width, '.');
    out += line + "\n";
  }
  return out;
}

// The lines a preview should return for a file made by numbered without a width. Both ends count,
// so 900 to 1499 gives 600 lines.
std::vector<std::string> numberedLines(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back("line " + std::to_string(i));
  return out;
}

class PreviewTest : public FilesTest {
 protected:
  // The zero defaults ask for the start of the file and the largest bounds. A failure is recorded
  // with EXPECT because ASSERT cannot stand in a function that returns a value; the test then goes
  // on with an empty preview, so later checks may fail as well.
  model::FilePreview preview(const std::string& rel, int64_t line = 0, int64_t maxLines = 0,
                             int64_t maxBytes = 0) {
    auto got = open().Preview(ctx_, rel, line, maxLines, maxBytes);
    EXPECT_THAT(got, IsOk()) << rel;
    return got ? *got : model::FilePreview{};
  }
};

TEST_F(PreviewTest, ImagesAndBinaryFiles) {
  // 8 bytes and 1,016 zero bytes make the Size of 1,024 expected below.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(1016, '\0');
  write("photo.PNG", png);
  // 5 + 2,043 + 6 bytes make the 2,054 expected below.
  write("logo.svg", "<svg>" + std::string(2043, ' ') + "</svg>");
  write("empty.png", "");
  // 9 MiB in all, one more than kMaxImageBytes, so the file is flagged as binary and its true Size
  // is given, but its bytes are not.
  write("huge.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string((9 << 20) - 8, '\0'));
  // The explicit length keeps the NUL; without it the string would end after "ab".
  write("blob.bin", std::string("ab\0cd", 5));
  // The NUL stands at offset 9000, and the checks below expect a NUL this far in to leave the file
  // as text.
  write("late-nul.txt", std::string(9000, 'a') + std::string("\0tail\n", 6));
  // In UTF-8 the byte E9 must be followed by two continuation bytes. Here a line end follows, so
  // the file is not valid UTF-8 and is expected to count as binary.
  write("latin1.txt", "caf\xe9\n");

  auto photo = preview("photo.PNG");
  EXPECT_TRUE(photo.Binary);
  EXPECT_EQ(photo.Image, png);
  EXPECT_EQ(photo.Size, 1024);
  EXPECT_TRUE(photo.Lines.empty());
  auto svg = preview("./logo.svg");
  EXPECT_EQ(svg.Path, "logo.svg");
  EXPECT_EQ(svg.Image.size(), 2054u);
  auto empty = preview("empty.png");  // an empty image is empty text
  EXPECT_FALSE(empty.Binary);
  EXPECT_TRUE(empty.Image.empty() && empty.Lines.empty());
  auto huge = preview("huge.png");
  EXPECT_TRUE(huge.Binary);
  EXPECT_TRUE(huge.Image.empty() && huge.Lines.empty());
  EXPECT_EQ(huge.Size, 9 << 20);
  EXPECT_TRUE(preview("blob.bin").Binary);
  auto late = preview("late-nul.txt");
  EXPECT_FALSE(late.Binary);
  ASSERT_EQ(late.Lines.size(), 1u);
  auto latin1 = preview("latin1.txt");
  EXPECT_TRUE(latin1.Binary);
  EXPECT_TRUE(latin1.Lines.empty());
}

TEST_F(PreviewTest, TextLines) {
  write("empty.txt", "");
  write("crlf.txt", "one\r\ntwo\r\nlast");
  write("long.txt", std::string(10000, 'x') + "\nnext\n");
  write("exact.txt", std::string(4096, 'y') + "\r\n");
  // "é" is two bytes; the cut falls between them.
  write("split.txt", std::string(4095, 'z') + "\xc3\xa9" + "more\n");

  auto empty = preview("empty.txt");
  EXPECT_TRUE(empty.Lines.empty());
  EXPECT_FALSE(empty.Binary || empty.Truncated || empty.CRLF);
  EXPECT_EQ(empty.StartLine, 1);

  auto crlf = preview("crlf.txt");
  EXPECT_TRUE(crlf.CRLF);
  EXPECT_EQ(crlf.Lines, (std::vector<std::string>{"one", "two", "last"}));
  EXPECT_FALSE(crlf.Truncated);

  auto longLine = preview("long.txt");
  ASSERT_EQ(longLine.Lines.size(), 2u);
  // The line is cut after 4,096 bytes and the ellipsis comes on top of them. The cut alone sets
  // Truncated, although both lines of the file are returned.
  EXPECT_EQ(longLine.Lines[0], std::string(4096, 'x') + "\u2026");
  EXPECT_EQ(longLine.Lines[1], "next");
  EXPECT_TRUE(longLine.Truncated);

  auto exact = preview("exact.txt");  // only the line end fell past the bound
  EXPECT_EQ(exact.Lines, std::vector<std::string>{std::string(4096, 'y')});
  EXPECT_FALSE(exact.Truncated);
  EXPECT_TRUE(exact.CRLF);

  auto split = preview("split.txt");
  EXPECT_FALSE(split.Binary);
  ASSERT_EQ(split.Lines.size(), 1u);
  // The 4,095 letters leave room for one byte, the first half of "é". That half comes back as the
  // replacement character, and the split character must not make the file binary.
  EXPECT_EQ(split.Lines[0], std::string(4095, 'z') + "\uFFFD\u2026");
}

TEST_F(PreviewTest, TheWindowAroundALine) {
  write("150.txt", numbered(1, 150));
  write("3000.txt", numbered(1, 3000));
  write("5000.txt", numbered(1, 5000));
  write("5001.txt", numbered(1, 5001));
  write("wide.txt", numbered(1, 600, 1000));

  struct Case {
    std::string file;
    int64_t line, maxLines, maxBytes;
    int64_t start;
    int first, last;
    bool truncated;
  } cases[] = {
      {"150.txt", 300, 0, 0, 1, 1, 150, false},  {"3000.txt", 1000, 600, 0, 900, 900, 1499, true},
      {"3000.txt", 50, 600, 0, 1, 1, 600, true}, {"5000.txt", 0, 0, 0, 1, 1, 5000, false},
      {"5001.txt", 0, 0, 0, 1, 1, 5000, true},   {"5001.txt", -3, 9000, 0, 1, 1, 5000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " at " + std::to_string(c.line));
    auto p = preview(c.file, c.line, c.maxLines, c.maxBytes);
    EXPECT_EQ(p.StartLine, c.start);
    EXPECT_EQ(p.Lines, numberedLines(c.first, c.last));
    EXPECT_EQ(p.Truncated, c.truncated);
  }
  // Lines of 1,000 bytes: 524 of them with their line ends would pass 512 KiB.
  auto wide = preview("wide.txt", 0, 0, 524288);
  // 523 lines of 1,001 bytes are 523,523 bytes, within the 524,288 allowed; one more would make
  // 524,524.
  EXPECT_EQ(wide.Lines.size(), 523u);
  EXPECT_EQ(wide.Lines[0].size(), 1000u);
  EXPECT_TRUE(wide.Truncated);
}

TEST_F(PreviewTest, OnlyRegularFilesInside) {
  write("dir/file.txt", "inside\n");
  link("dir/file.txt", "link.txt");
  link("../outside/secret", "secret.txt");
  link("nowhere", "dangling.txt");
  // A plain open of a pipe for reading waits for a writer, and none comes here, so the test would
  // hang if Preview opened it that way.
  ASSERT_EQ(::mkfifo((root_ + "/pipe").c_str(), 0644), 0);
  EXPECT_EQ(preview("link.txt").Lines, std::vector<std::string>{"inside"});
  const Root r = open();
  EXPECT_TRUE(FailsWith(r.Preview(ctx_, "dir", 0, 0, 0), InvalidPath));
  // The empty path names the root itself, which is a folder and so has no preview.
  EXPECT_TRUE(FailsWith(r.Preview(ctx_, "", 0, 0, 0), InvalidPath));
  EXPECT_TRUE(FailsWith(r.Preview(ctx_, "pipe", 0, 0, 0), InvalidPath));
  EXPECT_TRUE(FailsWith(r.Preview(ctx_, "secret.txt", 0, 0, 0), Outside));
  EXPECT_TRUE(FailsWith(r.Preview(ctx_, "dangling.txt", 0, 0, 0), NotFound));
  EXPECT_TRUE(FailsWith(r.Preview(ctx_, "dir/none.txt", 0, 0, 0), NotFound));
}

}  // namespace
}  // namespace larkspire::files
