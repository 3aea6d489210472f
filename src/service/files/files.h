#pragma once

// The window's file service: the files of an open repository, read, searched
// and changed through a file root on the repository's folder. Listings,
// previews, searches and changes work below the folder the repository was
// opened at; RepoPreview and the quick-open list below its top-level folder.
// Every failure comes back as a coded error whose Op names the operation.
// Changes are serialised among themselves (not with Git's commands); the
// quick-open list of a repository is kept for three seconds.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "files/root.h"
#include "git/runner.h"
#include "logging/slog.h"
#include "service/api/files_api.h"

namespace larkspire::service {

class Registry;
struct repoState;

class Files : public FilesAPI {
 public:
  using Clock = std::chrono::steady_clock;

  // repos: the registry of the window's Git service. logger may be empty.
  Files(std::shared_ptr<Registry> repos, logging::SLogger logger);

  model::PlacedFiles Copy(const base::Context& ctx, std::string_view repoID,
                          const std::vector<std::string>& paths, std::string_view destDir) override;
  base::Err Create(const base::Context& ctx, std::string_view repoID, std::string_view path,
                   bool dir) override;
  base::Err Delete(const base::Context& ctx, std::string_view repoID,
                   const std::vector<std::string>& paths) override;
  model::HighlightedLines Highlight(const base::Context& ctx, std::string_view path,
                                    const std::vector<std::string>& lines) override;
  model::PlacedFiles Import(const base::Context& ctx, std::string_view repoID,
                            const std::vector<std::string>& sources,
                            std::string_view destDir) override;
  void InvalidateQuickFiles(std::string_view repoID) override;
  base::Result<model::FileListing> List(const base::Context& ctx, std::string_view repoID,
                                        std::string_view dir) override;
  model::PlacedFiles Move(const base::Context& ctx, std::string_view repoID,
                          const std::vector<std::string>& paths, std::string_view destDir) override;
  base::Result<model::FilePreview> Preview(const base::Context& ctx, std::string_view repoID,
                                           std::string_view path, int64_t line) override;
  base::Result<std::shared_ptr<const std::vector<std::string>>> QuickFiles(
      const base::Context& ctx, std::string_view repoID) override;
  base::Result<std::string> Rename(const base::Context& ctx, std::string_view repoID,
                                   std::string_view from, std::string_view to) override;
  base::Result<model::FilePreview> RepoPreview(const base::Context& ctx, std::string_view repoID,
                                               std::string_view path, int64_t line) override;
  base::Result<model::FileSearchResult> Search(const base::Context& ctx,
                                               const model::FileSearchRequest& req) override;
  base::Result<std::string> WriteFile(const base::Context& ctx, std::string_view repoID,
                                      std::string_view dir, std::string_view name,
                                      std::string_view bytes) override;

  // The clock of the quick-open cache; tests set their own before use.
  std::function<Clock::time_point()> Now = Clock::now;

 private:
  // An open repository and a file root on one of its folders.
  struct opened {
    std::shared_ptr<repoState> state;
    files::Root root;
  };
  // The root on the folder the repository was opened at.
  base::Result<opened> workRoot(std::string_view repoID) const;
  // The root on the repository's top-level folder; failures carry op.
  base::Result<opened> topRoot(const base::Context& ctx, std::string_view repoID,
                               const std::string& op) const;
  // The repository's runner with the Git executable of the settings, its
  // commands kept out of the repository's command log.
  base::Result<git::Runner> searchRunner(const base::Context& ctx, const repoState& st) const;
  // A preview of path in root with the window that line asks for.
  base::Result<model::FilePreview> preview(const base::Context& ctx, const files::Root& root,
                                           std::string_view path, int64_t line,
                                           const std::string& op) const;

  struct quickFilesEntry {
    std::shared_ptr<const std::vector<std::string>> files;
    Clock::time_point at;
  };

  const std::shared_ptr<Registry> repos_;
  const logging::SLogger logger_;
  // Held for the whole of each changing operation.
  std::mutex write_;
  // Guards quickCache_; never held while git runs.
  std::mutex quickMu_;
  std::map<std::string, quickFilesEntry, std::less<>> quickCache_;
};

}  // namespace larkspire::service
