// Patches cut from real diffs, applied by the real git and compared byte for
// byte with what a model of the chosen changes predicts, and applied back to
// give the file they met: every choice of lines of small hunks, in both
// directions, with line ends mixed and final line feeds missing, under a
// clean configuration and under hostile user settings.

#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>

#include "base/strings.h"
#include "git/index_commands.h"
#include "git/patch.h"
#include "testing/git_runner.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

// Records name only the fields that matter; GCC 12 would warn about every
// field an initializer leaves out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::git {
namespace {

using ::larkspire::testing::IsOk;

using testing::TempRepo;
constexpr auto kForwardPatch = PatchDirection::Forward;
constexpr auto kReversePatch = PatchDirection::Reverse;
using testing::ctx;

// A file's lines, each with its own line end; the last one may have none.
std::vector<std::string> splitLines(std::string_view bytes) {
  std::vector<std::string> out;
  while (!bytes.empty()) {
    size_t lf = bytes.find('\n');
    size_t n = lf == std::string_view::npos ? bytes.size() : lf + 1;
    out.emplace_back(bytes.substr(0, n));
    bytes.remove_prefix(n);
  }
  return out;
}

// The lines as a file: a line without its line feed gets one where another
// line follows it.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    out += lines[i];
    if (i + 1 < lines.size() && !lines[i].ends_with('\n')) out.push_back('\n');
  }
  return out;
}

// What the chosen change lines of hunk h, applied in dir to the side they
// meet, leave in the file. Each line's bytes come from the files themselves
// (by its line numbers): context stays, a chosen change takes effect, an
// unchosen one keeps the side the patch meets.
std::string expectedResult(const Hunk& h, const std::set<size_t>& chosen, PatchDirection dir,
                           std::string_view oldSide, std::string_view newSide) {
  const bool forward = dir == kForwardPatch;
  const std::vector<std::string> oldLines = splitLines(oldSide);
  const std::vector<std::string> newLines = splitLines(newSide);
  const std::vector<std::string>& met = forward ? oldLines : newLines;
  const int64_t start = forward ? h.OldStart : h.NewStart;
  const int64_t count = forward ? h.OldLines : h.NewLines;
  // An empty side starts after the line its start names.
  const auto first = static_cast<size_t>(count > 0 ? start - 1 : start);
  std::vector<std::string> out(met.begin(), met.begin() + static_cast<ptrdiff_t>(first));
  auto line = [](const std::vector<std::string>& side, int64_t number) {
    EXPECT_TRUE(number >= 1 && number <= static_cast<int64_t>(side.size())) << number;
    return number >= 1 && number <= static_cast<int64_t>(side.size())
               ? side[static_cast<size_t>(number - 1)]
               : std::string();
  };
  for (size_t i = 0; i < h.Lines.size(); ++i) {
    const DiffLine& l = h.Lines[i];
    const bool taken = chosen.contains(i);
    if (l.Kind == ' ') out.push_back(forward ? line(oldLines, l.OldNo) : line(newLines, l.NewNo));
    if (l.Kind == '-' && taken != forward) out.push_back(line(oldLines, l.OldNo));
    if (l.Kind == '+' && taken == forward) out.push_back(line(newLines, l.NewNo));
  }
  out.insert(out.end(), met.begin() + static_cast<ptrdiff_t>(first + static_cast<size_t>(count)),
             met.end());
  return joinLines(out);
}

// A pair of file contents as git stores them, and the context of the diff.
struct FilePair {
  std::string name;
  std::string old;
  std::string neu;
  int64_t context = 3;
};

