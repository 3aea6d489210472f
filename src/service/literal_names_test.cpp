// File names are literal in every operation that takes one: each acts on
// exactly the named file, never on a neighbour that differs by blanks, never
// on what the name would mean as an option, a pathspec or an object name.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "base/strings.h"
#include "service/recovery/recovery_fixture.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

// Requests name only the fields that matter; GCC 12 would warn about every
// field a designated initializer leaves out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::service {
namespace {

using testing::ErrOf;

using ::larkspire::testing::IsOk;

// Names with blanks at either end or only blanks, a tab, a line feed, the
// look of an option, of "--", of an index object name and of pathspec magic,
// and names that are and are not UTF-8.
const std::vector<std::string> kNames = {" lead", "trail ",      "tab\t",   "   ",
                                         "-rf",   "--",          "0:x.png", ":(glob)*",
                                         "a\nb",  "caf\xC3\xA9", "bad\xFF"};
// What a trimmed or reinterpreted name would hit instead.
const std::vector<std::string> kNeighbourFiles = {"lead", "trail", "tab", "x.png", "a", "b"};

std::string oldText(size_t i) {
  return fmt::format("old {}\n", i);
}
std::string newText(size_t i) {
  return fmt::format("new {}\n", i);
}

// The names in a folder.
std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename());
  return out;
}

base::Err batchErr(const model::BatchOutcome& out, const base::Err& err, const std::string& name) {
  if (err) return err;
  if (out.Succeeded != std::vector<std::string>{name}) return base::New("not done as one path");
  return nullptr;
}

class ServiceLiteralNamesTest : public RecoveryFixture {
 protected:
  // Neighbours first, then one commit per name (so that a file's history is
  // its own commit), then every file changed in the work tree.
  void SetUp() override {
    RecoveryFixture::SetUp();
    for (const std::string& n : kNeighbourFiles) repo_.Write(n, "neighbour " + n + "\n");
    repo_.Commit("neighbours");
    for (size_t i = 0; i < kNames.size(); ++i) {
      repo_.Write(kNames[i], oldText(i));
      repo_.Git({"--literal-pathspecs", "add", "--", kNames[i]});
      repo_.Git({"commit", "-q", "-m", fmt::format("add {}", i)});
    }
    base_ = repo_.Head();
    open();
  }

  // Every file changed in the work tree, nothing staged, no stash.
  void changeAll() {
    repo_.Git({"reset", "-q", "--hard", base_});
    repo_.Git({"stash", "clear"});
    for (size_t i = 0; i < kNames.size(); ++i) repo_.Write(kNames[i], newText(i));
    for (const std::string& n : kNeighbourFiles) repo_.Write(n, "changed " + n + "\n");
  }

  void stage(const std::string& name) { repo_.Git({"--literal-pathspecs", "add", "--", name}); }

  // Index entries by path, and the work tree.
  struct state {
    std::map<std::string, std::string> index;
    std::map<std::string, treeEntry> tree;
  };
  state read() const {
    state s;
    const std::string listing = repo_.Git({"ls-files", "--stage", "-z"});
    for (std::string_view rest = listing; !rest.empty();) {
      const size_t nul = rest.find('\0');
      const std::string_view entry = rest.substr(0, nul);
      rest.remove_prefix(nul == std::string_view::npos ? rest.size() : nul + 1);
      const size_t tab = entry.find('\t');
      s.index[std::string(entry.substr(tab + 1))] = entry.substr(0, tab);
    }
    s.tree = readTree(repo_.Root());
    return s;
  }

  std::string indexed(const std::string& name) const {
    auto r = testing::RunGit(repo_.Root(), {"cat-file", "blob", ":0:" + name});
    return r.ExitStatus == 0 ? r.Stdout : "<absent>";
  }

