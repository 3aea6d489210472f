#include "projects/discovery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "base/path.h"
#include "projects/tree_fixture.h"
#include "testing/scoped_env.h"

namespace larkspire::projects {
namespace {

std::vector<std::string> pathsOf(const std::vector<Repo>& repos) {
  std::vector<std::string> out;
  for (const auto& r : repos) out.push_back(r.Path);
  return out;
}

const base::Context kBg = base::Context::Background();

Repo entry(std::string path, std::string branch = {}) {
  Repo r;
  r.Path = std::move(path);
  r.Name = base::BaseName(r.Path);
  r.Branch = std::move(branch);
  return r;
}

TEST(Discovery, WalkFindsRepositoriesInBreadthFirstNameOrder) {
  Tree t;
  t.repo("root/zeta");
  t.repo("root/Beta");
  t.repo("root/alpha/beta");
  t.repo("root/alpha/beta/nested");  // inside a repository: never listed
  t.repo("root/1/2/3/4/5/six");      // level 6: found
  t.repo("root/1/2/3/4/5/6/seven");  // level 7: not found
  for (const char* skipped : {"node_modules", "vendor", "build", ".hidden", "Pictures", ".cache"}) {
    t.repo(std::string("root/") + skipped + "/r");
  }
  t.repo("root/Build/r");  // the skip set tells letter case apart
  t.repo("outside/linked");
  t.link(t.at("outside"), "root/viaLink");  // a link below the root is not entered
  EXPECT_EQ(pathsOf(walkRoot(kBg, t.at("root"))),
            (std::vector<std::string>{t.at("root/Beta"), t.at("root/zeta"), t.at("root/Build/r"),
                                      t.at("root/alpha/beta"), t.at("root/1/2/3/4/5/six")}));
}

TEST(Discovery, RootThatIsARepositoryOrALink) {
  Tree t;
  t.repo("top");
  t.repo("top/inner");
  EXPECT_EQ(pathsOf(walkRoot(kBg, t.at("top"))), std::vector<std::string>{t.at("top")});
  t.repo("real/r");
  t.link(t.at("real"), "rootLink");
  auto found = walkRoot(kBg, t.at("rootLink/"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Path, t.at("real/r"));  // links resolved
  EXPECT_EQ(found[0].Name, "r");
}

TEST(Discovery, NamesAreKeptByteForByte) {
  Tree t;
  const std::string odd = "bad\xff\x01name\tx";
  t.repo("root/" + odd);
  auto found = walkRoot(kBg, t.at("root"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Path, t.at("root/" + odd));
  EXPECT_EQ(found[0].Name, odd);
}

TEST(Discovery, UnreadableFoldersAreSkipped) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  Tree t;
  t.repo("root/closed/r");
  t.repo("root/open/r");
  std::filesystem::permissions(t.at("root/closed"), std::filesystem::perms::none);
  auto found = walkRoot(kBg, t.at("root"));
  std::filesystem::permissions(t.at("root/closed"), std::filesystem::perms::owner_all);
  EXPECT_EQ(pathsOf(found), std::vector<std::string>{t.at("root/open/r")});
}

TEST(Discovery, MetadataFromTheGitFolder) {
  Tree t;
  // A branch with an origin that holds credentials.
  t.repo("plain");
  t.git("plain", {"remote", "add", "origin", "https://user:secret@example.com/team/app.git"});
  t.git("plain", {"commit", "-q", "--allow-empty", "-m", "one"});
  // A detached head and a head outside refs/heads.
  t.repo("detached");
  t.git("detached", {"commit", "-q", "--allow-empty", "-m", "one"});
  t.git("detached", {"checkout", "-q", "--detach"});
  t.repo("remoteHead");
  t.git("remoteHead", {"symbolic-ref", "HEAD", "refs/remotes/origin/topic"});
  // A linked worktree whose ".git" file names its Git folder relatively.
  t.git("plain", {"worktree", "add", "-q", "-b", "feature", t.at("wt")});
  t.write("wt/.git", "gitdir: ../plain/.git/worktrees/wt\n");
  // A Git folder whose name ends in a blank: the pointer keeps it.
  t.git("plain", {"worktree", "add", "-q", "-b", "blank", t.at("wt2")});
  std::filesystem::rename(t.at("plain/.git/worktrees/wt2"), t.at("plain/.git/worktrees/wt2 "));
  t.write("wt2/.git", "gitdir: ../plain/.git/worktrees/wt2 \r\n");
  // A ".git" file with an absolute target, as submodules have.
  t.mkdir("sub");
  t.mkdir("modules");
  t.git("sub", {"init", "-q", "-b", "trunk", "--separate-git-dir", t.at("modules/sub")});
  t.git("sub", {"config", "remote.origin.url", "git@example.com:team/sub.git"});
  // An origin header spelt with extra blanks, and one with a capital letter.
  t.repo("spaced");
  t.write("spaced/.git/config",
          "[core]\n\tbare = false\n[  remote   \"origin\"  ]\n"
          "\tURL = \"https://example.com/spaced.git\"\n");
  t.repo("ssh");
  t.git("ssh", {"remote", "add", "origin", "ssh://git:pw@example.com/team/app.git"});
  t.repo("token");
  t.git("token",
        {"remote", "add", "origin", "https://ghp_secret@example.com/t.git?x=1&private_token=s"});
  t.repo("capital");
  t.write("capital/.git/config", "[Remote \"origin\"]\n\turl = https://example.com/c.git\n");

  struct Case {
    std::string dir, branch, remote;
  } cases[] = {
      {"plain", "main", "https://example.com/team/app.git"},
      {"detached", "HEAD", ""},
      {"remoteHead", "refs/remotes/origin/topic", ""},
      {"wt", "feature", "https://example.com/team/app.git"},
      {"wt2", "blank", "https://example.com/team/app.git"},
      {"sub", "trunk", "git@example.com:team/sub.git"},
      {"spaced", "main", "https://example.com/spaced.git"},
      // The login name of an SSH address is kept; passwords and tokens go.
      {"ssh", "main", "ssh://git@example.com/team/app.git"},
      {"token", "main", "https://example.com/t.git?x=1"},
      {"capital", "main", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    GitMeta meta = readGitMeta(t.at(c.dir));
    EXPECT_TRUE(meta.Ok);
    EXPECT_EQ(meta.Branch, c.branch);
    EXPECT_EQ(meta.Remote, c.remote);
    Repo repo = inspect(t.at(c.dir) + "/");
    EXPECT_EQ(repo.Path, t.at(c.dir));
    EXPECT_EQ(repo.Name, c.dir);
    EXPECT_EQ(repo.Branch, c.branch);
    EXPECT_EQ(repo.Remote, c.remote);
    EXPECT_FALSE(repo.Mtime.IsZero());
  }
}

TEST(Discovery, OriginURL) {
  struct Case {
    const char* config;
    const char* url;
  } cases[] = {
      {"[remote \"origin\"]\n\turl = https://h/o.git\n", "https://h/o.git"},
      {"[remote \"upstream\"]\n\turl = https://h/u.git\n[remote \"origin\"]\n\turl=x\n", "x"},
      {"[remote \"origin\"]\n\tfetch = +refs/heads/*:refs/remotes/origin/*\n\tUrl = a=b \n", "a=b"},
      {"[remote \"origin\"]\n\turl = one\n\turl = two\n", "one"},
      {"[ remote \"origin\" ]\r\n  url  =  \"q\"  \r\n", "q"},
      {"[remote \"Origin\"]\n\turl = no\n", ""},
      {"[REMOTE \"origin\"]\n\turl = no\n", ""},
      {"[remote \"origin\"]\n[core]\n\turl = no\n", ""},
      {"url = no\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(originURL(c.config), c.url) << c.config;
}

TEST(Discovery, UnreadableMetadataFallsBackToGit) {
  Tree t;
  // A ".git" file without a "gitdir:" line: git cannot read it either.
  t.write("nogitdir/.git", "not a pointer\n");
  // A ".git" folder without HEAD inside another repository: git answers for
  // the repository around it.
  t.repo("outer");
  t.git("outer", {"checkout", "-q", "-b", "trunk"});
  t.git("outer", {"commit", "-q", "--allow-empty", "-m", "one"});
  t.git("outer", {"remote", "add", "origin", "https://me:pw@example.com/outer.git"});
  t.mkdir("outer/inner/.git");

  for (const char* dir : {"nogitdir", "outer/inner"}) EXPECT_FALSE(readGitMeta(t.at(dir)).Ok);
  Repo none = inspect(t.at("nogitdir"));
  EXPECT_EQ(none.Branch, "");
  EXPECT_EQ(none.Remote, "");
  Repo inner = inspect(t.at("outer/inner"));
  EXPECT_EQ(inner.Branch, "trunk");
  EXPECT_EQ(inner.Remote, "https://example.com/outer.git");

  testing::ScopedEnv noGit("PATH", t.mkdir("emptybin").c_str());
  Repo blind = inspect(t.at("outer/inner"));
  EXPECT_EQ(blind.Path, t.at("outer/inner"));
  EXPECT_EQ(blind.Branch, "");
  EXPECT_EQ(blind.Remote, "");
}

TEST(Discovery, SpecialAndOversizedFilesAreNotRead) {
  Tree t;
  auto fresh = [&](const std::string& name) {
    t.repo(name);
    t.git(name, {"remote", "add", "origin", "https://example.com/" + name + ".git"});
    return name;
  };
  // ".git" itself a FIFO, or a link to a repository's Git folder: no repository.
  t.fifo("fifoDotGit/.git");
  t.repo("target");
  t.link(t.at("target/.git"), "linkDotGit/.git");
  EXPECT_FALSE(isGitRepo(t.at("fifoDotGit")));
  EXPECT_FALSE(isGitRepo(t.at("linkDotGit")));
  EXPECT_TRUE(isGitRepo(t.at("target")));

  std::filesystem::remove(t.at(fresh("headFifo") + "/.git/HEAD"));
  t.fifo("headFifo/.git/HEAD");
  std::filesystem::remove(t.at(fresh("headToFifo") + "/.git/HEAD"));
  t.fifo("elsewhere/fifo");
  t.link(t.at("elsewhere/fifo"), "headToFifo/.git/HEAD");
  std::filesystem::remove(t.at(fresh("headToFile") + "/.git/HEAD"));
  t.write("elsewhere/head", "ref: refs/heads/linked\n");
  t.link(t.at("elsewhere/head"), "headToFile/.git/HEAD");
  t.write(fresh("headHuge") + "/.git/HEAD", "ref: refs/heads/x" + std::string(64 << 10, ' '));
  std::filesystem::remove(t.at(fresh("configFifo") + "/.git/config"));
  t.fifo("configFifo/.git/config");
  std::filesystem::remove(t.at(fresh("configToFifo") + "/.git/config"));
  t.link(t.at("elsewhere/fifo"), "configToFifo/.git/config");
  const std::string origin = "[remote \"origin\"]\n\turl = https://example.com/big.git\n";
  t.write(fresh("configHuge") + "/.git/config", origin + std::string((1 << 20) + 1, '#'));
  t.write(fresh("configLarge") + "/.git/config", origin + std::string((1 << 20) - 100, '#'));
  // A linked worktree whose "commondir" is a FIFO: the config of its own Git
  // folder (none) is read instead.
  t.git(fresh("main"), {"commit", "-q", "--allow-empty", "-m", "one"});
  t.git("main", {"worktree", "add", "-q", "-b", "side", t.at("side")});
  std::filesystem::remove(t.at("main/.git/worktrees/side/commondir"));
  t.fifo("main/.git/worktrees/side/commondir");
  // A ".git" file pointing at a Git folder whose HEAD is a FIFO.
  t.write("pointer/.git", "gitdir: " + t.at("headFifo/.git") + "\n");

  struct Case {
    std::string dir;
    bool ok;
    std::string branch, remote;
  } cases[] = {
      {"headFifo", false, "", ""},
      {"headToFifo", false, "", ""},
      {"headToFile", true, "linked", "https://example.com/headToFile.git"},
      {"headHuge", false, "", ""},
      {"configFifo", true, "main", ""},
      {"configToFifo", true, "main", ""},
      {"configHuge", true, "main", ""},
      {"configLarge", true, "main", "https://example.com/big.git"},
      {"side", true, "side", ""},
      {"pointer", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    GitMeta meta = readGitMeta(t.at(c.dir));
    EXPECT_EQ(meta.Ok, c.ok);
    EXPECT_EQ(meta.Branch, c.branch);
    EXPECT_EQ(meta.Remote, c.remote);
  }
}

TEST(Discovery, ScanMergesRootsInOrderEachRepositoryOnce) {
  Tree t;
  t.repo("src/App");
  t.repo("src/app");
  t.repo("src/lib/core");
  t.repo("other/tool");
  t.link(t.at("src/lib"), "libLink");
  ScanResult got = Scan(kBg, {t.at("src/lib"), "", ".", t.at("src"), t.at("libLink"), t.at("other"),
                              t.at("src/../other/")});
  EXPECT_FALSE(got.Err);
  EXPECT_EQ(pathsOf(got.Repos), (std::vector<std::string>{t.at("src/lib/core"), t.at("src/App"),
                                                          t.at("src/app"), t.at("other/tool")}));
}

TEST(Discovery, CancelledScanKeepsWhatItFound) {
  Tree t;
  t.repo("root/a");
  // The second repository's HEAD is a FIFO: the metadata read refuses it, so
  // the probe runs git, which waits on the FIFO until the scan is cancelled.
  t.repo("root/b");
  std::filesystem::remove(t.at("root/b/.git/HEAD"));
  t.fifo("root/b/.git/HEAD");
  t.repo("root/c");

  auto [ctx, cancel] = base::WithCancel(kBg);
  ScanResult got;
  std::thread scan([&, c = ctx] { got = Scan(c, {t.at("root")}); });
  // Opening the FIFO for writing returns once git has opened it for reading.
  int writer = ::open(t.at("root/b/.git/HEAD").c_str(), O_WRONLY);
  cancel();
  scan.join();
  ::close(writer);
  EXPECT_TRUE(base::Is(got.Err, base::Canceled));
  // The repository whose probe was cut short is listed without its branch;
  // the walk went no further.
  ASSERT_EQ(pathsOf(got.Repos), (std::vector<std::string>{t.at("root/a"), t.at("root/b")}));
  EXPECT_EQ(got.Repos[0].Branch, "main");
  EXPECT_EQ(got.Repos[1].Branch, "");

  ScanResult none = Scan(ctx, {t.at("root")});
  EXPECT_TRUE(base::Is(none.Err, base::Canceled));
  EXPECT_TRUE(none.Repos.empty());
}

TEST(Discovery, SpecialEntriesDoNotStopAWalk) {
  Tree t;
  t.fifo("root/fifo");
  t.fifo("root/dir/.git");
  t.repo("root/dir/below");
  auto found = walkRoot(kBg, t.at("root"));
  EXPECT_EQ(pathsOf(found), std::vector<std::string>{t.at("root/dir/below")});
}

TEST(Discovery, MergeKeepsFreshFirstThenKnownFoldersThatExist) {
  Tree t;
  Repo fresh1 = entry(t.mkdir("f1"));
  Repo upper = entry(t.mkdir("src/App"));
  Repo lower = entry(t.mkdir("src/app"), "old");
  Repo kept = entry(t.mkdir("kept"));
  Repo gone = entry(t.at("gone"));
  Repo viaLink = entry(t.link(t.at("f1"), "f1link"));
  MergeResult m = mergeCatalog({gone, lower, kept, viaLink}, {fresh1, upper});
  EXPECT_EQ(pathsOf(m.Merged),
            (std::vector<std::string>{fresh1.Path, upper.Path, lower.Path, kept.Path}));
  EXPECT_EQ(m.Merged[2].Branch, "old");
  EXPECT_EQ(m.Pinned, 2);

  std::vector<Repo> many;
  for (int i = 0; i < 4999; ++i) many.push_back(entry(t.at("none/" + std::to_string(i))));
  m = mergeCatalog({kept, lower}, many);
  EXPECT_EQ(m.Merged.size(), kMaxCatalog);
  EXPECT_EQ(m.Merged.back().Path, kept.Path);
  EXPECT_EQ(m.Pinned, 1);
  many.push_back(entry(t.at("none/last")));
  many.push_back(entry(t.at("none/over")));
  m = mergeCatalog({kept}, many);
  EXPECT_EQ(m.Merged.size(), kMaxCatalog);
  EXPECT_EQ(m.Merged.back().Path, t.at("none/last"));
  EXPECT_EQ(m.Pinned, 0);
}

TEST(Discovery, DefaultRootsThatExistInOrder) {
  Tree t;
  for (const char* dir : {"home/Desktop", "home/dev", "home/go/src", "real"}) t.mkdir(dir);
  t.link(t.at("real"), "home/code");
  t.write("home/src", "a file");
  const std::vector<std::string> want = {t.at("home/dev"), t.at("home/code"), t.at("home/go/src"),
                                         t.at("home/Desktop")};
  EXPECT_EQ(DefaultRoots(t.at("home")), want);
  testing::ScopedEnv home("HOME", t.at("home").c_str());
  EXPECT_EQ(DefaultRoots(""), want);
  testing::ScopedEnv noHome("HOME", nullptr);
  EXPECT_TRUE(DefaultRoots("").empty());
}

TEST(Discovery, FirstRepo) {
  Tree t;
  t.repo("self");
  t.repo("shallow/a/b/c/deep");
  t.repo("shallow/z/near");
  t.repo("six/1/2/3/4/5/r");
  t.repo("seven/1/2/3/4/5/6/r");
  t.repo("skipped/node_modules/r");
  t.mkdir("empty/x");
  t.repo("  ");
  // The repository is the 2001st folder examined, one too many, until one
  // folder before it goes.
  for (int i = 0; i < 1998; ++i) t.mkdir("wide/d" + std::to_string(10000 + i));
  t.repo("wide/zz/r");
  testing::ScopedEnv home("HOME", t.root().c_str());
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", ""},
      {t.at("  "), t.at("  ")},
      {t.at("self"), t.at("self")},
      {t.at("shallow"), t.at("shallow/z/near")},
      {t.at("six"), t.at("six/1/2/3/4/5/r")},
      {t.at("seven"), t.at("seven")},
      {t.at("skipped"), t.at("skipped")},
      {"~/empty/x/../", t.at("empty")},
      {t.at("wide"), t.at("wide")},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstRepo(c.in), c.want) << c.in;
  std::filesystem::remove_all(t.at("wide/d10000"));
  EXPECT_EQ(FirstRepo(t.at("wide")), t.at("wide/zz/r"));
}

TEST(Discovery, GitToplevelIgnoresInheritedRepositoryVariables) {
  Tree t;
  t.repo("repo");
  t.mkdir("repo/sub/dir");
  t.repo("decoy");
  t.mkdir("plain");
  testing::ScopedEnv gitDir("GIT_DIR", t.at("decoy/.git").c_str());
  testing::ScopedEnv workTree("GIT_WORK_TREE", t.at("decoy").c_str());
  EXPECT_EQ(GitToplevel(t.at("repo/sub/dir")), t.at("repo"));
  EXPECT_EQ(GitToplevel(t.at("plain")), "");
  testing::ScopedEnv noGit("PATH", t.mkdir("emptybin").c_str());
  EXPECT_EQ(GitToplevel(t.at("repo")), "");
}

}  // namespace
}  // namespace larkspire::projects