const std::vector<FilePair>& filePairs() {
  static const std::vector<FilePair> pairs = {
      {"the last line loses its line feed", "a\nb\n", "a\nb"},
      {"the last line gains a line feed", "a\nb", "a\nb\n"},
      {"a last line without line feed replaced", "a\nb", "a\nB"},
      {"a last line without line feed replaced by one with it", "a\nb", "a\nB\n"},
      {"a last line replaced by one without line feed", "a\nb\n", "a\nB"},
      {"a line added after a last line without line feed", "a\nb", "a\nb\nc"},
      {"LF to CRLF", "a\nb\nc\n", "a\r\nb\r\nc\r\n"},
      {"CRLF to LF", "a\r\nb\r\nc\r\n", "a\nb\nc\n"},
      {"mixed line ends", "a\r\nb\nc\r\nd", "a\nB\r\nc\r\nd\r\n"},
      {"a CR where the line feed is missing", "a\r\nb\r", "a\r\nc\r\nb"},
      {"CRLF lines, no final line feed", "x\r\ny\r\nz", "x\r\nY\r\nz\r\nw"},
      {"two hunks, the last without line feed", "1\n2\n3\n4\n5\n6\n7\n8", "1\nX\n3\n4\n5\n6\n7\nY",
       1},
      {"no context: a replaced last line without line feed", "a\nb", "a\nB\n", 0},
      {"no context: lines added and removed with mixed ends", "a\nb\r\nc\nd\r\n",
       "A\r\nb\r\nc\nd\ne", 0},
      {"an empty file filled", "", "a\r\nb"},
      {"a file emptied", "a\nb", ""},
      {"blank context lines", "x\n\ny\n\nz\n", "x\n\nY\n\nz\n"},
      {"whitespace errors", "a \n\t  b\n  \tc\n\n", "a  \n \td\n        e\t\n\n\n"},
  };
  return pairs;
}

// A user setting and the files that keep their bytes through it.
struct Setting {
  std::string name;
  std::vector<std::pair<std::string, std::string>> config;
  // The work tree holds CR LF where git stores LF.
  bool crlfWorktree = false;
  // Git converts line ends on their way in: only files without CR keep
  // their bytes (see the test's comment).
  bool lfOnly = false;
};

