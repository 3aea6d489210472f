// The round-trip table: every destructive action over a table of content
// cases, once in a clean configuration and three times under hostile user
// settings. Each cell starts from a real repository (a copy of one the line
// builds once for the cells that start alike), records its exact state, runs
// the action through the service as the screens do, restores the snapshot the
// action left and compares what the restore promises with the state before:
//
//   action                       snapshot restored        compared after the restore
//   discard file/hunk/lines/plan the one returned         work tree, index, refs: all as before
//   batch discard                the one returned         work tree, index, refs: all as before
//   hard reset (to HEAD)         the one returned         work tree, index, refs: all as before
//   hard reset to the commit     the one returned         work tree, index, refs: all as before
//     before a newer one                                  (the branch is back on the newer commit)
//   abort merge/cherry-pick/     the one returned         work tree and index as before, the
//     rebase on a conflict                                conflicted path's stages included; refs,
//                                                         HEAD and the operation's own files in
//                                                         the Git folder: all as before
//   stash drop                   the newest of the repo   work tree, index, refs, stash list
//   force push with lease        the newest of the repo   work tree, index, local refs but the
//                                                         remote-tracking ones (a restore does not
//                                                         fetch), every ref of the remote
//
// A cell the service must refuse (a hunk of a binary file, a file without
// unstaged changes, an abort git cannot do) is checked to fail with nothing
// changed. A successful action must change something: one that "succeeds"
// and leaves everything as it was is a fault too, except where the row says
// the action keeps its changes (a hard reset keeps untracked files) or git
// itself sees no change (an LF file turned CRLF under core.autocrlf).

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/strings.h"
#include "model/snapshot.h"
#include "model/stash.h"
#include "model/sync.h"
#include "service/git.h"
#include "service/recovery/recovery_fixture.h"
#include "service/service_fixture.h"
#include "testing/git_files.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

