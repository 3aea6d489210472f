/*
 * Turns the commands on offer into the rows the palette lists, and keeps the query, the selection
 * and the run step in line with those rows. A typed query goes through setPaletteQuery, which
 * stores it, has layoutPalette filter and group the commands, and then picks the best row.
 * Keyboard moves, clicks and runs act on the rows of the last layout, so a row index kept from
 * before has no fixed meaning once paletteRows is rebuilt. The free functions work on the rows
 * they are handed, while the PalettePart methods share paletteRows, paletteSelected and
 * paletteQuery.
 */
#include <algorithm>
#include <map>
#include <set>

#include "base/strings.h"
#include "config/settings.h"
#include "locales/application.h"
#include "locales/catalog_gen.h"
#include "pinyin/match.h"
#include "views/palette/palette_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

constexpr int kRecentShown = 5;

// Folds only ASCII letters. The bytes of a multi-byte UTF-8 character lie outside A to Z, so
// Chinese text passes through unchanged.
std::string lowerTrimmed(std::string_view text) {
  std::string out(base::TrimSpace(text));
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Tests the range before it reads the row, so callers may pass -1 or rows.size() when a step runs
// past an end.
bool commandRow(const std::vector<paletteRow>& rows, int i) {
  return i >= 0 && i < static_cast<int>(rows.size()) && !rows[static_cast<size_t>(i)].isHeader();
}

}  // namespace

std::vector<paletteCommand> PalettePart::paletteCommands() {
  return session().paletteSources.build(paletteQuery);
}

std::vector<std::string> PalettePart::paletteSourceLabels(
    const std::vector<paletteCommand>& shown) {
  if (base::TrimSpace(paletteQuery).empty()) return {};
  const std::string& source = L::Application().Source();
  if (L::CurrentLocale() == source) return {};
  // The same sources give the same commands in the same order in any
  // language: the table built again in the source language names each one.
  std::vector<paletteCommand> inSource;
  {
    L::ScopedLocale scope(source);
    inSource = paletteCommands();
  }
  // Labels are paired by position, so with a different count they could land on the wrong
  // commands; the query then works on the shown names alone.
  if (inSource.size() != shown.size()) return {};
  std::vector<std::string> labels(shown.size());
  for (size_t i = 0; i < shown.size(); ++i) {
    if (inSource[i].group == shown[i].group) labels[i] = std::move(inSource[i].label);
  }
  return labels;
}

std::string paletteGroupLabel(paletteGroup group) {
  switch (group) {
    case paletteGroup::Repository:
      return L::WorkbenchPaletteGroupRepository();
    case paletteGroup::Git:
      return L::WorkbenchPaletteGroupGit();
    case paletteGroup::Branch:
      return L::WorkbenchPaletteGroupBranch();
    case paletteGroup::Stash:
      return L::WorkbenchPaletteGroupStash();
    case paletteGroup::View:
      return L::WorkbenchPaletteGroupView();
    case paletteGroup::AI:
      return L::WorkbenchPaletteGroupAI();
    case paletteGroup::Preferences:
      return L::WorkbenchPaletteGroupPreferences();
  }
  return {};
}

bool matches(const paletteCommand& cmd, std::string_view query, std::string_view sourceLabel) {
  if (query.empty()) return true;
  if (pinyin::Match(cmd.label, query) || pinyin::Match(paletteGroupLabel(cmd.group), query)) {
    return true;
  }
  if (sourceLabel.empty()) return false;
  if (pinyin::Match(sourceLabel, query)) return true;
  // The group title is looked up in the current locale, so the source language has to be in force
  // for this one call; the scope ends with the return.
  L::ScopedLocale scope(L::Application().Source());
  return pinyin::Match(paletteGroupLabel(cmd.group), query);
}

// With the query "pull" over a header, "Pull request" and "Pull", row 1 is noted as the first name
// that begins with it, but row 2 is returned because its whole name is equal.
int bestPaletteMatchRow(const std::vector<paletteRow>& rows, std::string_view query) {
  const std::string q = lowerTrimmed(query);
  if (q.empty()) return firstPaletteCommandRow(rows);
  int prefix = -1;
  for (size_t i = 0; i < rows.size(); ++i) {
    const paletteRow& r = rows[i];
    if (r.isHeader()) continue;
    for (const std::string* name : {&r.cmd.label, &r.sourceLabel}) {
      if (name->empty()) continue;
      const std::string n = lowerTrimmed(*name);
      if (n == q) return static_cast<int>(i);
      if (prefix < 0 && n.starts_with(q)) prefix = static_cast<int>(i);
    }
  }
  return prefix >= 0 ? prefix : firstPaletteCommandRow(rows);
}

