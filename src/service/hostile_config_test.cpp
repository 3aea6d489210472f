// The everyday loop, and the snapshot round trips the round-trip table does
// not hold (mixed reset, branch delete), under a user configuration that
// changes what git prints and how it applies patches. Each run builds the same
// repository with fixed commit times, drives the service as the screens do and
// writes everything the service returned into a transcript; the transcript
// under the hostile configuration, put in the repository's configuration or in
// the global one, must equal the transcript under the defaults.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/strings.h"
#include "model/branch.h"
#include "model/commit.h"
#include "model/history.h"
#include "model/staging.h"
#include "model/stash.h"
#include "model/status.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "testing/isolation.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"

namespace larkspire::service {
namespace {

using testing::TempRepo;

// The settings of the list, and a few more that change git's output
// the same way: colour per command, blank context lines, copy detection and
// the pattern syntax of searches.
const std::pair<std::string, std::string> kHostile[] = {
    {"diff.noprefix", "true"},
    {"diff.mnemonicPrefix", "true"},
    {"diff.context", "0"},
    {"log.decorate", "full"},
    {"log.showSignature", "true"},
    {"color.ui", "always"},
    {"status.showUntrackedFiles", "no"},
    {"apply.whitespace", "error-all"},
    {"core.quotePath", "true"},
    {"status.renames", "false"},
    {"color.diff", "always"},
    {"color.status", "always"},
    {"color.branch", "always"},
    {"diff.suppressBlankEmpty", "true"},
    {"diff.renames", "copies"},
    {"grep.patternType", "fixed"},
};

std::string hostileText() {
  std::string out;
  for (const auto& [key, value] : kHostile) {
    const size_t dot = key.find('.');
    out += "[" + key.substr(0, dot) + "]\n\t" + key.substr(dot + 1) + " = " + value + "\n";
  }
  return out;
}

enum class Where { Nowhere, Repository, Global };

// Everything the service returned, one line per fact.
class Transcript {
 public:
  void Add(const std::string& line) { text_ += line + "\n"; }
  const std::string& Text() const { return text_; }

  template <class T>
  bool Ok(const std::string& step, const base::Result<T>& r) {
    if (!r) Add(step + " failed: " + r.error().what());
    return r.has_value();
  }
  void Done(const std::string& step, const base::Err& err) {
    Add(step + (err ? " failed: " + err.what() : " ok"));
  }

  void Status(const model::Worktree& w) {
    Add(fmt::format("status branch={} head={} detached={} unborn={} staged={} unstaged={}",
                    w.Branch, w.Head, w.Detached, w.Unborn, w.Staged, w.Unstaged));
    for (const auto& c : w.Changes) {
      Add(fmt::format("  {} <- {} [{}{}] {} +{} -{}", base::Quote(c.Path), base::Quote(c.OldPath),
                      c.Index, c.Worktree, c.StatusLetter, c.Additions, c.Deletions));
    }
  }

  void Diff(const model::Diff& d) {
    Add(fmt::format("diff {} {} -> {} modes {} {} binary={} new={} oids {} {}", base::Quote(d.Path),
                    base::Quote(d.OldPath), base::Quote(d.NewPath), d.OldMode, d.NewMode, d.Binary,
                    d.NewFile, d.OldOID, d.NewOID));
    for (const auto& h : d.Hunks) {
      Add("  " + base::Quote(h.Header));
      for (const auto& l : h.Lines) {
        Add(fmt::format("  {}{} {} {}", static_cast<char>(l.Kind), base::Quote(l.Text), l.OldNo,
                        l.NewNo));
      }
    }
  }

  void Commit(const model::CommitInfo& c) {
    Add(fmt::format("commit {} {} {} {} parents={} refs={} graph={}", c.Hash, c.Short, c.Author,
                    base::Quote(c.Subject), base::Join(c.Parents, ","), base::Join(c.Refs, ","),
                    base::Quote(c.Graph)));
  }

  void Detail(const model::CommitDetail& d) {
    Commit(d);
    Add(fmt::format("  body={} signature={} signer={}", base::Quote(d.Body), d.Signature,
                    d.Signer));
    for (const auto& f : d.Files) {
      Add(fmt::format("  file {} {} +{} -{} binary={}", base::Quote(f.Path), f.Status, f.Additions,
                      f.Deletions, f.Binary));
    }
    for (const auto& diff : d.Diffs) Diff(diff);
  }