namespace larkspire::service {
namespace {

using ::larkspire::testing::IsOk;

namespace fs = std::filesystem;
using testing::TempRepo;

// ---- the columns: destructive actions ------------------------------------------

enum class Act {
  Discard,
  DiscardHunk,
  DiscardLines,
  DiscardPlan,
  BatchDiscard,
  ResetHard,
  ResetHardOlder,
  AbortMerge,
  AbortCherryPick,
  AbortRebase,
  StashDrop,
  ForcePush,
};

constexpr Act kActs[] = {Act::Discard,        Act::DiscardHunk,  Act::DiscardLines,
                         Act::DiscardPlan,    Act::BatchDiscard, Act::ResetHard,
                         Act::ResetHardOlder, Act::AbortMerge,   Act::AbortCherryPick,
                         Act::AbortRebase,    Act::StashDrop,    Act::ForcePush};

std::string actName(Act a) {
  switch (a) {
    case Act::Discard:
      return "Discard";
    case Act::DiscardHunk:
      return "DiscardHunk";
    case Act::DiscardLines:
      return "DiscardLines";
    case Act::DiscardPlan:
      return "DiscardPlan";
    case Act::BatchDiscard:
      return "BatchDiscard";
    case Act::ResetHard:
      return "ResetHard";
    case Act::ResetHardOlder:
      return "ResetHardOlder";
    case Act::AbortMerge:
      return "AbortMerge";
    case Act::AbortCherryPick:
      return "AbortCherryPick";
    case Act::AbortRebase:
      return "AbortRebase";
    case Act::StashDrop:
      return "StashDrop";
    case Act::ForcePush:
      return "ForcePush";
  }
  return "?";
}

bool isAbort(Act a) {
  return a == Act::AbortMerge || a == Act::AbortCherryPick || a == Act::AbortRebase;
}

// ---- the configurations ----------------------------------------------------------

struct Config {
  std::string name;
  std::vector<std::pair<std::string, std::string>> settings;
};

// Every white-space error class; git refuses tab-in-indent together with
// indent-with-non-tab, so each hostile configuration takes one of the two.
constexpr const char* kWhitespaceClasses = "blank-at-eol,blank-at-eof,space-before-tab,cr-at-eol,";

const std::vector<Config>& configs() {
  static const std::vector<Config> all = {
      {"Clean", {}},
      {"HostileFixAutocrlf",
       {{"apply.whitespace", "fix"},
        {"core.autocrlf", "true"},
        {"core.safecrlf", "true"},
        {"core.whitespace", std::string(kWhitespaceClasses) + "indent-with-non-tab"},
        {"diff.noprefix", "true"},
        {"color.ui", "always"},
        {"diff.context", "0"}}},
      {"HostileErrorInput",
       {{"apply.whitespace", "error"},
        {"core.autocrlf", "input"},
        {"core.safecrlf", "true"},
        {"core.whitespace", std::string(kWhitespaceClasses) + "tab-in-indent"},
        {"diff.noprefix", "true"},
        {"color.ui", "always"},
        {"diff.context", "0"}}},
      // What changes the diffs, logs and statuses git prints.
      {"HostileReaders",
       {{"diff.noprefix", "true"},
        {"diff.mnemonicPrefix", "true"},
        {"diff.context", "0"},
        {"diff.suppressBlankEmpty", "true"},
        {"log.decorate", "full"},
        {"log.showSignature", "true"},
        {"color.ui", "always"},
        {"color.diff", "always"},
        {"status.showUntrackedFiles", "no"},
        {"status.renames", "false"},
        {"apply.whitespace", "error-all"},
        {"core.quotePath", "true"}}},
  };
  return all;
}

// ---- the rows: content cases -------------------------------------------------------

void link(const TempRepo& r, const std::string& target, const std::string& path) {
  ASSERT_EQ(::symlink(target.c_str(), r.Path(path).c_str()), 0) << path;
}

void setMode(const TempRepo& r, const std::string& path, mode_t mode) {
  ASSERT_EQ(::chmod(r.Path(path).c_str(), mode), 0) << path;
}

void removeEntry(const TempRepo& r, const std::string& path) {
  ASSERT_TRUE(fs::remove(r.Path(path))) << path;
}

// Which changed lines of the first hunk a line discard picks.
enum class Pick {
  FirstOfEach,  // the first removed and the first added line
  Removed,      // the first removed line only
  Added,        // the first added line only
};

enum class Expect {
  Restores,  // the action changes something and its restore brings back the state before
  Refused,   // the action fails and changes nothing
  Either,    // one of the two: the outcome is a design choice, not a fault
  Kept,      // the action succeeds and leaves the row's changes as they are
  NoLoss,    // any of these: the change is one git does not see in this configuration
};

struct Row {
  std::string name;
  std::function<void(const TempRepo&)> base;    // files of the first commit
  std::function<void(const TempRepo&)> change;  // local changes over it
  std::string path;                             // the file of the single-file discards
  std::set<Act> refused = {};
  std::set<Act> either = {};
  std::set<Act> kept = {};
  std::set<Act> unsupported = {};  // cells that cannot be set up with git at all
  Pick pick = Pick::FirstOfEach;
  // The file right after the line discard, in the clean configuration.
  std::optional<std::string> linesLeave = std::nullopt;
  // Runs only in the clean configuration and only for the whole-file actions.
  bool big = false;
  // With core.autocrlf set git sees no change in the work tree: a discard or
  // reset may do nothing, but must still lose nothing.
  bool hiddenByAutocrlf = false;
};

const std::set<Act> kNoUnstagedChange = {Act::DiscardHunk, Act::DiscardLines, Act::DiscardPlan};
// git cannot abort a merge or a cherry-pick (reset --merge) over a file whose
// work tree differs from a staged version (an intent-to-add entry included).
const std::set<Act> kStagedAndChangedAgain = {Act::AbortMerge, Act::AbortCherryPick};

const std::string kBinary("\0\1\2binary\0\x7f", 11);

// Text of about 20 MB, one numbered line after another.
std::string twentyMegabytes(const std::string& marker) {
  std::string out;
  out.reserve(21u << 20);
  for (int i = 0; out.size() < (20u << 20); ++i) {
    out += "line " + std::to_string(i) + (i == 150000 ? marker : "") + " of a large file\n";
  }
  return out;
}

const std::vector<Row>& rows() {
  static const std::vector<Row> all = {
      // -- line endings
      {.name = "LfToCrlf",
       .base = [](auto& r) { r.Write("f.txt", "one\ntwo\nthree\n"); },
       .change = [](auto& r) { r.Write("f.txt", "one\r\ntwo\r\nthree\r\n"); },
       .path = "f.txt",
       .linesLeave = "one\ntwo\r\nthree\r\n",
       .hiddenByAutocrlf = true},
      {.name = "CrlfToLf",
       .base = [](auto& r) { r.Write("f.txt", "one\r\ntwo\r\nthree\r\n"); },
       .change = [](auto& r) { r.Write("f.txt", "one\ntwo\nthree\n"); },
       .path = "f.txt",
       .linesLeave = "one\r\ntwo\nthree\n"},
      // Whether a hunk of mixed endings is discarded or refused is the
      // service's choice; either way nothing may be lost.
      {.name = "MixedEndings",
       .base = [](auto& r) { r.Write("f.txt", "one\r\ntwo\nthree\r\nfour\n"); },
       .change = [](auto& r) { r.Write("f.txt", "one\r\nTWO\nthree\r\nFOUR\r\n"); },
       .path = "f.txt",
       .either = kNoUnstagedChange,
       .linesLeave = "one\r\ntwo\nthree\r\nFOUR\r\n"},
      {.name = "CrlfEdit",
       .base = [](auto& r) { r.Write("f.txt", "a\r\nb\r\nc\r\n"); },
       .change = [](auto& r) { r.Write("f.txt", "a\r\nB\r\nc\r\n"); },
       .path = "f.txt",
       .pick = Pick::Added,
       .linesLeave = "a\r\nc\r\n"},
      // -- missing final newlines
      {.name = "NoEolLastLineRemoved",
       .base = [](auto& r) { r.Write("f.txt", "a\nb"); },
       .change = [](auto& r) { r.Write("f.txt", "a\n"); },
       .path = "f.txt",
       .pick = Pick::Removed,
       .linesLeave = "a\nb"},
      {.name = "NoEolLastLineRemovedNoEolLeft",
       .base = [](auto& r) { r.Write("f.txt", "a\nb"); },
       .change = [](auto& r) { r.Write("f.txt", "a"); },
       .path = "f.txt",
       .linesLeave = "a\n"},
      {.name = "NoEolLastLineReplaced",
       .base = [](auto& r) { r.Write("f.txt", "a\nb"); },
       .change = [](auto& r) { r.Write("f.txt", "a\nB"); },
       .path = "f.txt",
       .pick = Pick::Removed,
       .linesLeave = "a\nb\nB"},
      {.name = "NoFinalNewline",
       .base = [](auto& r) { r.Write("f.txt", "p\nq\n"); },
       .change = [](auto& r) { r.Write("f.txt", "p\nQ"); },
       .path = "f.txt",
       .linesLeave = "p\nq\n"},
      // -- the index
      {.name = "IntentToAdd",
       .base = [](auto&) {},
       .change =
           [](auto& r) {
             r.Write("ita.txt", "new\nlines\n");
             r.Git({"add", "-N", "ita.txt"});
           },
       .path = "ita.txt",
       .refused = kStagedAndChangedAgain,
       .unsupported = {Act::StashDrop},  // git stash refuses intent-to-add entries
       .linesLeave = "lines\n"},
      {.name = "StagedModified",
       .base = [](auto& r) { r.Write("f.txt", "one\ntwo\n"); },
       .change =
           [](auto& r) {
             r.Write("f.txt", "one\nTWO\n");
             r.Git({"add", "f.txt"});
           },
       .path = "f.txt",
       .refused = kNoUnstagedChange},
      {.name = "StagedAdded",
       .base = [](auto&) {},
       .change =
           [](auto& r) {
             r.Write("new.txt", "added\n");
             r.Git({"add", "new.txt"});
           },
       .path = "new.txt",
       .refused = kNoUnstagedChange},
      {.name = "StagedRenamed",
       .base = [](auto& r) { r.Write("old.txt", "a renamed file\nline 2\nline 3\n"); },
       .change =
           [](auto& r) {
             r.Git({"mv", "old.txt", "new.txt"});
           },
       .path = "new.txt",
       .refused = kNoUnstagedChange},
      {.name = "StagedAndUnstagedSameLine",
       .base = [](auto& r) { r.Write("f.txt", "x\ny\nz\n"); },
       .change =
           [](auto& r) {
             r.Write("f.txt", "x\nY\nz\n");
             r.Git({"add", "f.txt"});
             r.Write("f.txt", "x\nY2\nz\n");
           },
       .path = "f.txt",
       .refused = kStagedAndChangedAgain,
       .pick = Pick::Added,
       .linesLeave = "x\nz\n"},
      {.name = "StagedPlusModified",
       .base = [](auto& r) { r.Write("f.txt", "b1\nb2\n"); },
       .change =
           [](auto& r) {
             r.Write("f.txt", "b1\nB2\n");
             r.Git({"add", "f.txt"});
             r.Write("f.txt", "b1\nB2\nb3\n");
           },
       .path = "f.txt",
       .refused = kStagedAndChangedAgain,
       .linesLeave = "b1\nB2\n"},
      // -- modes and links
      {.name = "ExecBitOn",
       .base = [](auto& r) { r.Write("run.sh", "echo hi\n"); },
       .change = [](auto& r) { setMode(r, "run.sh", 0755); },
       .path = "run.sh",
       .refused = kNoUnstagedChange},
      {.name = "ExecBitOff",
       .base =
           [](auto& r) {
             r.Write("run.sh", "echo hi\n");
             setMode(r, "run.sh", 0755);
           },
       .change = [](auto& r) { setMode(r, "run.sh", 0644); },
       .path = "run.sh",
       .refused = kNoUnstagedChange},
      {.name = "ExecBitAndContent",
       .base = [](auto& r) { r.Write("run.sh", "echo hi\n"); },
       .change =
           [](auto& r) {
             r.Write("run.sh", "echo hello\n");
             setMode(r, "run.sh", 0755);
           },
       .path = "run.sh"},
      // Whether a hunk of a type change is discarded or refused is the
      // service's choice.
      {.name = "FileToSymlink",
       .base =
           [](auto& r) {
             r.Write("f.txt", "content\n");
             r.Write("target.txt", "target\n");
           },
       .change =
           [](auto& r) {
             removeEntry(r, "f.txt");
             link(r, "target.txt", "f.txt");
           },
       .path = "f.txt",
       .either = kNoUnstagedChange},
      {.name = "SymlinkRetarget",
       .base =
           [](auto& r) {
             r.Write("a.txt", "a\n");
             r.Write("b.txt", "b\n");
             link(r, "a.txt", "l");
           },
       .change =
           [](auto& r) {
             removeEntry(r, "l");
             link(r, "b.txt", "l");
           },
       .path = "l"},
      // -- content
      {.name = "InvalidUtf8Content",
       .base = [](auto& r) { r.Write("f.txt", "ok\n\xff\xfe bad\n"); },
       .change = [](auto& r) { r.Write("f.txt", "ok\n\xff\xfe BAD\n\x80\n"); },
       .path = "f.txt"},
      {.name = "InvalidUtf8Name",
       .base = [](auto& r) { r.Write("caf\xe9.txt", "one\n"); },
       .change = [](auto& r) { r.Write("caf\xe9.txt", "two\n"); },
       .path = "caf\xe9.txt",
       .linesLeave = "one\n"},
      {.name = "BinaryModified",
       .base = [](auto& r) { r.Write("bin.dat", kBinary); },
       .change = [](auto& r) { r.Write("bin.dat", kBinary + std::string("\0more", 5)); },
       .path = "bin.dat",
       .refused = kNoUnstagedChange},
      {.name = "DeletedBinary",
       .base = [](auto& r) { r.Write("bin.dat", kBinary); },
       .change = [](auto& r) { removeEntry(r, "bin.dat"); },
       .path = "bin.dat",
       .refused = kNoUnstagedChange},
      {.name = "Deletion",
       .base = [](auto& r) { r.Write("gone.txt", "text\nmore\n"); },
       .change = [](auto& r) { removeEntry(r, "gone.txt"); },
       .path = "gone.txt",
       .linesLeave = "text\n"},
      {.name = "UntrackedInNewFolder",
       .base = [](auto&) {},
       .change = [](auto& r) { r.Write("newdir/deep/file.txt", "in a new folder\n"); },
       .path = "newdir/deep/file.txt",
       .kept = {Act::ResetHard}},  // a hard reset to HEAD keeps untracked files
      {.name = "TwentyMegabytes",
       .base = [](auto& r) { r.Write("big.txt", twentyMegabytes("")); },
       .change = [](auto& r) { r.Write("big.txt", twentyMegabytes(" CHANGED")); },
       .path = "big.txt",
       .big = true},
  };
  return all;
}

bool setsAutocrlf(const Config& c) {
  return std::ranges::any_of(c.settings,
                             [](const auto& kv) { return kv.first == "core.autocrlf"; });
}

Expect expectation(const Row& row, Act a, const Config& c) {
  if (row.hiddenByAutocrlf && setsAutocrlf(c) && !isAbort(a) && a != Act::StashDrop &&
      a != Act::ForcePush) {
    return Expect::NoLoss;
  }
  if (row.refused.contains(a)) return Expect::Refused;
  if (row.either.contains(a)) return Expect::Either;
  if (row.kept.contains(a)) return Expect::Kept;
  return Expect::Restores;
}

// ---- the cells ------------------------------------------------------------------

// One line of the table in one configuration; its cells run one after another
// on the same service, each on a fresh repository.
struct Line {
  size_t row;
  size_t config;
};

std::vector<Line> lines() {
  std::vector<Line> out;
  for (size_t r = 0; r < rows().size(); ++r) {
    for (size_t c = 0; c < configs().size(); ++c) {
      if (rows()[r].big && c != 0) continue;
      out.push_back({r, c});
    }
  }
  return out;
}

void PrintTo(const Line& l, std::ostream* os) {
  *os << rows()[l.row].name << " in " << configs()[l.config].name;
}

std::string lineName(const ::testing::TestParamInfo<Line>& info) {
  return rows()[info.param.row].name + "_" + configs()[info.param.config].name;
}

// Everything a cell compares.
struct fullState {
  std::map<std::string, treeEntry> tree;
  std::string index;      // git ls-files --stage
  std::string refs;       // every ref with its object, then what HEAD holds
  std::string stashes;    // the stash list, objects and messages
  std::string remote;     // every ref of the bare remote, when there is one
  std::string operation;  // the Git folder's files of the operation in progress
  bool operator==(const fullState&) const = default;
};

// The files git keeps of an operation in progress, with their content.
std::string operationFiles(const std::string& gitDir) {
  namespace fs = std::filesystem;
  std::string out;
  for (const char* name :
       {"MERGE_HEAD", "MERGE_MSG", "MERGE_MODE", "CHERRY_PICK_HEAD", "REVERT_HEAD", "REBASE_HEAD",
        "sequencer", "rebase-merge", "rebase-apply"}) {
    const fs::path top = fs::path(gitDir) / name;
    std::error_code ec;
    if (!fs::exists(top, ec)) continue;
    std::vector<fs::path> files{top};
    if (fs::is_directory(top, ec)) {
      files.clear();
      for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::end(it);
           it.increment(ec)) {
        if (it->is_regular_file()) files.push_back(it->path());
      }
      std::ranges::sort(files);
    }
    for (const fs::path& f : files) {
      out += f.lexically_relative(gitDir).string() + ": " +
             base::ReadFile(f.string()).value_or("<unreadable>") + "\n";
    }
  }
  return out;
}

// Lines of text without those that contain needle.
std::string withoutLines(const std::string& text, const std::string& needle) {
  std::string out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(needle) == std::string::npos) out += line + "\n";
  }
  return out;
}

