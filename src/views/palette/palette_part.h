#pragma once

// The command palette: every action the window can take now, grouped,
// filtered by a typed query (pinyin-aware), the recently run ones first, and
// run from the keyboard. The table is rebuilt from the window's state each
// time the palette is drawn, so enable states and labels always follow the
// repository, its status and the settings.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "views/framework/dialogs.h"
#include "views/framework/list_state.h"
#include "views/framework/palette.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kCommandPaletteDialog{"CommandPalette"};

// One row of the palette's list: a group title (header set, never
// selectable) or a command.
struct paletteRow {
  std::string header;
  paletteCommand cmd;
  std::string sourceLabel;  // cmd's label in the source language, when another shows
  bool isHeader() const { return !header.empty(); }
};

// The title of a group; empty for a number outside the groups.
std::string paletteGroupLabel(paletteGroup group);

// Whether the command is listed for the query (already trimmed and
// lower-cased): an empty query, or its label or its group's title, shown or
// in the source language, matched by the pinyin-aware matcher.
bool matches(const paletteCommand& cmd, std::string_view query, std::string_view sourceLabel = {});

// At most limit commands named by the recent labels, in their order, each
// once; labels without a current command are skipped. When two commands
// share a label, the later one wins.
std::vector<paletteCommand> recentPaletteCommands(const std::vector<paletteCommand>& commands,
                                                  const std::vector<std::string>& recent,
                                                  int limit);

// The rows for the query: with an empty query a "Recent" group of at most 5
// recent commands first, then each group in order with its matching commands
// not already shown as recent. Empty when nothing matches.
// sourceLabels, when given, holds each command's label in the source
// language, in the commands' order: a query may name a command either way.
std::vector<paletteRow> layoutPaletteRows(const std::vector<paletteCommand>& commands,
                                          const std::vector<std::string>& recent,
                                          std::string_view query,
                                          const std::vector<std::string>& sourceLabels = {});

// Moves a selection off a header row or back into the rows (see the
// palette's selection rules); 0 for no rows.
void snapPaletteSelection(int& selected, const std::vector<paletteRow>& rows);
// Moves the selection |delta| command rows up or down, skipping headers,
// stopping at either end (no wrap-around).
void movePaletteRowSelection(int& selected, const std::vector<paletteRow>& rows, int delta);
// The first command row; 0 when there is none.
int firstPaletteCommandRow(const std::vector<paletteRow>& rows);
// The row a typed query selects: the first command whose whole name (shown or
// in the source language) is the query, else the first whose name begins
// with it, else the first command row; letter case aside.
int bestPaletteMatchRow(const std::vector<paletteRow>& rows, std::string_view query);

// The list's row key: "h:" and the title, or "c:" and the label; the index
// itself outside the rows.
std::string paletteRowKey(const std::vector<paletteRow>& rows, int index);
// The list's height: 12 + 22 per header + 36 per command, at most 340.
int paletteListHeight(const std::vector<paletteRow>& rows);

// The theme after the stored one: light to dark, system to light, anything
// else (dark included) to system.
std::string nextPaletteTheme(std::string_view theme);

struct PaletteState {
  bool paletteOpen = false;  // the palette's dialog shows
  std::string paletteQuery;  // what the query field holds
  int paletteSelected = 0;   // the selected row (paletteList's selection)
  // The rows of the last layout, kept while the palette is shown.
  std::vector<paletteRow> paletteRows;
  uint64_t paletteRowsRevision = 0;   // moves on whenever paletteRows is rebuilt
  bool paletteScrollPending = false;  // the list shows the selected row on its next sync
  ListState paletteList;
};

struct PalettePart : PaletteState, SessionLink {
  // Opens on an empty query, the first row selected (framework::PaletteAsked).
  void showPalette();
  // The commands every feature registered, for the window's current state.
  std::vector<paletteCommand> paletteCommands();
  // While a query is typed in another language than the source one: the
  // source language's label of each of shown (the same table), else none.
  std::vector<std::string> paletteSourceLabels(const std::vector<paletteCommand>& shown);
  // Builds the table and lays out paletteRows for the current query.
  void layoutPalette();
  // The query field changed: lays out again, selects the first command row
  // and asks the list to show it.
  void setPaletteQuery(std::string text);
  // Down (+1) and Up (-1) in the field.
  void movePaletteSelection(int delta);
  // The list selected a row (a click); headers are never selected.
  void selectPaletteRow(int row);
  // Runs the selected command: closes the palette, records it among the
  // recent commands and runs it. A header, a row outside the list or a
  // disabled command does nothing and the palette stays open.
  void runPaletteSelection();
  // Saves the label at the front of the recent commands (a blank label
  // records nothing).
  void recordPaletteRecent(std::string_view label);
  // Saves the next theme, then applies it.
  void cyclePaletteTheme();
};

// Binds the list state of the palette (its keys, labels and selection).
void registerPalette(PalettePart& part);

}  // namespace larkspire::views
