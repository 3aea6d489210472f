#pragma once

// The rows of the change list: the last status's changes in the Staged,
// Unstaged and Conflicts groups, sorted, filtered and drawn flat or as a
// compacted directory tree. Plain data and functions; the workbench's methods
// in app_changes.cpp keep them in line with the status.

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/status.h"
#include "views/framework/keyed_rows.h"

namespace larkspire::views {

// One row of the change list: a group header, a directory or a file.
struct workbenchRow {
  std::string Header;  // group title, or a directory's name plus "/"; empty for a file
  int Count = 0;       // files of the group after filtering, or below the directory
  // A file's path; "group:<n>" for a header; "<group>:<dir>" for a directory.
  std::string Path;
  bool Staged = false;  // a file row of the Staged group
  int Change = -1;      // a file row's index in the status's changes
  int Group = 0;        // 0 Staged, 1 Unstaged, 2 Conflicts
  bool Dir = false;
  int Depth = 0;

  // The row's identity for the list and the multiple selection.
  std::string key() const;
  // keyHash(key()), without building the key.
  uint64_t keyHash() const;
  // A hash of every field: rows with equal hashes are drawn alike.
  uint64_t valueHash() const;
  // The row's accessible label.
  std::string label() const;
  // A file row: the only rows the list selects.
  bool file() const { return Header.empty() && !Dir; }

  friend bool operator==(const workbenchRow&, const workbenchRow&) = default;
};

// A node of one group's directory tree.
struct changeTreeNode {
  std::string seg;  // the name; after compaction several joined by "/"
  std::string dir;  // the directory's full path from the group's root
  bool file = false;
  int index = -1;  // the change's index, files only
  std::vector<changeTreeNode> children;
};

// What the rows are built from besides the changes.
struct changeRowOptions {
  int sortMode = 0;  // 0 path, 1 status, 2 time
  bool tree = false;
  bool showUntracked = true;
  std::string search;                                // as typed; trimmed and lower-cased here
  const std::set<std::string>* collapsed = nullptr;  // collapsed header and directory paths
  // The group titles: Staged, Unstaged, Conflicts.
  std::string titles[3];
};

std::vector<workbenchRow> buildChangeRows(const std::vector<model::Change>& changes,
                                          const changeRowOptions& options);

// The list's settings the rows depend on, held by value, so that rows can be
// built on another thread while the list's own settings move on.
struct changeRowSettings {
  int sortMode = 0;
  bool tree = false;
  bool showUntracked = true;
  std::string search;
  std::set<std::string> collapsed;
  std::array<std::string, 3> titles;
  std::string locale;  // the language of the titles

  // The options of buildChangeRows; they point into this.
  changeRowOptions options() const;
  friend bool operator==(const changeRowSettings&, const changeRowSettings&) = default;
};

// Rows built ahead of the list, in the background with the status read or the
// statistics pass, and the settings they were built with. The list takes them
// only while its settings are still these, and builds its rows itself
// otherwise.
struct preparedChangeRows {
  changeRowSettings settings;
  std::vector<workbenchRow> rows;
  // The list model's own copy of rows, with their digest and, given a base,
  // the plan from the rows of that digest: the list's update worked out
  // beside the rows.
  KeyedUpdate<workbenchRow> list;
  std::vector<int> headers;      // the group header rows
  std::vector<uint8_t> heights;  // each row's height in the list
  // A copy of the changes the rows were built from, made beside them for the
  // statistics pass that follows a read; null when not made.
  std::shared_ptr<const std::vector<model::Change>> changes;
  bool ready = false;
};

// A row's height in the change list, in pixels, by its kind and the list's
// mode: a flat file row is taller when it shows its folder under its name.
int changeRowHeight(const workbenchRow& row, bool tree);
std::vector<uint8_t> changeRowHeights(const std::vector<workbenchRow>& rows, bool tree);

// The rows that are group headers (not directories), ascending.
std::vector<int> changeGroupHeaderRows(const std::vector<workbenchRow>& rows);

// base: the digest of the rows the list shows, when known.
preparedChangeRows prepareChangeRows(const std::vector<model::Change>& changes,
                                     changeRowSettings settings,
                                     std::shared_ptr<const KeyedDigest> base = {});
// The same for rows already built with settings.
preparedChangeRows prepareBuiltChangeRows(std::vector<workbenchRow> rows,
                                          changeRowSettings settings,
                                          std::shared_ptr<const KeyedDigest> base = {});

// The compacted, sorted tree of the changes at indexes.
changeTreeNode buildChangeTree(const std::vector<model::Change>& changes,
                               const std::vector<int>& indexes);
void compactChangeTree(changeTreeNode& node, bool root = true);
void sortChangeTree(changeTreeNode& node);
int countChangeTreeFiles(const changeTreeNode& node);
void appendChangeTreeRows(std::vector<workbenchRow>& rows, const changeTreeNode& node,
                          const std::vector<model::Change>& changes, int group, bool staged,
                          int depth, const std::set<std::string>* collapsed);

// A path split at its last "/" into directory ("" for none or ".") and name.
std::pair<std::string, std::string> changePathParts(std::string_view path);
// A directory for a header: "/" trimmed; "…/" and the last two components
// when it has more than two; "" for nothing or ".".
std::string shortenChangeDir(std::string_view directory);
// "1:src/ui" gives "src/ui/"; text without ":" or nothing after it unchanged.
std::string changeTreeDirTip(std::string_view text);

}  // namespace larkspire::views