// What differs between two work trees, path by path.
std::string treeDifference(const std::map<std::string, treeEntry>& want,
                           const std::map<std::string, treeEntry>& got) {
  auto show = [](const treeEntry& e) {
    std::ostringstream os;
    os << e.kind << " " << std::oct << e.mode << std::dec << " "
       << base::Quote(e.content.size() > 120 ? e.content.substr(0, 120) + "..." : e.content);
    return os.str();
  };
  std::string out;
  std::set<std::string> paths;
  for (const auto& [p, _] : want) paths.insert(p);
  for (const auto& [p, _] : got) paths.insert(p);
  for (const std::string& p : paths) {
    auto w = want.find(p);
    auto g = got.find(p);
    if (w != want.end() && g != got.end() && w->second == g->second) continue;
    out += "  " + base::Quote(p) + ": want " + (w == want.end() ? "absent" : show(w->second)) +
           ", got " + (g == got.end() ? "absent" : show(g->second)) + "\n";
  }
  return out;
}

std::string readable(std::string listing) {
  std::replace(listing.begin(), listing.end(), '\0', '\n');
  return listing;
}

std::string gitOut(const std::string& dir, const std::vector<std::string>& args) {
  auto r = testing::RunGit(dir, args);
  EXPECT_EQ(r.ExitStatus, 0) << base::Join(args, " ") << ": " << r.Stderr;
  return r.Stdout;
}

