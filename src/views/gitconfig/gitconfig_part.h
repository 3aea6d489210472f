#pragma once

// Three small dialogs of the open repository: the Git configuration viewer
// (every effective entry with the file it comes from, filtered by key, value
// or origin, "Copy all"), the sparse-checkout dialog (whether it is on, cone
// mode and the patterns, applied and switched off behind confirmations) and
// the Git output log (the repository's last 50 commands with exit code,
// duration and error output, filtered).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/admin.h"
#include "model/repo.h"
#include "views/framework/banner_rows.h"
#include "views/framework/dialogs.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kGitConfigDialog{"GitConfig"};
inline constexpr DialogID kSparseDialog{"Sparse"};
inline constexpr DialogID kGitOutputDialog{"GitOutput"};

// This feature's error-banner buttons (views/framework/banner_rows.h): one
// handle for the rows that open the Git output after different failures.
inline constexpr BannerAction kGitOutputAction{"GitOutput"};

// The entries whose lower-cased key, else value, else origin contains the
// trimmed, lower-cased filter, in their order; all for a blank filter.
std::vector<const model::GitConfigEntry*> filterGitConfigEntries(
    const std::vector<model::GitConfigEntry>& entries, std::string_view filter);
// "Copy all"'s text: "key=value" per entry, the key alone for an empty
// value, joined with line feeds.
std::string gitConfigCopyText(const std::vector<const model::GitConfigEntry*>& entries);
// The indexes of the records whose arguments joined with single spaces, else
// error output, contain the trimmed, lower-cased filter (lower-cased too).
std::vector<size_t> filterOutputIndexes(const std::vector<model::CommandRecord>& records,
                                        std::string_view filter);
// A record's command line, "git " and its arguments, and its "exit · ms" text.
std::string outputCommandLine(const model::CommandRecord& r);
std::string outputExitText(const model::CommandRecord& r);
// The sparse-checkout patterns of a text: lines trimmed, empty lines and
// repeats dropped, in first-seen order.
std::vector<std::string> splitSparsePatterns(std::string_view text);

struct GitConfigState {
  bool gitConfigOpen = false;
  bool outputOpen = false;  // the Git output dialog
  bool gitConfigBusy = false;
  std::vector<model::GitConfigEntry> gitConfigEntries;  // in Git's order
  std::string gitConfigSearch;

  bool sparseOpen = false;
  bool sparseBusy = false;
  bool sparseEnabled = false;     // from the last load
  bool sparseCone = false;        // the cone check box
  std::string sparseText;         // the patterns as edited, one a line
  bool sparseNoPatterns = false;  // Apply was pressed without a pattern; an edit clears it

  std::vector<model::CommandRecord> gitOutput;  // the last load's records, oldest first
  std::string gitOutputSearch;
};

struct GitConfigPart : GitConfigState, SessionLink {
  void openGitConfig();
  void closeGitConfig();
  void loadGitConfig();
  std::vector<const model::GitConfigEntry*> filteredGitConfigEntries() const;
  void copyGitConfig();

  void openSparseCheckout();
  void closeSparseCheckout();
  void loadSparseCheckout();
  void requestSparseApply();
  void runSparseApply();
  void requestSparseDisable();
  void runSparseDisable();

  // Shows the log and loads it.
  void openOutput();
  void closeOutput();
  void loadOutput();
  std::vector<size_t> filteredOutputIndexes() const;

  // A repository switch: the three dialogs closed; the configuration and the
  // sparse state emptied (the records stay until the next load).
  void resetGitConfigDialogs();
};

// Registers the dialogs' commands and confirmation operations.
void registerGitConfig(GitConfigPart& part);

}  // namespace larkspire::views