// The work-tree bytes of what git stores: with CR LF conversion, a file
// holding no CR has every line feed written as CR LF.
std::string worktreeBytes(const Setting& s, std::string_view stored) {
  if (!s.crlfWorktree || stored.find('\r') != std::string_view::npos) return std::string(stored);
  std::string out;
  for (char c : stored) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// Whether the setting keeps the pair's bytes (see the test's comment).
bool inScope(const Setting& s, const FilePair& pair) {
  return !s.lfOnly || (pair.old + pair.neu).find('\r') == std::string::npos;
}

// One patch to apply, on a copy of the pair's file of its own.
struct ApplyCase {
  std::string what;
  std::string path;
  std::string patch;
  std::string met;   // the bytes the patch meets
  std::string want;  // the bytes it must leave
};

// The diff with its path renamed, so that many copies of one file can take
// their patches in a single git run.
Diff renamed(Diff d, const std::string& path) {
  d.Path = d.OldPath = d.NewPath = path;
  return d;
}

// The index copies of the paths, read in one run.
std::map<std::string, std::string> readIndex(const TempRepo& repo,
                                             const std::vector<std::string>& paths) {
  std::string request;
  for (const std::string& p : paths) request += ":" + p + "\n";
  testing::GitRun r = testing::RunGit(repo.Root(), {"cat-file", "--batch"}, request);
  EXPECT_EQ(r.ExitStatus, 0) << r.Stderr;
  std::map<std::string, std::string> out;
  std::string_view rest = r.Stdout;
  for (const std::string& p : paths) {
    size_t lf = rest.find('\n');
    std::vector<std::string> head = base::Fields(rest.substr(0, lf));
    if (lf == std::string_view::npos || head.size() != 3) break;
    auto size = static_cast<size_t>(std::stoll(head[2]));
    out[p] = std::string(rest.substr(lf + 1, size));
    rest.remove_prefix(std::min(rest.size(), lf + 1 + size + 1));
  }
  return out;
}

// Applies the cases in one git run (to the index or the work tree) and
// compares each copy with what it must hold; a failed run is retried case
// by case to name the patches git refused.
void applyAll(const TempRepo& repo, const std::vector<ApplyCase>& cases, bool cached, bool reverse,
              bool back) {
  const Runner runner = testing::RepoRunner(repo);
  auto run = [&](std::string_view patch) {
    return cached ? ApplyCached(runner, ctx, patch, reverse)
                  : ApplyWorktree(runner, ctx, patch, reverse);
  };
  std::string all;
  for (const ApplyCase& c : cases) all += c.patch;
  if (base::Err err = run(all)) {
    ADD_FAILURE() << "the patches do not apply together: " << err.what();
    for (const ApplyCase& c : cases) {
      if (base::Err one = run(c.patch)) {
        ADD_FAILURE() << c.what << (back ? ", applied back" : "") << ":\n" << c.patch << one.what();
      }
    }
    return;
  }
  std::vector<std::string> paths;
  for (const ApplyCase& c : cases) paths.push_back(c.path);
  std::map<std::string, std::string> index;
  if (cached) index = readIndex(repo, paths);
  for (const ApplyCase& c : cases) {
    const std::string got = cached ? index[c.path] : repo.Read(c.path);
    const std::string& want = back ? c.met : c.want;
    EXPECT_EQ(base::Quote(got), base::Quote(want))
        << c.what << (back ? ", applied back" : "") << ":\n"
        << c.patch;
  }
}

// The index and work-tree cases of every pair, written to the repository.
struct Plan {
  std::vector<ApplyCase> staged;     // forward, on index copies of the old side
  std::vector<ApplyCase> discarded;  // in reverse, on work-tree copies of the new side
};

Plan planCases(const TempRepo& repo, const Setting& setting) {
  const Runner runner = testing::RepoRunner(repo);
  // The object name of each pair's old side, as committed.
  std::map<std::string, std::string> blobs;
  const std::vector<std::string> listed = base::Fields(repo.Git({"ls-files", "-s"}));
  for (size_t i = 0; i + 3 < listed.size(); i += 4) blobs[listed[i + 3]] = listed[i + 1];
  Plan plan;
  std::string indexInfo;
  for (size_t p = 0; p < filePairs().size(); ++p) {
    const FilePair& pair = filePairs()[p];
    if (!inScope(setting, pair)) continue;
    const std::string file = fmt::format("p{}", p);
    auto d = DiffFile(runner, ctx, {.Context = pair.context, .Path = file});
    EXPECT_TRUE(d && !d->Hunks.empty()) << pair.name;
    if (!d || d->Hunks.empty()) continue;

    const std::string oldTree = worktreeBytes(setting, pair.old);
    const std::string newTree = worktreeBytes(setting, pair.neu);
    auto add = [&](std::string what, PatchDirection dir, std::string want,
                   const std::function<base::Result<std::string>(const Diff&)>& cut) {
      const bool forward = dir == kForwardPatch;
      const std::string path = fmt::format("p{}-{}{}", p, forward ? "s" : "d",
                                           (forward ? plan.staged : plan.discarded).size());
      auto patch = cut(renamed(*d, path));
      what = fmt::format("{}: {} {}", pair.name, forward ? "stage" : "discard", what);
      EXPECT_THAT(patch, IsOk()) << what;
      if (!patch) return;
      if (forward) {
        indexInfo += fmt::format("100644 blob {}\t{}\n", blobs[file], path);
        plan.staged.push_back({what, path, *patch, pair.old, std::move(want)});
      } else {
        repo.Write(path, newTree);
        plan.discarded.push_back({what, path, *patch, newTree, worktreeBytes(setting, want)});
      }
    };

    for (PatchDirection dir : {kForwardPatch, kReversePatch}) {
      const std::string& produced = dir == kForwardPatch ? pair.neu : pair.old;
      add("the whole file", dir, produced, [dir](const Diff& x) { return FilePatch(x, dir); });
      for (size_t h = 0; h < d->Hunks.size(); ++h) {
        const Hunk& hunk = d->Hunks[h];
        std::vector<size_t> changes;
        std::set<size_t> all;
        for (size_t i = 0; i < hunk.Lines.size(); ++i) {
          all.insert(i);
          if (hunk.Lines[i].Kind != ' ') changes.push_back(i);
        }
        const auto hi = static_cast<int64_t>(h);
        add(fmt::format("hunk {}", h), dir, expectedResult(hunk, all, dir, pair.old, pair.neu),
            [dir, hi](const Diff& x) { return HunkPatch(x, hi, dir); });
        // Every choice of its change lines.
        EXPECT_LE(changes.size(), 8u) << pair.name;
        for (uint32_t mask = 1; mask < (1u << changes.size()); ++mask) {
          std::set<size_t> chosen;
          std::vector<int64_t> lines;
          for (size_t b = 0; b < changes.size(); ++b) {
            if ((mask >> b & 1) == 0) continue;
            chosen.insert(changes[b]);
            lines.push_back(static_cast<int64_t>(changes[b]));
          }
          add(fmt::format("hunk {} lines {}", h, fmt::join(lines, ",")), dir,
              expectedResult(hunk, chosen, dir, pair.old, pair.neu),
              [dir, hi, lines](const Diff& x) { return LinePatch(x, hi, lines, dir); });
        }
      }
    }
  }
  testing::GitRun r = testing::RunGit(repo.Root(), {"update-index", "--index-info"}, indexInfo);
  EXPECT_EQ(r.ExitStatus, 0) << r.Stderr;
  return plan;
}

class PatchRoundTripTest : public ::testing::TestWithParam<Setting> {};

// Forward patches stage chosen lines into index copies of the old side and
// are then unstaged; reverse patches discard chosen lines from work-tree
// copies of the new side and are then applied forward again, as an undo
// does. Each result must be the model's, each way back the exact bytes met.
//
// Where git converts line ends (core.autocrlf), a patch meets the file as
// git stores it and the result is converted back: files without CR keep
// their bytes; a file holding CR would be normalised by git itself, so those
// pairs are left out of these rows.
TEST_P(PatchRoundTripTest, EveryChoiceOfLinesAppliesExactlyAndBack) {
  const Setting& setting = GetParam();
  TempRepo repo;
  for (const auto& [key, value] : setting.config) repo.Git({"config", key, value});
  const std::vector<FilePair>& pairs = filePairs();
  for (size_t p = 0; p < pairs.size(); ++p) {
    if (inScope(setting, pairs[p]))
      repo.Write(fmt::format("p{}", p), worktreeBytes(setting, pairs[p].old));
  }
  repo.Commit("old");
  for (size_t p = 0; p < pairs.size(); ++p) {
    if (inScope(setting, pairs[p]))
      repo.Write(fmt::format("p{}", p), worktreeBytes(setting, pairs[p].neu));
  }
  Plan plan = planCases(repo, setting);
  ASSERT_FALSE(plan.staged.empty());
  ASSERT_EQ(plan.staged.size(), plan.discarded.size());

  applyAll(repo, plan.staged, /*cached=*/true, /*reverse=*/false, /*back=*/false);
  applyAll(repo, plan.staged, /*cached=*/true, /*reverse=*/true, /*back=*/true);
  applyAll(repo, plan.discarded, /*cached=*/false, /*reverse=*/true, /*back=*/false);
  applyAll(repo, plan.discarded, /*cached=*/false, /*reverse=*/false, /*back=*/true);
}

// Every whitespace error class; git refuses to run at all when both
// indentation classes are set, so they take turns.
const std::string kWhitespaceErrors = "blank-at-eol,blank-at-eof,space-before-tab,cr-at-eol,";
const std::string kNonTabIndent = kWhitespaceErrors + "indent-with-non-tab";
const std::string kTabIndent = kWhitespaceErrors + "tab-in-indent";

INSTANTIATE_TEST_SUITE_P(
    Settings, PatchRoundTripTest,
    ::testing::Values(Setting{"clean", {}},
                      Setting{"apply_whitespace_fix", {{"apply.whitespace", "fix"}}},
                      Setting{"apply_whitespace_error", {{"apply.whitespace", "error"}}},
                      Setting{"core_whitespace_non_tab_indent",
                              {{"core.whitespace", kNonTabIndent}}},
                      Setting{"core_whitespace_tab_in_indent", {{"core.whitespace", kTabIndent}}},
                      Setting{"core_safecrlf", {{"core.safecrlf", "true"}}},
                      Setting{"core_autocrlf_true", {{"core.autocrlf", "true"}}, true, true},
                      Setting{"core_autocrlf_input", {{"core.autocrlf", "input"}}, false, true},
                      Setting{"diff_noprefix", {{"diff.noprefix", "true"}}},
                      Setting{"color_always", {{"color.ui", "always"}, {"color.diff", "always"}}},
                      Setting{"diff_context_0", {{"diff.context", "0"}}},
                      Setting{"diff_suppressBlankEmpty", {{"diff.suppressBlankEmpty", "true"}}},
                      Setting{"diff_relative", {{"diff.relative", "true"}}},
                      Setting{"all_at_once",
                              {{"apply.whitespace", "error"},
                               {"core.whitespace", kTabIndent},
                               {"core.autocrlf", "true"},
                               {"core.safecrlf", "true"},
                               {"diff.noprefix", "true"},
                               {"color.ui", "always"},
                               {"diff.context", "0"},
                               {"diff.suppressBlankEmpty", "true"},
                               {"diff.relative", "true"}},
                              true,
                              true}),
    [](const ::testing::TestParamInfo<Setting>& info) { return info.param.name; });

// What the work tree holds at a path: a link's target or a file's bytes,
// and the file's execute bit.
struct Entry {
  bool link = false;
  std::string bytes;
  bool executable = false;

  friend bool operator==(const Entry&, const Entry&) = default;
};

std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << (e.link         ? "link to "
                : e.executable ? "executable "
                               : "file ")
            << base::Quote(e.bytes);
}

