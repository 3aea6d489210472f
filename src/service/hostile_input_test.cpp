// Hostile inputs over every operation of the Git service: file names with
// blanks, newlines, invalid UTF-8 and pathspec magic, option-like names and
// revisions, and remotes whose URLs carry credentials or run commands. Each
// row runs one operation once per value of its kind on a copy of one template
// repository and checks that exactly the named file or ref changed (or that
// the operation refused and nothing changed), that nothing was written beside
// the repository, and that no log line, error or command record holds a
// planted secret.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/strings.h"
#include "service/recovery/snapshot_store.h"
#include "service/service_fixture.h"
#include "testing/git_files.h"
#include "testing/log_capture.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

// Requests and expectations name only the fields a row sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::service {
namespace {

using testing::ErrOf;

using ::larkspire::testing::IsOk;

namespace fs = std::filesystem;

constexpr std::string_view kSecret = "s3cretPW";
constexpr std::string_view kToken = "ghp_Z8kq3vN1xT5mW9rB2cY7hJ4pL6sD0fG1aE3u";

// Placeholders in values, replaced per repository copy: the marker file a
// command or option would create, the copy's folder and the repository root.
constexpr std::string_view kMarker = "{M}";
constexpr std::string_view kSandbox = "{S}";
constexpr std::string_view kRoot = "{R}";

enum class Kind {
  File,         // a file name in the work tree
  Ref,          // a branch name
  Revision,     // anything Git resolves to a commit
  StashRef,     // a stash selector
  Remote,       // a remote name or URL
  RepoID,       // the id a repository was opened under
  OpenPath,     // a folder to open or forget
  Command,      // a Git executable to probe
  Message,      // a commit message
  Filter,       // a history filter text
  Mark,         // a bisect mark
  SnapshotID,   // a recovery snapshot id
  Destination,  // where to export a snapshot
};

// Files of the template that carry a hostile name; each has a staged change
// (its first line) and a further work-tree change (its last line).
const std::vector<std::string> kHostileFiles = {
    " lead",    "trail ", "tab\t", "-rf",  "--",  "a\nb", "bad\xFF", "caf\xC3\xA9",
    ":(glob)*", ":!x",    "*",     "[ab]", "0:x", "\\",   "dir/f",
};

// Their near neighbours: the trimmed names, what the magic would match and
// the rest. Two lines change on each side, so reading a neighbour instead of
// the named file shows in the numbers.
const std::vector<std::string> kNeighbours = {
    "lead", "trail", "tab", "rf", "a", "b", "ab", "x", "bad", "cafe", "glob", "dir/g",
};

std::vector<std::string> valuesOf(Kind kind) {
  std::vector<std::string> revisions = {
      "--output={M}", "-n1", "--all",   "HEAD~999999", ":/msg", "@{u}",
      "HEAD~1",       "a b", "bad\xFF", "x",           " ",
  };
  switch (kind) {
    case Kind::File: {
      std::vector<std::string> v = kHostileFiles;
      for (const char* s : {"..", "../x", ".git/config", "dir/"}) v.emplace_back(s);
      return v;
    }
    case Kind::Ref:
      return {"-d",           "--force", "a..b",    "a b",   "@{-1}", "HEAD",
              "refs/heads/x", "x.lock",  "bad\xFF", "fresh", "x"};
    case Kind::Revision:
      return revisions;
    case Kind::StashRef:
      revisions.emplace_back("stash@{0}");
      return revisions;
    case Kind::Remote:
      return {"-uhack",
              "--upload-pack=touch {M}",
              "ext::sh -c touch% {M}",
              "file://user:s3cretPW@localhost/nowhere",
              std::string("https://tok:") + std::string(kToken) + "@127.0.0.1:1/x.git",
              "a b",
              "..",
              "origin"};
    case Kind::RepoID:
      return {"",     "-rf",      "..",
              "{S}",  "{R}/.git", "{R}/dir",
              "{R} ", "bad\xFF",  "ext::sh -c touch% {M}"};
    case Kind::OpenPath:
      return {"-rf", "--", "a\nb", "bad\xFF", "ext::sh -c touch% {M}", "{R}/-rf", "{R}/a\nb"};
    case Kind::Command:
      return {"-uhack", "--output={M}", "ext::sh -c touch% {M}", "sh -c 'touch {M}'", "bad\xFF"};
    case Kind::Message:
      return {"-m",
              "--amend",
              "--fixup=HEAD",
              "a\nb",
              "bad\xFF",
              "#x",
              "see file://user:s3cretPW@host/x",
              " ",
              ""};
    case Kind::Filter:
      return {"--output={M}", "-n1", "--all", "a\nb", "bad\xFF", "[", "*", ":/msg"};
    case Kind::Mark:
      return {"", "-rf", "--term-good=x", "good ", "bad\xFF", "good;touch {M}", "GOOD"};
    case Kind::SnapshotID:
      return {"", "..", "../x", "/etc/passwd", "-rf", "*", "bad\xFF", "1\n2", "{I}/..", "{I} "};
    case Kind::Destination:
      // A name of blanks alone is a name too, given inside the sandbox.
      return {"", "{S}/ ", "{S}/out", "{S}/out ", "{S}/no/out", "{S}/bad\xFF"};
  }
  return {};
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t at = s.find(sep); at != std::string::npos; at = s.find(sep, start)) {
    out.push_back(s.substr(start, at - start));
    start = at + 1;
  }
  if (start < s.size()) out.push_back(s.substr(start));
  return out;
}

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

std::string fileLines(const std::string& name, std::initializer_list<int> changed,
                      std::string_view tag) {
  std::string out;
  for (int i = 1; i <= 30; ++i) {
    bool hit = std::find(changed.begin(), changed.end(), i) != changed.end();
    out += hit ? std::string(tag) + " " + std::to_string(i) + "\n"
               : "line " + std::to_string(i) + " of " + base::Quote(name) + "\n";
  }
  return out;
}

// ---- The template -----------------------------------------------------------

std::string originURL(const std::string& sandbox) {
  return "file://user:s3cretPW@localhost" + sandbox + "/remote.git";
}

