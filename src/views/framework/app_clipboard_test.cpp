/*
 * Exercises the avatar cache's limit, eviction order and keys, then the two clipboard calls with a
 * host, with an empty image and with no host.
 */
#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "views/framework/framework_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

TEST(ProjectAvatarSprite, The513thNameEvictsTheFirstAndItComesBackIdentical) {
  FakeHost host;
  auto app = newBareSession(&host);
  // A copy, since the loop below evicts the cached entry.
  const AvatarItem first = app->projectAvatarSprite("repo-0");
  EXPECT_EQ(first.bm.width, 14);
  EXPECT_EQ(first.bm.height, 14);
  EXPECT_EQ(first.bm.rgba.size(), 14u * 14u * 4u);
  EXPECT_EQ(first.fill >> 24, 0xffu);
  // repo-0 and these 512 names make 513, one over the 512 the cache keeps, so the oldest goes.
  for (int i = 1; i <= 512; ++i) app->projectAvatarSprite("repo-" + std::to_string(i));
  EXPECT_EQ(app->avatars->size(), 512u);
  EXPECT_FALSE(app->avatars->contains("repo-0"));
  EXPECT_TRUE(app->avatars->contains("repo-1"));
  // Drawn anew from the name; putting it back into the full cache pushes out repo-1, now the
  // oldest.
  const AvatarItem again = app->projectAvatarSprite("repo-0");
  EXPECT_EQ(again.bm, first.bm);
  EXPECT_EQ(again.fill, first.fill);
  EXPECT_FALSE(app->avatars->contains("repo-1"));
}

TEST(ProjectAvatarSprite, CaseAndBlankVariantsAreSeparateEntriesWithOnePicture) {
  FakeHost host;
  auto app = newBareSession(&host);
  const AvatarItem plain = app->projectAvatarSprite("larkspire");
  for (const char* variant : {"Larkspire", " larkspire ", "LARKSPIRE"}) {
    const AvatarItem& v = app->projectAvatarSprite(variant);
    EXPECT_EQ(v.name, variant);
    EXPECT_EQ(v.bm, plain.bm) << variant;
    EXPECT_EQ(v.fill, plain.fill) << variant;
  }
  // The key is the name as given, so the plain one and its three variants make 4, though case and
  // outer blanks don't change the picture.
  EXPECT_EQ(app->avatars->size(), 4u);
  EXPECT_NE(app->projectAvatarSprite("other").bm, plain.bm);
}

// The host records images; the shared fake ignores them.
class ImageHost : public FakeHost {
 public:
  std::vector<std::string> images;
  void CopyImage(std::string_view bytes) override { images.emplace_back(bytes); }
};

TEST(Clipboard, CopiesConfirmWithTheCopiedToast) {
  ImageHost host;
  auto app = newBareSession(&host);
  const int before = host.refreshes;
  app->copyToClipboard("abc123");
  EXPECT_EQ(host.copied, std::vector<std::string>{"abc123"});
  EXPECT_EQ(app->toastMsg(), locales::WorkbenchCopied());
  EXPECT_GT(host.refreshes, before);

  // Without this the toast of the text copy would still stand and hide whether the empty image
  // raised one.
  app->clearToast();
  app->copyImageToClipboard("");
  EXPECT_TRUE(host.images.empty());
  EXPECT_EQ(app->toastMsg(), "");
  app->copyImageToClipboard("\x89PNG");
  EXPECT_EQ(host.images, std::vector<std::string>{"\x89PNG"});
  EXPECT_EQ(app->toastMsg(), locales::WorkbenchCopied());
}

TEST(Clipboard, NothingWithoutAHost) {
  FakeHost host;
  auto app = newBareSession(&host);
  // The session is built with a host and loses it here; the fake stays alive to show that nothing
  // reached it.
  FrameworkFixture::putHost(*app, nullptr);
  app->copyToClipboard("x");
  app->copyImageToClipboard("png");
  EXPECT_TRUE(host.copied.empty());
  EXPECT_EQ(app->toastMsg(), "");
}

}  // namespace
}  // namespace larkspire::views