 private:
  std::string text_;
};

class HostileConfigTest : public ServiceRepoFixture, public ::testing::WithParamInterface<Where> {
 protected:
  // The whole loop in a fresh repository under the configuration of where.
  std::string runLoop(Where where) {
    std::optional<testing::ScopedEnv> global;
    if (where == Where::Global) {
      const std::string file = scratch_.Join("hostile-gitconfig");
      // The test process's own global settings (the default branch) stay.
      base::Err err = base::WriteFileAtomic(
          file,
          "[include]\n\tpath = " + testing::IsolationRoot() + "/home/.gitconfig\n" + hostileText(),
          0600);
      EXPECT_FALSE(err) << err.what();
      global.emplace("GIT_CONFIG_GLOBAL", file.c_str());
    }
    TempRepo r;
    r.Git({"config", "user.name", "Tester"});
    r.Git({"config", "user.email", "tester@example.com"});
    if (where == Where::Repository) r.Write(".git/config", r.Read(".git/config") + hostileText());
    Transcript t;
    loop(r, t);
    return t.Text();
  }

  void loop(const TempRepo& r, Transcript& t) {
    const auto ctx = base::Context::Background();
    // Two hunks far apart, a blank context line, trailing blanks that
    // apply.whitespace=error-all refuses, a non-ASCII name, a rename.
    std::string base, changed;
    for (int i = 1; i <= 20; ++i) {
      const std::string line = i == 3 ? "\n" : "line " + std::to_string(i) + "\n";
      base += line;
      changed += i == 2 ? "line two  \nadded  \n" : i == 18 ? "line eighteen \n" : line;
    }
    r.Write("a.txt", base);
    r.Write("caf\xc3\xa9.txt", "caf\xc3\xa9\n\nmilk\nsugar\n");
    r.Write("old.txt", "a file that moves\nwith its lines\nall of them\n");
    r.Write("ignored-by-status.txt", "untracked\n");
    r.Git({"add", "a.txt", "caf\xc3\xa9.txt", "old.txt"});
    r.Git({"commit", "-q", "-m", "first"});
    r.Write("a.txt", changed);
    r.Write("caf\xc3\xa9.txt", "caf\xc3\xa9 au lait \n\nmilk\nsugar\n");
    r.Git({"mv", "old.txt", "new.txt"});

    auto opened = git_->Open(ctx, r.Root());
    if (!t.Ok("open", opened)) return;
    const std::string id = opened->ID;
    id_ = id;
    t.Add("open branch=" + opened->Branch + " head=" + opened->Head);

    auto status = [&] {
      auto s = git_->Status(ctx, id);
      if (!t.Ok("status", s)) return;
      auto enriched = git_->EnrichChangeStats(ctx, id, s->Changes);
      s->Changes = enriched.Changes;
      t.Status(*s);
    };
    auto diff = [&](const std::string& path, bool staged) {
      auto d = git_->Diff(ctx, {.RepoID = id,
                                .Path = path,
                                .Staged = staged,
                                .Context = -1,
                                .OldRev = {},
                                .NewRev = {},
                                .NoTruncate = false,
                                .IgnoreWhitespace = false});
      if (!t.Ok("diff " + path, d)) return model::Diff{};
      t.Diff(*d);
      return *d;
    };
    status();

    // A hunk, then one line of the other hunk, then the file out again.
    model::Diff shown = diff("a.txt", false);
    t.Done("stage hunk", stage("a.txt", 0, {}, false, shown.Fingerprint));
    diff("a.txt", true);
    shown = diff("a.txt", false);
    int64_t added = 0;
    if (!shown.Hunks.empty()) {
      const auto& lines = shown.Hunks[0].Lines;
      while (added < static_cast<int64_t>(lines.size()) && lines[added].Kind != '+') ++added;
    }
    t.Done("stage line", stage("a.txt", 0, {added}, false, shown.Fingerprint));
    diff("a.txt", true);
    diff("a.txt", false);
    shown = diff("a.txt", true);
    t.Done("unstage hunk", stage("a.txt", 0, {}, true, shown.Fingerprint));
    diff("a.txt", true);
    t.Done("unstage file", stage("a.txt", -1, {}, true, {}));
    t.Done("stage file", stage("caf\xc3\xa9.txt", -1, {}, false, {}));
    status();

    auto made = git_->Commit(ctx, {.RepoID = id,
                                   .Message = "second change",
                                   .Amend = false,
                                   .Signoff = false,
                                   .StageAll = false,
                                   .NoVerify = false});
    if (t.Ok("commit", made)) {
      t.Add("commit " + made->Hash + " " + made->Short + " " + made->Subject +
            " files=" + std::to_string(made->Files));
    }
    status();

    for (const std::string grep : {"", "s.cond"}) {
      model::HistoryRequest req;
      req.RepoID = id;
      req.Limit = 10;
      req.Grep = grep;
      auto page = git_->History(ctx, req);
      if (!t.Ok("history", page)) continue;
      t.Add("history grep=" + grep + " more=" + (page->HasMore ? "yes" : "no"));
      for (const auto& c : page->Commits) t.Commit(c);
    }
    auto detail = git_->CommitDetail(ctx, id, "HEAD");
    if (t.Ok("detail", detail)) t.Detail(*detail);

    // A stash of everything, untracked files included, and back.
    model::StashRequest push;
    push.RepoID = id;
    push.Message = "wip";
    push.IncludeUntracked = true;
    t.Done("stash push", git_->Stash(ctx, push));
    status();
    auto stashes = git_->Stashes(ctx, id);
    if (t.Ok("stashes", stashes)) {
      for (const auto& s : *stashes) t.Add("stash " + s.Ref + " " + s.Message);
    }
    auto files = git_->StashFiles(ctx, id, "stash@{0}");
    if (t.Ok("stash files", files)) {
      for (const auto& f : *files) t.Add("  stash file " + base::Quote(f.Path) + " " + f.Status);
    }
    model::StashRequest pop;
    pop.RepoID = id;
    pop.Ref = "stash@{0}";
    pop.Pop = true;
    t.Done("stash pop", git_->Stash(ctx, pop));
    status();

    // A branch made and switched to, and back.
    auto branch = [&](const std::string& name, const std::string& start, bool del) {
      model::BranchRequest req;
      req.RepoID = id;
      req.Name = name;
      req.Start = start;
      req.Delete = req.Force = del;
      return git_->Branch(ctx, req);
    };
    t.Done("branch create", branch("topic", "HEAD~1", false));
    t.Done("branch switch", branch("main", "", false));
    auto branches = git_->Branches(ctx, id);
    if (t.Ok("branches", branches)) {
      for (const auto& b : *branches) {
        t.Add("branch " + b.Name + " " + b.Hash + " current=" + (b.Current ? "yes" : "no"));
      }
    }

    // A mixed reset that drops a staged version the work tree does not
    // hold, and its restore.
    r.Write("new.txt", "staged version\n");
    r.Git({"add", "new.txt"});
    r.Write("new.txt", "work-tree version\n");
    const std::string index = r.Git({"ls-files", "--stage"});
    auto reset = git_->ResetMixed(ctx, id, "HEAD");
    if (t.Ok("reset mixed", reset)) {
      t.Add("reset mixed snapshot=" + std::string(reset->ID.empty() ? "none" : reset->Kind));
      if (!reset->ID.empty()) t.Done("restore reset", git_->Restore(ctx, id, reset->ID));
    }
    t.Add(std::string("index after restore ") +
          (r.Git({"ls-files", "--stage"}) == index ? "as before" : "differs"));

    // A forced delete of an unmerged branch, and its restore.
    const std::string topicTip = r.Git({"rev-parse", "topic"});
    r.Git({"commit", "-q", "--allow-empty", "-m", "on main"});
    t.Done("branch delete", branch("topic", "", true));
    auto snaps = git_->Snapshots(id);
    if (t.Ok("snapshots", snaps)) {
      for (const auto& s : *snaps) {
        if (s.Action != "branch-delete") continue;
        t.Done("restore branch", git_->Restore(ctx, id, s.ID));
      }
    }
    auto tip = testing::RunGit(r.Root(), {"rev-parse", "--verify", "-q", "topic"});
    t.Add("topic after restore " + std::string(tip.Stdout == topicTip ? "at its tip" : "lost"));
  }

  // Commits made at a fixed time have the same ids in every run.
  testing::ScopedEnv authorDate_{"GIT_AUTHOR_DATE", "1700000000 +0000"};
  testing::ScopedEnv committerDate_{"GIT_COMMITTER_DATE", "1700000000 +0000"};
};

TEST_P(HostileConfigTest, EverydayLoopAndRoundTripsMatchTheDefaults) {
  const std::string clean = runLoop(Where::Nowhere);
  ASSERT_EQ(clean.find("failed"), std::string::npos) << clean;
  EXPECT_EQ(runLoop(GetParam()), clean);
}

INSTANTIATE_TEST_SUITE_P(Config, HostileConfigTest,
                         ::testing::Values(Where::Repository, Where::Global), [](const auto& info) {
                           return info.param == Where::Repository ? "RepositoryConfig"
                                                                  : "GlobalConfig";
                         });

}  // namespace
}  // namespace larkspire::service
