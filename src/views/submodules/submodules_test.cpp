// The Submodules dialog's rules without Git: the status labels and the
// buttons each status offers, the update command the pointer body copies
// (one shell word whatever the path holds), the removal's confirmation and
// what a repository switch leaves.

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "views/session/part_fixture.h"
#include "views/submodules/confirms.h"
#include "views/submodules/submodules_part.h"

namespace larkspire::views {
namespace {

// The feature's part on the session alone.
using Record = OnePart<SubmodulesPart>;

namespace L = locales;

// Checks the label, button and command helpers against tables of inputs, then drives the part
// itself through a fake host that records copied text. The fixture builds a new part and host for
// each test, so toasts, confirmations and copies do not carry over. The part's tests call an
// action or publish an event, then read the part's public fields, its toast, its confirmation or
// the host's list of copies.
TEST(SubmoduleStatus, LabelsAndButtonsFollowTheStatus) {
  const struct {
    const char* status;
    std::string label;
    bool update, open;
  } cases[] = {
      {"current", L::WorkbenchSubmoduleCurrent(), false, true},
      {"modified", L::WorkbenchSubmoduleModified(), true, true},
      {"uninitialized", L::WorkbenchSubmoduleUninitialized(), true, false},
      {"conflict", L::WorkbenchSubmoduleConflict(), false, true},
      {"", L::WorkbenchSubmoduleCurrent(), false, true},
      {"weird", L::WorkbenchSubmoduleCurrent(), false, true},
  };
  // An empty or unknown status is treated as current: no update, but open. Among these cases, only
  // an uninitialized submodule cannot be opened.
  for (const auto& c : cases) {
    EXPECT_EQ(submoduleStatusLabel(c.status), c.label) << c.status;
    EXPECT_EQ(submoduleOffersUpdate(c.status), c.update) << c.status;
    EXPECT_EQ(submoduleOffersOpen(c.status), c.open) << c.status;
  }
}

TEST(SubmoduleUpdateCommand, ThePathIsOneShellWord) {
  // The closing "--" ends Git's options, so a path that begins with a dash is still read as a
  // path.
  const std::string base = "git submodule update --init -- ";
  const struct {
    const char* path;
    // A quote inside a quoted word closes it, adds an escaped quote and opens it again: it's
    // becomes 'it'\''s'. The empty path still yields a word, ''.
    const char* word;
  } cases[] = {
      {"libs/core", "libs/core"},
      {"vendor/zlib-1.3_a.b", "vendor/zlib-1.3_a.b"},
      {"my lib", "'my lib'"},
      {"it's", "'it'\\''s'"},
      {"a;rm -rf ~", "'a;rm -rf ~'"},
      {"$(touch pwned)", "'$(touch pwned)'"},
      {"`id`", "'`id`'"},
      {"tab\there", "'tab\there'"},
      {"new\nline", "'new\nline'"},
      {"über", "'über'"},
      {"*", "'*'"},
      {"''", "''\\'''\\'''"},
      {"", "''"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(submoduleUpdateCommand(c.path), base + c.word) << c.path;
  }
}

class SubmodulesAppTest : public ::testing::Test {
 protected:
  void SetUp() override { app_ = newOnePart(&host_, registerSubmodules); }
  FakeHost host_;
  // Declared after host_, so it is destroyed first, while the host still exists.
  std::unique_ptr<Record> app_;
};

TEST_F(SubmodulesAppTest, CopyingTheCommandQuotesThePathAndToasts) {
  app_->copySubmoduleUpdateCommand("my lib");
  ASSERT_EQ(host_.copied.size(), 1u);
  EXPECT_EQ(host_.copied[0], "git submodule update --init -- 'my lib'");
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchCopied());
  // A blank path copies nothing, so the count stays at 1.
  app_->copySubmoduleUpdateCommand("   ");
  EXPECT_EQ(host_.copied.size(), 1u);
}

TEST_F(SubmodulesAppTest, RemovalAsksWithTheTrimmedPath) {
  // The blank path comes first because the next request leaves a confirmation open.
  app_->requestRemoveSubmodule("  \t");
  EXPECT_FALSE(app_->confirmOpen());
  app_->requestRemoveSubmodule("  libs/core \n");
  EXPECT_TRUE(app_->confirmOpen());
  const auto* asked = app_->confirming<submodules::ConfirmRemoveSubmodule>();
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->path, "libs/core");
}

TEST_F(SubmodulesAppTest, ASwitchClosesTheDialogAndEmptiesItsFields) {
  app_->submodulesOpen = true;
  app_->submodulesBusy = true;
  app_->gitSubmodules = {{"a", "1", "current"}};
  app_->gitSubmoduleURL = "u";
  app_->gitSubmodulePath = "p";
  app_->gitSubmoduleBranch = "b";
  app_->gitSubmoduleRemoteMerge = true;
  app_->repoEvents.publishClosed();
  EXPECT_FALSE(app_->submodulesOpen);
  EXPECT_FALSE(app_->submodulesBusy);
  EXPECT_TRUE(app_->gitSubmodules.empty());
  // The joined text is empty only if all three fields are.
  EXPECT_EQ(app_->gitSubmoduleURL + app_->gitSubmodulePath + app_->gitSubmoduleBranch, "");
  EXPECT_FALSE(app_->gitSubmoduleRemoteMerge);
}

}  // namespace
}  // namespace larkspire::views
