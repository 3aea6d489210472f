/*
 * Checks detection, lookup and launching against a made-up system, so that editors installed on
 * the machine do not show up. The fixture points PATH and the two XDG variables into a temporary
 * folder, which the tests fill with fake tools and desktop entries. Most tests compare returned
 * values; the last one starts fake editors through Open and reads back the arguments they
 * received. Environment and current folder belong to the whole process, so these tests cannot run
 * side by side in one process.
 */
#include "editors/editors.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <tuple>

#include "base/file.h"
#include "base/path.h"
#include "testing/fake_exec.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "testing/wait.h"

namespace larkspire::editors {
namespace {

// A private world of editors: a search path, a user data folder and one
// system data folder, each starting empty.
struct EditorFixture : ::testing::Test {
  // Declared first because the paths below are built from it, and destroyed last, after the
  // environment objects.
  testing::TempDir root;
  std::string bin = root.Join("bin");
  std::string userApps = root.Join("data/applications");
  std::string systemApps = root.Join("share/applications");
  testing::ScopedEnv path{"PATH", bin.c_str()};
  testing::ScopedEnv dataHome{"XDG_DATA_HOME", root.Join("data").c_str()};
  testing::ScopedEnv dataDirs{"XDG_DATA_DIRS", root.Join("share").c_str()};