// sandbox/repo: main is one commit ahead of origin/main and tracks it; branch
// x is one commit behind; one stash; every hostile file, its ".png" twin (for
// image diffs) and every neighbour has a staged and a further unstaged
// change. sandbox/remote.git is origin, reached through a URL that carries a
// password; a second remote carries a token. Built with as few processes as
// the rows need: refs and configuration are written as files.
class Template {
 public:
  static const Template& Get() {
    static const Template* t = new Template();
    return *t;
  }
  const std::string& Dir() const { return dir_.Path(); }

 private:
  Template() { build(); }

  void build() {
    const std::string repo = Dir() + "/repo";
    auto git = [&](const std::vector<std::string>& args) {
      auto r = testing::RunGit(repo, args);
      EXPECT_EQ(r.ExitStatus, 0) << base::Join(args, " ") << ": " << r.Stderr;
      return r.Stdout;
    };
    auto write = [&](const std::string& path, const std::string& content) {
      EXPECT_FALSE(base::MkdirAll(base::DirName(path), 0755));
      EXPECT_FALSE(base::WriteFileAtomic(path, content, 0644));
    };
    auto writeAll = [&](const std::vector<std::string>& files, std::initializer_list<int> lines) {
      for (const auto& f : files) {
        write(repo + "/" + f, fileLines(f, lines, "staged"));
        write(repo + "/" + f + ".png", fileLines(f + ".png", lines, "staged"));
      }
    };
    EXPECT_EQ(
        testing::RunGit(Dir(), {"init", "-q", "--bare", "-b", "main", "remote.git"}).ExitStatus, 0);
    EXPECT_EQ(testing::RunGit(Dir(), {"init", "-q", "-b", "main", "repo"}).ExitStatus, 0);
    auto config = base::ReadFile(repo + "/.git/config");
    ASSERT_TRUE(config);
    write(repo + "/.git/config",
          *config +
              "[user]\n\tname = T\n\temail = t@example.com\n"
              "[remote \"origin\"]\n\turl = " +
              originURL(Dir()) +
              "\n\tfetch = +refs/heads/*:refs/remotes/origin/*\n"
              "[remote \"tokens\"]\n\turl = https://tok:" +
              std::string(kToken) +
              "@127.0.0.1:1/x.git\n\tfetch = +refs/heads/*:refs/remotes/tokens/*\n"
              "[branch \"main\"]\n\tremote = origin\n\tmerge = refs/heads/main\n");
    writeAll(kHostileFiles, {});
    writeAll(kNeighbours, {});
    write(repo + "/ahead.txt", "one\n");
    git({"add", "-A"});
    git({"commit", "-q", "-m", "files"});
    writeAll(kNeighbours, {15});
    git({"commit", "-q", "-am", "msg neighbours"});
    // origin holds main and x as they are now.
    auto oids = split(git({"rev-parse", "HEAD", "HEAD~1"}), '\n');
    ASSERT_EQ(oids.size(), 2u);
    fs::copy(repo + "/.git/objects", Dir() + "/remote.git/objects",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const auto& [name, oid] : {std::pair{"main", oids[0]}, std::pair{"x", oids[1]}}) {
      write(Dir() + "/remote.git/refs/heads/" + name, oid + "\n");
      write(repo + "/.git/refs/remotes/origin/" + name, oid + "\n");
    }
    write(repo + "/.git/refs/heads/x", oids[1] + "\n");
    write(repo + "/ahead.txt", "two\n");
    git({"commit", "-q", "-am", "ahead"});
    write(repo + "/ahead.txt", "stashed\n");
    git({"stash", "push", "-q", "-m", "kept"});
    writeAll(kHostileFiles, {1});
    writeAll(kNeighbours, {1, 2});
    git({"add", "-A"});
    writeAll(kHostileFiles, {1, 30});
    writeAll(kNeighbours, {1, 2, 29, 30});
    // One pack per repository: each copy then holds a few files, not hundreds.
    git({"repack", "-a", "-d", "-q"});
    EXPECT_EQ(testing::RunGit(Dir() + "/remote.git", {"repack", "-a", "-d", "-q"}).ExitStatus, 0);
  }

  testing::TempDir dir_;
};

// ---- State before and after ---------------------------------------------------

// Everything an operation could change, by key: "index:" + path (stage
// entries), "tree:" + path (bytes), "ref:" + name, "remote:" + name (refs of
// origin), "git:" + file (HEAD, config and the files of operations in
// progress), "out:" + name (anything beside the repository) and "snap:" + id
// (the service's snapshots). The snapshot store's own pin refs are its
// bookkeeping and show through "snap:".
using State = std::map<std::string, std::string>;

// Refs read from the files, as Git stores them, without a process. The
// snapshot store's pins are its bookkeeping.
void addRefs(State& s, const std::string& gitDir, const std::string& prefix) {
  for (const auto& [name, oid] : testing::ReadRefs(gitDir)) {
    if (name.starts_with(kSnapshotPinPrefix) || name.starts_with(kBackupRefPrefix)) continue;
    s[prefix + name] = oid;
  }
}

// The entries of the index as "index:" + path → mode, object id and stage;
// the stat data is left out, as Git refreshes it freely.
void addIndex(State& s, const std::string& path) {
  ASSERT_OK_AND_ASSIGN(auto entries, testing::ReadIndex(path));
  for (const auto& e : entries) {
    s["index:" + e.Path] +=
        std::to_string(e.Mode) + " " + e.Oid + " " + std::to_string(e.Stage) + ";";
  }
}

