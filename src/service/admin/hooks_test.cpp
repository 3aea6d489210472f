/*
 * Runs the hook operations of the admin service against a real temporary repository and checks
 * both the returned results and what is left on disk. The fixture fills the hooks folder with a
 * fixed set of entries before each test; the test then calls open() and goes through git_ with the
 * repository's id. Files the service would refuse to create are written straight into the folder,
 * past the service. Refusals are compared by error code, operation and message, and are often
 * followed by a look at modes, contents or entry counts to show that nothing changed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/file.h"
#include "service/service_fixture.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

namespace larkspire::service {
namespace {

namespace fs = std::filesystem;
using ::larkspire::testing::HasCode;
using ::larkspire::testing::IsOk;
using ::testing::ElementsAre;

// Uses lstat, so a link is described by its own type and mode, not by its target's. The struct
// starts zeroed: when the call fails, the expectation is recorded and the caller still gets
// defined values.
struct stat lstatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// The value of a result, or a failed expectation and the empty value.
template <class T>
T ok(base::Result<T> r) {
  EXPECT_THAT(r, IsOk());
  return r ? std::move(*r) : T{};
}

// The mask drops the file type bits, so a regular file of mode 0644 compares equal to 0644u, while
// setuid, setgid and sticky bits would still show up as a difference.
mode_t modeOf(const std::string& path) {
  return lstatOf(path).st_mode & 07777;
}

// A hooks folder laid out by the test alone: a hook, a disabled hook, a link
// to a hook, two samples, a hidden file and a folder.
class ServiceHooksTest : public ServiceRepoFixture {
 protected:
  ServiceHooksTest() {
    // Comes before the folder is rebuilt, so that the commit runs with none of the hooks below in
    // place.
    repo_.CommitFile("README", "x\n", "first");
    // Whatever the new repository already holds in its hooks folder, such as Git's own samples,
    // goes first; the exact lists and entry counts in the tests depend on it. The layout then has
    // seven entries: the folder, four scripts, the hidden file and the link.
    fs::remove_all(hooks_);
    fs::create_directories(hooks_ + "/sub");
    write("post-commit", "#!/bin/sh\necho done\n", 0755);
    write("pre-rebase", "#!/bin/sh\nexit 0\n", 0644);
    // Mode 0640 is unlike the other sample's, so an install that ignored the sample's own bits
    // would be noticed.
    write("pre-commit.sample", "#!/bin/sh\n# sample\n", 0640);
    write("pre-push.sample", "#!/bin/sh\n", 0644);
    write(".DS_Store", "junk", 0644);
    link("post-commit", "linked");
  }

  // ASSERT macros return from the function they stand in, which is why this helper and link()
  // return void. A failure ends only the helper; the calling test is marked failed but goes on.
  void write(const std::string& name, const std::string& text, mode_t mode) {
    ASSERT_FALSE(base::WriteFileAtomic(hooks_ + "/" + name, text, mode));
  }
  // The target is stored as given, so a relative one is resolved from the hooks folder. It need
  // not exist, which lets a test make a dangling link.
  void link(const std::string& target, const std::string& name) {
    ASSERT_EQ(::symlink(target.c_str(), (hooks_ + "/" + name).c_str()), 0);
  }
  std::string read(const std::string& name) { return base::ReadFile(hooks_ + "/" + name).value(); }

  // Gives each hook as one string, such as "pre-rebase off", in the order the service returned it,
  // so a single matcher covers name, state and order. The path of each hook is checked along the
  // way. A failed call gives an empty list after the recorded failure.
  std::vector<std::string> listed() {
    auto hooks = git_->Hooks(ctx_, id_);
    EXPECT_THAT(hooks, IsOk());
    std::vector<std::string> out;
    if (!hooks) return out;
    for (const model::Hook& h : *hooks) {
      EXPECT_EQ(h.Path, hooks_ + "/" + h.Name);
      out.push_back(h.Name + (h.Enabled ? " on" : " off"));
    }
    return out;
  }

  // Initialised from the base class's repo_ before the constructor body runs, which already uses
  // it.
  const std::string hooks_ = repo_.Path(".git/hooks");
};

TEST_F(ServiceHooksTest, ListsHooksAndSamplesAndInstallsASampleOnce) {
  open();
  // A link's own mode decides whether it shows as enabled.
  EXPECT_THAT(listed(), ElementsAre("linked on", "post-commit on", "pre-rebase off"));
  EXPECT_THAT(ok(git_->HookSamples(ctx_, id_)),
              ElementsAre("pre-commit.sample", "pre-push.sample"));

  // Blanks around a sample's name are trimmed, unlike those of a hook's name.
  EXPECT_EQ(ok(git_->InstallHookSample(ctx_, id_, " pre-commit.sample ")), "pre-commit");
  EXPECT_EQ(read("pre-commit"), "#!/bin/sh\n# sample\n");
  EXPECT_EQ(modeOf(hooks_ + "/pre-commit"), 0751u);  // the sample's bits, all executable
  EXPECT_THAT(listed(),
              ElementsAre("linked on", "post-commit on", "pre-commit on", "pre-rebase off"));

  // Whatever stands at the hook's name stays: the hook installed before, or
  // a link to nowhere (never followed to create its target).
  EXPECT_THAT(git_->InstallHookSample(ctx_, id_, "pre-commit.sample"),
              HasCode("validation", "git.hooks", "hook already exists"));
  // The link points at a missing file, so a check that followed links would take the name for
  // free.
  link("nowhere", "pre-push");
  EXPECT_THAT(git_->InstallHookSample(ctx_, id_, "pre-push.sample"),
              HasCode("validation", "git.hooks", "hook already exists"));
  EXPECT_FALSE(fs::exists(hooks_ + "/nowhere"));
  // The seven entries of the fixture plus the installed pre-commit and the pre-push link make
  // nine; a leftover temporary file would raise the count.
  EXPECT_EQ(std::distance(fs::directory_iterator(hooks_), fs::directory_iterator()), 9);
}

TEST_F(ServiceHooksTest, EnablingAndDisablingChangeOnlyTheExecuteBits) {
  open();
  ASSERT_THAT(git_->SetHookEnabled(ctx_, id_, "post-commit", false), IsOk());
  // 0755 without the bits 0111 is 0644, and adding them back gives 0755 again.
  EXPECT_EQ(modeOf(hooks_ + "/post-commit"), 0644u);
  ASSERT_THAT(git_->SetHookEnabled(ctx_, id_, "post-commit", true), IsOk());
  EXPECT_EQ(modeOf(hooks_ + "/post-commit"), 0755u);

  // A link is refused, and its target keeps its mode.
  EXPECT_THAT(git_->SetHookEnabled(ctx_, id_, "linked", false),
              HasCode("git_hook_script", "git.hooks", "hook is not a regular file"));
  EXPECT_EQ(modeOf(hooks_ + "/post-commit"), 0755u);
}

TEST_F(ServiceHooksTest, ReadsAndSavesScriptsUpToTheLimit) {
  open();
  // Exactly the largest size allowed: 262144 bytes pass both saving and reading, and one byte more
  // is refused below.
  const std::string full(262144, 'x');
  ASSERT_THAT(git_->SaveHookContent(ctx_, id_, "pre-rebase", full), IsOk());
  EXPECT_EQ(ok(git_->HookContent(ctx_, id_, "pre-rebase")), full);
  EXPECT_EQ(modeOf(hooks_ + "/pre-rebase"), 0644u);

  // Saved as a new file renamed into place: the executable bit stays, the
  // old file is never rewritten in place, and no temporary file is left.
  const ino_t before = lstatOf(hooks_ + "/post-commit").st_ino;
  ASSERT_THAT(git_->SaveHookContent(ctx_, id_, "post-commit", "#!/bin/sh\necho é\n"), IsOk());
  EXPECT_EQ(read("post-commit"), "#!/bin/sh\necho é\n");
  EXPECT_EQ(modeOf(hooks_ + "/post-commit"), 0755u);
  EXPECT_NE(lstatOf(hooks_ + "/post-commit").st_ino, before);

  // Both files are written directly, since saving them through the service would be refused. The
  // first is one byte over the limit; in the second, \xe9 opens a multi-byte UTF-8 sequence that
  // the following newline breaks off.
  write("big", full + "x", 0755);
  write("latin1", "#!/bin/sh\necho caf\xe9\n", 0755);
  EXPECT_THAT(git_->HookContent(ctx_, id_, "big"),
              HasCode("git_hook_script", "git.hooks.content", "hook script is too large"));
  EXPECT_THAT(git_->HookContent(ctx_, id_, "latin1"),
              HasCode("git_hook_script", "git.hooks.content", "hook script is not UTF-8"));
  EXPECT_THAT(git_->SaveHookContent(ctx_, id_, "pre-rebase", full + "x"),
              HasCode("git_hook_script", "git.hooks.save", "hook script is too large"));
  EXPECT_THAT(git_->SaveHookContent(ctx_, id_, "pre-rebase", "caf\xe9"),
              HasCode("git_hook_script", "git.hooks.save", "hook script is not UTF-8"));
  // The text is checked before the hook is looked up, so the refused saves leave the earlier
  // full-size script in place.
  EXPECT_EQ(read("pre-rebase"), full);

  // Through a link nothing is read or written.
  EXPECT_THAT(git_->SaveHookContent(ctx_, id_, "linked", "changed"),
              HasCode("git_hook_script", "git.hooks", "hook is not a regular file"));
  EXPECT_EQ(read("post-commit"), "#!/bin/sh\necho é\n");
  EXPECT_TRUE(fs::is_symlink(hooks_ + "/linked"));

  // Seven entries from the fixture plus "big" and "latin1" make nine. The names are collected so
  // that a failure prints which entry was unexpected.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(hooks_)) left.push_back(e.path().filename());
  EXPECT_EQ(left.size(), 9u) << ::testing::PrintToString(left);
}

TEST_F(ServiceHooksTest, RefusesNamesAndEntriesThatAreNoHook) {
  open();
  struct Case {
    std::string name;
    std::function<base::Err()> call;
    std::string code, op, msg;
  };
  // The closures run only in the loop below, after this call has returned, so they hold their own
  // copy of the name.
  auto content = [&](std::string name) {
    return [=, this] {
      auto r = git_->HookContent(ctx_, id_, name);
      return r ? base::Err() : r.error();
    };
  };
  auto install = [&](std::string sample) {
    return [=, this] {
      auto r = git_->InstallHookSample(ctx_, id_, sample);
      return r ? base::Err() : r.error();
    };
  };
  // A sample is judged by what remains without its suffix: ".sample" leaves an empty name,
  // ".x.sample" a hidden one and "../x.sample" one with a slash. The explicit length 13 keeps the
  // NUL and the "x" after it in the string, which a plain literal would lose.
  const std::vector<Case> cases = {
      {"parent", content("../config"), "validation", "git.hooks", "invalid hook name"},
      {"nested", content("sub/x"), "validation", "git.hooks", "invalid hook name"},
      {"blank", content("  "), "validation", "git.hooks", "invalid hook name"},
      {"hidden", content(".DS_Store"), "validation", "git.hooks", "invalid hook name"},
      {"NUL", content(std::string("post-commit\0x", 13)), "validation", "git.hooks",
       "invalid hook name"},
      {"folder", content("sub"), "git_hook_script", "git.hooks", "hook is not a regular file"},
      {"link", content("linked"), "git_hook_script", "git.hooks", "hook is not a regular file"},
      {"missing", content("post-merge"), "git_hook_script", "git.hooks", ""},
      {"sample without name", install(".sample"), "validation", "git.hooks", "invalid hook sample"},
      {"hidden sample", install(".x.sample"), "validation", "git.hooks", "invalid hook sample"},
      {"no sample", install("pre-commit"), "validation", "git.hooks", "invalid hook sample"},
      {"sample elsewhere", install("../x.sample"), "validation", "git.hooks",
       "invalid hook sample"},
      {"missing sample", install("update.sample"), "git_hook_script", "git.hooks", ""},
      {"disable a folder", [&] { return git_->SetHookEnabled(ctx_, id_, "sub", false); },
       "git_hook_script", "git.hooks", "hook is not a regular file"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(c.call(), HasCode(c.code, c.op, c.msg)) << c.name;
  }
  // The target is a valid sample in the same folder, so only the entry being a link can cause the
  // refusal.
  link("pre-commit.sample", "linked.sample");
  EXPECT_THAT(git_->InstallHookSample(ctx_, id_, "linked.sample"),
              HasCode("git_hook_script", "git.hooks", "sample is not a regular file"));
  write("huge.sample", std::string(262145, '#'), 0644);
  EXPECT_THAT(git_->InstallHookSample(ctx_, id_, "huge.sample"),
              HasCode("git_hook_script", "git.hooks", "sample is too large"));
  EXPECT_FALSE(fs::exists(hooks_ + "/huge"));
}

TEST_F(ServiceHooksTest, AHookNameWithBlanksNamesItsOwnFile) {
  // The blank sorts before every letter in byte order, so this entry comes first in the list
  // below.
  write(" pre-rebase", "#!/bin/sh\necho spaced\n", 0644);
  open();
  EXPECT_THAT(listed(),
              ElementsAre(" pre-rebase off", "linked on", "post-commit on", "pre-rebase off"));
  EXPECT_EQ(ok(git_->HookContent(ctx_, id_, " pre-rebase")), "#!/bin/sh\necho spaced\n");
  ASSERT_THAT(git_->SaveHookContent(ctx_, id_, " pre-rebase", "#!/bin/sh\nexit 1\n"), IsOk());
  ASSERT_THAT(git_->SetHookEnabled(ctx_, id_, " pre-rebase", true), IsOk());
  EXPECT_EQ(read(" pre-rebase"), "#!/bin/sh\nexit 1\n");
  EXPECT_EQ(modeOf(hooks_ + "/ pre-rebase"), 0755u);
  // The hook without the blank is untouched.
  EXPECT_EQ(read("pre-rebase"), "#!/bin/sh\nexit 0\n");
  EXPECT_EQ(modeOf(hooks_ + "/pre-rebase"), 0644u);
  // Without a file of that exact name nothing is read.
  EXPECT_THAT(git_->HookContent(ctx_, id_, "post-commit "),
              HasCode("git_hook_script", "git.hooks", ""));
}

TEST_F(ServiceHooksTest, AConfiguredHooksPathIsTakenFromTheWorkTreeTop) {
  repo_.Git({"config", "core.hooksPath", "tools/hooks"});
  // The default hooks folder is still filled, so the single hook listed below also shows that it
  // is no longer read.
  repo_.Write("tools/hooks/pre-commit", "#!/bin/sh\n");
  open();
  auto hooks = git_->Hooks(ctx_, id_);
  ASSERT_THAT(hooks, IsOk());
  ASSERT_EQ(hooks->size(), 1u);
  EXPECT_EQ((*hooks)[0].Name, "pre-commit");
  EXPECT_EQ((*hooks)[0].Path, repo_.Path("tools/hooks/pre-commit"));
  EXPECT_FALSE((*hooks)[0].Enabled);
  EXPECT_THAT(ok(git_->HookSamples(ctx_, id_)), ::testing::IsEmpty());

  // A missing folder holds no hooks.
  repo_.Git({"config", "core.hooksPath", "nowhere"});
  // The setting changed after the repository was opened and still takes effect, because each call
  // asks Git for the hooks path anew.
  EXPECT_THAT(ok(git_->Hooks(ctx_, id_)), ::testing::IsEmpty());
}

}  // namespace
}  // namespace larkspire::service
