/*
 * Runs the submodule calls against real repositories on local disk, with a library repository
 * taken into the fixture's own. The tests follow a submodule from adding through updating and
 * syncing to removal, and check the results in git's configuration, the index and the work tree
 * rather than in return values alone. Others cover what must not happen: losing uncommitted files,
 * storing credentials, handing a refused path or URL to git, or changing a folder that has no
 * repository. Most call open() once the files and settings they need are in place, and then work
 * through the shared id_.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/strings.h"
#include "model/snapshot.h"
#include "service/service_fixture.h"
#include "testing/matchers.h"
#include "testing/refusals.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"

namespace larkspire::service {
namespace {

namespace fs = std::filesystem;
using ::larkspire::testing::HasCode;
using ::larkspire::testing::IsOk;

// A library repository on local disk and the fixture's repository, which
// takes it in as a submodule.
class ServiceSubmodulesTest : public ServiceRepoFixture {
 protected:
  // Both repositories get a commit before a test starts: the library needs one to be checked out
  // as a submodule, and its hash is kept to compare with what the listing reports.
  ServiceSubmodulesTest() {
    libFirst_ = lib_.CommitFile("lib.txt", "one\n", "one");
    repo_.CommitFile("top.txt", "top\n", "top");
  }

  // Flattens each submodule to "path hash status", so that one string comparison covers all three.
  // A failed listing is reported here and gives an empty list.
  std::vector<std::string> list() {
    auto r = git_->Submodules(ctx_, id_);
    EXPECT_THAT(r, IsOk());
    std::vector<std::string> out;
    if (r) {
      for (const auto& s : *r) out.push_back(s.Path + " " + s.SHA + " " + s.Status);
    }
    return out;
  }
  // Git prints nothing for a key that is not set, so an empty string stands for "unset"; the
  // output alone is looked at, not whether the command succeeded.
  std::string config(const std::string& key) {
    return std::string(
        base::TrimSpace(testing::RunGit(repo_.Root(), {"config", "--get", key}).Stdout));
  }

  testing::TempRepo lib_;
  std::string libFirst_;
};

TEST_F(ServiceSubmodulesTest, AddUpdateAndRemoveALocalRepository) {
  open();
  // The path is handed to git cleaned; the URL loses its credentials.
  ASSERT_THAT(git_->AddSubmodule(ctx_, id_, " file://tok@" + lib_.Root() + " ", "./libs//a/", ""),
              IsOk());
  // The path "./libs//a/" was cleaned to "libs/a", which git also takes as the submodule's name,
  // hence this key. The blanks around the URL and the user part before "@" are gone.
  EXPECT_EQ(config("submodule.libs/a.url"), "file://" + lib_.Root());
  EXPECT_EQ(repo_.Read(".gitmodules").find("tok"), std::string::npos);
  EXPECT_THAT(list(), ::testing::ElementsAre("libs/a " + libFirst_ + " current"));
  repo_.Commit("add the library");

  // To the remote's tip, then back to the recorded commit.
  const std::string libSecond = lib_.CommitFile("lib.txt", "two\n", "two");
  // The empty path names no single submodule, so the update covers them all. The checkout moves to
  // the library's new commit while the index still records the first one, which is why the status
  // becomes "modified".
  ASSERT_THAT(git_->UpdateSubmodulesRemote(ctx_, id_, "", false), IsOk());
  EXPECT_THAT(list(), ::testing::ElementsAre("libs/a " + libSecond + " modified"));
  ASSERT_THAT(git_->UpdateSubmodules(ctx_, id_, "libs/a"), IsOk());
  EXPECT_THAT(list(), ::testing::ElementsAre("libs/a " + libFirst_ + " current"));

  // Deinitialised and unregistered: an update brings it back.
  repo_.Git({"submodule", "deinit", "-q", "-f", "--", "libs/a"});
  // The entry in the index outlives the checkout, so the recorded commit is still listed.
  EXPECT_THAT(list(), ::testing::ElementsAre("libs/a " + libFirst_ + " uninitialized"));
  ASSERT_THAT(git_->UpdateSubmodules(ctx_, id_, ""), IsOk());
  EXPECT_THAT(list(), ::testing::ElementsAre("libs/a " + libFirst_ + " current"));
  EXPECT_EQ(repo_.Read("libs/a/lib.txt"), "one\n");

  // The trailing slash is cleaned away before git sees the path. The checks below look at each
  // place a submodule leaves traces: the listing, the folder, the index and the configuration.
  ASSERT_THAT(git_->RemoveSubmodule(ctx_, id_, "libs/a/"), IsOk());
  EXPECT_TRUE(list().empty());
  EXPECT_FALSE(fs::exists(repo_.Path("libs/a")));
  EXPECT_EQ(repo_.Git({"ls-files", "--stage", "--", "libs"}), "");
  EXPECT_EQ(config("submodule.libs/a.url"), "");
}

// Removing a submodule deletes its checkout: the files changed or added
// there, in a submodule of its own too, are saved first as a snapshot of the
// repository, or the removal is refused. Restoring it puts them back.
TEST_F(ServiceSubmodulesTest, RemovalSavesTheCheckoutsUncommittedFilesFirst) {
  testing::TempRepo deep;
  deep.CommitFile("deep.txt", "deep\n", "deep");
  // Git by default refuses to clone a submodule over the file transport, so it is allowed for this
  // one command.
  lib_.Git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", deep.Root(), "deep"});
  lib_.Commit("take in deep");
  open();
  ASSERT_THAT(git_->AddSubmodule(ctx_, id_, "file://" + lib_.Root(), "libs/a", ""), IsOk());
  repo_.Commit("add the library");
  // Done before the files are written, because the changes under libs/a/deep belong to the nested
  // submodule's work tree, which must be checked out by then.
  ASSERT_THAT(git_->UpdateSubmodules(ctx_, id_, ""), IsOk());

  // The length is given because a string built from the literal alone would end at its leading
  // zero byte. The bytes that follow would show up a text or line ending conversion on the way
  // through the snapshot.
  const std::string binary("\0\x01\xff\r\n", 5);
  const std::map<std::string, std::string> work = {
      {"libs/a/lib.txt", "changed\n"},              // tracked, changed
      {"libs/a/notes/new.bin", binary},             // untracked
      {"libs/a/deep/deep.txt", "deep, changed\n"},  // in the nested submodule
      {"libs/a/deep/extra.txt", "extra\n"},
  };
  for (const auto& [rel, bytes] : work) repo_.Write(rel, bytes);

  // Nothing is removed while the files cannot be saved.
  const std::string store = svc_.snapshots().snapshotDir();
  // A plain file where the snapshot folder belongs makes saving fail, which must stop the removal
  // before git starts it.
  ASSERT_FALSE(base::WriteFileAtomic(store, "in the way"));
  EXPECT_THAT(git_->RemoveSubmodule(ctx_, id_, "libs/a"),
              HasCode("git_snapshot", "git.submodule.remove",
                      "uncommitted work could not be saved; nothing was removed"));
  // Two entries, since the listing goes down into libs/a and finds its nested submodule as well.
  EXPECT_EQ(list().size(), 2u);
  for (const auto& [rel, bytes] : work) EXPECT_EQ(repo_.Read(rel), bytes) << rel;
  // Clears the way, so that the second attempt can save its snapshot.
  ASSERT_TRUE(fs::remove(store));

  ASSERT_THAT(git_->RemoveSubmodule(ctx_, id_, "libs/a"), IsOk());
  EXPECT_FALSE(fs::exists(repo_.Path("libs/a")));
  ASSERT_OK_AND_ASSIGN(auto saved, git_->Snapshots(id_));
  // One snapshot holds the files of both levels, and the refused attempt left none behind.
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].Action, model::snapshot_action::SubmoduleRemove);
  // The checkout is gone by now, so the bytes compared below can come from the snapshot alone.
  ASSERT_THAT(git_->Restore(ctx_, id_, saved[0].ID), IsOk());
  for (const auto& [rel, bytes] : work) EXPECT_EQ(repo_.Read(rel), bytes) << rel;
}

TEST_F(ServiceSubmodulesTest, SyncCopiesTheRecordedURLs) {
  open();
  ASSERT_THAT(git_->AddSubmodule(ctx_, id_, lib_.Root(), "lib", "main"), IsOk());
  EXPECT_NE(repo_.Read(".gitmodules").find("branch = main"), std::string::npos);
  testing::TempRepo moved;
  // Changes .gitmodules and nothing else; the configuration keeps the library's old URL until the
  // sync copies the new one.
  repo_.Git({"config", "--file", ".gitmodules", "submodule.lib.url", moved.Root()});
  ASSERT_THAT(git_->SyncSubmodules(ctx_, id_), IsOk());
  EXPECT_EQ(config("submodule.lib.url"), moved.Root());
}

// Initialising copies the URLs of .gitmodules into the configuration and
// each clone writes its URL into its own; neither keeps the credentials. A
// rewrite rule of the (test) configuration sends the URLs to the library.
TEST_F(ServiceSubmodulesTest, UpdateKeepsNoCredentialInTheConfigurations) {
  // The password itself holds an "@", so the user part ends at the last one; cutting at the first
  // would leave a piece of the password in front of the host.
  const std::string withUser = "https://user:p@ss@example.invalid/lib.git";
  const std::string withToken = "https://example.invalid/lib.git?private_token=tq1";
  // Written by hand, because AddSubmodule would strip the credentials before they reached the
  // file.
  repo_.Write(".gitmodules", "[submodule \"a\"]\n\tpath = a\n\turl = " + withUser +
                                 "\n[submodule \"b\"]\n\tpath = b\n\turl = " + withToken + "\n");
  for (const char* path : {"a", "b"}) {
    // Mode 160000 marks a submodule entry: the index records the library's commit for the path
    // without anything being checked out.
    repo_.Git({"update-index", "--add", "--cacheinfo", "160000," + libFirst_ + "," + path});
  }
  repo_.Git({"add", ".gitmodules"});
  repo_.Git({"commit", "-q", "-m", "with the library twice"});
  // Git reads these numbered pairs as extra configuration. The rewrite rules match the URLs with
  // their credentials, so the clones succeed when git is given the full URL, though the stored one
  // has lost them.
  testing::ScopedEnv count("GIT_CONFIG_COUNT", "3");
  testing::ScopedEnv key0("GIT_CONFIG_KEY_0", ("url." + lib_.Root() + ".insteadOf").c_str());
  testing::ScopedEnv value0("GIT_CONFIG_VALUE_0", withUser.c_str());
  testing::ScopedEnv key1("GIT_CONFIG_KEY_1", ("url." + lib_.Root() + ".insteadOf").c_str());
  testing::ScopedEnv value1("GIT_CONFIG_VALUE_1", withToken.c_str());
  // The rewritten URLs lead to a local folder, which needs the file transport allowed.
  testing::ScopedEnv key2("GIT_CONFIG_KEY_2", "protocol.file.allow");
  testing::ScopedEnv value2("GIT_CONFIG_VALUE_2", "always");
  open();

  ASSERT_THAT(git_->UpdateSubmodules(ctx_, id_, ""), IsOk());
  EXPECT_EQ(repo_.Read("a/lib.txt"), "one\n");
  EXPECT_EQ(config("submodule.a.url"), "https://example.invalid/lib.git");
  EXPECT_EQ(config("submodule.b.url"), "https://example.invalid/lib.git");
  // The first is the repository's own configuration, the other two belong to the clones, which git
  // keeps under .git/modules.
  for (const char* file : {".git/config", ".git/modules/a/config", ".git/modules/b/config"}) {
    SCOPED_TRACE(file);
    const std::string text = repo_.Read(file);
    // Finding the host first proves that the file does hold the URL; otherwise the two checks for
    // missing credentials would pass on a file without one.
    EXPECT_NE(text.find("example.invalid"), std::string::npos);
    EXPECT_EQ(text.find("p@ss"), std::string::npos);
    EXPECT_EQ(text.find("tq1"), std::string::npos);
  }
}

TEST_F(ServiceSubmodulesTest, RefusesUnsafeInputBeforeGitRuns) {
  open();
  const std::string url = lib_.Root();
  auto invalid = [](std::string op, std::string msg) { return HasCode("validation", op, msg); };
  // Returns the call instead of making it, so that the helper can run it between two counts of
  // commands. The inner lambda copies the arguments, since the parameters are gone once add
  // returns.
  auto add = [&](std::string u, std::string p, std::string b = "") {
    return [=, this] { return git_->AddSubmodule(ctx_, id_, u, p, b); };
  };
  auto remove = [&](std::string p) {
    return [=, this] { return git_->RemoveSubmodule(ctx_, id_, p); };
  };
  const std::string addOp = "git.submodule.add", removeOp = "git.submodule.remove";
  // Each row has a name, the call and the expected refusal. The paths are judged after cleaning:
  // "sub/../.." becomes ".." and "./" becomes ".", and both are refused as leaving the repository.
  testing::ExpectRefusedBeforeGitRuns(
      {
          {"blank url", add("  ", "lib"), invalid(addOp, "url and path are required")},
          {"empty path", add(url, ""), invalid(addOp, "url and path are required")},
          {"climbing out", add(url, "sub/../.."), invalid(addOp, "path escapes the repository")},
          {"absolute", add(url, "/tmp/lib"), invalid(addOp, "path escapes the repository")},
          {"the top", add(url, "./"), invalid(addOp, "path escapes the repository")},
          {"option-like path", add(url, "--reference=x"), invalid(addOp, "invalid submodule path")},
          {"into the Git folder", add(url, ".git/hooks/x"),
           invalid(addOp, "invalid submodule path")},
          {"a Git folder in any case", add(url, "deep/.Git/x"),
           invalid(addOp, "invalid submodule path")},
          {"control character", add(url, "lib\rx"), invalid(addOp, "invalid submodule path")},
          {"ext transport", add("ext::sh -c touch% /tmp/x", "lib"),
           invalid(addOp, "invalid submodule url")},
          {"option-like url", add("--upload-pack=touch x", "lib"),
           invalid(addOp, "invalid submodule url")},
          {"line feed in url", add(url + "\nx", "lib"), invalid(addOp, "invalid submodule url")},
          {"option-like branch", add(url, "lib", "--depth=1"),
           invalid(addOp, "invalid branch name")},
          {"remove empty", remove(""), invalid(removeOp, "missing path")},
          {"remove absolute", remove(repo_.Path("lib")),
           invalid(removeOp, "path escapes the repository")},
          {"remove climbing out", remove("../x"), invalid(removeOp, "path escapes the repository")},
          {"remove option-like", remove("-f"), invalid(removeOp, "invalid submodule path")},
          {"remove in the Git folder", remove(".git/modules/lib"),
           invalid(removeOp, "invalid submodule path")},
          {"update option-like", [&] { return git_->UpdateSubmodules(ctx_, id_, "--force"); },
           invalid("git.submodule.update", "invalid submodule path")},
      },
      [this] { return commandsRun(); });
  // The refused additions left no trace in the work tree either.
  EXPECT_FALSE(fs::exists(repo_.Path(".gitmodules")));
}

// .gitmodules comes with the repository, from whoever wrote it: a URL that
// would run a command, or that git would read as an option, never reaches
// the configuration or a transport.
TEST_F(ServiceSubmodulesTest, RefusesUnsafeURLsOfGitmodules) {
  testing::TempDir scratch;
  // The file that the command in the ext URL would create; while it is missing, the command has
  // not run.
  const std::string marker = scratch.Join("ran");
  // In an ext URL "% " stands for a blank inside an argument, so "touch" and the marker's path
  // reach the shell as one command. The second URL begins with "-", as an option does.
  for (const std::string& bad : {"ext::sh -c touch% " + marker, std::string("-u./payload")}) {
    SCOPED_TRACE(bad);
    repo_.Write(".gitmodules", "[submodule \"evil\"]\n\tpath = evil\n\turl = " + bad + "\n");
    open();
    EXPECT_THAT(git_->SyncSubmodules(ctx_, id_), HasCode("validation", "git.submodule.sync"));
    EXPECT_THAT(git_->UpdateSubmodules(ctx_, id_, ""),
                HasCode("validation", "git.submodule.update"));
    EXPECT_THAT(git_->UpdateSubmodulesRemote(ctx_, id_, "evil", true),
                HasCode("validation", "git.submodule.update-remote"));
    // Neither the sync nor the updates may copy the URL over before refusing it.
    EXPECT_EQ(config("submodule.evil.url"), "");
    EXPECT_FALSE(fs::exists(marker));
  }

  // A URL the user's configuration took in before is refused the same way.
  repo_.Write(".gitmodules", "");
  // With .gitmodules emptied, the configuration is the one place left that holds the URL, so this
  // refusal shows that it is checked too.
  repo_.Git({"config", "submodule.evil.url", "ext::sh -c touch% " + marker});
  EXPECT_THAT(git_->UpdateSubmodules(ctx_, id_, ""), HasCode("validation", "git.submodule.update"));
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ServiceSubmodulesTest, AFolderWithoutGitHasNoneAndChangesNothing) {
  testing::TempDir plain;
  auto opened = git_->Open(ctx_, plain.Path());
  ASSERT_THAT(opened, IsOk());
  // The plain folder's own id is used from here on, not the fixture's id_.
  const std::string id = opened->ID;
  auto listed = git_->Submodules(ctx_, id);
  ASSERT_THAT(listed, IsOk());
  EXPECT_TRUE(listed->empty());
  // The arguments are valid ones, as they are checked before the folder is found to have no
  // repository; a bad path would be refused here as well.
  EXPECT_THAT(git_->AddSubmodule(ctx_, id, lib_.Root(), "lib", ""), IsOk());
  EXPECT_THAT(git_->RemoveSubmodule(ctx_, id, "lib"), IsOk());
  EXPECT_THAT(git_->SyncSubmodules(ctx_, id), IsOk());
  EXPECT_THAT(git_->UpdateSubmodules(ctx_, id, ""), IsOk());
  EXPECT_THAT(git_->UpdateSubmodulesRemote(ctx_, id, "", true), IsOk());
  // No git output is kept for this folder, and the check below finds no checkout in it, so success
  // here means that nothing was done.
  EXPECT_TRUE(git_->Output(ctx_, id, 0)->empty());
  EXPECT_FALSE(fs::exists(plain.Join("lib")));
}

}  // namespace
}  // namespace larkspire::service