State capture(const std::string& sandbox, RecoveryAPI& recovery, const std::string& id) {
  State s;
  const std::string repo = sandbox + "/repo";
  addIndex(s, repo + "/.git/index");
  addRefs(s, repo + "/.git", "ref:");
  addRefs(s, sandbox + "/remote.git", "remote:");
  for (const char* f :
       {"HEAD", "config", "ORIG_HEAD", "MERGE_HEAD", "CHERRY_PICK_HEAD", "REVERT_HEAD",
        "BISECT_LOG", "BISECT_START", "rebase-merge", "rebase-apply", "sequencer", "index.lock"}) {
    std::string path = repo + "/.git/" + f;
    if (fs::is_directory(path)) {
      s[std::string("git:") + f] = "folder";
    } else if (auto data = base::ReadFile(path)) {
      s[std::string("git:") + f] = *data;
    }
  }
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(repo, ec); it != fs::end(it); it.increment(ec)) {
    std::string rel = fs::relative(it->path(), repo).string();
    if (rel == ".git") {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_symlink()) {
      s["tree:" + rel] = "link " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      s["tree:" + rel] = "folder";
    } else if (auto data = base::ReadFile(it->path().string())) {
      s["tree:" + rel] = *data;
    }
  }
  for (const auto& e : fs::directory_iterator(sandbox, ec)) {
    std::string name = e.path().filename().string();
    if (name == "repo" || name == "remote.git") continue;
    auto data = base::ReadFile(e.path().string());
    s["out:" + name] = data ? *data : "folder";
  }
  if (auto snaps = recovery.Snapshots(id)) {
    for (const auto& snap : *snaps) s["snap:" + snap.ID] = snap.Path;
  }
  return s;
}

std::set<std::string> changedKeys(const State& before, const State& after) {
  std::set<std::string> out;
  for (const auto& [k, v] : before) {
    auto it = after.find(k);
    if (it == after.end() || it->second != v) out.insert(k);
  }
  // A snapshot saved first is a record for the user, whatever the outcome;
  // only snapshots that go away count.
  for (const auto& [k, v] : after) {
    if (!before.contains(k) && !k.starts_with("snap:")) out.insert(k);
  }
  return out;
}

// ---- One repository copy with its own service -----------------------------------

struct Env {
  testing::TempDir sandbox;
  std::string root;
  testing::RecordingLogger log;
  TestService svc;
  std::shared_ptr<Git> git;
  std::string id;
  std::string snapshotID;  // a snapshot of "x" made by the row's setup, when it asks
  base::Context ctx = base::Context::Background();

  Env() : root(sandbox.Join("repo")), svc(NewTestService(nullptr, nullptr, log.logger)) {
    git = svc.git;
    copyTemplate();
    auto opened = git->Open(ctx, root);
    EXPECT_THAT(opened, IsOk());
    if (opened) id = opened->ID;
  }

  // Puts the copy back as the template is, under the same path, so the
  // service keeps its open repository and costs no new open.
  void reset() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(sandbox.Path(), ec)) fs::remove_all(e.path(), ec);
    copyTemplate();
    snapshotID.clear();
  }

  void copyTemplate() {
    const std::string& from = Template::Get().Dir();
    fs::copy(from, sandbox.Path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    auto config = base::ReadFile(root + "/.git/config");
    ASSERT_TRUE(config);
    EXPECT_FALSE(base::WriteFileAtomic(
        root + "/.git/config", replaceAll(*config, originURL(from), originURL(sandbox.Path())),
        0644));
  }

  std::string marker() const { return sandbox.Join("pwned"); }

  std::string expand(const std::string& v) const {
    std::string s = replaceAll(v, kMarker, marker());
    s = replaceAll(s, kSandbox, sandbox.Path());
    s = replaceAll(s, kRoot, root);
    return replaceAll(s, "{I}", snapshotID);
  }

  // The indexes of the changed lines of the first hunk of path's diff.
  std::vector<int64_t> changedLines(const std::string& path, bool staged) {
    std::vector<int64_t> out;
    auto d = git->Diff(ctx, {.RepoID = id, .Path = path, .Staged = staged, .Context = -1});
    if (!d || d->Hunks.empty()) return {0};
    for (size_t i = 0; i < d->Hunks[0].Lines.size(); ++i) {
      if (d->Hunks[0].Lines[i].Kind != ' ') out.push_back(static_cast<int64_t>(i));
    }
    return out;
  }

  model::PushApproval approval(const model::PushTarget& target) {
    auto plan = git->PreparePush(ctx, id, target);
    return plan ? plan->Approval : model::PushApproval{};
  }
};

// ---- Rows ------------------------------------------------------------------------

enum class Must { Refuse, Succeed, Either };

// What an operation may do with one value: whether it must refuse or succeed,
// the keys it may change, and those it must change when it succeeds.
struct Expect {
  Must must = Must::Either;
  std::function<bool(const std::string& key)> may = [](const std::string&) { return false; };
  std::vector<std::string> changes;
  // What a failure may leave: Git keeps the sequence of a multi-commit
  // cherry-pick or revert that stopped at its first commit, for continue or abort.
  std::function<bool(const std::string& key)> leftOnFailure = [](const std::string&) {
    return false;
  };
};

bool isFile(const std::string& v) {
  return std::find(kHostileFiles.begin(), kHostileFiles.end(), v) != kHostileFiles.end();
}

// A read: nothing changes; a value naming a real file must be read.
Expect reads(const std::string& v) {
  return {.must = isFile(v) ? Must::Succeed : Must::Either};
}

// Nothing changes, whatever the value.
Expect readsAnything(const std::string&) {
  return {};
}

// A refusal with nothing changed.
Expect refuses(const std::string&) {
  return {.must = Must::Refuse};
}

// Only the named file's sides change; a real file must change.
std::function<Expect(const std::string&)> changesFile(std::vector<std::string> sides,
                                                      std::vector<std::string> also = {}) {
  return [sides, also](const std::string& v) {
    Expect e;
    e.must = isFile(v) ? Must::Succeed : Must::Either;
    // A folder name may stand for the files below it.
    e.may = [sides, also, v](const std::string& key) {
      for (const auto& side : sides) {
        if (key == side + ":" + v) return true;
        if (v.ends_with('/') && key.starts_with(side + ":" + v)) return true;
      }
      return std::find(also.begin(), also.end(), key) != also.end();
    };
    if (isFile(v)) e.changes.push_back(sides.front() + ":" + v);
    return e;
  };
}

// A value that is not a Git name or revision: option-like values are
// refused; others may run when Git accepts them, changing only the given keys.
std::function<Expect(const std::string&)> gitValue(
    std::function<bool(const std::string& v, const std::string& key)> may) {
  return [may](const std::string& v) {
    Expect e;
    // Option-like, blank and unresolvable values are refused.
    if (v.starts_with('-') || base::TrimSpace(v).empty() || v == "HEAD~999999") {
      return Expect{.must = Must::Refuse};
    }
    e.may = [may, v](const std::string& key) { return may(v, key); };
    return e;
  };
}