 public:
  // One way to change a file, run on each name in turn.
  struct Change {
    std::string name;
    std::function<base::Err(ServiceLiteralNamesTest&, const std::string&)> run;
    bool staged = false;         // the file is staged first
    bool indexNew, worktreeNew;  // which side holds the new text afterwards
    bool stashes = false;        // each name's change ends in a stash entry of its own
  };
  // A group of ways, run in one test.
  struct Shard {
    std::string name;
    std::vector<Change> changes;
  };
  static std::vector<Shard> shards();

 protected:
  // Restores the snapshot an action made.
  base::Err restored(const base::Result<model::Snapshot>& snap) {
    if (!snap) return snap.error();
    return git_->Restore(ctx_, id_, snap->ID);
  }

  std::string base_;
};

// The ways, in a few groups: one test per group runs them in parallel, each
// group paying for the repository once.
std::vector<ServiceLiteralNamesTest::Shard> ServiceLiteralNamesTest::shards() {
  using Test = ServiceLiteralNamesTest;
  return {
      {"Stage",
       {
           {"stage the file",
            [](Test& t, const std::string& n) {
              return t.git_->Stage(t.ctx_, {t.id_, n, -1, {}, false, ""});
            },
            false, true, true},
           {"stage its hunk",
            [](Test& t, const std::string& n) {
              return t.git_->Stage(t.ctx_, {t.id_, n, 0, {}, false, ""});
            },
            false, true, true},
           {"stage its lines",
            [](Test& t, const std::string& n) {
              return t.git_->Stage(t.ctx_, {t.id_, n, 0, {0, 1}, false, ""});
            },
            false, true, true},
           {"stage a plan",
            [](Test& t, const std::string& n) {
              return t.git_->StagePlan(t.ctx_, {t.id_, n, {{0, {}}}, false, ""});
            },
            false, true, true},
           {"batch stage",
            [](Test& t, const std::string& n) {
              auto [out, err] = t.git_->BatchStage(t.ctx_, t.id_, {n}, false);
              return batchErr(out, err, n);
            },
            false, true, true},
       }},
      {"Unstage",
       {
           {"unstage the file",
            [](Test& t, const std::string& n) {
              return t.git_->Stage(t.ctx_, {t.id_, n, -1, {}, true, ""});
            },
            true, false, true},
           {"unstage its lines",
            [](Test& t, const std::string& n) {
              return t.git_->Stage(t.ctx_, {t.id_, n, 0, {0, 1}, true, ""});
            },
            true, false, true},
           {"batch unstage",
            [](Test& t, const std::string& n) {
              auto [out, err] = t.git_->BatchStage(t.ctx_, t.id_, {n}, true);
              return batchErr(out, err, n);
            },
            true, false, true},
       }},
      {"Discard",
       {
           {"discard the file",
            [](Test& t, const std::string& n) { return ErrOf(t.git_->Discard(t.ctx_, t.id_, n)); },
            false, false, false},
           {"discard its hunk",
            [](Test& t, const std::string& n) {
              return ErrOf(t.git_->DiscardHunk(t.ctx_, t.id_, n, 0, ""));
            },
            false, false, false},
           {"discard its lines",
            [](Test& t, const std::string& n) {
              return ErrOf(t.git_->DiscardLines(t.ctx_, t.id_, n, 0, {0, 1}, ""));
            },
            false, false, false},
           {"discard a plan",
            [](Test& t, const std::string& n) {
              return ErrOf(t.git_->DiscardPlan(t.ctx_, t.id_, n, {{0, {}}}, ""));
            },
            false, false, false},
           {"batch discard",
            [](Test& t, const std::string& n) {
              auto r = t.git_->BatchDiscard(t.ctx_, t.id_, {n});
              return batchErr(r.Outcome, r.Err, n);
            },
            false, false, false},
       }},
      {"RestoreAndStash",
       {
           {"discard the file, then restore it",
            [](Test& t, const std::string& n) {
              return t.restored(t.git_->Discard(t.ctx_, t.id_, n));
            },
            false, false, true},
           {"discard its lines, then restore them",
            [](Test& t, const std::string& n) {
              return t.restored(t.git_->DiscardLines(t.ctx_, t.id_, n, 0, {0, 1}, ""));
            },
            false, false, true},
           {"batch discard, then restore",
            [](Test& t, const std::string& n) -> base::Err {
              auto r = t.git_->BatchDiscard(t.ctx_, t.id_, {n});
              TRY(batchErr(r.Outcome, r.Err, n));
              if (r.Snapshots.size() != 1) return base::New("no snapshot");
              return t.git_->Restore(t.ctx_, t.id_, r.Snapshots[0].ID);
            },
            false, false, true},
           {"stash the file",
            [](Test& t, const std::string& n) {
              model::StashRequest req;
              req.RepoID = t.id_;
              req.Paths = {n};
              return t.git_->Stash(t.ctx_, req);
            },
            false, false, false, true},
       }},
  };
}

