/*
 * Turns the diffs of a commit into the flat list of rows that the split dialog shows. A file that
 * can be divided gives a header row followed by a row for each hunk; any other file gives a single
 * row with the reason it must stay whole. buildSplitRows asks splitHunkSplittable first and looks
 * up a reason only for the files it refuses. Two small formatters supply the change counts and the
 * one-line message preview.
 */
#include <string>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/split/split_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

bool renamed(const model::Diff& d) {
  return !d.OldPath.empty() && !d.NewPath.empty() && d.OldPath != d.NewPath;
}
bool deleted(const model::Diff& d) {
  return !d.OldMode.empty() && d.NewMode.empty();
}
// Both modes must be present, so an added or deleted file does not count as a mode change.
bool modeChanged(const model::Diff& d) {
  return !d.OldMode.empty() && !d.NewMode.empty() && d.OldMode != d.NewMode;
}

void countLines(const model::Hunk& h, int& added, int& deleted) {
  for (model::DiffLineView l : h.Lines) {
    if (l.Kind == '+') ++added;
    if (l.Kind == '-') ++deleted;
  }
}

}  // namespace

bool splitHunkSplittable(const model::Diff& d) {
  return !d.Binary && !d.Submodule && !d.NewFile && !deleted(d) && !renamed(d) && !modeChanged(d) &&
         !d.Hunks.empty();
}

// The first match wins, so the order matters: a binary submodule is reported as binary, and a
// renamed file also flagged as new as a rename.
std::string splitWholeReason(const model::Diff& d) {
  if (d.Binary) return L::WorkbenchSplitCommitWholeBinary();
  if (d.Submodule) return L::WorkbenchSplitCommitWholeSubmodule();
  if (renamed(d)) return L::WorkbenchSplitCommitWholeRename();
  if (d.NewFile) return L::WorkbenchSplitCommitWholeNew();
  if (deleted(d)) return L::WorkbenchSplitCommitWholeDeleted();
  // Only a mode change or a file without hunks gets this far. A mode change without hunks is still
  // named as a mode change.
  if (!modeChanged(d)) return L::WorkbenchSplitCommitWholeFile();
  return L::WorkbenchSplitCommitWholeMode();
}

std::vector<commitSplitRow> buildSplitRows(const std::vector<model::Diff>& diffs) {
  std::vector<commitSplitRow> rows;
  size_t hunks = 0;
  for (const model::Diff& d : diffs) hunks += d.Hunks.size();
  rows.reserve(diffs.size() + hunks);
  for (const model::Diff& d : diffs) {
    commitSplitRow file;
    file.Path = d.Path;
    for (const model::Hunk& h : d.Hunks) countLines(h, file.Added, file.Deleted);
    if (!splitHunkSplittable(d)) {
      file.Kind = 2;
      file.Reason = splitWholeReason(d);
      rows.push_back(std::move(file));
      continue;
    }
    file.Kind = 0;
    file.HunkCount = static_cast<int>(d.Hunks.size());
    rows.push_back(file);
    for (size_t i = 0; i < d.Hunks.size(); ++i) {
      commitSplitRow r;
      r.Kind = 1;
      r.Path = d.Path;
      r.Hunk = static_cast<int>(i);
      r.Header = d.Hunks[i].Header;
      countLines(d.Hunks[i], r.Added, r.Deleted);
      rows.push_back(std::move(r));
    }
  }
  return rows;
}

std::string splitStatText(int added, int deleted) {
  return "+" + std::to_string(added) + " \u2212" + std::to_string(deleted);
}

std::string splitPreviewLine(std::string_view message) {
  // Trimming before the search skips leading blank lines, which would otherwise give an empty
  // preview.
  const std::string_view m = base::TrimSpace(message);
  const size_t nl = m.find('\n');
  return std::string(base::TrimSpace(nl == std::string_view::npos ? m : m.substr(0, nl)));
}

}  // namespace larkspire::views
