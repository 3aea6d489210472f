/*
 * Generates a repository by composing its whole history in memory as one fast-import stream,
 * feeding that to git and then dirtying some files. HistoryBuilder holds each file's lines as of
 * main's tip; every commit edits those lines and writes the changed files out in full. The same
 * lines later serve the work-tree edits, so Build has to run before EditWorkTree. Content, times
 * and authors all come from one seeded generator, and git runs in an environment cleared of
 * outside settings.
 */
#include "synth_repo.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string_view>
#include <vector>

#include "base/process.h"
#include "base/strings.h"

namespace larkspire::bench {
namespace {

// Raw engine output reduced with our own modulo: the engine's sequence is fixed
// by the standard, the library's distributions are not, and hashes must match
// on every machine.
class Random {
 public:
  explicit Random(uint64_t seed) : engine_(seed) {}
  // A value in [0, n), n > 0.
  uint64_t Below(uint64_t n) { return engine_() % n; }

 private:
  std::mt19937_64 engine_;
};

constexpr std::string_view kWords[] = {
    "alpha", "branch", "commit", "delta",  "index",  "merge",    "object", "patch",
    "queue", "rebase", "remote", "status", "tag",    "tree",     "update", "value",
    "width", "buffer", "cache",  "digest", "entry",  "fetch",    "graph",  "hunk",
    "line",  "mark",   "node",   "offset", "parent", "revision", "stash",  "worker",
};

constexpr std::string_view kAuthors[] = {
    "Ada Example <ada@example.com>",
    "Ben Example <ben@example.com>",
    "Cleo Example <cleo@example.com>",
    "Dev Example <dev@example.com>",
};
constexpr std::string_view kCommitter = "Synth Committer <synth@example.com>";
constexpr int64_t kFirstCommitTime = 1600000000;  // fixed, so hashes are too
constexpr size_t kMaxLines = 40;

using Lines = std::vector<std::string>;

// Eight files share an s folder and 64 a d folder: file 100 is src/d001/s4/file00100.txt, from 100
// / 64 = 1 and (100 / 8) % 8 = 4.
std::string FilePath(int i) {
  return fmt::format("src/d{:03}/s{}/file{:05}.txt", i / 64, (i / 8) % 8, i);
}

std::string Content(const Lines& lines) {
  std::string out;
  for (const auto& line : lines) {
    out += line;
    out += '\n';
  }
  return out;
}

// Builds the fast-import stream and keeps every file's content on main, so
// the work tree can be edited afterwards without reading it back.
class HistoryBuilder {
 public:
  // Keeps a reference to opts, which must outlive the builder. All choices draw from the one
  // generator in turn, so an added or moved draw changes the history after it.
  explicit HistoryBuilder(const SynthOptions& opts)
      : opts_(opts), random_(opts.Seed), files_(opts.Files) {}

  std::string Build() {
    // Announcing the done feature makes git treat a stream without the closing "done" as an error,
    // so a truncated one is not taken for complete.
    out_ = "feature done\n";
    int written = 0;
    int mainTip = 0;
    while (written < opts_.Commits) {
      // A merge round is started only when it fits whole, so the total is exact. With 100 commits
      // and MergeEvery 10: the root, nine rounds of ten (91), then nine plain edits.
      bool merge =
          opts_.MergeEvery >= 2 && mainTip != 0 && opts_.Commits - written >= opts_.MergeEvery;
      if (merge) {
        mainTip = mergeRound(mainTip);
        written += opts_.MergeEvery;
      } else {
        mainTip = mainTip == 0 ? rootCommit() : editCommit(mainTip, nullptr);
        ++written;
      }
    }
    out_ += "done\n";
    return std::move(out_);
  }

