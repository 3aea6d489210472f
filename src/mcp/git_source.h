/*
 * Lets the tools reach whichever services are bound at the moment, through one SourceBinding that
 * several owners can share. Set stores a Git and a file service together, Snapshot hands out the
 * stored pair, and a shared mutex guards it. GitSource holds no service itself, just the binding,
 * so binding another window needs no new source object.
 */
#pragma once

// The tools' source over the Git and file services of the window the
// automation server is bound to: the binding records that window's services
// (the focused one), and GitSource forwards every operation to them.

#include <memory>
#include <shared_mutex>
#include <utility>

#include "mcp/source.h"
#include "service/api/files_api.h"
#include "service/api/git_api.h"

namespace larkspire::mcp {

// Keeps both services in one object so that they are replaced and read as a pair, not one from an
// old window and one from a new.
class SourceBinding {
 public:
  // The members are shared pointers: a copy keeps both services alive as long as it is held, even
  // when Set binds others meanwhile.
  struct Services {
    std::shared_ptr<service::GitAPI> git;
    std::shared_ptr<service::FilesAPI> files;
  };

  // Binds the tools to these services (either may be null).
  void Set(std::shared_ptr<service::GitAPI> git, std::shared_ptr<service::FilesAPI> files);
  // The bound services; none before the first Set.
  Services Snapshot() const;

 private:
  // Mutable so that the const Snapshot can lock it; being a shared mutex, it can admit several
  // readers at once.
  mutable std::shared_mutex mu_;
  Services bound_;
};

class GitSource final : public Source {
 public:
  // Takes a share of the binding, so a later Set by another holder takes effect for this source
  // too.
  explicit GitSource(std::shared_ptr<SourceBinding> binding) : binding_(std::move(binding)) {}

  base::Result<std::vector<model::BlameLine>> Blame(const base::Context& ctx,
                                                    std::string_view repoID, std::string_view rev,
                                                    std::string_view path) override;
  base::Result<std::vector<model::Branch>> Branches(const base::Context& ctx,
                                                    std::string_view repoID) override;
  base::Result<model::CommitDetail> CommitDetail(const base::Context& ctx, std::string_view repoID,
                                                 std::string_view hash) override;
  base::Result<model::Diff> Diff(const base::Context& ctx, const model::DiffRequest& req) override;
  base::Result<std::string> DiffRefs(const base::Context& ctx, std::string_view repoID,
                                     std::string_view oldRev, std::string_view newRev) override;
  base::Err Fetch(const base::Context& ctx, std::string_view repoID,
                  std::string_view remote) override;
  base::Result<model::HistoryPage> Log(const base::Context& ctx,
                                       const model::HistoryRequest& req) override;
  base::Result<model::FilePreview> ReadFile(const base::Context& ctx, std::string_view repoID,
                                            std::string_view path, int64_t line) override;
  base::Result<std::vector<model::Remote>> Remotes(const base::Context& ctx,
                                                   std::string_view repoID) override;
  base::Result<model::FileSearchResult> SearchFiles(const base::Context& ctx,
                                                    const model::FileSearchRequest& req) override;
  // One operation serves both directions; unstage picks which.
  base::Err Stage(const base::Context& ctx, std::string_view repoID, std::string_view path,
                  bool unstage) override;
  base::Result<std::vector<model::Stash>> Stashes(const base::Context& ctx,
                                                  std::string_view repoID) override;
  base::Result<model::Worktree> Status(const base::Context& ctx, std::string_view repoID) override;
  base::Result<std::vector<model::Tag>> Tags(const base::Context& ctx,
                                             std::string_view repoID) override;
  base::Err RequireOpen(const base::Context& ctx, std::string_view repoID) override;

 private:
  // These return a Result because a bound service may be null, so the caller has to check it
  // before use. The shared pointer it gets keeps the service alive through the call.
  base::Result<std::shared_ptr<service::GitAPI>> git(const char* op) const;
  base::Result<std::shared_ptr<service::FilesAPI>> files(const char* op) const;

  std::shared_ptr<SourceBinding> binding_;
};

}  // namespace larkspire::mcp