// The index as `git ls-files --stage -z` lists it, read from the file.
std::string stagedListing(const std::string& indexFile) {
  auto entries = testing::ReadIndex(indexFile);
  EXPECT_THAT(entries, IsOk());
  if (!entries) return {};
  std::string out;
  for (const auto& e : *entries) {
    out += fmt::format("{:06o} {} {}\t{}", e.Mode, e.Oid, e.Stage, e.Path);
    out += '\0';
  }
  return out;
}

// Every ref as `git for-each-ref --format='%(objectname) %(refname)'` lists
// them, read from the files.
std::string refListing(const std::string& gitDir) {
  std::string out;
  for (const auto& [name, oid] : testing::ReadRefs(gitDir)) out += oid + " " + name + "\n";
  return out;
}

class RoundTripTest : public ServiceRepoFixture, public ::testing::WithParamInterface<Line> {
 protected:
  const Row& row() const { return rows()[GetParam().row]; }
  const Config& config() const { return configs()[GetParam().config]; }
  bool clean() const { return config().settings.empty(); }

  // The actions of this line: the 20 MB row only takes the whole-file ones,
  // and git cannot stash an intent-to-add file at all.
  std::vector<Act> actions() const {
    std::vector<Act> out;
    for (Act a : kActs) {
      if (row().big && a != Act::Discard && a != Act::BatchDiscard && a != Act::ResetHard &&
          a != Act::ResetHardOlder) {
        continue;
      }
      if (row().unsupported.contains(a)) continue;
      out.push_back(a);
    }
    return out;
  }