  // Changes `count` distinct files once each and returns them by index.
  std::map<int, std::string> EditWorkTree(int count) {
    // A partial shuffle: step i swaps a random entry from i onwards into place i, so no file is
    // picked twice. It needs count to be at most the number of files, which ValidateOptions
    // ensures.
    std::vector<int> order(files_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::map<int, std::string> changed;
    for (int i = 0; i < count; ++i) {
      std::swap(order[i], order[i + random_.Below(order.size() - i)]);
      Lines& lines = files_[order[i]];
      // An inserted line always changes the file, so exactly `count` differ.
      lines.insert(lines.begin() + random_.Below(lines.size() + 1), line());
      changed[order[i]] = Content(lines);
    }
    return changed;
  }

 private:
  std::string line() {
    size_t words = 3 + random_.Below(6);
    std::string out;
    for (size_t i = 0; i < words; ++i) {
      if (i) out += ' ';
      out += kWords[random_.Below(std::size(kWords))];
    }
    return out;
  }

  // Inserts, deletes or replaces one line. Needs at least one line and leaves at least one: files
  // start with 5 to 20, and the last line is never deleted. An insert at kMaxLines or a delete at
  // one line becomes a replacement instead.
  void edit(Lines& lines) {
    size_t at = random_.Below(lines.size());
    switch (random_.Below(3)) {
      case 0:
        if (lines.size() < kMaxLines) {
          lines.insert(lines.begin() + at, line());
          return;
        }
        break;
      case 1:
        if (lines.size() > 1) {
          lines.erase(lines.begin() + at);
          return;
        }
        break;
    }
    std::string replacement;
    // Draws again until the text differs, so that an edit never leaves the file as it was.
    do {
      replacement = line();
    } while (replacement == lines[at]);
    lines[at] = std::move(replacement);
  }

  // A few distinct files, in ascending order.
  std::vector<int> pickFiles() {
    std::set<int> picked;
    uint64_t count = 1 + random_.Below(std::min<uint64_t>(3, files_.size()));
    // Repeated draws collapse in the set, so fewer than count files may come back, but never none.
    for (uint64_t i = 0; i < count; ++i) picked.insert(random_.Below(files_.size()));
    return {picked.begin(), picked.end()};
  }

  // Writes a commit on refs/heads/main; from and merge are marks (0: none).
  int commit(std::string_view message, int from, int merge,
             const std::vector<std::pair<int, const Lines*>>& changes) {
    // Marks start at 1, which leaves 0 free to mean no parent.
    int mark = ++marks_;
    // Each commit is 60 to 3,659 seconds later than the one written before it, on whichever
    // branch.
    time_ += 60 + static_cast<int64_t>(random_.Below(3600));
    std::string_view author = kAuthors[random_.Below(std::size(kAuthors))];
    out_ += fmt::format("commit refs/heads/main\nmark :{}\n", mark);
    out_ += fmt::format("author {} {} +0000\n", author, time_);
    out_ += fmt::format("committer {} {} +0000\n", kCommitter, time_);
    // The length counts the bytes of the message alone; the newline after it is the optional one
    // fast-import accepts after data.
    out_ += fmt::format("data {}\n{}\n", message.size(), message);
    if (from) out_ += fmt::format("from :{}\n", from);
    if (merge) out_ += fmt::format("merge :{}\n", merge);
    // Only changed files are listed: the rest of the tree carries over from the "from" parent.
    for (const auto& [file, lines] : changes) {
      std::string content = Content(*lines);
      out_ += fmt::format("M 100644 inline {}\ndata {}\n", FilePath(file), content.size());
      out_ += content;
      out_ += '\n';
    }
    return mark;
  }

  int rootCommit() {
    std::vector<std::pair<int, const Lines*>> changes;
    for (size_t i = 0; i < files_.size(); ++i) {
      size_t count = 5 + random_.Below(16);
      for (size_t n = 0; n < count; ++n) files_[i].push_back(line());
      // The pointers stay valid because files_ gets its full size in the constructor and never
      // grows.
      changes.emplace_back(static_cast<int>(i), &files_[i]);
    }
    return commit("Add the initial files", 0, 0, changes);
  }

  // One commit editing a few files: on main when side is null, otherwise on a
  // side branch whose files live in *side until they are merged.
  int editCommit(int parent, std::map<int, Lines>* side) {
    std::vector<int> picked = pickFiles();
    std::vector<std::pair<int, const Lines*>> changes;
    for (int file : picked) {
      Lines* lines = &files_[file];
      // The first side edit of a file copies main's lines; later ones find that copy and build on
      // it. Map nodes do not move, so pointers already in changes survive further insertions.
      if (side) lines = &side->try_emplace(file, files_[file]).first->second;
      edit(*lines);
      changes.emplace_back(file, lines);
    }
    std::string message = fmt::format("Edit {}", FilePath(picked[0]));
    if (picked.size() > 1) message += fmt::format(" and {} more", picked.size() - 1);
    return commit(message, parent, 0, changes);
  }

  // MergeEvery commits: a side branch of one to three commits forked from
  // mainTip, main commits for the rest, then the merge. Where both sides
  // changed a file, main's version wins.
  int mergeRound(int mainTip) {
    // For MergeEvery 10, rest is 9: one to three side commits, eight to six on main, and the merge
    // as the tenth. For 2 there is one side commit and none on main.
    int rest = opts_.MergeEvery - 1;
    int sideCount = 1 + static_cast<int>(random_.Below(std::min(3, rest)));
    std::map<int, Lines> side;
    int sideTip = mainTip;
    // The side commits come first, while files_ still matches the fork point that their copies are
    // taken from. They are written to refs/heads/main too, but the closing merge leaves that ref
    // on main's tip.
    for (int i = 0; i < sideCount; ++i) sideTip = editCommit(sideTip, &side);

    std::map<int, Lines> before;  // main's files before its own commits
    for (const auto& [file, lines] : side) before.emplace(file, files_[file]);
    for (int i = sideCount; i < rest; ++i) mainTip = editCommit(mainTip, nullptr);

    std::vector<std::pair<int, const Lines*>> changes;
    for (auto& [file, lines] : side) {
      // Leaving the file out of the merge keeps main's version, as the merge commit starts from
      // main's tree.
      if (files_[file] != before[file]) continue;  // main changed it too
      files_[file] = std::move(lines);
      changes.emplace_back(file, &files_[file]);
    }
    return commit(fmt::format("Merge side branch {}", ++merges_), mainTip, sideTip, changes);
  }

  const SynthOptions& opts_;
  Random random_;
  std::vector<Lines> files_;
  std::string out_;
  int marks_ = 0;
  int merges_ = 0;
  int64_t time_ = kFirstCommitTime;
};

// Our environment without any GIT_ variable (one could point git elsewhere or
// change the hash), and without system or user configuration.
std::vector<std::string> GitEnv() {
  std::vector<std::string> env;
  for (auto& entry : base::Environ()) {
    if (!entry.starts_with("GIT_") && !entry.starts_with("LC_ALL=")) env.push_back(entry);
  }
  // LC_ALL is dropped above and set here, so it appears once and git's error text is untranslated.
  env.insert(env.end(), {"GIT_CONFIG_NOSYSTEM=1", "GIT_CONFIG_GLOBAL=/dev/null", "LC_ALL=C"});
  return env;
}

base::Err RunGit(const base::Context& ctx, const SynthOptions& opts, std::vector<std::string> args,
                 std::optional<std::string_view> input = std::nullopt) {
  base::ProcessSpec spec;
  spec.Path = opts.Git;
  spec.Env = GitEnv();
  spec.Dir = opts.Dir;
  spec.Stdin = input;
  // Built before args is moved from, for use in the error text.
  std::string command = "git " + base::Join(args, " ");
  spec.Args = std::move(args);
  spec.Args.insert(spec.Args.begin(), opts.Git);
  auto result = base::RunProcess(ctx, spec);
  if (!result.Error) return nullptr;
  std::string_view detail = base::TrimSpace(result.Stderr);
  if (detail.empty()) return base::Wrap(result.Error, command);
  return base::Wrapf(result.Error, "{}: {}", command, detail);
}

base::Err PrepareDir(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(dir, ec)) {
    if (!fs::is_directory(dir, ec) || !fs::is_empty(dir, ec)) {
      return base::Errorf("{}: exists and is not an empty folder", dir);
    }
    return nullptr;
  }
  // The call also returns false when there was nothing left to create, so only a set ec counts as
  // failure.
  if (!fs::create_directories(dir, ec) && ec) return base::SystemError(ec.value(), "mkdir", dir);
  return nullptr;
}

base::Err WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // Closing flushes the buffer, so a write that fails only then still shows in the check below.
  out.close();
  if (!out) return base::SystemError(errno, "write", path);
  return nullptr;
}

}  // namespace