bool anyLocal(const std::string&, const std::string& key) {
  return !key.starts_with("remote:") && !key.starts_with("out:") && !key.starts_with("snap:") &&
         key != "git:config";
}
// The branch of origin named v, taken literally, and its remote-tracking ref.
bool remoteBranch(const std::string& v, const std::string& key) {
  return key == "remote:refs/heads/" + v || key == "ref:refs/remotes/origin/" + v;
}
bool noKey(const std::string&, const std::string&) {
  return false;
}
bool trackingRefs(const std::string&, const std::string& key) {
  return key.starts_with("ref:refs/remotes/");
}

struct Row {
  std::string name;
  Kind kind;
  std::function<base::Err(Env&, const std::string&)> run;
  std::function<Expect(const std::string&)> expect;
  std::function<void(Env&)> setup = nullptr;
};

void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

void makeSnapshot(Env& env) {
  ASSERT_OK_AND_ASSIGN(auto snap, env.git->Discard(env.ctx, env.id, "x"));
  env.snapshotID = snap.ID;
}

void startBisect(Env& env) {
  for (std::vector<std::string> args : {std::vector<std::string>{"bisect", "start"},
                                        std::vector<std::string>{"bisect", "bad", "HEAD"}}) {
    auto r = testing::RunGit(env.root, args);
    ASSERT_EQ(r.ExitStatus, 0) << r.Stderr;
  }
}

model::StageRequest stageReq(Env& env, const std::string& v, int64_t hunk, bool unstage,
                             bool lines) {
  model::StageRequest req{.RepoID = env.id, .Path = v, .Hunk = hunk, .Unstage = unstage};
  if (lines) req.Lines = env.changedLines(v, unstage);
  return req;
}