  // Sets up, runs and restores one cell.
  void runCell(Act a) {
    act_ = a;
    work_.reset();
    remote_.reset();
    ASSERT_NO_FATAL_FAILURE(setUpCell());
    const fullState before = capture();
    const Expect want = expectation(row(), a, config());

    const outcome done = run();
    const fullState afterAction = capture();
    if (done.err) {
      EXPECT_TRUE(want == Expect::Refused || want == Expect::Either || want == Expect::NoLoss)
          << "the action failed: " << done.err.what();
      // Refused or failed: whatever happened, nothing may have changed.
      expectUnchanged(before, afterAction);
      return;
    }
    EXPECT_NE(want, Expect::Refused) << "the action was expected to be refused";
    if (want == Expect::Kept) {
      expectUnchanged(before, afterAction);
    } else if (want != Expect::NoLoss) {
      EXPECT_FALSE(before == afterAction) << "the action reported success and changed nothing";
    }
    if (a == Act::DiscardLines && clean() && row().linesLeave) {
      EXPECT_EQ(base::Quote(work_->Read(row().path)), base::Quote(*row().linesLeave))
          << "the file after the line discard";
    }
    if ((want == Expect::Kept || want == Expect::NoLoss) && done.snap.ID.empty()) {
      if (a == Act::ResetHardOlder) {
        // Nothing uncommitted to save: the branch moves, the row's file stays.
        EXPECT_EQ(before.tree.at(row().path), afterAction.tree.at(row().path));
      } else {
        expectUnchanged(before, afterAction);
      }
      return;
    }

    ASSERT_FALSE(done.snap.ID.empty()) << "the action left no snapshot";
    if (a == Act::StashDrop) {
      EXPECT_EQ(done.snap.Kind, model::snapshot_kind::Stash);
    } else if (a == Act::ForcePush) {
      EXPECT_EQ(done.snap.Kind, model::snapshot_kind::Ref);
    }
    base::Err err = git_->Restore(ctx_, id_, done.snap.ID);
    ASSERT_FALSE(err) << "restore failed: " << err.what();
    expectRestored(before, afterAction, capture());
  }

