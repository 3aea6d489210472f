// The command palette on its part alone, without Qt: the Recent group,
// group and pinyin queries, the selection rules, running (and refusing to
// run) the selected command, the recent commands it records and the theme
// cycle it owns.

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "views/palette/palette_fixture.h"
#include "views/palette/palette_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// What the list shows: "# title" for a header, the label for a command.
std::vector<std::string> shown(const std::vector<paletteRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.isHeader() ? "# " + r.header : r.cmd.label);
  return out;
}

// A command counts as enabled when run holds something to call, so an empty lambda is enough here
// and a disabled command gets none.
paletteCommand cmd(paletteGroup g, std::string label, bool enabled = true) {
  paletteCommand c{g, std::move(label), {}, {}, PaletteIcon::None, {}};
  if (enabled) c.run = [] {};
  return c;
}

using PaletteTest = PaletteOn<PartWindow<PalettePart, registerPalette>>;

TEST(PaletteLayout, RecentFirstAtMostFiveNewestFirstAndNotRepeated) {
  using G = paletteGroup;
  const std::vector<paletteCommand> cmds = {cmd(G::Repository, "Open"),  cmd(G::Git, "Fetch"),
                                            cmd(G::Git, "Push"),         cmd(G::Git, "Pull"),
                                            cmd(G::Branch, "Create"),    cmd(G::View, "History"),
                                            cmd(G::Preferences, "Theme")};
  // "gone" has no command and the second "Theme" is a repeat, so neither takes up a place.
  // "Create" is the fifth one taken, which ends the loop before "Open"; that command stays under
  // its own group.
  const std::vector<std::string> recent = {"Theme", "gone",    "Push",   "Theme",
                                           "Fetch", "History", "Create", "Open"};
  const auto rows = layoutPaletteRows(cmds, recent, "");
  const std::string rec = "# " + L::WorkbenchPaletteGroupRecent();
  // Git keeps only Pull, while Branch, View and Preferences lose their one command to Recent and
  // so get no header.
  EXPECT_EQ(shown(rows),
            (std::vector<std::string>{rec, "Theme", "Push", "Fetch", "History", "Create",
                                      "# " + L::WorkbenchPaletteGroupRepository(), "Open",
                                      "# " + L::WorkbenchPaletteGroupGit(), "Pull"}));
  // A query hides the Recent group: every match stays in its own group.
  EXPECT_EQ(shown(layoutPaletteRows(cmds, recent, "  PU ")),
            (std::vector<std::string>{"# " + L::WorkbenchPaletteGroupGit(), "Push", "Pull"}));
  // No headers are left behind either: a title is added only together with its group's first
  // command.
  EXPECT_TRUE(layoutPaletteRows(cmds, recent, "zzzz").empty());
  // No known recent label: no Recent group.
  EXPECT_EQ(shown(layoutPaletteRows(cmds, {"gone"}, "")).front(),
            "# " + L::WorkbenchPaletteGroupRepository());
}

TEST(PaletteLayout, RecentCommandsLimitAndTheLaterOfTwoLabels) {
  using G = paletteGroup;
  // Two commands share a label in different groups, so the group tells which one was taken: the
  // map entry for the Git one is overwritten by the View one.
  std::vector<paletteCommand> cmds = {cmd(G::Git, "Same"), cmd(G::View, "Same"),
                                      cmd(G::Git, "Other")};
  auto got = recentPaletteCommands(cmds, {"Same", "Other"}, 5);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].group, G::View);
  EXPECT_EQ(recentPaletteCommands(cmds, {"Same", "Other"}, 1).size(), 1u);
  EXPECT_TRUE(recentPaletteCommands(cmds, {"Same"}, 0).empty());
  EXPECT_TRUE(recentPaletteCommands({}, {"Same"}, 5).empty());
}

TEST(PaletteLayout, PinyinAndChineseQueriesFindChineseLabels) {
  using G = paletteGroup;
  const std::vector<paletteCommand> cmds = {cmd(G::Git, "提交"), cmd(G::Git, "推送"),
                                            cmd(G::View, "历史"), cmd(G::Branch, "创建")};
  struct Case {
    std::string query;
    std::vector<std::string> labels;
  };
  // The initials (tj for ti jiao), the full spelling (tuisong), an upper-case start (Li), which
  // layoutPaletteRows lowers first, and the character itself each find a label; t alone begins
  // both ti jiao and tui song.
  for (const Case& c : std::vector<Case>{{"tj", {"提交"}},
                                         {"tuisong", {"推送"}},
                                         {"Li", {"历史"}},
                                         {"创", {"创建"}},
                                         {"t", {"提交", "推送"}},
                                         {"xyz", {}}}) {
    std::vector<std::string> got;
    // Titles are skipped, as their text depends on the locale. The labels are copied because the
    // rows live only as long as the loop.
    for (const auto& r : layoutPaletteRows(cmds, {}, c.query)) {
      if (!r.isHeader()) got.push_back(r.cmd.label);
    }
    EXPECT_EQ(got, c.labels) << c.query;
  }
}

