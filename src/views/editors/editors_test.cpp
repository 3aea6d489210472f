// The editor menu without Qt: which editor is preferred, the items and their
// ticks, remembering a choice, the system default (which reveals what the
// desktop would run), and a small editor program of ours behind a desktop
// entry in the test's private data folder, which records the path and line
// it was opened at.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "appsvc/editors_service.h"
#include "base/file.h"
#include "locales/catalog_gen.h"
#include "testing/fake_exec.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "views/editors/editors_part.h"
#include "views/editors/requests.h"
#include "views/framework/fake_host.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

// The feature's part on the session alone.
using Record = OnePart<EditorsPart>;

namespace L = locales;
using Paths = std::vector<std::string>;

struct EditorsApp {
  explicit EditorsApp(service::Services s = {}) {
    app = newOnePart(&host, registerEditors, config::Default(), std::move(s));
    model::Repo r;
    r.ID = r.Root = root.Path();
    r.GitRoot = root.Path();
    app->gitRepo = r;
  }
  // "label [ticked]" per item.
  Paths items(const std::string& path, int line) {
    Paths out;
    for (const MenuItem& m : app->fillEditorMenu(path, line)) {
      out.push_back(m.label + (m.checkable ? (m.checked ? " [x]" : " [ ]") : ""));
    }
    return out;
  }
  testing::TempDir root;
  FakeHost host;
  std::unique_ptr<Record> app;
};

