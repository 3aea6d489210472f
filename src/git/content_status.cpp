#include "git/content_status.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <map>
#include <vector>

#include "base/strings.h"
#include "base/sys.h"
#include "git/diff.h"

namespace larkspire::git {
namespace {

// An index entry marked assume-unchanged.
struct assumedEntry {
  std::string mode;
  std::string object;
  std::string path;
};

// The entries of "ls-files --stage -v" whose tag is 'h': lower case marks
// assume-unchanged, and 's' (skip-worktree as well) is left to the status.
// A line is "<tag> <mode> <object> <stage>\t<path>", the path quoted when
// it holds special bytes.
base::Result<std::vector<assumedEntry>> assumedUnchanged(const Runner& runner,
                                                         const base::Context& ctx) {
  std::vector<assumedEntry> out;
  TRY(runner.StreamStdout(ctx,
                          [&](std::string_view line) {
                            if (!line.starts_with("h ")) return true;
                            const size_t tab = line.find('\t');
                            if (tab == std::string_view::npos) return true;
                            const std::vector<std::string> head =
                                base::Fields(line.substr(2, tab - 2));
                            if (head.size() != 3 || head[2] != "0") return true;
                            out.push_back({head[0], head[1], UnquotePath(line.substr(tab + 1))});
                            return true;
                          },
                          {"ls-files", "--stage", "-v"}));
  return out;
}

// Whether a folder on the way to rel below root is missing or not a folder:
// then nothing of the index entry stands in the work tree.
bool wayBroken(const std::string& root, const std::string& rel) {
  for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1)) {
    struct stat st;
    if (::lstat((root + "/" + rel.substr(0, slash)).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return true;
    }
  }
  return false;
}

// The object ids git gives the work-tree files, by path, as the index would
// record them (the paths' filters applied); a link's id is that of its
// target text.
base::Result<std::map<std::string, std::string>> workTreeObjects(
    const Runner& runner, const base::Context& ctx, const std::vector<std::string>& files,
    const std::vector<std::pair<std::string, std::string>>& links) {
  std::map<std::string, std::string> ids;
  if (!files.empty()) {
    std::string input;
    for (const std::string& rel : files) input += QuotePath(rel) + '\n';
    Result hashed = runner.RunStdin(ctx, input, {"hash-object", "--stdin-paths"});
    TRY(hashed.Err);
    const std::vector<std::string> lines = base::Fields(hashed.Stdout);
    if (lines.size() != files.size()) {
      return base::Fail(
          base::Errorf("hash-object printed {} ids for {} files", lines.size(), files.size()));
    }
    for (size_t i = 0; i < files.size(); ++i) ids[files[i]] = lines[i];
  }
  for (const auto& [rel, target] : links) {
    Result hashed = runner.RunStdin(ctx, target, {"hash-object", "--no-filters", "--stdin"});
    TRY(hashed.Err);
    ids[rel] = std::string(base::TrimSpace(hashed.Stdout));
  }
  return ids;
}

}  // namespace

base::Result<Status> ReadStatusByContent(const Runner& runner, const base::Context& ctx,
                                         const std::string& root) {
  Runner unmonitored = runner;
  unmonitored.BuiltinFsmonitor = false;
  unmonitored.Dir = root;
  Status status = TRY(ReadStatus(unmonitored, ctx));
  const std::vector<assumedEntry> assumed = TRY(assumedUnchanged(unmonitored, ctx));
  if (assumed.empty()) return status;

  std::map<std::string, char32_t> changed;
  std::vector<std::string> files;
  std::vector<std::pair<std::string, std::string>> links;
  std::vector<const assumedEntry*> execBits;
  for (const assumedEntry& e : assumed) {
    if (e.mode == "160000") continue;  // a submodule's commit, not a file
    struct stat st;
    if (wayBroken(root, e.path) || ::lstat((root + "/" + e.path).c_str(), &st) != 0) {
      changed[e.path] = U'D';
      continue;
    }
    const bool link = e.mode == "120000";
    if (link ? !S_ISLNK(st.st_mode) : !S_ISREG(st.st_mode)) {
      changed[e.path] = U'T';
    } else if (link) {
      links.emplace_back(e.path, TRY(base::sys::ReadLinkAt(AT_FDCWD, root + "/" + e.path, e.path)));
    } else {
      files.push_back(e.path);
      if (((st.st_mode & S_IXUSR) != 0) != (e.mode == "100755")) execBits.push_back(&e);
    }
  }
  const std::map<std::string, std::string> ids =
      TRY(workTreeObjects(unmonitored, ctx, files, links));
  for (const assumedEntry& e : assumed) {
    auto id = ids.find(e.path);
    if (id != ids.end() && id->second != e.object) changed.emplace(e.path, U'M');
  }
  if (!execBits.empty()) {
    auto fileMode = unmonitored.Output(ctx, {"config", "--type=bool", "--get", "core.fileMode"});
    // git prints a bool setting as one canonical word and a line break.
    if (!fileMode || *fileMode != "false\n") {
      for (const assumedEntry* e : execBits) changed.emplace(e->path, U'M');
    }
  }

  for (FileStatus& f : status.Files) {
    auto it = changed.find(f.Path);
    if (it == changed.end() || f.Untracked || f.Ignored) continue;
    if (!f.WorktreeChanged()) f.Worktree = it->second;
    changed.erase(it);
  }
  for (const auto& [rel, letter] : changed) {
    FileStatus f;
    f.Path = rel;
    f.Index = U'.';
    f.Worktree = letter;
    status.Files.push_back(std::move(f));
  }
  return status;
}

}  // namespace larkspire::git