void PrintTo(const ServiceLiteralNamesTest::Shard& shard, std::ostream* os) {
  *os << shard.name;
}

class ServiceLiteralNamesChangeTest
    : public ServiceLiteralNamesTest,
      public ::testing::WithParamInterface<ServiceLiteralNamesTest::Shard> {};

TEST_P(ServiceLiteralNamesChangeTest, EveryChangeTouchesExactlyTheNamedFile) {
  for (const Change& c : GetParam().changes) {
    changeAll();
    for (size_t i = 0; i < kNames.size(); ++i) {
      const std::string& name = kNames[i];
      SCOPED_TRACE(c.name + " " + base::Quote(name));
      if (c.staged) stage(name);
      const state before = read();
      const base::Err err = c.run(*this, name);
      ASSERT_FALSE(err) << err.what();
      state after = read();
      EXPECT_EQ(indexed(name), c.indexNew ? newText(i) : oldText(i));
      EXPECT_EQ(repo_.Read(name), c.worktreeNew ? newText(i) : oldText(i));
      // Nothing else changed.
      after.index[name] = before.index.at(name);
      after.tree[name] = before.tree.at(name);
      EXPECT_EQ(after.index, before.index);
      EXPECT_EQ(after.tree, before.tree);
    }
    if (!c.stashes) continue;
    // Each name's change is a stash entry of its own.
    for (size_t i = 0; i < kNames.size(); ++i) {
      const std::string ref = fmt::format("stash@{{{}}}", kNames.size() - 1 - i);
      EXPECT_EQ(repo_.Git({"diff", "--name-only", "-z", ref + "^", ref}), kNames[i] + '\0');
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, ServiceLiteralNamesChangeTest,
                         ::testing::ValuesIn(ServiceLiteralNamesTest::shards()),
                         [](const ::testing::TestParamInfo<ServiceLiteralNamesTest::Shard>& info) {
                           return info.param.name;
                         });

TEST_F(ServiceLiteralNamesTest, EveryReadShowsExactlyTheNamedFile) {
  changeAll();
  for (size_t i = 0; i < kNames.size(); ++i) {
    const std::string& name = kNames[i];
    SCOPED_TRACE(base::Quote(name));
    const std::string was = std::string(base::TrimSpace(oldText(i)));
    const std::string is = std::string(base::TrimSpace(newText(i)));

    ASSERT_OK_AND_ASSIGN(auto diff, git_->Diff(ctx_, {.RepoID = id_, .Path = name, .Context = 3}));
    EXPECT_EQ(diff.Path, name);
    ASSERT_EQ(diff.Hunks.size(), 1u);
    ASSERT_EQ(diff.Hunks[0].Lines.size(), 2u);
    EXPECT_EQ(diff.Hunks[0].Lines[0].Text, was);
    EXPECT_EQ(diff.Hunks[0].Lines[1].Text, is);

    ASSERT_OK_AND_ASSIGN(auto history, git_->History(ctx_, {.RepoID = id_, .Path = name}));
    ASSERT_EQ(history.Commits.size(), 1u);
    EXPECT_EQ(history.Commits[0].Subject, fmt::format("add {}", i));

    // The index side of an image is its staged copy, whatever the name holds.
    if (name.ends_with(".png")) {
      ASSERT_OK_AND_ASSIGN(auto image, git_->ImageDiff(ctx_, {.RepoID = id_, .Path = name}));
      EXPECT_EQ(image.Old, oldText(i));
      EXPECT_EQ(image.New, newText(i));
      stage(name);
      ASSERT_OK_AND_ASSIGN(auto staged,
                           git_->ImageDiff(ctx_, {.RepoID = id_, .Path = name, .Staged = true}));
      EXPECT_EQ(staged.Old, oldText(i));
      EXPECT_EQ(staged.New, newText(i));
    }
  }
}

// Files named in a commit or the work tree, and the files an export writes
// or an apply reads, are taken by their literal names: each export goes to a
// file named after the source file, trailing blanks included.
TEST_F(ServiceLiteralNamesTest, ExportsAndAppliesUseExactlyTheNamedFiles) {
  testing::TempDir out;
  const std::string saved = out.Join("saved"), patches = out.Join("patches");
  std::filesystem::create_directory(saved);
  std::filesystem::create_directory(patches);
  changeAll();
  std::set<std::string> taken;
  for (size_t i = 0; i < kNames.size(); ++i) {
    const std::string& name = kNames[i];
    SCOPED_TRACE(base::Quote(name));
    taken.insert(name);
    ASSERT_OK_AND_ASSIGN(auto preview, git_->CommitFilePreview(ctx_, id_, base_, name));
    EXPECT_EQ(preview.Path, name);
    EXPECT_EQ(preview.Content, oldText(i));
    base::Err err = git_->SaveCommitFile(ctx_, id_, base_, name, saved + "/" + name);
    ASSERT_FALSE(err) << err.what();
    EXPECT_EQ(*base::ReadFile(saved + "/" + name), oldText(i));
    err = git_->ExportWorktreePatch(ctx_, id_, name, patches + "/" + name);
    ASSERT_FALSE(err) << err.what();
  }
  EXPECT_EQ(namesIn(saved), taken);
  EXPECT_EQ(namesIn(patches), taken);

  // Each patch, read back from its file, changes its own file and no other.
  repo_.Git({"reset", "-q", "--hard", base_});
  for (const std::string& name : taken) {
    SCOPED_TRACE(base::Quote(name));
    const base::Err err = git_->ApplyPatch(ctx_, id_, patches + "/" + name);
    ASSERT_FALSE(err) << err.what();
  }
  for (size_t i = 0; i < kNames.size(); ++i) {
    EXPECT_EQ(repo_.Read(kNames[i]), taken.contains(kNames[i]) ? newText(i) : oldText(i))
        << base::Quote(kNames[i]);
  }
  for (const std::string& n : kNeighbourFiles)
    EXPECT_EQ(repo_.Read(n), "neighbour " + n + "\n") << n;

  // A bundle saved under a name with blanks is found and fetched by it.
  const std::vector<std::string> bundles = {"repo.bundle ", "   "};
  for (size_t i = 0; i < bundles.size(); ++i) {
    const std::string dest = out.Join(bundles[i]);
    SCOPED_TRACE(base::Quote(dest));
    ASSERT_OK_AND_ASSIGN(auto made, git_->ExportBundle(ctx_, id_, dest, {}));
    EXPECT_EQ(made.Path, dest);
    ASSERT_OK_AND_ASSIGN(auto refs, git_->InspectBundle(ctx_, id_, dest));
    EXPECT_EQ(refs.size(), made.Refs.size());
    auto imported = git_->ImportBundle(ctx_, id_, dest, fmt::format("b{}", i));
    ASSERT_THAT(imported, IsOk());
    EXPECT_EQ(repo_.Git({"rev-parse", fmt::format("refs/remotes/bundle/b{}/main", i)}),
              base_ + "\n");
  }
  EXPECT_EQ(namesIn(out.Path()),
            (std::set<std::string>{"saved", "patches", "repo.bundle ", "   "}));
}

}  // namespace
}  // namespace larkspire::service