std::vector<Row> rows() {
  using V = const std::string&;
  const auto index = changesFile({"index"});
  const auto tree = changesFile({"tree"});

  const auto sequence = [](V v) {
    Expect e = gitValue(anyLocal)(v);
    e.leftOnFailure = [](const std::string& key) { return key == "git:sequencer"; };
    return e;
  };
  std::vector<Row> r = {
      // Core.
      {"Open", Kind::OpenPath,
       [](Env& e, V v) { return ErrOf(e.git->Open(e.ctx, v)); }, readsAnything},
      {"Activate", Kind::RepoID,
       [](Env& e, V v) {
         e.git->Activate(v);
         return base::Err(nullptr);
       },
       readsAnything},
      {"DetectBinary", Kind::Command,
       [](Env& e, V v) { return ErrOf(e.git->DetectBinary(e.ctx, v)); }, readsAnything},
      {"Output", Kind::RepoID, [](Env& e, V v) { return ErrOf(e.git->Output(e.ctx, v, 0)); },
       refuses},
      // Status and diff.
      {"Status", Kind::RepoID, [](Env& e, V v) { return ErrOf(e.git->Status(e.ctx, v)); },
       refuses},
      {"EnrichChangeStats", Kind::File,
       [](Env& e, V v) {
         model::Change c{.Path = v, .Index = "M", .Worktree = "M", .Staged = true, .Unstaged = true};
         auto out = e.git->EnrichChangeStats(e.ctx, e.id, {c});
         if (!out.Err && isFile(v)) {
           EXPECT_EQ(out.Changes.at(0).Additions, 1);
           EXPECT_EQ(out.Changes.at(0).Deletions, 1);
         }
         return out.Err;
       },
       reads},
      {"Diff", Kind::File,
       [](Env& e, V v) {
         auto d = e.git->Diff(e.ctx, {.RepoID = e.id, .Path = v, .Context = -1});
         if (d && isFile(v)) {
           EXPECT_EQ(d->Path, v);
           EXPECT_EQ(e.changedLines(v, false).size(), 2u) << "one line replaced";
         }
         return ErrOf(d);
       },
       reads},
      {"DiffStaged", Kind::File,
       [](Env& e, V v) {
         auto d = e.git->Diff(e.ctx, {.RepoID = e.id, .Path = v, .Staged = true, .Context = -1});
         if (d && isFile(v)) {
           EXPECT_EQ(e.changedLines(v, true).size(), 2u);
         }
         return ErrOf(d);
       },
       reads},
      {"ImageDiff", Kind::File,
       [](Env& e, V v) {
         // Each hostile file has a twin with an image name.
         const std::string path = isFile(v) ? v + ".png" : v;
         auto d = e.git->ImageDiff(e.ctx, {.RepoID = e.id, .Path = path});
         if (d && isFile(v)) {
           EXPECT_EQ(d->Old, fileLines(path, {1}, "staged"));
           EXPECT_EQ(d->New, fileLines(path, {1, 30}, "staged"));
         }
         return ErrOf(d);
       },
       reads},
      {"RefDiffOld", Kind::Revision,
       [](Env& e, V v) { return ErrOf(e.git->RefDiff(e.ctx, e.id, v, "HEAD")); },
       gitValue(noKey)},
      {"RefDiffNew", Kind::Revision,
       [](Env& e, V v) { return ErrOf(e.git->RefDiff(e.ctx, e.id, "HEAD~1", v)); },
       gitValue(noKey)},
      {"CompareCommitsOld", Kind::Revision,
       [](Env& e, V v) { return ErrOf(e.git->CompareCommits(e.ctx, e.id, v, "HEAD")); },
       gitValue(noKey)},
      {"CompareCommitsNew", Kind::Revision,
       [](Env& e, V v) { return ErrOf(e.git->CompareCommits(e.ctx, e.id, "HEAD~1", v)); },
       gitValue(noKey)},
      {"CompareStatsOld", Kind::Revision,
       [](Env& e, V v) { return ErrOf(e.git->CompareStats(e.ctx, e.id, v, "HEAD")); },
       gitValue(noKey)},
      {"CompareStatsNew", Kind::Revision,
       [](Env& e, V v) { return ErrOf(e.git->CompareStats(e.ctx, e.id, "HEAD~1", v)); },
       gitValue(noKey)},
      // Staging.
      {"StageFile", Kind::File,
       [](Env& e, V v) { return e.git->Stage(e.ctx, stageReq(e, v, -1, false, false)); }, index},
      {"StageHunk", Kind::File,
       [](Env& e, V v) { return e.git->Stage(e.ctx, stageReq(e, v, 0, false, false)); }, index},
      {"StageLines", Kind::File,
       [](Env& e, V v) { return e.git->Stage(e.ctx, stageReq(e, v, 0, false, true)); }, index},
      {"UnstageFile", Kind::File,
       [](Env& e, V v) { return e.git->Stage(e.ctx, stageReq(e, v, -1, true, false)); }, index},
      {"UnstageHunk", Kind::File,
       [](Env& e, V v) { return e.git->Stage(e.ctx, stageReq(e, v, 0, true, false)); }, index},
      {"UnstageLines", Kind::File,
       [](Env& e, V v) { return e.git->Stage(e.ctx, stageReq(e, v, 0, true, true)); }, index},
      {"StagePlan", Kind::File,
       [](Env& e, V v) {
         return e.git->StagePlan(e.ctx, {.RepoID = e.id, .Path = v, .Ops = {{.Hunk = 0}}});
       },
       index},
      {"UnstagePlan", Kind::File,
       [](Env& e, V v) {
         return e.git->StagePlan(
             e.ctx, {.RepoID = e.id, .Path = v, .Ops = {{.Hunk = 0}}, .Unstage = true});
       },
       index},
      {"BatchStage", Kind::File,
       [](Env& e, V v) {
         auto out = e.git->BatchStage(e.ctx, e.id, {v}, false);
         if (isFile(v)) {
           EXPECT_EQ(out.Outcome.Succeeded, std::vector<std::string>{v});
         }
         return out.Err;
       },
       index},
      {"BatchUnstage", Kind::File,
       [](Env& e, V v) {
         auto out = e.git->BatchStage(e.ctx, e.id, {v}, true);
         if (isFile(v)) {
           EXPECT_EQ(out.Outcome.Succeeded, std::vector<std::string>{v});
         }
         return out.Err;
       },
       index},
      // Commit.
      {"Commit", Kind::Message,
       [](Env& e, V v) { return ErrOf(e.git->Commit(e.ctx, {.RepoID = e.id, .Message = v})); },
       [](V v) {
         if (base::TrimSpace(v).empty()) return Expect{.must = Must::Refuse};
         return Expect{.must = Must::Succeed,
                       .may = [](const std::string& k) { return k == "ref:refs/heads/main"; },
                       .changes = {"ref:refs/heads/main"}};
       }},
      {"RecentMessages", Kind::RepoID,
       [](Env& e, V v) { return ErrOf(e.git->RecentMessages(e.ctx, v, 5)); }, refuses},
      {"CommitTemplate", Kind::RepoID,
       [](Env& e, V v) { return ErrOf(e.git->CommitTemplate(e.ctx, v)); }, refuses},
      // Push preflight and approval.
      {"PreparePushRemote", Kind::Remote,
       [](Env& e, V v) {
         return ErrOf(e.git->PreparePush(
             e.ctx, e.id, {.Kind = model::push_target_kind::Branch, .Remote = v, .Branch = "main"}));
       },
       gitValue(noKey)},
      {"PreparePushBranch", Kind::Ref,
       [](Env& e, V v) {
         return ErrOf(e.git->PreparePush(
             e.ctx, e.id, {.Kind = model::push_target_kind::Head, .Remote = "origin", .Branch = v}));
       },
       gitValue(noKey)},
      {"PreparePushTag", Kind::Ref,
       [](Env& e, V v) {
         return ErrOf(e.git->PreparePush(
             e.ctx, e.id, {.Kind = model::push_target_kind::Tag, .Remote = "origin", .Tag = v}));
       },
       gitValue(noKey)},
      {"PushPreflightRemote", Kind::Remote,
       [](Env& e, V v) { return ErrOf(e.git->PushPreflight(e.ctx, e.id, v, "main")); },
       gitValue(noKey)},
      {"PushPreflightBranch", Kind::Ref,
       [](Env& e, V v) { return ErrOf(e.git->PushPreflight(e.ctx, e.id, "origin", v)); },
       gitValue(noKey)},
      {"ConfirmPush", Kind::Remote,
       [](Env& e, V v) {
         model::PushPlan plan{.RepoID = e.id,
                              .Target = {.Kind = model::push_target_kind::Branch,
                                         .Remote = v,
                                         .Branch = "main"}};
         return ErrOf(e.git->ConfirmPush(e.ctx, plan, {.AcceptWarnings = true}));
       },
       gitValue(noKey)},
      // Fetch, pull and push.
      {"Fetch", Kind::Remote,
       [](Env& e, V v) { return e.git->Fetch(e.ctx, {.RepoID = e.id, .Remote = v}); },
       gitValue(trackingRefs)},
      {"FetchTags", Kind::Remote, [](Env& e, V v) { return e.git->FetchTags(e.ctx, e.id, v); },
       gitValue(noKey)},
      {"PruneRemote", Kind::Remote,
       [](Env& e, V v) { return e.git->PruneRemote(e.ctx, e.id, v); }, gitValue(trackingRefs)},
      {"PullRemote", Kind::Remote,
       [](Env& e, V v) { return e.git->Pull(e.ctx, {.RepoID = e.id, .Remote = v}); },
       gitValue(trackingRefs)},
      {"PullBranch", Kind::Ref,
       [](Env& e, V v) {
         return e.git->Pull(e.ctx, {.RepoID = e.id, .Remote = "origin", .Branch = v});
       },
       gitValue(trackingRefs)},
      {"PushRemote", Kind::Remote,
       [](Env& e, V v) {
         auto a = e.approval({.Kind = model::push_target_kind::Branch, .Remote = v, .Branch = "main"});
         return e.git->Push(e.ctx, {.RepoID = e.id, .Remote = v, .Branch = "main", .Approval = a});
       },
       gitValue([](V v, const std::string& key) {
         return v == "origin" &&
                (key == "remote:refs/heads/main" || key == "ref:refs/remotes/origin/main");
       })},
      {"PushBranchRemote", Kind::Remote,
       [](Env& e, V v) {
         auto a = e.approval({.Kind = model::push_target_kind::Head, .Remote = v, .Branch = "up"});
         return e.git->PushBranch(e.ctx, e.id, v, "up", a);
       },
       gitValue([](V v, const std::string& key) {
         return v == "origin" &&
                (key == "remote:refs/heads/up" || key == "ref:refs/remotes/origin/up");
       })},
      {"PushBranchName", Kind::Ref,
       [](Env& e, V v) {
         auto a = e.approval({.Kind = model::push_target_kind::Head, .Remote = "origin", .Branch = v});
         return e.git->PushBranch(e.ctx, e.id, "origin", v, a);
       },
       gitValue(remoteBranch)},
      {"DeleteRemoteBranchRemote", Kind::Remote,
       [](Env& e, V v) { return e.git->DeleteRemoteBranch(e.ctx, e.id, v, "x"); },
       gitValue([](V v, const std::string& key) {
         return v == "origin" && (key == "remote:refs/heads/x" || key == "ref:refs/remotes/origin/x");
       })},
      {"DeleteRemoteBranchName", Kind::Ref,
       [](Env& e, V v) { return e.git->DeleteRemoteBranch(e.ctx, e.id, "origin", v); },
       gitValue(remoteBranch)},
      // Branches, merges and the rest.
      {"Branches", Kind::RepoID, [](Env& e, V v) { return ErrOf(e.git->Branches(e.ctx, v)); },
       refuses},
      {"BranchCount", Kind::Revision,
       [](Env& e, V v) { return ErrOf(e.git->BranchCount(e.ctx, e.id, v)); }, gitValue(noKey)},
      {"BranchCreate", Kind::Ref,
       [](Env& e, V v) {
         return e.git->Branch(e.ctx, {.RepoID = e.id, .Name = v, .Start = "HEAD"});
       },
       gitValue([](V v, const std::string& key) {
         return key == "ref:refs/heads/" + v || key == "git:HEAD";  // made and switched to
       })},
      {"BranchCreateStart", Kind::Revision,
       [](Env& e, V v) {
         return e.git->Branch(e.ctx, {.RepoID = e.id, .Name = "nb", .Start = v});
       },
       [](const std::string& v) {
         // Made and switched to, tracking start when it is a remote branch.
         auto made = [](V, const std::string& key) {
           return key == "ref:refs/heads/nb" || key == "git:HEAD" || key == "git:config" ||
                  key.starts_with("tree:") || key.starts_with("index:");
         };
         // A blank start point means no start point: the branch is made at HEAD.
         if (!v.empty() && base::TrimSpace(v).empty()) {
           return Expect{.may = [made](const std::string& key) { return made("", key); }};
         }
         return gitValue(made)(v);
       }},
      {"BranchDelete", Kind::Ref,
       [](Env& e, V v) {
         return e.git->Branch(e.ctx, {.RepoID = e.id, .Name = v, .Delete = true, .Force = true});
       },
       gitValue([](V v, const std::string& key) {
         return key == "ref:refs/heads/" + v || key == "git:config";
       })},
      {"BranchRenameFrom", Kind::Ref,
       [](Env& e, V v) {
         return e.git->Branch(e.ctx, {.RepoID = e.id, .Name = v, .NewName = "renamed"});
       },
       gitValue([](V v, const std::string& key) {
         return key == "ref:refs/heads/" + v || key == "ref:refs/heads/renamed" ||
                key == "git:config" || (v == "main" && key == "git:HEAD");
       })},
      {"BranchRenameTo", Kind::Ref,
       [](Env& e, V v) {
         return e.git->Branch(e.ctx, {.RepoID = e.id, .Name = "x", .NewName = v});
       },
       gitValue([](V v, const std::string& key) {
         return key == "ref:refs/heads/" + v || key == "ref:refs/heads/x" || key == "git:config";
       })},
      {"BranchSwitch", Kind::Ref,
       [](Env& e, V v) { return e.git->Branch(e.ctx, {.RepoID = e.id, .Name = v}); },
       gitValue([](V v, const std::string& key) {
         return key == "git:HEAD" || key.starts_with("tree:") || key.starts_with("index:") ||
                key == "ref:refs/heads/" + v;
       })},
      {"Merge", Kind::Revision, [](Env& e, V v) { return e.git->Merge(e.ctx, e.id, v); },
       gitValue(anyLocal)},
      {"MergeInto", Kind::Ref,
       [](Env& e, V v) { return e.git->MergeInto(e.ctx, e.id, v, {}); }, gitValue(anyLocal)},
      {"PreviewMerge", Kind::Ref,
       [](Env& e, V v) { return ErrOf(e.git->PreviewMerge(e.ctx, e.id, v)); }, gitValue(noKey)},
      {"Rebase", Kind::Revision, [](Env& e, V v) { return e.git->Rebase(e.ctx, e.id, v); },
       gitValue(anyLocal)},
      {"CherryPick", Kind::Revision,
       [](Env& e, V v) { return e.git->CherryPick(e.ctx, e.id, v); }, gitValue(anyLocal)},
      {"CherryPickMany", Kind::Revision,
       [](Env& e, V v) { return e.git->CherryPickMany(e.ctx, e.id, {"HEAD~1", v}); },
       sequence},
      {"Revert", Kind::Revision, [](Env& e, V v) { return e.git->Revert(e.ctx, e.id, v); },
       gitValue(anyLocal)},
      {"RevertMany", Kind::Revision,
       [](Env& e, V v) { return e.git->RevertMany(e.ctx, e.id, {v, "HEAD"}); },
       sequence},
      {"RevertMerge", Kind::Revision,
       [](Env& e, V v) { return e.git->RevertMerge(e.ctx, e.id, v, 1); }, gitValue(anyLocal)},
      // History.
      {"HistoryBranch", Kind::Revision,
       [](Env& e, V v) { return ErrOf(e.git->History(e.ctx, {.RepoID = e.id, .Branch = v})); },
       gitValue(noKey)},
      {"HistoryPath", Kind::File,
       [](Env& e, V v) {
         auto page = e.git->History(e.ctx, {.RepoID = e.id, .Path = v});
         if (page && isFile(v)) {
           EXPECT_EQ(page->Commits.size(), 1u) << "only the first commit";
         }
         return ErrOf(page);
       },
       reads},
      {"HistoryFilters", Kind::Filter,
       [](Env& e, V v) {
         for (auto req : {model::HistoryRequest{.Grep = v}, model::HistoryRequest{.Author = v},
                          model::HistoryRequest{.Content = v}, model::HistoryRequest{.Since = v},
                          model::HistoryRequest{.Until = v}}) {
           req.RepoID = e.id;
           (void)e.git->History(e.ctx, req);
         }
         return base::Err(nullptr);
       },
       readsAnything},
      {"CommitDetail", Kind::Revision,
       [](Env& e, V v) { return ErrOf(e.git->CommitDetail(e.ctx, e.id, v)); }, gitValue(noKey)},
      {"CommitDetailWhitespace", Kind::Revision,
       [](Env& e, V v) { return ErrOf(e.git->CommitDetailWhitespace(e.ctx, e.id, v, true)); },
       gitValue(noKey)},
      {"Reflog", Kind::RepoID, [](Env& e, V v) { return ErrOf(e.git->Reflog(e.ctx, v, 5)); },
       refuses},
      {"CheckoutDetached", Kind::Revision,
       [](Env& e, V v) { return e.git->CheckoutDetached(e.ctx, e.id, v); },
       gitValue([](V, const std::string& key) {
         return key == "git:HEAD" || key.starts_with("tree:") || key.starts_with("index:");
       })},
      {"UndoCommit", Kind::RepoID, [](Env& e, V v) { return e.git->UndoCommit(e.ctx, v); },
       refuses},
      // Stashes.
      {"Stashes", Kind::RepoID, [](Env& e, V v) { return ErrOf(e.git->Stashes(e.ctx, v)); },
       refuses},
      {"StashFiles", Kind::StashRef,
       [](Env& e, V v) { return ErrOf(e.git->StashFiles(e.ctx, e.id, v)); }, gitValue(noKey)},
      {"StashFileCount", Kind::StashRef,
       [](Env& e, V v) { return ErrOf(e.git->StashFileCount(e.ctx, e.id, v)); }, gitValue(noKey)},
      {"StashBranchRef", Kind::StashRef,
       [](Env& e, V v) { return e.git->StashBranch(e.ctx, e.id, v, "nb"); }, gitValue(anyLocal)},
      {"StashBranchName", Kind::Ref,
       [](Env& e, V v) { return e.git->StashBranch(e.ctx, e.id, "stash@{0}", v); },
       gitValue(anyLocal)},
      {"StashPushPaths", Kind::File,
       [](Env& e, V v) { return e.git->Stash(e.ctx, {.RepoID = e.id, .Paths = {v}}); },
       changesFile({"tree", "index"}, {"ref:refs/stash"})},
      {"StashApply", Kind::StashRef,
       [](Env& e, V v) { return e.git->Stash(e.ctx, {.RepoID = e.id, .Ref = v}); },
       gitValue(anyLocal)},
      {"StashDrop", Kind::StashRef,
       [](Env& e, V v) { return e.git->Stash(e.ctx, {.RepoID = e.id, .Ref = v, .Drop = true}); },
       gitValue([](V v, const std::string& key) {
         return v == "stash@{0}" && (key == "ref:refs/stash" || key.starts_with("snap:"));
       })},
      // Resets and operations in progress.
      {"ResetSoft", Kind::Revision, [](Env& e, V v) { return e.git->ResetSoft(e.ctx, e.id, v); },
       gitValue(anyLocal)},
      {"ResetMixed", Kind::Revision,
       [](Env& e, V v) { return ErrOf(e.git->ResetMixed(e.ctx, e.id, v)); },
       gitValue([](V, const std::string& k) { return anyLocal("", k) || k.starts_with("snap:"); })},
      {"ResetHard", Kind::Revision,
       [](Env& e, V v) { return ErrOf(e.git->ResetHard(e.ctx, e.id, v)); },
       gitValue([](V, const std::string& k) { return anyLocal("", k) || k.starts_with("snap:"); })},
      {"ContinueOperation", Kind::RepoID,
       [](Env& e, V v) { return e.git->ContinueOperation(e.ctx, v); }, refuses},
      {"SkipOperation", Kind::RepoID, [](Env& e, V v) { return e.git->SkipOperation(e.ctx, v); },
       refuses},
      {"AbortOperation", Kind::RepoID,
       [](Env& e, V v) { return ErrOf(e.git->AbortOperation(e.ctx, v)); }, refuses},
      {"StartBisect", Kind::Revision,
       [](Env& e, V v) { return e.git->StartBisect(e.ctx, e.id, v); },
       gitValue([](V, const std::string& key) {
         return key.starts_with("git:BISECT") || key.starts_with("ref:refs/bisect/") ||
                key == "git:HEAD" || key.starts_with("tree:") || key.starts_with("index:");
       })},
      {"BisectMark", Kind::Mark, [](Env& e, V v) { return e.git->BisectMark(e.ctx, e.id, v); },
       refuses, startBisect},
      {"BisectMarkRevMark", Kind::Mark,
       [](Env& e, V v) { return e.git->BisectMarkRev(e.ctx, e.id, "HEAD~2", v); }, refuses,
       startBisect},
      {"BisectMarkRev", Kind::Revision,
       [](Env& e, V v) { return e.git->BisectMarkRev(e.ctx, e.id, v, "good"); },
       gitValue([](V, const std::string& key) {
         return key.starts_with("git:BISECT") || key.starts_with("ref:refs/bisect/") ||
                key == "git:HEAD" || key.starts_with("tree:") || key.starts_with("index:");
       }),
       startBisect},
      // Locks and discards.
      {"Locks", Kind::RepoID, [](Env& e, V v) { return ErrOf(e.git->Locks(e.ctx, v)); }, refuses},
      {"ClearLocks", Kind::RepoID, [](Env& e, V v) { return e.git->ClearLocks(e.ctx, v).Err; },
       refuses},
      {"BatchDiscard", Kind::File,
       [](Env& e, V v) {
         auto out = e.git->BatchDiscard(e.ctx, e.id, {v});
         if (isFile(v)) {
           EXPECT_EQ(out.Outcome.Succeeded, std::vector<std::string>{v});
         }
         return out.Err;
       },
       changesFile({"tree"}, {})},
      {"Discard", Kind::File, [](Env& e, V v) { return ErrOf(e.git->Discard(e.ctx, e.id, v)); },
       tree},
      {"DiscardHunk", Kind::File,
       [](Env& e, V v) { return ErrOf(e.git->DiscardHunk(e.ctx, e.id, v, 0, "")); }, tree},
      {"DiscardLines", Kind::File,
       [](Env& e, V v) {
         return ErrOf(e.git->DiscardLines(e.ctx, e.id, v, 0, e.changedLines(v, false), ""));
       },
       tree},
      {"DiscardPlan", Kind::File,
       [](Env& e, V v) { return ErrOf(e.git->DiscardPlan(e.ctx, e.id, v, {{.Hunk = 0}}, "")); },
       tree},
      {"PendingBatch", Kind::RepoID,
       [](Env& e, V v) {
         auto p = e.git->PendingBatch(v);
         if (p) {
           EXPECT_FALSE(p->Found);
         }
         return base::Err(nullptr);
       },
       readsAnything},
      {"ClearBatchJournal", Kind::RepoID,
       [](Env& e, V v) { return e.git->ClearBatchJournal(v); }, readsAnything},
      // Recent repositories and snapshots.
      {"ForgetRecent", Kind::OpenPath, [](Env& e, V v) { return e.git->ForgetRecent(e.ctx, v); },
       readsAnything},
      {"Snapshots", Kind::RepoID,
       [](Env& e, V v) {
         auto s = e.git->Snapshots(v);
         if (s) {
           EXPECT_TRUE(s->empty());
         }
         return base::Err(nullptr);
       },
       readsAnything, makeSnapshot},
      {"PurgeExpiredSnapshots", Kind::RepoID,
       [](Env& e, V v) { return ErrOf(e.git->PurgeExpiredSnapshots(v)); }, readsAnything,
       makeSnapshot},
      {"SnapshotDetail", Kind::SnapshotID,
       [](Env& e, V v) { return ErrOf(e.git->SnapshotDetail(e.id, v)); }, refuses, makeSnapshot},
      {"DeleteSnapshot", Kind::SnapshotID,
       [](Env& e, V v) { return e.git->DeleteSnapshot(e.id, v); }, refuses, makeSnapshot},
      {"ExportSnapshotID", Kind::SnapshotID,
       [](Env& e, V v) { return e.git->ExportSnapshot(e.id, v, e.sandbox.Join("out")); }, refuses,
       makeSnapshot},
      {"ExportSnapshotDestination", Kind::Destination,
       [](Env& e, V v) { return e.git->ExportSnapshot(e.id, e.snapshotID, v); },
       [](V v) {
         // Exactly the chosen file is written, under its literal name.
         std::string name = v.starts_with("{S}/") ? v.substr(4) : "";
         bool writable = !name.empty() && name.find('/') == std::string::npos;
         return Expect{.must = writable ? Must::Succeed : Must::Either,
                       .may = [name](const std::string& k) { return k == "out:" + name; },
                       .changes = writable ? std::vector<std::string>{"out:" + name}
                                           : std::vector<std::string>{}};
       },
       makeSnapshot},
      {"Restore", Kind::SnapshotID, [](Env& e, V v) { return e.git->Restore(e.ctx, e.id, v); },
       refuses, makeSnapshot},
  };
  return r;
}

