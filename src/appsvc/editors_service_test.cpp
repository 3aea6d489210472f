/*
 * Runs the editor service against small shell scripts in a temporary directory instead of real
 * editors. The fixture points PATH and the XDG data variables into that directory, so detection
 * finds just what a test has put there. Tests then call the service and compare its result and the
 * captured log lines.
 */
#include "appsvc/editors_service.h"

#include <gtest/gtest.h>

#include "base/file.h"
#include "editors/editors.h"
#include "testing/coded_error.h"
#include "testing/fake_exec.h"
#include "testing/log_capture.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "testing/wait.h"

namespace larkspire::appsvc {
namespace {

// Editors found only on a private search path: no desktop entries anywhere.
struct EditorsService : ::testing::Test {
  // root has to stay the first member: bin and the three environment values are computed from it,
  // and members are initialised in declaration order.
  testing::TempDir root;
  std::string bin = root.Join("bin");
  testing::ScopedEnv path{"PATH", bin.c_str()};
  testing::ScopedEnv dataHome{"XDG_DATA_HOME", root.Join("data").c_str()};
  testing::ScopedEnv dataDirs{"XDG_DATA_DIRS", root.Join("share").c_str()};
  testing::RecordingLogger log;
  Editors editors{log.logger};

  // MkdirAll returns an error, so a false value means the directory was made.
  void SetUp() override { ASSERT_FALSE(base::MkdirAll(bin, 0755)); }

  // A fake tool that writes its arguments, one a line, to the returned file.
  std::string recordingTool(const std::string& command) {
    std::string out = root.Join(command + ".args");
    // The script writes to a ".tmp" file and renames it at the end, so a test polling for the
    // final name never reads half the arguments. mv is given by its full path because PATH holds
    // nothing but bin.
    testing::FakeExecutable(bin, command,
                            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + out +
                                ".tmp && /bin/mv " + out + ".tmp " + out);
    return out;
  }
};

TEST_F(EditorsService, DetectListsInstalledEditorsInCatalogueOrder) {
  // Installed in the reverse of the expected order, so the result cannot pass by merely following
  // the order of creation.
  testing::FakeExecutable(bin, "subl", "exit 0");
  testing::FakeExecutable(bin, "code", "exit 0");
  auto got = editors.Detect();
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& e : got) pairs.emplace_back(e.ID, e.Name);
  EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{
                       {"vscode", "Visual Studio Code"}, {"sublime", "Sublime Text"}}));
  EXPECT_EQ(log.handler->TakeLines(),
            std::vector<std::string>{"INFO editors detected count=2 ids=vscode,sublime"});
}

TEST_F(EditorsService, DetectWithNothingInstalledIsEmpty) {
  EXPECT_TRUE(editors.Detect().empty());
  EXPECT_EQ(log.handler->TakeLines(),
            std::vector<std::string>{"INFO editors detected count=0 ids="});
}

TEST_F(EditorsService, OpenWithoutContextStartsTheTool) {
  std::string out = recordingTool("code");
  ASSERT_FALSE(editors.Open(nullptr, "vscode", "/r/a.txt", 4));
  // The tool's output may appear only after Open has returned, hence the wait before the file is
  // compared.
  ASSERT_TRUE(testing::WaitUntil([&] { return static_cast<bool>(base::ReadFile(out)); }));
  EXPECT_EQ(*base::ReadFile(out), "-g\n/r/a.txt:4\n");
  EXPECT_EQ(log.handler->TakeLines(),
            std::vector<std::string>{"INFO editor open id=vscode line=4"});
}

TEST_F(EditorsService, OpenFailuresAreEditorErrorsWithTheCatalogueCause) {
  testing::FakeExecutable(bin, "code", "exit 0");
  auto [cancelled, cancel] = base::WithCancel(base::Context::Background());
  cancel();
  // A named variable, because the cases below keep a pointer to it.
  const base::Context background = base::Context::Background();
  struct Case {
    const char* name;
    const base::Context* ctx;
    const char* id;
    std::string path;
    base::Err cause;
  };
  const std::vector<Case> cases = {
      {"blank path", nullptr, "vscode", " \t", editors::EmptyPath},
      {"system default", nullptr, "system", "/r/a.txt", editors::UnknownEditor},
      {"not in catalogue", &background, "nano", "/r/a.txt", editors::UnknownEditor},
      {"not installed", nullptr, "sublime", "/r/a.txt", editors::EditorUnavailable},
      {"cancelled before start", &cancelled, "vscode", "/r/a.txt", base::Canceled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::Err err = editors.Open(c.ctx, c.id, c.path, 3);
    testing::ExpectCodedError(err, "editor", "editors.open", "");
    // Looks through the "editor" wrapper for the catalogue's own error, which callers can still
    // tell apart.
    EXPECT_TRUE(base::Is(err, c.cause)) << (err ? err.what() : "no error");
  }
  EXPECT_TRUE(log.handler->TakeLines().empty());
}

}  // namespace
}  // namespace larkspire::appsvc
