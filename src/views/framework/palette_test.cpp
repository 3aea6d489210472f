// The palette's sources: the table is built in rank order whatever order the
// features registered in, and a source sees the state of the moment.

#include "views/framework/palette.h"

#include <gtest/gtest.h>

namespace larkspire::views {
namespace {

std::vector<std::string> labels(const std::vector<paletteCommand>& table) {
  std::vector<std::string> out;
  for (const paletteCommand& c : table) out.push_back(c.label);
  return out;
}

TEST(PaletteSourcesTest, RankNotRegistrationOrderDecides) {
  PaletteSources sources;
  bool open = false;
  sources.add(300, [](PaletteTable& t) { t.add(paletteGroup::Git, "c", PaletteIcon::None); });
  sources.add(100, [](PaletteTable& t) { t.add(paletteGroup::Git, "a1", PaletteIcon::None); });
  sources.add(200, [&open](PaletteTable& t) {
    if (open) t.add(paletteGroup::Git, "b", PaletteIcon::None);
  });
  sources.add(100, [](PaletteTable& t) { t.add(paletteGroup::Git, "a2", PaletteIcon::None); });

  EXPECT_EQ(labels(sources.build()), (std::vector<std::string>{"a1", "a2", "c"}));
  open = true;
  EXPECT_EQ(labels(sources.build()), (std::vector<std::string>{"a1", "a2", "b", "c"}));
}

TEST(PaletteSourcesTest, RefusedCommandCarriesItsReasonAndNoRun) {
  PaletteTable table;
  paletteCommand& c = table.add(paletteGroup::Git, "Pull", PaletteIcon::Download, [] {});
  PaletteTable::refuse(c, "No upstream");
  const std::vector<paletteCommand> out = table.take();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].reason, "No upstream");
  EXPECT_FALSE(out[0].run);
}

}  // namespace
}  // namespace larkspire::views
