// The Files tab's loading flag, which the changes pane reads too: the tab
// alone writes it; an open asks it to show the tree loading, and the
// repository's close clears it.

#include <gtest/gtest.h>

#include "views/files/files_part.h"
#include "views/files/requests.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

class FilesLoadingTest : public PartTest<FilesPart, registerFiles> {};

TEST_F(FilesLoadingTest, AnOpenShowsTheTreeLoadingUntilTheRepositoryCloses) {
  EXPECT_FALSE(app_->filesLoading);
  app_->requests.ask(files::ShowLoading{});
  EXPECT_TRUE(app_->filesLoading);
  app_->repoEvents.publishClosed();
  EXPECT_FALSE(app_->filesLoading);
}

}  // namespace
}  // namespace larkspire::views
