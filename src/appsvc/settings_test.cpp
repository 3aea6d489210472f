/*
 * Drives the settings service over a real store in a temporary directory: an edit that succeeds,
 * an edit that changes its argument and then fails, and a reset. After the success and the reset
 * the file is opened again through a second store, which shows that the change reached the disk.
 */
#include "appsvc/settings.h"

#include <gtest/gtest.h>

#include "config/store.h"
#include "testing/temp_repo.h"

namespace larkspire::appsvc {
namespace {

TEST(SettingsServiceTest, UpdateResetAndFailedEditRoundTripThroughTheFile) {
  testing::TempDir dir;
  auto opened = config::Store::Open(dir.Join("settings.json"));
  ASSERT_EQ(opened.Err, nullptr);
  Settings settings(opened.Store);
  EXPECT_EQ(settings.Path(), dir.Join("settings.json"));

  auto updated = settings.Update([](config::Settings& s) {
    s.Theme = "dark";
    return base::Err{};
  });
  ASSERT_EQ(updated.Err, nullptr);
  EXPECT_EQ(updated.Settings.Theme, "dark");
  EXPECT_EQ(settings.Snapshot().Theme, "dark");
  EXPECT_EQ(config::Store::Open(settings.Path()).Store->Snapshot().Theme, "dark");

  // The edit sets "light" before it fails, so "dark" afterwards proves that the change was
  // discarded.
  auto failed = settings.Update([](config::Settings& s) {
    s.Theme = "light";
    return base::New("refused");
  });
  EXPECT_NE(failed.Err, nullptr);
  EXPECT_EQ(failed.Settings.Theme, "dark");
  EXPECT_EQ(settings.Snapshot().Theme, "dark");

  auto reset = settings.Reset();
  ASSERT_EQ(reset.Err, nullptr);
  EXPECT_EQ(reset.Settings.Theme, config::Settings{}.Theme);
  EXPECT_EQ(config::Store::Open(settings.Path()).Store->Snapshot().Theme, config::Settings{}.Theme);
}

}  // namespace
}  // namespace larkspire::appsvc