  fullState capture() const {
    const std::string& root = work_->Root();
    fullState s;
    s.tree = readTree(root);
    s.index = stagedListing(root + "/.git/index");
    s.refs = refListing(root + "/.git");
    s.refs += "HEAD: " + work_->Read(".git/HEAD");
    if (s.refs.find(" refs/stash\n") != std::string::npos) {
      s.stashes = gitOut(root, {"-c", "color.ui=never", "stash", "list", "--format=%H %gs"});
    }
    if (remote_) s.remote = refListing(remote_->Root());
    s.operation = operationFiles(root + "/.git");
    return s;
  }

  // ---- setting up a cell

  void commitBase(const TempRepo& r) const {
    r.Write("keep.txt", "unchanged\n");
    row().base(r);
    r.Commit("base");
  }

  // The repository a cell starts from: a copy of the line's template,
  // built by build on first use. The cells of a line share their start.
  void startFrom(std::optional<TempRepo>& tmpl,
                 void (RoundTripTest::*build)(const TempRepo&) const) {
    if (!tmpl) {
      tmpl.emplace();
      ASSERT_NO_FATAL_FAILURE((this->*build)(*tmpl));
    }
    work_.emplace(TempRepo::CopyOf{*tmpl});
  }

  // The row's changes over its first commit.
  void changed(const TempRepo& r) const {
    commitBase(r);
    row().change(r);
  }

  // The row's changes over a newer commit, which changes a file of the
  // first one and adds another.
  void changedOverANewerCommit(const TempRepo& r) const {
    commitBase(r);
    r.Write("keep.txt", "changed by the newer commit\n");
    r.Write("later.txt", "only in the newer commit\n");
    r.Commit("newer");
    row().change(r);
  }

  // Two branches whose change to c.txt conflicts, main checked out.
  void conflictingBranches(const TempRepo& r) const {
    r.Write("c.txt", "base\n");
    commitBase(r);
    r.Git({"checkout", "-q", "-b", "other"});
    r.Write("c.txt", "other\n");
    r.Write("from-other.txt", "merged in cleanly\n");
    r.Commit("other side");
    r.Git({"checkout", "-q", "main"});
    r.CommitFile("c.txt", "main\n", "main side");
  }

  // A conflict on c.txt stopped the operation; the row's changes are made
  // while it is stopped, with the conflicted file half resolved.
  void stopOnConflict() {
    ASSERT_NO_FATAL_FAILURE(startFrom(conflictTemplate_, &RoundTripTest::conflictingBranches));
    const TempRepo& r = *work_;
    std::vector<std::string> start;
    if (act_ == Act::AbortMerge) start = {"merge", "other"};
    if (act_ == Act::AbortCherryPick) start = {"cherry-pick", "other"};
    if (act_ == Act::AbortRebase) {
      r.Git({"checkout", "-q", "other"});
      start = {"rebase", "main"};
    }
    ASSERT_NE(testing::RunGit(r.Root(), start).ExitStatus, 0) << "the operation stops";
    row().change(r);
    r.Write("c.txt", "<<<<<<< ours\nmain\n=======\nmine\n>>>>>>> theirs\n");
  }

  void setUpCell() {
    switch (act_) {
      case Act::AbortMerge:
      case Act::AbortCherryPick:
      case Act::AbortRebase:
        ASSERT_NO_FATAL_FAILURE(stopOnConflict());
        break;
      case Act::StashDrop:
        work_.emplace();
        commitBase(*work_);
        row().change(*work_);
        work_->Git({"stash", "push", "-u", "-q", "-m", "the row's work"});
        break;
      case Act::ForcePush:
        work_.emplace();
        remote_.emplace(/*bare=*/true);
        commitBase(*work_);
        work_->Git({"remote", "add", "origin", remote_->Root()});
        work_->Git({"push", "-q", "-u", "origin", "main"});
        work_->Git({"commit", "-q", "--amend", "-m", "rewritten"});
        row().change(*work_);
        break;
      case Act::ResetHardOlder:
        ASSERT_NO_FATAL_FAILURE(startFrom(newerTemplate_, &RoundTripTest::changedOverANewerCommit));
        break;
      default:
        ASSERT_NO_FATAL_FAILURE(startFrom(changedTemplate_, &RoundTripTest::changed));
    }
    const TempRepo& r = *work_;
    // Written straight into the repository's configuration: one git run per
    // setting would cost more than the cell.
    std::string settings;
    for (const auto& [key, value] : config().settings) {
      const size_t dot = key.find('.');
      settings += "[" + key.substr(0, dot) + "]\n\t" + key.substr(dot + 1) + " = " + value + "\n";
    }
    if (!settings.empty()) r.Write(".git/config", r.Read(".git/config") + settings);
    ASSERT_OK_AND_ASSIGN(auto opened, git_->Open(ctx_, r.Root()));
    id_ = opened.ID;
  }