// The generator relies on these bounds: with no files, Below would divide by zero, and with
// Changed above Files the shuffle would run past its end.
base::Err ValidateOptions(const SynthOptions& opts) {
  if (opts.Dir.empty()) return base::New("no target folder");
  if (opts.Commits < 1) return base::New("commits must be at least 1");
  if (opts.Files < 1) return base::New("files must be at least 1");
  if (opts.Changed < 0 || opts.Changed > opts.Files) {
    return base::New("changed must be between 0 and the number of files");
  }
  if (opts.MergeEvery < 0 || opts.MergeEvery == 1) {
    return base::New("merge-every must be 0 (no merges) or at least 2");
  }
  return nullptr;
}

base::Err GenerateRepo(const base::Context& ctx, const SynthOptions& opts) {
  TRY(ValidateOptions(opts));
  if (opts.Git.empty()) return base::New("no git executable");
  TRY(PrepareDir(opts.Dir));
  TRY(RunGit(ctx, opts, {"init", "--quiet", "--initial-branch=main", "--object-format=sha1"}));

  HistoryBuilder history(opts);
  std::string stream = history.Build();
  TRY(RunGit(ctx, opts, {"fast-import", "--quiet"}, stream));
  stream = {};
  // fast-import writes objects and refs only; this fills the index and work tree. It must precede
  // the edits, which it would otherwise discard.
  TRY(RunGit(ctx, opts, {"reset", "--hard", "--quiet"}));

  for (const auto& [file, content] : history.EditWorkTree(opts.Changed)) {
    TRY(WriteFile(fmt::format("{}/{}", opts.Dir, FilePath(file)), content));
  }
  return nullptr;
}

base::Result<std::string> FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (true) {
    size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    // An empty entry stands for the current folder: "/usr/bin::/bin" tries /usr/bin, then ".",
    // then /bin. An unset PATH is read as one empty entry.
    if (dir.empty()) dir = ".";
    std::string candidate = fmt::format("{}/{}", dir, name);
    struct stat st {};
    // Folders can pass the X_OK test as well, hence the check for a regular file.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return base::Fail(base::Errorf("{}: not found in PATH", name));
}

}  // namespace larkspire::bench