  void SetUp() override {
    // MkdirAll returns an error value that tests false on success. ASSERT needs a void function
    // such as this one; desktop returns a string and so has to use EXPECT.
    for (const auto& d : {bin, userApps, systemApps}) ASSERT_FALSE(base::MkdirAll(d, 0755));
  }
  std::string tool(const std::string& name) { return testing::FakeExecutable(bin, name, "exit 0"); }
  std::string desktop(const std::string& dir, const std::string& id, const std::string& keys) {
    std::string file = dir + "/" + id;
    EXPECT_FALSE(base::WriteFileAtomic(file, "[Desktop Entry]\nType=Application\n" + keys, 0644));
    return file;
  }
};

using Found = std::tuple<std::string, std::string, std::string>;  // id, binary, desktop file

std::vector<Found> found(const std::vector<App>& apps) {
  std::vector<Found> out;
  for (const auto& a : apps) out.emplace_back(a.ID, a.Binary, a.DesktopFile);
  return out;
}

using EditorCatalogue = EditorFixture;

TEST_F(EditorCatalogue, DetectsThroughDesktopEntriesThenTheSearchPath) {
  std::string subl = tool("subl");
  std::string idea = tool("idea");  // shadowed by the desktop entry below
  std::string codeReal = tool("code-real");
  // The program is named code-real, not code, so finding it proves that the entry's Exec was used
  // and not the search path. The quotes also exercise the word splitting.
  std::string vscodeEntry = desktop(systemApps, "code.desktop", "Exec=\"" + codeReal + "\" %F\n");
  std::string ideaEntry =
      desktop(userApps, "jetbrains-idea.desktop", "Exec=/opt/idea/bin/idea.sh %f\n");
  // A launcher in front of the program: found, but no tool to hand arguments to.
  std::string windsurfEntry =
      desktop(systemApps, "windsurf.desktop", "Exec=env ELECTRON=1 windsurf %F\n");
  // The user's Hidden entry removes the system's.
  desktop(systemApps, "cursor.desktop", "Exec=" + codeReal + " %F\n");
  // The user folder is searched first, so this entry ends the search for the id. No tool named
  // cursor is in bin either, which leaves cursor out of the result.
  desktop(userApps, "cursor.desktop", "Hidden=true\n");
  // The second id of zed; a file in another group's Exec is not read.
  std::string zedEntry =
      desktop(systemApps, "zed.desktop", "[Desktop Action new]\nExec=" + codeReal + "\n");

  // The order is the catalogue's. idea has an empty binary because its entry is launched as such,
  // without looking at /opt; idea-ce has no entry and falls back to the idea tool on the search
  // path.
  EXPECT_EQ(found(Detect()), (std::vector<Found>{
                                 {"vscode", codeReal, vscodeEntry},
                                 {"windsurf", "", windsurfEntry},
                                 {"zed", "", zedEntry},
                                 {"sublime", subl, ""},
                                 {"idea", "", ideaEntry},
                                 {"idea-ce", idea, ""},
                             }));
}

TEST_F(EditorCatalogue, SearchesOnlyAbsoluteFoldersOfThePath) {
  // Placed in the root and not in bin: once root is the current folder, an empty or "." entry
  // would find it if such entries were searched.
  testing::FakeExecutable(root.Path(), "subl", "exit 0");
  std::string cwd = *base::AbsPath(".");
  ASSERT_EQ(::chdir(root.Path().c_str()), 0);
  for (const char* p : {"", ".", "bin", ":", "./"}) {
    SCOPED_TRACE(p);
    testing::ScopedEnv relative("PATH", p);
    EXPECT_EQ(LookPath("subl"), "");
    EXPECT_FALSE(Lookup("sublime"));
  }
  // The current folder is put back before the last check, where the relative "bin" is skipped and
  // subl is found through the absolute folder after it.
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
  testing::ScopedEnv both("PATH", (std::string("bin:") + root.Path()).c_str());
  EXPECT_EQ(LookPath("subl"), root.Join("subl"));
}

TEST_F(EditorCatalogue, LookupTrimsAndRefusesSystem) {
  tool("code");
  EXPECT_EQ(Lookup(" vscode ")->Binary, bin + "/code");
  EXPECT_FALSE(Lookup("system"));
  EXPECT_FALSE(Lookup("   "));
  EXPECT_FALSE(Lookup("nano"));
}

using EditorLaunch = EditorFixture;

TEST_F(EditorLaunch, ArgumentsPerLineStyle) {
  // gio has to exist because LaunchFor searches for it; the /x and /apps paths below need not,
  // since LaunchFor does not check them.
  std::string gio = tool("gio");
  std::string cwd = *base::AbsPath(".");
  auto app = [](std::string binary, std::string desktopFile, LineStyle line) {
    App a;
    a.Binary = std::move(binary);
    a.DesktopFile = std::move(desktopFile);
    a.Line = line;
    return a;
  };
  App gotoApp = app("/x/code", "", LineStyle::Goto);
  App suffixApp = app("/x/zed", "", LineStyle::Suffix);
  App plainApp = app("/x/idea", "", LineStyle::None);
  App entryApp = app("", "/apps/jetbrains-idea.desktop", LineStyle::None);
  struct Case {
    const char* name;
    App app;
    std::string path;
    int line;
    std::vector<std::string> args;
  };
  // In "dash goto" the file itself is named "-g": the tool gets its own "-g" and then an absolute
  // path ending in "/-g:3", which it cannot take for a second option.
  const std::vector<Case> cases = {
      {"goto", gotoApp, "a b.txt", 12, {"/x/code", "-g", "a b.txt:12"}},
      {"suffix", suffixApp, "/r/a.txt", 12, {"/x/zed", "/r/a.txt:12"}},
      {"no line style", plainApp, "/r/a.txt", 12, {"/x/idea", "/r/a.txt"}},
      {"line 0", gotoApp, "/r/a.txt", 0, {"/x/code", "/r/a.txt"}},
      {"negative line", suffixApp, " /r/a.txt", -1, {"/x/zed", " /r/a.txt"}},
      {"desktop entry",
       entryApp,
       "/r/a.txt",
       12,
       {"gio", "launch", "/apps/jetbrains-idea.desktop", "/r/a.txt"}},
      {"dash goto", gotoApp, "-g", 3, {"/x/code", "-g", cwd + "/-g:3"}},
      {"dash suffix", suffixApp, "--help", 3, {"/x/zed", cwd + "/--help:3"}},
      {"dash plain", plainApp, "-rf", 0, {"/x/idea", cwd + "/-rf"}},
      {"dash desktop entry",
       entryApp,
       "-a.txt",
       1,
       {"gio", "launch", "/apps/jetbrains-idea.desktop", cwd + "/-a.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_OK_AND_ASSIGN(auto launch, LaunchFor(c.app, c.path, c.line));
    EXPECT_EQ(launch.Args, c.args);
    // For a tool, Args[0] equals Program; for gio it is the bare name while Program is the path
    // found.
    EXPECT_EQ(launch.Program, c.args[0] == "gio" ? gio : c.args[0]);
  }
  EXPECT_TRUE(base::Is(LaunchFor(App{}, "/r/a.txt", 1).error(), EditorUnavailable));
}

TEST_F(EditorLaunch, OpenRefusesWhatItCannotOpen) {
  tool("code");
  struct Case {
    const char* id;
    std::string path;
    base::Err want;
  };
  // The first case fails on its path alone, as code is installed. sublime is in the catalogue but
  // has no tool or entry here; xcode names neither, so no setup makes it available.
  for (const auto& c : {Case{"vscode", " \t", EmptyPath}, Case{"system", "/a", UnknownEditor},
                        Case{"nano", "/a", UnknownEditor}, Case{"sublime", "/a", EditorUnavailable},
                        Case{"xcode", "/a", EditorUnavailable}}) {
    SCOPED_TRACE(c.id);
    EXPECT_TRUE(base::Is(Open(base::Context::Background(), c.id, c.path, 1), c.want));
  }
}

// A fake editor records its arguments; Open returns without waiting for it.
TEST_F(EditorLaunch, OpenStartsTheToolWithItsArguments) {
  std::string cwd = *base::AbsPath(".");
  struct Case {
    const char* id;
    const char* command;
    std::string path;
    int line;
    std::string recorded;
  };
  const std::vector<Case> cases = {
      {"vscode", "code", "/r/a.txt", 4, "-g\n/r/a.txt:4\n"},
      {"sublime", "subl", "-notes.txt", 7, cwd + "/-notes.txt:7\n"},
      {"goland", "goland", "/r/main.go", 9, "/r/main.go\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    std::string out = root.Join(std::string(c.command) + ".args");
    // The arguments go to a temporary name that is then renamed, so the wait below does not see a
    // half-written file. mv and sleep are given by full path because PATH holds only bin.
    testing::FakeExecutable(bin, c.command,
                            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + out +
                                ".tmp && /bin/mv " + out + ".tmp " + out + "\n/bin/sleep 0.2");
    ASSERT_FALSE(Open(base::Context::Background(), c.id, c.path, c.line));
    ASSERT_TRUE(testing::WaitUntil([&] { return static_cast<bool>(base::ReadFile(out)); }));
    EXPECT_EQ(*base::ReadFile(out), c.recorded);
  }
}

}  // namespace
}  // namespace larkspire::editors