  // ---- running the action as a screen would

  struct outcome {
    base::Err err;
    model::Snapshot snap;
  };

  static outcome of(const base::Result<model::Snapshot>& r) {
    if (!r) return {r.error(), {}};
    return {nullptr, *r};
  }

  // The newest snapshot of the repository, for the actions that return none.
  model::Snapshot newest() {
    auto list = git_->Snapshots(id_);
    EXPECT_THAT(list, IsOk());
    model::Snapshot best;
    if (!list) return best;
    for (const auto& s : *list) {
      if (best.ID.empty() || std::pair(s.ID.size(), s.ID) > std::pair(best.ID.size(), best.ID)) {
        best = s;
      }
    }
    return best;
  }

  // The diff the screen shows before a hunk or line discard; an unreadable
  // one leaves the request to be refused by the service.
  model::Diff shown() {
    auto d = git_->Diff(ctx_, {.RepoID = id_,
                               .Path = row().path,
                               .Staged = false,
                               .Context = -1,
                               .OldRev = {},
                               .NewRev = {},
                               .NoTruncate = true,
                               .IgnoreWhitespace = false});
    return d ? *d : model::Diff{};
  }

  std::vector<int64_t> pickedLines(const model::Diff& d) const {
    std::vector<int64_t> out;
    if (d.Hunks.empty()) return {0};
    const auto& lines = d.Hunks[0].Lines;
    auto first = [&](uint8_t kind) {
      for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].Kind == kind) {
          out.push_back(static_cast<int64_t>(i));
          return;
        }
      }
    };
    if (row().pick != Pick::Added) first('-');
    if (row().pick != Pick::Removed) first('+');
    if (out.empty()) out.push_back(0);
    return out;
  }

  outcome run() {
    const std::string& path = row().path;
    switch (act_) {
      case Act::Discard:
        return of(git_->Discard(ctx_, id_, path));
      case Act::DiscardHunk: {
        const model::Diff d = shown();
        return of(git_->DiscardHunk(ctx_, id_, path, 0, d.Fingerprint));
      }
      case Act::DiscardLines: {
        const model::Diff d = shown();
        return of(git_->DiscardLines(ctx_, id_, path, 0, pickedLines(d), d.Fingerprint));
      }
      case Act::DiscardPlan: {
        // Every hunk at once, as "discard all shown".
        const model::Diff d = shown();
        std::vector<model::DiffOp> ops;
        for (size_t h = 0; h < std::max<size_t>(d.Hunks.size(), 1); ++h) {
          ops.push_back({.Hunk = static_cast<int64_t>(h), .Lines = {}});
        }
        return of(git_->DiscardPlan(ctx_, id_, path, ops, d.Fingerprint));
      }
      case Act::BatchDiscard: {
        auto done = git_->BatchDiscard(ctx_, id_, {path});
        if (done.Err) return {done.Err, {}};
        outcome out{nullptr, done.Snapshots.empty() ? model::Snapshot{} : done.Snapshots[0]};
        if (!done.Outcome.Failed.empty()) {
          out.err = base::Errorf("failed: {}", done.Outcome.FailureReason(done.Outcome.Failed[0]));
        } else if (!done.Outcome.Skipped.empty()) {
          out.err = base::Errorf("skipped: {}", done.Outcome.SkipReason(done.Outcome.Skipped[0]));
        }
        return out;
      }
      case Act::ResetHard:
        return of(git_->ResetHard(ctx_, id_, "HEAD"));
      case Act::ResetHardOlder:
        return of(git_->ResetHard(ctx_, id_, "HEAD~1"));
      case Act::AbortMerge:
      case Act::AbortCherryPick:
      case Act::AbortRebase:
        return of(git_->AbortOperation(ctx_, id_));
      case Act::StashDrop: {
        model::StashRequest drop;
        drop.RepoID = id_;
        drop.Ref = "stash@{0}";
        drop.Drop = true;
        if (base::Err err = git_->Stash(ctx_, drop)) return {err, {}};
        return {nullptr, newest()};
      }
      case Act::ForcePush:
        return forcePush();
    }
    return {base::Errorf("unknown action"), {}};
  }

  // Prepares, approves and pushes with a lease, as the push screen does.
  outcome forcePush() {
    const model::PushTarget target{.Kind = model::push_target_kind::Branch,
                                   .Remote = "origin",
                                   .Branch = "main",
                                   .Tag = {},
                                   .SetUpstream = false,
                                   .ForceWithLease = true};
    auto plan = git_->PreparePush(ctx_, id_, target);
    if (!plan) return {plan.error(), {}};
    model::PushApproval approval = plan->Approval;
    if (approval.Token.empty()) {
      auto confirmed = git_->ConfirmPush(ctx_, *plan, {.Phrase = "push", .AcceptWarnings = true});
      if (!confirmed) return {confirmed.error(), {}};
      approval = *confirmed;
    }
    if (base::Err err = git_->Push(ctx_, {.RepoID = id_,
                                          .Remote = "origin",
                                          .Branch = "main",
                                          .SetUpstream = false,
                                          .ForceWithLease = true,
                                          .Approval = approval})) {
      return {err, {}};
    }
    return {nullptr, newest()};
  }

  // ---- the comparisons

  static void expectTree(const fullState& want, const fullState& got) {
    const std::string diff = treeDifference(want.tree, got.tree);
    EXPECT_TRUE(diff.empty()) << "work tree differs:\n" << diff;
  }

  static void expectIndex(const std::string& want, const std::string& got) {
    EXPECT_EQ(readable(want), readable(got)) << "index differs";
  }

  // The files git writes itself under core.autocrlf=true, with every line in
  // CR LF as the user's setting asks, so that a file kept with bare LF comes
  // back with CR LF: every file a patch of the cell touches, and the files
  // the restore of a reset to an older commit checks out again (the ones the
  // newer commit changed). Empty when there are none; nullopt for all.
  std::optional<std::set<std::string>> convertedByGit() const {
    const bool autocrlf = std::ranges::any_of(config().settings, [](const auto& kv) {
      return kv.first == "core.autocrlf" && kv.second == "true";
    });
    if (!autocrlf) return std::set<std::string>{};
    if (act_ == Act::DiscardHunk || act_ == Act::DiscardLines || act_ == Act::DiscardPlan) {
      return std::nullopt;
    }
    if (act_ == Act::ResetHardOlder) return std::set<std::string>{"keep.txt", "later.txt"};
    return std::set<std::string>{};
  }

  // The tree with every CR LF read as LF in the files of only (all: nullopt).
  static std::map<std::string, treeEntry> lfOnly(std::map<std::string, treeEntry> tree,
                                                 const std::optional<std::set<std::string>>& only) {
    for (auto& [path, e] : tree) {
      if (only && !only->contains(path)) continue;
      std::string out;
      for (size_t i = 0; i < e.content.size(); ++i) {
        if (!(e.content[i] == '\r' && i + 1 < e.content.size() && e.content[i + 1] == '\n')) {
          out.push_back(e.content[i]);
        }
      }
      e.content = std::move(out);
    }
    return tree;
  }

  // What the restore of this action promises, compared.
  void expectRestored(const fullState& before, const fullState& afterAction,
                      const fullState& restored) const {
    if (const auto converted = convertedByGit(); !converted || !converted->empty()) {
      const std::string diff =
          treeDifference(lfOnly(before.tree, converted), lfOnly(restored.tree, converted));
      EXPECT_TRUE(diff.empty()) << "work tree differs beyond line ends:\n" << diff;
    } else {
      expectTree(before, restored);
    }
    expectIndex(before.index, restored.index);
    if (isAbort(act_)) {
      // The operation is back where it stood, HEAD with it.
      EXPECT_FALSE(afterAction.operation == before.operation) << "the abort ended nothing";
      EXPECT_EQ(before.operation, restored.operation);
      EXPECT_EQ(before.refs, restored.refs);
      return;
    }
    if (act_ == Act::ForcePush) {
      // A restore pushes the old tip back but does not fetch.
      EXPECT_EQ(withoutLines(before.refs, " refs/remotes/"),
                withoutLines(restored.refs, " refs/remotes/"));
      EXPECT_EQ(before.remote, restored.remote) << "the remote is back";
    } else {
      EXPECT_EQ(before.refs, restored.refs);
    }
    EXPECT_EQ(before.stashes, restored.stashes);
  }

  static void expectUnchanged(const fullState& before, const fullState& now) {
    expectTree(before, now);
    expectIndex(before.index, now.index);
    // A failed abort keeps its snapshot, and with it the pin of the staged
    // versions it saved.
    EXPECT_EQ(before.refs, withoutLines(now.refs, " refs/larkspire/snapshots/"));
    EXPECT_EQ(before.stashes, now.stashes);
    EXPECT_EQ(before.remote, now.remote);
    EXPECT_EQ(before.operation, now.operation);
  }

  Act act_ = Act::Discard;
  // The cell's own repository (the fixture's stays unused) and remote.
  std::optional<TempRepo> work_;
  std::optional<TempRepo> remote_;
  // What the cells of this line start from, built once.
  std::optional<TempRepo> changedTemplate_;
  std::optional<TempRepo> newerTemplate_;
  std::optional<TempRepo> conflictTemplate_;
};

TEST_P(RoundTripTest, RestoreBringsBackWhatEachActionTookAway) {
  for (Act a : actions()) {
    SCOPED_TRACE("cell " + row().name + " x " + actName(a) + " x " + config().name);
    runCell(a);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RoundTripTest, ::testing::ValuesIn(lines()), lineName);

}  // namespace
}  // namespace larkspire::service