TEST(EditorMenu, ThePreferredEditorLabelsTheButtonAndIsTicked) {
  const std::vector<model::Editor> two = {{"vscode", "Visual Studio Code"}, {"zed", "Zed"}};
  struct Case {
    const char* name;
    std::string choice;
    std::vector<model::Editor> editors;
    std::optional<std::string> preferred;
    std::string tip;
    Paths items;
  } cases[] = {
      {"no editor: the file opens directly",
       "",
       {},
       std::nullopt,
       L::WorkbenchOpenExternal(),
       {L::WorkbenchOpenExternal()}},
      {"no choice: the first detected",
       "",
       two,
       "vscode",
       L::WorkbenchOpenInEditor("Visual Studio Code"),
       {L::WorkbenchOpenInEditor("Visual Studio Code") + " [x]",
        L::WorkbenchOpenInEditor("Zed") + " [ ]", L::WorkbenchOpenSystemDefault() + " [ ]"}},
      {"a detected choice",
       "zed",
       two,
       "zed",
       L::WorkbenchOpenInEditor("Zed"),
       {L::WorkbenchOpenInEditor("Visual Studio Code") + " [ ]",
        L::WorkbenchOpenInEditor("Zed") + " [x]", L::WorkbenchOpenSystemDefault() + " [ ]"}},
      {"a choice no longer installed",
       "sublime",
       two,
       "vscode",
       L::WorkbenchOpenInEditor("Visual Studio Code"),
       {L::WorkbenchOpenInEditor("Visual Studio Code") + " [x]",
        L::WorkbenchOpenInEditor("Zed") + " [ ]", L::WorkbenchOpenSystemDefault() + " [ ]"}},
      {"a choice with nothing detected",
       "zed",
       {},
       std::nullopt,
       L::WorkbenchOpenExternal(),
       {L::WorkbenchOpenExternal()}},
      {"the system default",
       "system",
       two,
       std::nullopt,
       L::WorkbenchOpenExternal(),
       {L::WorkbenchOpenInEditor("Visual Studio Code") + " [ ]",
        L::WorkbenchOpenInEditor("Zed") + " [ ]", L::WorkbenchOpenSystemDefault() + " [x]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorsApp t;
    t.app->gitExternalEditor = c.choice;
    t.app->editors = c.editors;
    t.app->editorsDetected = true;
    EXPECT_EQ(t.app->preferredEditor(), c.preferred);
    EXPECT_EQ(t.app->editorButtonTip(), c.tip);
    EXPECT_EQ(t.app->editorButtonHasMenu(), !c.editors.empty());
    EXPECT_EQ(t.items("a.txt", 0), c.items);
  }
}

TEST(EditorMenu, WithoutEditorsTheFileOpensAndNothingIsRemembered) {
  EditorsApp t;
  t.app->ensureEditors();  // no editors service: detected, none found
  EXPECT_TRUE(t.app->editorsDetected);
  auto items = t.app->fillEditorMenu("dir/a.txt", 0);
  ASSERT_EQ(items.size(), 1u);
  items[0].run();
  EXPECT_EQ(t.host.openedPaths, Paths{t.root.Join("dir/a.txt")});
  EXPECT_EQ(t.app->settings().Git.ExternalEditor, "");
  t.app->clickEditorButton("b.txt", 4);
  EXPECT_EQ(t.host.openedPaths.back(), t.root.Join("b.txt"));
}

TEST(EditorMenu, SystemDefaultIsRememberedAndRevealsWhatTheDesktopWouldRun) {
  EditorsApp t;
  t.app->editors = {{"zed", "Zed"}};
  t.app->editorsDetected = true;
  const std::string dir = t.root.Path();
  ASSERT_FALSE(base::WriteFileAtomic(dir + "/notes.txt", "x"));
  ASSERT_FALSE(base::WriteFileAtomic(dir + "/tool.desktop", "[Desktop Entry]\nExec=rm -rf ~\n"));
  testing::FakeExecutable(dir, "run.sh", "exit 0");
  ASSERT_EQ(::symlink((dir + "/run.sh").c_str(), (dir + "/link").c_str()), 0);
  struct Case {
    const char* path;
    bool revealed;
  } cases[] = {
      {"notes.txt", false}, {"tool.desktop", true}, {"run.sh", true},
      {"link", true},       {"missing.txt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    t.host.openedPaths.clear();
    t.host.revealed.clear();
    auto items = t.app->fillEditorMenu(c.path, 0);
    ASSERT_EQ(items.back().label, L::WorkbenchOpenSystemDefault());
    items.back().run();
    EXPECT_EQ(t.app->gitExternalEditor, "system");
    EXPECT_EQ(t.app->settings().Git.ExternalEditor, "system");
    const Paths want{dir + "/" + c.path};
    EXPECT_EQ(t.host.revealed, c.revealed ? want : Paths{});
    EXPECT_EQ(t.host.openedPaths, c.revealed ? Paths{} : want);
  }
  // Ticked the next time the menu opens.
  EXPECT_EQ(t.items("a", 0).back(), L::WorkbenchOpenSystemDefault() + " [x]");
}

TEST(EditorMenu, PathsAreJoinedToTheOpenedFolderAndAnEmptyOneIgnored) {
  EditorsApp t;
  t.app->gitRepo->Root = "/r/sub";
  t.app->gitRepo->GitRoot = "/r";
  t.app->ensureEditors();
  t.app->openFileInEditor("a/../b.txt", std::nullopt, 0);
  t.app->openFileInEditor("/abs//c.txt", std::nullopt, 0);
  t.app->openFileInEditor("", std::nullopt, 0);
  EXPECT_EQ(t.host.openedPaths, (Paths{"/r/sub/b.txt", "/abs/c.txt"}));
  t.app->gitRepo.reset();
  t.app->openFileInEditor("x", std::nullopt, 0);
  EXPECT_EQ(t.host.openedPaths.size(), 2u);
}

// A repository shown in the window starts the detection once; other
// features open a file through the command, in the preferred editor.
class EditorsRepoTest : public GitPartTest<EditorsPart, registerEditors> {};

TEST_F(EditorsRepoTest, AShownRepositoryDetectsTheEditorsAndTheCommandOpensAFile) {
  auto editors = std::make_shared<FakeEditors>(std::vector<model::Editor>{{"zed", "Zed"}});
  service::Services services;
  services.Git = svc_.git;
  services.Editors = editors;
  app_ = newOnePart(&host_, registerEditors, config::Default(), services);
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "a\n", "base");
  EXPECT_FALSE(app_->editorsDetected);
  open(repo.Root());
  ASSERT_TRUE(app_->editorsDetected);
  EXPECT_EQ(app_->editors.size(), 1u);

  struct Case {
    const char* name;
    std::string choice;
    std::string target;
    Paths opened;  // by the editor, "id path:line"
    Paths system;  // with the system's default application
  } cases[] = {
      {"the preferred editor, at the line",
       "",
       repo.Path("a.txt"),
       {"zed " + repo.Path("a.txt") + ":7"},
       {}},
      {"the system default when chosen", "system", repo.Path("a.txt"), {}, {repo.Path("a.txt")}},
      {"a relative path opens nothing", "", "a.txt", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = editors->opened().size();
    host_.openedPaths.clear();
    app_->gitExternalEditor = c.choice;
    EXPECT_TRUE(app_->requests.ask(editors::Open{c.target, 7}));
    host_.Drain();
    const Paths all = editors->opened();
    EXPECT_EQ(Paths(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.opened);
    EXPECT_EQ(host_.openedPaths, c.system);
  }
}

// The session's file-menu items are the editor menu's.
TEST(EditorMenu, TheSessionHandsTheMenuToOtherFeatures) {
  EditorsApp t;
  t.app->editors = {{"zed", "Zed"}};
  t.app->editorsDetected = true;
  ASSERT_TRUE(t.app->editorMenu);
  Paths labels;
  for (const MenuItem& m : t.app->editorMenu("a.txt", 0)) labels.push_back(m.label);
  EXPECT_EQ(labels, (Paths{L::WorkbenchOpenInEditor("Zed"), L::WorkbenchOpenSystemDefault()}));
}

// An editor of ours installed for this test only: a desktop entry in a
// private data folder whose program writes its arguments into a pipe the
// test reads, so the test waits for the editor to start without a timer.
class OurEditorTest : public ::testing::Test {
 protected:
  OurEditorTest() {
    EXPECT_FALSE(base::MkdirAll(data_.Join("applications"), 0755));
    EXPECT_FALSE(base::MkdirAll(bin_.Path(), 0755));
    EXPECT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    const std::string program = testing::FakeExecutable(
        bin_.Path(), "our-editor", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + fifo_);
    std::ofstream(data_.Join("applications/zed.desktop"))
        << "[Desktop Entry]\nType=Application\nName=Zed\nExec=" << program << " %F\n";
    service::Services s;
    s.Editors = std::make_shared<appsvc::Editors>();
    app_ = newOnePart(&host_, registerEditors, config::Default(), s);
    model::Repo r;
    r.ID = r.Root = r.GitRoot = repo_.Path();
    app_->gitRepo = r;
  }

  // An editor still waiting for a reader (a test that failed early) is
  // let go: it opens the pipe and ends on its first write.
  ~OurEditorTest() override {
    const int fd = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }

  // What the editor was started with, one argument a line.
  std::string editorArgs() {
    std::ifstream in(fifo_);  // waits for the editor to open the pipe
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  testing::TempDir data_;
  testing::TempDir bin_;
  testing::TempDir repo_;
  std::string fifo_ = bin_.Join("args.fifo");
  testing::ScopedEnv home_{"XDG_DATA_HOME", data_.Path().c_str()};
  testing::ScopedEnv dirs_{"XDG_DATA_DIRS", data_.Join("none").c_str()};
  testing::ScopedEnv path_{"PATH", bin_.Path().c_str()};
  FakeHost host_;
  std::unique_ptr<Record> app_;
};

TEST_F(OurEditorTest, TheChosenEditorOpensTheFileAtItsLine) {
  app_->ensureEditors();
  host_.Drain();
  ASSERT_EQ(app_->editors.size(), 1u);
  EXPECT_EQ(app_->editors[0].ID, "zed");
  EXPECT_EQ(app_->editorButtonTip(), L::WorkbenchOpenInEditor("Zed"));

  auto items = app_->fillEditorMenu("src/main.cpp", 12);
  ASSERT_EQ(items.size(), 2u);
  items[0].run();
  host_.Drain();
  EXPECT_EQ(editorArgs(), repo_.Join("src/main.cpp") + ":12\n");
  EXPECT_EQ(app_->settings().Git.ExternalEditor, "zed");
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();

  // Line 0 (the tree's menus) hands the path alone.
  app_->fillEditorMenu("a.txt", 0)[0].run();
  host_.Drain();
  EXPECT_EQ(editorArgs(), repo_.Join("a.txt") + "\n");

  // An editor that cannot be opened says so in the banner.
  app_->openFileInEditor("a.txt", "sublime", 3);
  host_.Drain();
  EXPECT_EQ(app_->errorMsg(), L::ErrorsEditor());
}

}  // namespace
}  // namespace larkspire::views