std::vector<paletteCommand> recentPaletteCommands(const std::vector<paletteCommand>& commands,
                                                  const std::vector<std::string>& recent,
                                                  int limit) {
  std::vector<paletteCommand> out;
  // The limit needs its own test here: the loop adds a command before it compares the count, so a
  // limit of 0 would still give one.
  if (limit <= 0 || commands.empty() || recent.empty()) return out;
  std::map<std::string_view, const paletteCommand*> byLabel;
  for (const paletteCommand& c : commands) byLabel[c.label] = &c;  // the later one wins
  std::set<std::string_view> taken;
  for (const std::string& label : recent) {
    auto it = byLabel.find(label);
    if (it == byLabel.end() || !taken.insert(it->first).second) continue;
    out.push_back(*it->second);
    if (static_cast<int>(out.size()) >= limit) break;
  }
  return out;
}

std::vector<paletteRow> layoutPaletteRows(const std::vector<paletteCommand>& commands,
                                          const std::vector<std::string>& recent,
                                          std::string_view query,
                                          const std::vector<std::string>& sourceLabels) {
  const std::string q = lowerTrimmed(query);
  const auto sourceOf = [&](const paletteCommand* c) -> const std::string& {
    static const std::string none;
    // The index is the pointer's distance from the start of commands, so c must point into that
    // vector and not at a copy. The static empty string lets the lambda return a reference in
    // either case.
    const auto i = static_cast<size_t>(c - commands.data());
    return i < sourceLabels.size() ? sourceLabels[i] : none;
  };
  std::vector<const paletteCommand*> kept;
  kept.reserve(commands.size());
  for (const paletteCommand& c : commands) {
    if (matches(c, q, sourceOf(&c))) kept.push_back(&c);
  }
  std::vector<paletteRow> rows;
  if (kept.empty()) return rows;
  rows.reserve(kept.size() + 8);
  std::set<std::string> shown;
  if (q.empty()) {
    std::vector<paletteCommand> keptCopy;
    keptCopy.reserve(kept.size());
    for (const paletteCommand* c : kept) keptCopy.push_back(*c);
    std::vector<paletteCommand> recents = recentPaletteCommands(keptCopy, recent, kRecentShown);
    if (!recents.empty()) {
      rows.push_back(paletteRow{L::WorkbenchPaletteGroupRecent(), {}, {}});
      for (paletteCommand& c : recents) {
        // The label is read before the next line moves the command's contents away. Labels in this
        // set are left out of the groups below.
        shown.insert(c.label);
        rows.push_back(paletteRow{{}, std::move(c), {}});
      }
    }
  }
  // Relies on Preferences being the last group in the enum; a group numbered after it would get no
  // rows.
  for (int g = 0; g <= static_cast<int>(paletteGroup::Preferences); ++g) {
    const auto group = static_cast<paletteGroup>(g);
    bool headed = false;
    for (const paletteCommand* c : kept) {
      if (c->group != group || shown.count(c->label)) continue;
      // The title waits for the group's first command, so a group whose commands are all filtered
      // out or already shown as recent has no header.
      if (!headed) {
        rows.push_back(paletteRow{paletteGroupLabel(group), {}, {}});
        headed = true;
      }
      rows.push_back(paletteRow{{}, *c, sourceOf(c)});
    }
  }
  return rows;
}

int firstPaletteCommandRow(const std::vector<paletteRow>& rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].isHeader()) return static_cast<int>(i);
  }
  return 0;
}

void snapPaletteSelection(int& selected, const std::vector<paletteRow>& rows) {
  const int n = static_cast<int>(rows.size());
  if (n == 0) {
    selected = 0;
    return;
  }
  // An index outside the rows is not clamped to the nearer end: 99 in a list of five gives the
  // first command, not the last.
  if (selected < 0 || selected >= n) {
    selected = firstPaletteCommandRow(rows);
    return;
  }
  if (!rows[static_cast<size_t>(selected)].isHeader()) return;
  // Looks below first, so from a group's title the selection lands on that group's first command;
  // it looks above only when no command follows.
  for (int i = selected + 1; i < n; ++i) {
    if (commandRow(rows, i)) {
      selected = i;
      return;
    }
  }
  for (int i = selected - 1; i >= 0; --i) {
    if (commandRow(rows, i)) {
      selected = i;
      return;
    }
  }
  selected = 0;
}

