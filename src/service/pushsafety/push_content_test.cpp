#include "service/pushsafety/push_content.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/pushsafety/push_preflight.h"

namespace larkspire::service {
namespace {

using model::PushPreflight;
namespace code = model::push_code;

const std::string kCloudKey = "AKIA" + std::string("Q3ZB7XK2M9WPL4TD");
const std::string kPrivateKey = "-----BEGIN RSA PRIVATE KEY-----";

// A diff header for one new file, then a hunk whose new side starts at start.
std::vector<std::string> fileHeader(const std::string& path, int start = 1) {
  return {"diff --git a/" + path + " b/" + path, "new file mode 100644", "--- /dev/null",
          "+++ b/" + path, "@@ -0,0 +" + std::to_string(start) + ",9 @@"};
}

void scanFiles(PushPreflight& report, const std::vector<std::vector<std::string>>& files) {
  preflightContentScanner scanner(report);
  for (const auto& file : files) {
    for (const auto& line : file) ASSERT_TRUE(scanner.Line(line)) << line;
  }
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Finding {
  std::string code, path;
  int64_t line;
  std::string detail;
  bool operator==(const Finding&) const = default;
};

std::vector<Finding> findings(const PushPreflight& report) {
  std::vector<Finding> out;
  for (const auto& i : report.Issues) out.push_back({i.Code, i.Path, i.Line, i.Detail});
  return out;
}

TEST(ServicePushContentTest, DiffPathUnquotesAndDropsThePrefix) {
  struct Case {
    std::string text;
    std::optional<std::string> path;
  } cases[] = {
      {"b/src/a.txt", "src/a.txt"},
      {"  b/spaced name.txt\t", "spaced name.txt"},
      {"/dev/null", std::nullopt},
      {"   ", std::nullopt},
      {R"("b/t\303\251st\tx\"y\\z")", "t\xc3\xa9st\tx\"y\\z"},
      {R"("b/bell\a")", "bell\a"},
      {R"("b/bad\q")", R"("b/bad\q")"},
      {R"("b/unterminated)", R"("b/unterminated)"},
      {R"("b/short\30")", R"("b/short\30")"},
      {"a.txt", "a.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(preflightDiffPath(c.text), c.path);
  }
}

TEST(ServicePushContentTest, HunkStartReadsOnlyUnifiedHeaders) {
  struct Case {
    std::string header;
    std::optional<int64_t> start;
  } cases[] = {
      {"@@ -1,2 +3,4 @@", 3},        {"@@ -10 +12 @@ int main()", 12},
      {"@@ -0,0 +1 @@", 1},          {"@@@ -1,2 -1,2 +1,3 @@@", std::nullopt},
      {"@@ -a +1 @@", std::nullopt}, {"@@ -1 +99999999999999999999 @@", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(preflightHunkStart(c.header), c.start);
  }
}

TEST(ServicePushContentTest, ConflictMarkersFollowTheOpeningOne) {
  struct Step {
    std::string content;
    std::string marker;
    bool insideAfter;
  };
  const std::vector<Step> steps = {
      {"=======", "", false},  // an underline outside a conflict
      {">>>>>>> stray", ">>>>>>>", false},
      {"<<<<<<< HEAD", "<<<<<<<", true},
      {"ours", "", true},
      {"=======", "=======", true},
      {"theirs", "", true},
      {">>>>>>> branch", ">>>>>>>", false},
      {"<<<<<<", "", false},
  };
  bool inside = false;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.content);
    EXPECT_EQ(preflightConflictMarker(s.content, inside), s.marker);
    EXPECT_EQ(inside, s.insideAfter);
  }
}

TEST(ServicePushContentTest, SecretRulesInTheirOrder) {
  const std::string strong = "Zq8vL2mN4pR7sT1wX9yB3cD6";
  struct Case {
    std::string name, content;
    std::optional<std::string> code;
  } cases[] = {
      {"rsa key", kPrivateKey, code::PrivateKey},
      {"openssh key", "-----BEGIN OPENSSH PRIVATE KEY-----", code::PrivateKey},
      {"pgp key", "-----BEGIN PGP PRIVATE KEY BLOCK-----", code::PrivateKey},
      {"public key", "-----BEGIN PUBLIC KEY-----", std::nullopt},
      {"cloud key id", "aws_id = " + kCloudKey, code::AWSKey},
      {"cloud key id inside a word", "x" + kCloudKey, std::nullopt},
      {"policy version id", "ANVA" + std::string(16, '7'), code::AWSKey},
      {"prefix at the end", "AAKIA", std::nullopt},
      {"key id before a token", kCloudKey + " ghp_" + std::string(36, 'a'), code::AWSKey},
      {"github classic", "token: ghp_" + std::string(36, 'a'), code::GitHubToken},
      {"github fine-grained", "github_pat_" + std::string(30, 'B'), code::GitHubToken},
      {"github refresh", "(ghr_" + std::string(36, '9') + ")", code::GitHubToken},
      {"colon assignment", "client_secret: '" + strong + "'", code::HighEntropy},
      {"slack", "hook xoxb-1234567890-abcdef", code::SlackToken},
      {"assigned secret", "API_KEY = \"" + strong + "\"", code::HighEntropy},
      {"inside a longer name", "db_password=" + strong, code::HighEntropy},
      {"placeholder word", "password=" + strong + "EXAMPLE", std::nullopt},
      {"19 characters", "password=" + strong.substr(0, 19), std::nullopt},
      {"one repeated character", "secret=" + std::string(24, 'a'), std::nullopt},
      {"short earlier value is no match", "password=abc secret=" + strong, code::HighEntropy},
      {"only the leftmost match counts", "secret=" + std::string(24, 'a') + " password=" + strong,
       std::nullopt},
      {"plain prose", "the password is long enough to matter", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto hit = preflightSecretMatch(c.content);
    ASSERT_EQ(hit.has_value(), c.code.has_value());
    if (!hit) continue;
    EXPECT_EQ(hit->Code, *c.code);
    EXPECT_EQ(hit->Severity, *c.code == code::HighEntropy ? model::push_severity::Warn
                                                          : model::push_severity::Block);
  }
}

TEST(ServicePushContentTest, ShannonEntropyInBitsPerByte) {
  EXPECT_EQ(preflightShannon(""), 0);
  EXPECT_EQ(preflightShannon("aaaa"), 0);
  EXPECT_DOUBLE_EQ(preflightShannon("abab"), 1);
  std::string every;
  for (int b = 0; b < 256; ++b) every.push_back(static_cast<char>(b));
  EXPECT_DOUBLE_EQ(preflightShannon(every), 8);
  EXPECT_FALSE(preflightHighEntropy("abcdefghijklmnopqrs"));  // 19 bytes
  EXPECT_TRUE(preflightHighEntropy("abcdefghijklmnopqrst"));
  EXPECT_FALSE(preflightHighEntropy("abcdefghijSaMpLeqrst"));
}

TEST(ServicePushContentTest, FindingsCarryFileLineAndKindOnly) {
  PushPreflight report;
  scanFiles(report, {fileHeader("keys/id_rsa", 5) +
                         std::vector<std::string>{"+first", "+" + kPrivateKey, "+MIIEow"},
                     fileHeader("conf.ini") +
                         std::vector<std::string>{"+<<<<<<< HEAD", "+ours", "+=======", "+theirs",
                                                  "+>>>>>>> topic " + kCloudKey}});
  const std::vector<Finding> want = {
      {code::PrivateKey, "keys/id_rsa", 6, ""},
      {code::ConflictMarkers, "conf.ini", 1, "<<<<<<<"},
      {code::ConflictMarkers, "conf.ini", 3, "======="},
      {code::ConflictMarkers, "conf.ini", 5, ">>>>>>>"},
  };
  EXPECT_EQ(findings(report), want);
  EXPECT_EQ(report.Blocking, 1);
  EXPECT_EQ(report.Warnings, 3);
  EXPECT_FALSE(report.Truncated);
  for (const auto& issue : report.Issues) {
    EXPECT_EQ(issue.Bytes, 0);
    EXPECT_EQ(issue.Detail.find("AKIA"), std::string::npos);
    EXPECT_EQ(issue.Detail.find("BEGIN"), std::string::npos);
  }
}

TEST(ServicePushContentTest, OnlyAddedLinesOfAHunkAreExamined) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    std::vector<Finding> want;
  } cases[] = {
      {"removed line",
       {"diff --git a/k b/k", "--- a/k", "+++ b/k", "@@ -3 +2,0 @@", "-" + kPrivateKey},
       {}},
      {"before any hunk header",
       {"diff --git a/k b/k", "--- a/k", "+++ b/k", "+" + kPrivateKey},
       {}},
      {"context lines count",
       {"diff --git a/k b/k", "--- a/k", "+++ b/k", "@@ -1,3 +4,3 @@", " one", "-two",
        "+" + kPrivateKey},
       {{code::PrivateKey, "k", 5, ""}}},
      {"quoted path",
       {"diff --git \"a/k\\tx\" \"b/k\\tx\"", "--- \"a/k\\tx\"", "+++ \"b/k\\tx\"", "@@ -0,0 +1 @@",
        "+" + kCloudKey},
       {{code::AWSKey, "k\tx", 1, ""}}},
      // Inside a hunk, "+++ " is an added line beginning with "++ "; it
      // neither renames the file nor hides the lines after it.
      {"added line beginning with ++",
       fileHeader("c.c") + std::vector<std::string>{"+++ i;", "+" + kCloudKey},
       {{code::AWSKey, "c.c", 2, ""}}},
      {"deleted file",
       {"diff --git a/k b/k", "--- a/k", "+++ /dev/null", "@@ -1 +0,0 @@", "+" + kCloudKey},
       {}},
      {"conflict marker before a token",
       fileHeader("m") + std::vector<std::string>{"+<<<<<<< " + kCloudKey},
       {{code::ConflictMarkers, "m", 1, "<<<<<<<"}}},
      {"a new file resets the conflict",
       fileHeader("a") + std::vector<std::string>{"+<<<<<<< x"} + fileHeader("b") +
           std::vector<std::string>{"+======="},
       {{code::ConflictMarkers, "a", 1, "<<<<<<<"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PushPreflight report;
    scanFiles(report, {c.lines});
    EXPECT_EQ(findings(report), c.want);
  }
}

TEST(ServicePushContentTest, CapsPerFileAndPerReport) {
  // 25 findings in one file: 20 kept; the next file is counted afresh.
  std::vector<std::vector<std::string>> files;
  files.push_back(fileHeader("first"));
  for (int i = 0; i < 25; ++i) files.back().push_back("+" + kCloudKey);
  files.push_back(fileHeader("second") + std::vector<std::string>{"+" + kCloudKey});
  PushPreflight report;
  scanFiles(report, files);
  ASSERT_EQ(report.Issues.size(), 21u);
  EXPECT_EQ(report.Issues[19].Line, 20);
  EXPECT_EQ(report.Issues[20].Path, "second");
  EXPECT_EQ(report.Blocking, 21);
  EXPECT_TRUE(report.Truncated);

  // 11 files of 20 findings: the 201st issue is dropped and not counted.
  files.clear();
  for (int f = 0; f < 11; ++f) {
    files.push_back(fileHeader("f" + std::to_string(f)));
    for (int i = 0; i < 20; ++i) files.back().push_back("+<<<<<<< x");
  }
  PushPreflight full;
  scanFiles(full, files);
  EXPECT_EQ(full.Issues.size(), kPreflightMaxIssues);
  EXPECT_EQ(full.Warnings, 200);
  EXPECT_EQ(full.Blocking, 0);
  EXPECT_TRUE(full.Truncated);
}

TEST(ServicePushContentTest, StopsAtTheLineAndByteBudgets) {
  {
    PushPreflight report;
    preflightContentScanner scanner(report);
    for (const auto& line : fileHeader("big")) ASSERT_TRUE(scanner.Line(line));
    int64_t fed = 5;
    while (fed < kPreflightMaxContentLines - 1) {
      ASSERT_TRUE(scanner.Line("+plain"));
      ++fed;
    }
    ASSERT_TRUE(scanner.Line("+" + kCloudKey));  // line 400,000: still examined
    EXPECT_FALSE(scanner.Line("+" + kCloudKey));
    EXPECT_EQ(scanner.LinesRead(), kPreflightMaxContentLines + 1);
    // What was not read keeps the report from being clean.
    const std::vector<Finding> want = {{code::AWSKey, "big", kPreflightMaxContentLines - 5, ""},
                                       {code::Incomplete, "", 0, "budget"}};
    EXPECT_EQ(findings(report), want);
    EXPECT_EQ(report.Warnings, 1);
    EXPECT_TRUE(report.Truncated);
    EXPECT_FALSE(scanner.Line("+plain"));
    EXPECT_EQ(report.Issues.size(), 2u) << "the budget is reported once";
  }
  {
    PushPreflight report;
    preflightContentScanner scanner(report);
    const std::string mib(1 << 20, 'x');
    int accepted = 0;
    while (scanner.Line(mib)) ++accepted;
    // 32 lines of 1 MiB and their ends exceed the 32 MiB budget.
    EXPECT_EQ(accepted, 31);
    EXPECT_TRUE(report.Truncated);
    EXPECT_FALSE(report.Clean());
  }
}

// The diff text of lines, fed to a scanner in chunks of size bytes (0: line
// by line).
std::vector<Finding> scanText(const std::vector<std::string>& lines, size_t size,
                              std::string_view end = "\n") {
  PushPreflight report;
  preflightContentScanner scanner(report);
  if (size == 0) {
    for (const auto& line : lines) EXPECT_TRUE(scanner.Line(line));
    return findings(report);
  }
  std::string text;
  for (const auto& line : lines) text += line + std::string(end);
  text.pop_back();  // the last line ends without LF
  for (size_t at = 0; at < text.size(); at += size) {
    EXPECT_TRUE(scanner.Feed(std::string_view(text).substr(at, size)));
  }
  scanner.Finish();
  return findings(report);
}

TEST(ServicePushContentTest, LongLinesAreReadInOverlappingPieces) {
  const size_t piece = kPreflightLinePiece, overlap = kPreflightPieceOverlap;
  // Dots end no word, so a key after them stands as a whole word.
  auto dots = [](size_t n) { return std::string(n, '.'); };
  const std::string privateKey = "-----BEGIN RSA PRIVATE KEY-----";
  struct Case {
    std::string name, content;  // of the long added line
    std::vector<Finding> want;  // besides the key on the short line after it
  } cases[] = {
      {"key at the end of a line of over 1 MiB",
       dots(piece + 5000) + kCloudKey,
       {{code::AWSKey, "f", 1, ""}}},
      {"key across the first cut", dots(piece - 11) + kCloudKey, {{code::AWSKey, "f", 1, ""}}},
      {"key inside the overlap",
       dots(piece - overlap + 7) + kCloudKey + dots(piece),
       {{code::AWSKey, "f", 1, ""}}},
      {"key glued to a letter after the cut",
       dots(piece - 1 - kCloudKey.size()) + kCloudKey + "Z",
       {}},
      {"key glued to a letter before the next piece",
       dots(piece - overlap - 2) + "x" + kCloudKey + dots(piece),
       {}},
      {"the first rule wins over the whole line",
       kCloudKey + dots(3 * piece) + privateKey,
       {{code::PrivateKey, "f", 1, ""}}},
      {"a conflict marker still decides alone",
       "<<<<<<< " + dots(2 * piece) + kCloudKey,
       {{code::ConflictMarkers, "f", 1, "<<<<<<<"}}},
  };
  for (const auto& c : cases) {
    const auto lines = fileHeader("f") + std::vector<std::string>{"+" + c.content, "+" + kCloudKey};
    auto want = c.want;
    want.push_back({code::AWSKey, "f", 2, ""});
    for (size_t size : {size_t(0), size_t(1) << 16, size_t(4093)}) {
      SCOPED_TRACE(c.name + ", chunks of " + std::to_string(size));
      EXPECT_EQ(scanText(lines, size), want);
    }
  }
}

TEST(ServicePushContentTest, RawOutputReadsLikeItsLines) {
  const auto lines =
      fileHeader("a b", 3) +
      std::vector<std::string>{"+" + kCloudKey, "-" + kPrivateKey, "", "+", "+key " + kPrivateKey};
  const std::vector<Finding> want = {{code::AWSKey, "a b", 3, ""},
                                     {code::PrivateKey, "a b", 5, ""}};
  ASSERT_EQ(scanText(lines, 0), want);
  for (size_t size : {1, 2, 7, 64}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(scanText(lines, size), want);
    EXPECT_EQ(scanText(lines, size, "\r\n"), want) << "line ends with CR";
  }
}

}  // namespace
}  // namespace larkspire::service