// ---- The driver ------------------------------------------------------------------

void expectNoSecret(std::string_view what, std::string_view text) {
  for (std::string_view secret : {kSecret, kToken}) {
    EXPECT_EQ(text.find(secret), std::string_view::npos) << what << " holds a secret: " << text;
  }
}

class HostileInputTest : public ::testing::TestWithParam<Row> {
 protected:
  HostileInputTest() : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()) {}

  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
};

TEST_P(HostileInputTest, ChangesExactlyWhatItNames) {
  const Row& row = GetParam();
  std::unique_ptr<Env> env;
  std::optional<State> before;  // the state of env as the last row left it
  for (const std::string& raw : valuesOf(row.kind)) {
    SCOPED_TRACE(base::Quote(raw));
    // A copy is reused until a value changes it.
    if (!env || !before) {
      if (env) {
        env->reset();
      } else {
        env = std::make_unique<Env>();
      }
      if (row.setup) row.setup(*env);
      if (::testing::Test::HasFatalFailure()) return;
      before = capture(env->sandbox.Path(), *env->git, env->id);
    }
    const std::string v = env->expand(raw);
    env->log.handler->TakeLines();
    base::Err err = row.run(*env, v);
    State after = capture(env->sandbox.Path(), *env->git, env->id);
    const std::set<std::string> changed = changedKeys(*before, after);
    before = std::move(after);
    const Expect want = row.expect(raw);

    if (err) {
      EXPECT_NE(want.must, Must::Succeed) << err.what();
      for (const std::string& k : changed) {
        EXPECT_TRUE(want.leftOnFailure(k)) << "a failure changed " << base::Quote(k);
      }
      expectNoSecret("error", err.what());
    } else {
      EXPECT_NE(want.must, Must::Refuse) << "accepted";
      for (const std::string& k : changed) EXPECT_TRUE(want.may(k)) << "changed " << base::Quote(k);
      for (const std::string& k : want.changes)
        EXPECT_TRUE(changed.contains(k)) << "left " << base::Quote(k);
    }
    for (const std::string& line : env->log.handler->TakeLines()) expectNoSecret("log line", line);
    if (auto out = env->git->Output(env->ctx, env->id, 0)) {
      for (const auto& rec : *out) {
        expectNoSecret("command", base::Join(rec.Args, " "));
        expectNoSecret("command error", rec.Stderr);
      }
    }
    if (!changed.empty()) before.reset();
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, HostileInputTest, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
}  // namespace larkspire::service
