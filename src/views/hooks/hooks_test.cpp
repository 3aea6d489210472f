// The hooks dialog's rules without Git: the samples' shown names, the
// editor's line ends (a script read with "\r\n" is written back with them,
// its final newline or its lack kept) and what a repository switch leaves.

#include <gtest/gtest.h>

#include "views/hooks/hooks_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

// The ending goes only when it is exactly ".sample", in lower case and at the very end. The name
// ".sample" has just those 7 characters and becomes empty; "sample" has 6 and stays.
TEST(HookSampleShortName, DropsTheSampleEndingOnly) {
  const struct {
    const char* name;
    const char* want;
  } cases[] = {
      {"pre-commit.sample", "pre-commit"},
      {"x.sample", "x"},
      {".sample", ""},
      {"sample", "sample"},
      {"pre-push.sample.bak", "pre-push.sample.bak"},
      {"pre-push.SAMPLE", "pre-push.SAMPLE"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(hookSampleShortName(c.name), c.want) << c.name;
}

// Takes each script both ways: to the editor's text, then back to a script that must equal the
// first one byte for byte.
TEST(HookEditorText, RoundTripsLineEndsAndTheFinalNewline) {
  const struct {
    const char* name;
    std::string script;
    std::string shown;
  } cases[] = {
      {"lf with final newline", "#!/bin/sh\necho hi\n", "#!/bin/sh\necho hi\n"},
      {"lf without final newline", "#!/bin/sh\necho hi", "#!/bin/sh\necho hi"},
      {"crlf with final newline", "#!/bin/sh\r\necho hi\r\n", "#!/bin/sh\necho hi\n"},
      {"crlf without final newline", "#!/bin/sh\r\necho hi", "#!/bin/sh\necho hi"},
      {"one line", "exit 0", "exit 0"},
      {"empty", "", ""},
      {"a lone carriage return stays", "a\rb\n", "a\rb\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hookEditorShown(c.script), c.shown);
    // The crlf choice has to come from the original script, as the shown text no longer tells:
    // "#!/bin/sh\r\necho hi" is shown with "\n" and gets its "\r\n" back only when crlf is true.
    EXPECT_EQ(hookEditorScript(hookEditorShown(c.script), hookUsesCRLF(c.script)), c.script);
  }
}

// No script is opened here, so the text already in hookEditorText is the one source of the line
// ends given to the edit.
TEST(HookEditorText, AnEditKeepsTheScriptsLineEnds) {
  FakeHost host;
  auto app = newOnePart(&host, registerHooks);
  app->hookEditorText = "#!/bin/sh\r\necho hi\r\n";
  app->setHookEditorShown("#!/bin/sh\necho hello\nexit 0\n");
  EXPECT_EQ(app->hookEditorText, "#!/bin/sh\r\necho hello\r\nexit 0\r\n");
  // The same part now holds "\n" text: a "\r\n" choice remembered from the first edit would show
  // up here.
  app->hookEditorText = "#!/bin/sh\necho hi\n";
  app->setHookEditorShown("#!/bin/sh\necho hello\n");
  EXPECT_EQ(app->hookEditorText, "#!/bin/sh\necho hello\n");
}

// Publishes the close instead of calling resetHooks, so the subscription made in registerHooks is
// covered as well. Each field of the state is first given a value that the reset has to change.
TEST(HooksState, ASwitchClosesBothDialogsAndEmptiesThem) {
  FakeHost host;
  auto app = newOnePart(&host, registerHooks);
  app->hooksOpen = app->hooksBusy = app->hookEditorOpen = app->hookEditorBusy = true;
  app->gitHooks = {{"pre-commit", "/r/.git/hooks/pre-commit", true}};
  app->gitHookSamples = {"pre-push.sample"};
  app->hookEditorName = "pre-commit";
  app->hookEditorText = "unsaved";
  app->repoEvents.publishClosed();
  EXPECT_FALSE(app->hooksOpen || app->hooksBusy || app->hookEditorOpen || app->hookEditorBusy);
  EXPECT_TRUE(app->gitHooks.empty());
  EXPECT_TRUE(app->gitHookSamples.empty());
  EXPECT_EQ(app->hookEditorName + app->hookEditorText, "");
}

}  // namespace
}  // namespace larkspire::views