void movePaletteRowSelection(int& selected, const std::vector<paletteRow>& rows, int delta) {
  if (rows.empty()) {
    selected = 0;
    return;
  }
  // Snapping comes first so that each step starts from a command: from a header at 0 followed by
  // two commands, a move of 1 snaps to 1 and ends on 2.
  snapPaletteSelection(selected, rows);
  const int step = delta < 0 ? -1 : 1;
  const int n = static_cast<int>(rows.size());
  for (int left = delta < 0 ? -delta : delta; left > 0; --left) {
    int next = selected + step;
    while (next >= 0 && next < n && !commandRow(rows, next)) next += step;
    if (!commandRow(rows, next)) return;
    selected = next;
  }
}

std::string paletteRowKey(const std::vector<paletteRow>& rows, int index) {
  if (index < 0 || index >= static_cast<int>(rows.size())) return std::to_string(index);
  const paletteRow& r = rows[static_cast<size_t>(index)];
  return r.isHeader() ? "h:" + r.header : "c:" + r.cmd.label;
}

int paletteListHeight(const std::vector<paletteRow>& rows) {
  // One header with eight commands gives 12 + 22 + 288 = 322; a ninth command would make 358, so
  // 340 is returned.
  int h = 12;
  for (const paletteRow& r : rows) {
    h += r.isHeader() ? 22 : 36;
    if (h >= 340) return 340;
  }
  return h;
}

std::string nextPaletteTheme(std::string_view theme) {
  if (theme == "light") return "dark";
  if (theme == "system") return "light";
  return "system";
}

void PalettePart::showPalette() {
  paletteOpen = true;
  paletteQuery.clear();
  // No rows are laid out here; the next layoutPalette snaps the 0 off the header it finds there
  // and onto the first command.
  paletteSelected = 0;
  session().refresh();
}

void PalettePart::layoutPalette() {
  const std::vector<paletteCommand> cmds = paletteCommands();
  paletteRows = layoutPaletteRows(cmds, session().settings().General.PaletteRecent, paletteQuery,
                                  paletteSourceLabels(cmds));
  ++paletteRowsRevision;
  snapPaletteSelection(paletteSelected, paletteRows);
}

void PalettePart::setPaletteQuery(std::string text) {
  paletteQuery = std::move(text);
  // layoutPalette reads paletteQuery, so the text is stored first. The selection it snaps is then
  // replaced by the best match.
  layoutPalette();
  paletteSelected = bestPaletteMatchRow(paletteRows, paletteQuery);
  paletteScrollPending = !paletteRows.empty();
  session().refresh();
}

void PalettePart::movePaletteSelection(int delta) {
  movePaletteRowSelection(paletteSelected, paletteRows, delta);
  paletteScrollPending = !paletteRows.empty();
  session().refresh();
}

void PalettePart::selectPaletteRow(int row) {
  if (!commandRow(paletteRows, row)) return;
  paletteSelected = row;
  session().refresh();
}

void PalettePart::runPaletteSelection() {
  const int i = paletteSelected;
  if (!commandRow(paletteRows, i)) return;
  // A copy, because clearing paletteRows below destroys the row while its label and its step are
  // still needed.
  const paletteCommand cmd = paletteRows[static_cast<size_t>(i)].cmd;
  if (!cmd.run) return;
  // The palette is closed and cleared before the command runs, so a command that opens it again is
  // not undone here.
  paletteOpen = false;
  paletteQuery.clear();
  paletteRows.clear();
  ++paletteRowsRevision;
  recordPaletteRecent(cmd.label);
  cmd.run();
  session().refresh();
}

void PalettePart::recordPaletteRecent(std::string_view labelArg) {
  // Copied out of the view so that the lambda owns its text; trimming makes " Fetch " and "Fetch"
  // the same entry.
  const std::string label(base::TrimSpace(labelArg));
  if (label.empty()) return;
  session().updateSettings([label](config::Settings& s) -> base::Err {
    s.General.PaletteRecent = config::RememberPaletteRecent(s.General.PaletteRecent, label);
    return nullptr;
  });
}

void PalettePart::cyclePaletteTheme() {
  const std::string next = nextPaletteTheme(session().settings().Theme);
  Host* host = session().host();
  session().updateSettings(
      [next](config::Settings& s) -> base::Err {
        s.Theme = next;
        return nullptr;
      },
      [host, next](const config::Settings&) {
        // Without a host the theme is stored but not applied.
        if (host) host->ApplyTheme(next);
      });
}

}  // namespace larkspire::views