TEST(PaletteSelection, SnapAndMoveSkipHeadersAndNeverWrap) {
  using G = paletteGroup;
  // rows: 0 # , 1 a, 2 b, 3 #, 4 c
  const auto rows =
      layoutPaletteRows({cmd(G::Git, "a"), cmd(G::Git, "b", false), cmd(G::View, "c")}, {}, "");
  ASSERT_EQ(rows.size(), 5u);
  struct Case {
    int from, delta, want;
  };
  // From 4 by -5 the selection goes to 2, then 1, and stops there with three steps unused; from 1
  // by 3 it goes to 2, then 4.
  for (const Case& c : std::vector<Case>{{1, 1, 2},
                                         {2, 1, 4},   // over the header, onto c
                                         {4, 1, 4},   // down on the last stays
                                         {1, -1, 1},  // up on the first stays
                                         {4, -1, 2},
                                         {4, -5, 1},
                                         {1, 3, 4},
                                         {0, 1, 2},   // snaps to a, then moves
                                         {3, 0, 4},   // a header snaps down
                                         {99, 0, 1},  // outside: the first command
                                         {-3, 0, 1}}) {
    int sel = c.from;
    movePaletteRowSelection(sel, rows, c.delta);
    EXPECT_EQ(sel, c.want) << c.from << " by " << c.delta;
  }
  // A header with nothing below snaps up; no rows give 0.
  const std::vector<paletteRow> tail = {{"", cmd(G::Git, "x"), {}}, {"T", {}, {}}};
  int sel = 1;
  snapPaletteSelection(sel, tail);
  EXPECT_EQ(sel, 0);
  sel = 7;
  // With no rows the move sets 0 itself and returns before any row is read.
  movePaletteRowSelection(sel, {}, 1);
  EXPECT_EQ(sel, 0);
  EXPECT_EQ(paletteRowKey(rows, 0), "h:" + L::WorkbenchPaletteGroupGit());
  EXPECT_EQ(paletteRowKey(rows, 1), "c:a");
  EXPECT_EQ(paletteRowKey(rows, 9), "9");
  // Two headers and three commands make 164, under the limit, so the sum comes back as it is.
  EXPECT_EQ(paletteListHeight(rows), 12 + 2 * 22 + 3 * 36);
  // All twenty commands share one label, yet each gets a row, since a label is dropped only when
  // it is shown as recent. Without the limit the height would be 12 + 22 + 720 = 754.
  EXPECT_EQ(paletteListHeight(
                layoutPaletteRows(std::vector<paletteCommand>(20, cmd(G::Git, "z")), {}, "")),
            340);
}

TEST_F(PaletteTest, RunningTheSelectionRefusesADisabledRowThenClosesRecordsAndRuns) {
  int ran = 0;
  app->paletteSources.add(500, [&ran](PaletteTable& t) {
    t.add(paletteGroup::Git, "Refused", PaletteIcon::None);  // no step: disabled
    t.add(paletteGroup::Git, "Runs", PaletteIcon::None, [&ran] { ++ran; });
  });
  app->openPalette();
  app->setPaletteQuery("refused");
  ASSERT_EQ(shown(app->paletteRows),
            (std::vector<std::string>{"# " + L::WorkbenchPaletteGroupGit(), "Refused"}));
  // Row 0 is the group's title; at row 1 the lower-cased name equals the query.
  EXPECT_EQ(app->paletteSelected, 1);
  // The command's run is empty, so the call returns before it touches any state; the checks below
  // cover the open flag, the query and the recent labels.
  app->runPaletteSelection();
  EXPECT_TRUE(app->paletteOpen);
  EXPECT_EQ(app->paletteQuery, "refused");
  EXPECT_TRUE(app->settings().General.PaletteRecent.empty());
  app->selectPaletteRow(0);  // a header is never selected
  EXPECT_EQ(app->paletteSelected, 1);

  app->setPaletteQuery("runs");
  app->runPaletteSelection();
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(app->paletteOpen);
  EXPECT_EQ(app->paletteQuery, "");
  EXPECT_TRUE(app->paletteRows.empty());
  EXPECT_EQ(app->settings().General.PaletteRecent, (std::vector<std::string>{"Runs"}));

  // Reopened: the recent command comes first and is selected.
  app->openPalette();
  // The earlier run cleared the rows, so they are built again here; the snap then moves the
  // selection from the Recent title at 0 to row 1.
  app->layoutPalette();
  EXPECT_EQ(app->paletteRows[0].header, L::WorkbenchPaletteGroupRecent());
  EXPECT_EQ(app->paletteSelected, 1);
  EXPECT_EQ(app->paletteRows[1].cmd.label, "Runs");
}

TEST_F(PaletteTest, ThemeCyclesAndIsAppliedAfterTheSave) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"system", "light"}, {"light", "dark"}, {"dark", "system"}, {"sepia", "system"}};
  for (const auto& [from, to] : cases) {
    EXPECT_EQ(nextPaletteTheme(from), to);
  }
  // Starts from a known theme, since each round below moves on from the one the round before it
  // stored.
  app->updateSettings([](config::Settings& s) -> base::Err {
    s.Theme = "system";
    return nullptr;
  });
  for (const char* want : {"light", "dark", "system"}) {
    const paletteCommand* theme = nullptr;
    // Kept in a variable because find returns a pointer into it; a temporary table would be gone
    // before run is called.
    const auto cmds = table();
    theme = find(cmds, L::SettingsTheme());
    ASSERT_TRUE(theme && theme->run);
    theme->run();
    EXPECT_EQ(app->settings().Theme, want);
    EXPECT_EQ(host.themes.back(), want);
  }
}

TEST_F(PaletteTest, BlankLabelsAreNotRecorded) {
  app->recordPaletteRecent("  ");
  EXPECT_TRUE(app->settings().General.PaletteRecent.empty());
  // Stored trimmed, so the later "Fetch" is the same entry: it moves to the front, ahead of
  // "Push", and is not added twice.
  app->recordPaletteRecent(" Fetch ");
  app->recordPaletteRecent("Push");
  app->recordPaletteRecent("Fetch");
  EXPECT_EQ(app->settings().General.PaletteRecent, (std::vector<std::string>{"Fetch", "Push"}));
}

}  // namespace
}  // namespace larkspire::views