Entry readEntry(const TempRepo& repo, std::string_view rel) {
  const std::string path = repo.Path(rel);
  struct stat sb;
  if (::lstat(path.c_str(), &sb) != 0) {
    ADD_FAILURE() << "missing " << rel;
    return {};
  }
  if (S_ISLNK(sb.st_mode)) {
    std::string target(4096, '\0');
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    target.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return {true, target, false};
  }
  return {false, repo.Read(rel), (sb.st_mode & S_IXUSR) != 0};
}

void writeEntry(const TempRepo& repo, std::string_view rel, const Entry& e) {
  const std::string path = repo.Path(rel);
  ::unlink(path.c_str());
  if (e.link) {
    ASSERT_EQ(::symlink(e.bytes.c_str(), path.c_str()), 0);
    return;
  }
  repo.Write(rel, e.bytes);
  ASSERT_EQ(::chmod(path.c_str(), e.executable ? 0755 : 0644), 0);
}

// A file turned into a symbolic link, or back: the whole-file patch discards
// the change from the work tree and brings it back, and stages and unstages
// it, byte for byte; a part of it is refused.
TEST(PatchTypeChangeTest, WholeFilePatchesRoundTrip) {
  struct Case {
    std::string name;
    Entry committed;
    Entry changed;
  };
  const std::vector<Case> cases = {
      {"file to link", {false, "one\r\ntwo\nthree"}, {true, "../some dir/target"}},
      {"link to executable file", {true, "target"}, {false, "#!/bin/sh\r\necho\n", true}},
      {"empty file to link", {false, ""}, {true, "t"}},
      {"link to empty file", {true, "t"}, {false, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRepo repo;
    writeEntry(repo, "t", c.committed);
    repo.Commit("one");
    const std::string staged = repo.Git({"ls-files", "-s", "t"});
    writeEntry(repo, "t", c.changed);
    const Runner runner = testing::RepoRunner(repo);

    ASSERT_OK_AND_ASSIGN(auto d, DiffFile(runner, ctx, {.Path = "t"}));
    ASSERT_TRUE(d.TypeChange);
    for (PatchDirection dir : {kForwardPatch, kReversePatch}) {
      const std::string whole = "a type change applies only to the whole file";
      auto hunk = HunkPatch(d, 0, dir);
      ASSERT_FALSE(hunk);
      EXPECT_EQ(hunk.error().what(), whole);
      auto hunks = HunksPatch(d, std::vector<int64_t>{0}, dir);
      ASSERT_FALSE(hunks);
      EXPECT_EQ(hunks.error().what(), whole);
      auto lines = LinePatch(d, 0, std::vector<int64_t>{0}, dir);
      ASSERT_FALSE(lines);
      EXPECT_EQ(lines.error().what(), whole);
      auto written = WritePatch(d, d.Hunks, dir);
      ASSERT_FALSE(written);
      EXPECT_EQ(written.error().what(), whole);
    }
    auto saved = FilePatch(d, kForwardPatch);
    auto discard = FilePatch(d, kReversePatch);
    ASSERT_TRUE(saved && discard);

    // Staged and unstaged.
    ASSERT_FALSE(ApplyCached(runner, ctx, *saved, false));
    EXPECT_EQ(repo.Git({"diff", "--name-only", "--", "t"}), "");
    ASSERT_FALSE(ApplyCached(runner, ctx, *saved, true));
    EXPECT_EQ(repo.Git({"ls-files", "-s", "t"}), staged);

    // Discarded from the work tree, then brought back by the saved patch.
    ASSERT_FALSE(ApplyWorktree(runner, ctx, *discard, true));
    EXPECT_EQ(readEntry(repo, "t"), c.committed);
    EXPECT_EQ(repo.Git({"status", "--porcelain", "--", "t"}), "");
    ASSERT_FALSE(ApplyWorktree(runner, ctx, *saved, false));
    EXPECT_EQ(readEntry(repo, "t"), c.changed);
  }
}

}  // namespace
}  // namespace larkspire::git
