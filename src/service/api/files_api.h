#pragma once

// The window's file browser over the work tree of an open repository:
// listings, previews, searches, quick open and the file changes. Paths are
// relative to the folder the repository was opened under, except those of
// RepoPreview and QuickFiles, which are relative to the repository root.
// Every failure comes back as a coded error.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/files.h"

namespace larkspire::service {

class FilesAPI {
 public:
  virtual ~FilesAPI() = default;

  // Copies paths into destDir; the new paths come back also when it stops
  // part-way.
  virtual model::PlacedFiles Copy(const base::Context& ctx, std::string_view repoID,
                                  const std::vector<std::string>& paths,
                                  std::string_view destDir) = 0;
  // Creates an empty file, or a folder with dir.
  virtual base::Err Create(const base::Context& ctx, std::string_view repoID, std::string_view path,
                           bool dir) = 0;
  virtual base::Err Delete(const base::Context& ctx, std::string_view repoID,
                           const std::vector<std::string>& paths) = 0;
  // The spans of lines, lexed by the file name of path. Never fails.
  virtual model::HighlightedLines Highlight(const base::Context& ctx, std::string_view path,
                                            const std::vector<std::string>& lines) = 0;
  // Copies files from outside the repository (absolute sources) into destDir.
  virtual model::PlacedFiles Import(const base::Context& ctx, std::string_view repoID,
                                    const std::vector<std::string>& sources,
                                    std::string_view destDir) = 0;
  // Drops the cached quick-open list of the repository (all lists for a
  // blank id).
  virtual void InvalidateQuickFiles(std::string_view repoID) = 0;
  virtual base::Result<model::FileListing> List(const base::Context& ctx, std::string_view repoID,
                                                std::string_view dir) = 0;
  virtual model::PlacedFiles Move(const base::Context& ctx, std::string_view repoID,
                                  const std::vector<std::string>& paths,
                                  std::string_view destDir) = 0;
  // line: the line to show (from 1); 0 or less for the start of the file.
  virtual base::Result<model::FilePreview> Preview(const base::Context& ctx,
                                                   std::string_view repoID, std::string_view path,
                                                   int64_t line) = 0;
  // Every file of the repository for quick open, cached for a moment. The
  // list is held once and shared by every caller, never copied.
  virtual base::Result<std::shared_ptr<const std::vector<std::string>>> QuickFiles(
      const base::Context& ctx, std::string_view repoID) = 0;
  // Returns the new path.
  virtual base::Result<std::string> Rename(const base::Context& ctx, std::string_view repoID,
                                           std::string_view from, std::string_view to) = 0;
  virtual base::Result<model::FilePreview> RepoPreview(const base::Context& ctx,
                                                       std::string_view repoID,
                                                       std::string_view path, int64_t line) = 0;
  virtual base::Result<model::FileSearchResult> Search(const base::Context& ctx,
                                                       const model::FileSearchRequest& req) = 0;
  // Writes bytes as a new file in dir, named name or a free variant of it;
  // returns its path.
  virtual base::Result<std::string> WriteFile(const base::Context& ctx, std::string_view repoID,
                                              std::string_view dir, std::string_view name,
                                              std::string_view bytes) = 0;
};

}  // namespace larkspire::service
