#pragma once

// The administration operations of open repositories: clone and new
// repositories, remotes and web links, tags and release notes, blame,
// identity and signing, Git LFS, maintenance and the repository doctor.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/admin.h"
#include "model/doctor.h"
#include "model/exchange.h"
#include "model/history.h"
#include "model/remote.h"
#include "model/repo.h"
#include "model/tag.h"
#include "service/core/operation_group.h"
#include "service/recovery/snapshot_store.h"

namespace larkspire::service {

class Admin : public OperationGroup {
 public:
  // snapshots: where the work a removal deletes is saved first.
  Admin(const Env& env, std::shared_ptr<SnapshotStore> snapshots);

  // ---- Clone and new repository -------------------------------------------
  // How a repository that Clone or Init made is opened (the front's Open).
  using OpenFunc = std::function<base::Result<model::Repo>(const base::Context&, std::string_view)>;

  // Clones into a folder that is missing or empty, then opens the clone. A
  // failed or cancelled clone leaves nothing of its own behind; the clone's
  // configuration keeps no credential of the URL.
  base::Result<model::Repo> Clone(const base::Context& ctx, const model::CloneRequest& req,
                                  const OpenFunc& open);
  // Makes a repository on branch main in a folder that is missing or empty,
  // then opens it.
  base::Result<model::Repo> Init(const base::Context& ctx, std::string_view path,
                                 const OpenFunc& open);

  // ---- Remotes, upstream and web links ------------------------------------
  // The remotes in the order git lists them, URLs without credentials.
  base::Result<std::vector<model::Remote>> Remotes(const base::Context& ctx, std::string_view id);
  // Removes a remote, or sets the URL (credentials removed) of the remote of
  // that name, adding it when there is none.
  base::Err Remote(const base::Context& ctx, const model::RemoteRequest& req);
  base::Err RenameRemote(const base::Context& ctx, std::string_view id, std::string_view oldName,
                         std::string_view newName);
  base::Err SetUpstream(const base::Context& ctx, std::string_view id, std::string_view branch,
                        std::string_view upstream);
  base::Err UnsetUpstream(const base::Context& ctx, std::string_view id, std::string_view branch);

  // ---- Tags, tag verification and release notes ---------------------------
  // The push gate a tag push passes before it takes the write lock: the
  // target as the gate resolved it (remote defaulted, names trimmed) and the
  // commit it approved, or the gate's error unchanged. The front builds it
  // over push safety, which this group does not reach itself.
  struct ApprovedPush {
    model::PushTarget Target;
    std::string Head;
  };
  using PushGate =
      std::function<base::Result<ApprovedPush>(repoState& st, const model::PushTarget& target)>;

  // Every tag in git's order.
  base::Result<std::vector<model::Tag>> Tags(const base::Context& ctx, std::string_view id);
  // Creates a lightweight, annotated or signed tag, or deletes one.
  base::Err Tag(const base::Context& ctx, const model::TagRequest& req);
  // Re-creates a tag under a new name on the same commit, then deletes the
  // old one; an annotated tag keeps its message (not its signature).
  base::Err RenameTag(const base::Context& ctx, std::string_view id, std::string_view from,
                      std::string_view to);
  // Pushes one tag to remote ("origin" when blank) once gate accepts it.
  base::Err PushTag(const base::Context& ctx, std::string_view id, std::string_view tag,
                    std::string_view remote, const PushGate& gate);
  // Pushes every tag to remote once gate accepts it.
  base::Err PushAllTags(const base::Context& ctx, std::string_view id, std::string_view remote,
                        const PushGate& gate);
  // Deletes a tag on remote ("origin" when blank).
  base::Err DeleteRemoteTag(const base::Context& ctx, std::string_view id, std::string_view tag,
                            std::string_view remote);
  // "- <subject> (<short hash>)" lines of the commits since the tag before
  // revision (HEAD when blank); empty when there are none.
  base::Result<std::string> ReleaseNotes(const base::Context& ctx, std::string_view id,
                                         std::string_view revision);
  // Reads the status lines that verifying a tag printed ("verify-tag --raw")
  // and whether git accepted the signature: a good signature, a bad one, or
  // one that could not be checked. Output is the whole text.
  static model::TagVerification ParseTagVerification(std::string_view text, bool accepted);
  // Checks the signature of a tag.
  base::Result<model::TagVerification> VerifyTag(const base::Context& ctx, std::string_view id,
                                                 std::string_view tag);

  // ---- Blame and containing branches --------------------------------------
  // Whether the work tree's root holds a regular file ".git-blame-ignore-revs".
  base::Result<bool> BlameIgnoreRevs(const base::Context& ctx, std::string_view id);
  // Blame of the work-tree file path.
  base::Result<std::vector<model::BlameLine>> Blame(const base::Context& ctx, std::string_view id,
                                                    std::string_view path, bool ignoreWhitespace,
                                                    bool useIgnoreRevs);
  // Blame of path as it is at revision.
  base::Result<std::vector<model::BlameLine>> BlameAt(const base::Context& ctx, std::string_view id,
                                                      std::string_view revision,
                                                      std::string_view path, bool ignoreWhitespace,
                                                      bool useIgnoreRevs);
  // The local and remote-tracking branches that contain commit; none for a
  // folder without Git.
  base::Result<std::vector<std::string>> ContainingBranches(const base::Context& ctx,
                                                            std::string_view id,
                                                            std::string_view commit);

  // ---- Identity, signing configuration and commit signatures --------------
  // Git's effective identity (the repository's settings over the user's);
  // empty values where unset and for a folder without Git. An empty id reads
  // the user's own identity alone.
  base::Result<model::GitIdentity> Identity(const base::Context& ctx, std::string_view id);
  // Writes user.name and user.email to the repository's configuration, or to
  // the user's when global; an empty id writes only the user's.
  base::Err SetIdentity(const base::Context& ctx, std::string_view id, std::string_view name,
                        std::string_view email, bool global);
  // Format ("openpgp" unless set), key and sign-by-default as Git sees them.
  base::Result<model::CommitSigning> SigningConfig(const base::Context& ctx, std::string_view id);
  // Writes the format, the key (when one is given) and sign-by-default to the
  // repository's configuration, or to the user's when global. An SSH key is
  // stored as the absolute path of a file outside the repository.
  base::Err SetSigningConfig(const base::Context& ctx, std::string_view id,
                             const model::CommitSigning& signing, bool global);
  // The signature of one commit as Git verifies it.
  base::Result<model::CommitSignature> CommitSignature(const base::Context& ctx,
                                                       std::string_view id,
                                                       std::string_view revision);

  // ---- Git LFS --------------------------------------------------------------
  // Whether the repository uses Git LFS, whether git-lfs runs, and how many
  // of the first 200 LFS files are still pointer files. Fails only for a
  // repository that is not open.
  base::Result<model::LFSHealth> LFSHealth(const base::Context& ctx, std::string_view id);
  // Downloads the LFS content into the work tree under the write lock.
  base::Err LFSPull(const base::Context& ctx, std::string_view id);
  // The patterns Git LFS tracks, in order of first appearance.
  base::Result<std::vector<std::string>> LFSPatterns(const base::Context& ctx, std::string_view id);
  // Adds or removes a pattern of .gitattributes (trimmed first) under the
  // write lock.
  base::Err TrackLFS(const base::Context& ctx, std::string_view id, std::string_view pattern);
  base::Err UntrackLFS(const base::Context& ctx, std::string_view id, std::string_view pattern);
  // The locks of the remote's LFS server, sorted by path; Mine marks those of
  // the configured user.name. None for a folder without Git.
  base::Result<std::vector<model::LFSLock>> LFSLocks(const base::Context& ctx, std::string_view id);
  // Locks a repository-relative path on the remote.
  base::Result<model::LFSLock> LockLFS(const base::Context& ctx, std::string_view id,
                                       std::string_view path);
  // Releases the lock of a path; force releases another user's lock.
  base::Err UnlockLFS(const base::Context& ctx, std::string_view id, std::string_view path,
                      bool force);

  // ---- Maintenance, statistics and the repository doctor -------------------
  // Git's object statistics; all zero for a folder without Git.
  base::Result<model::RepoStats> RepoStats(const base::Context& ctx, std::string_view id);
  // Packs the repository under its write lock.
  base::Err RunGC(const base::Context& ctx, std::string_view id);
  // Git's integrity check; its output (cut at 64 KiB) comes back also when
  // the check fails.
  model::FSCKResult FSCK(const base::Context& ctx, std::string_view id);
  // The read-only health scan: eight checks in a fixed order, each failure
  // kept as a finding of its own. Takes no lock and writes nothing.
  base::Result<model::DoctorReport> RepoDoctor(const base::Context& ctx, std::string_view id);

  // ---- Git configuration view ---------------------------------------------
  // Git's effective configuration with the origin of every value, in Git's
  // order, at most 5000 entries; credentials in URLs and the values of keys
  // that carry secrets are masked. Empty for a folder without Git.
  base::Result<std::vector<model::GitConfigEntry>> ConfigEntries(const base::Context& ctx,
                                                                 std::string_view id);
  // Reads "config --list --show-origin --null" output as it is (no masking).
  static std::vector<model::GitConfigEntry> ParseGitConfig(std::string_view out);

  // ---- Patches, mailboxes, archives and file exports ------------------------
  // Files written to a destination are written whole or not at all, through
  // a temporary file beside it; a link at the destination is replaced, never
  // written through. Commits, paths and destinations that begin with "-" are
  // refused.
  base::Err ExportCommitPatch(const base::Context& ctx, std::string_view id,
                              std::string_view commit, std::string_view destination);
  base::Result<std::string> CommitPatch(const base::Context& ctx, std::string_view id,
                                        std::string_view commit);
  // The patches of start through end (start an ancestor of end), at most 200.
  base::Result<std::string> CommitRangePatch(const base::Context& ctx, std::string_view id,
                                             std::string_view start, std::string_view end);
  // A ZIP archive of the commit's tree.
  base::Err ExportCommitArchive(const base::Context& ctx, std::string_view id,
                                std::string_view commit, std::string_view destination);
  // One file as stored in the commit.
  base::Err SaveCommitFile(const base::Context& ctx, std::string_view id, std::string_view commit,
                           std::string_view path, std::string_view destination);
  base::Result<model::CommitFilePreview> CommitFilePreview(const base::Context& ctx,
                                                           std::string_view id,
                                                           std::string_view commit,
                                                           std::string_view path);
  // The uncommitted changes (of path, or all when blank) as a binary patch.
  base::Err ExportWorktreePatch(const base::Context& ctx, std::string_view id,
                                std::string_view path, std::string_view destination);
  // Applies a patch to the work tree only; a patch that does not apply
  // changes nothing.
  base::Err ApplyPatch(const base::Context& ctx, std::string_view id, std::string_view file);
  base::Err ApplyPatchText(const base::Context& ctx, std::string_view id, std::string_view text);
  // Applies a mailbox of patches as commits; a conflict leaves the patch
  // series in progress.
  base::Err ApplyMailbox(const base::Context& ctx, std::string_view id, std::string_view file);

  // ---- Bundles ----------------------------------------------------------------
  base::Result<model::BundleInfo> ExportBundle(const base::Context& ctx, std::string_view id,
                                               std::string_view destination,
                                               const model::BundleSpec& spec);
  // Verifies a bundle against the repository and lists its refs.
  base::Result<std::vector<model::BundleRef>> InspectBundle(const base::Context& ctx,
                                                            std::string_view id,
                                                            std::string_view path);
  // Fetches the bundle's branches (or its HEAD) under
  // "refs/remotes/bundle/<prefix>/" and its tags that are missing here;
  // local branches, HEAD, the index and the work tree stay as they are.
  base::Result<model::BundleImport> ImportBundle(const base::Context& ctx, std::string_view id,
                                                 std::string_view path, std::string_view prefix);
  // 1 to 64 ASCII letters, digits, "-", "." and "_", not beginning or ending
  // with "." nor ending with ".lock".
  static bool ValidBundlePrefix(std::string_view prefix);
  // A branch or tag name (without its "refs/..." prefix) fit for a ref.
  static bool ValidBundleRefName(std::string_view name);

  // ---- Automated bisect run -------------------------------------------------
  using BisectEventFunc = std::function<void(const model::BisectEvent&)>;
  // Bisects good..bad with command run by "sh -c" on every candidate, in the
  // user's environment (not the one Git commands get here), under the write
  // lock for the whole run, handing each output line to onEvent (may be
  // empty; called on the running thread). The bisect it started is
  // always ended before it returns, whatever the outcome, so the branch and
  // work tree are as they were. A failure or cancellation sets the result's
  // Err; the counts reached so far stay in the result.
  model::BisectRunResult BisectRun(const base::Context& ctx, std::string_view id,
                                   std::string_view good, std::string_view bad,
                                   std::string_view command, const BisectEventFunc& onEvent);

  // ---- Hooks ----------------------------------------------------------------
  // These work on the files of the hooks folder (core.hooksPath honoured)
  // and take no lock; a link or other non-regular entry is never read,
  // written or changed.
  // The hooks (no samples, no hidden files, no folders), sorted by name.
  base::Result<std::vector<model::Hook>> Hooks(const base::Context& ctx, std::string_view id);
  // The names of the sample scripts, sorted.
  base::Result<std::vector<std::string>> HookSamples(const base::Context& ctx, std::string_view id);
  // Creates the hook of a sample (its name without ".sample") with the
  // sample's text, executable; never over anything that stands at that name.
  // Returns the hook's name.
  base::Result<std::string> InstallHookSample(const base::Context& ctx, std::string_view id,
                                              std::string_view sample);
  // Sets or clears all three execute bits of a hook.
  base::Err SetHookEnabled(const base::Context& ctx, std::string_view id, std::string_view name,
                           bool enabled);
  // The text of a hook: at most 256 KiB of UTF-8.
  base::Result<std::string> HookContent(const base::Context& ctx, std::string_view id,
                                        std::string_view name);
  // Replaces a hook's text atomically, keeping its permission bits.
  base::Err SaveHookContent(const base::Context& ctx, std::string_view id, std::string_view name,
                            std::string_view text);

  // ---- Worktrees --------------------------------------------------------------
  // Every worktree in git's order, the main one first; none for a folder
  // without Git.
  base::Result<std::vector<model::WorktreeInfo>> Worktrees(const base::Context& ctx,
                                                           std::string_view id);
  // One change of worktrees under the write lock: prune, unlock, lock, move,
  // remove or add, the first the request asks for (see WorktreeRequest). A
  // forced removal first saves the worktree's staged, changed and untracked
  // files as a snapshot of the worktree's folder (its repository id), or is
  // refused.
  base::Err Worktree(const base::Context& ctx, const model::WorktreeRequest& req);
  // Mends the links of the worktree whose folder was moved to path.
  base::Err RepairWorktree(const base::Context& ctx, std::string_view id, std::string_view path);

  // ---- Submodules -------------------------------------------------------------
  // Without a Git folder the list is empty and every change succeeds without
  // running Git. URLs from .gitmodules are refused when unsafe.
  // Every submodule, nested ones included, in git's order.
  base::Result<std::vector<model::Submodule>> Submodules(const base::Context& ctx,
                                                         std::string_view id);
  // Adds url (credentials removed) at a path inside the repository, tracking
  // branch when it is not blank.
  base::Err AddSubmodule(const base::Context& ctx, std::string_view id, std::string_view url,
                         std::string_view path, std::string_view branch);
  // Saves the files changed or added in the submodule's checkout (and in
  // those of its submodules) as a snapshot of the repository, or refuses;
  // then deinitialises the submodule at path and removes it from the index
  // and the work tree.
  base::Err RemoveSubmodule(const base::Context& ctx, std::string_view id, std::string_view path);
  // Copies the URLs of .gitmodules into the configuration.
  base::Err SyncSubmodules(const base::Context& ctx, std::string_view id);
  // Initialises and updates the submodule at path, or all of them for a
  // blank path.
  base::Err UpdateSubmodules(const base::Context& ctx, std::string_view id, std::string_view path);
  // As UpdateSubmodules, to the tip of each one's remote branch, merged into
  // its checked-out branch with merge.
  base::Err UpdateSubmodulesRemote(const base::Context& ctx, std::string_view id,
                                   std::string_view path, bool merge);

  // ---- Sparse checkout --------------------------------------------------------
  // The patterns trimmed, without empty ones and repeats, in first-seen order.
  static std::vector<std::string> CleanSparsePatterns(const std::vector<std::string>& patterns);
  // Whether sparse checkout is on, its mode and patterns; off for a folder
  // without Git.
  base::Result<model::SparseCheckout> SparseCheckout(const base::Context& ctx, std::string_view id);
  // Sets the cleaned patterns in cone or non-cone mode, switching sparse
  // checkout on; returns the state set.
  base::Result<model::SparseCheckout> SetSparseCheckout(const base::Context& ctx,
                                                        std::string_view id,
                                                        const std::vector<std::string>& patterns,
                                                        bool cone);
  // Switches sparse checkout off, bringing every tracked file back.
  base::Err DisableSparseCheckout(const base::Context& ctx, std::string_view id);

 private:
  // BisectRun's steps, filling result as far as they get.
  base::Result<void> bisectRun(const base::Context& ctx, std::string_view id, std::string_view good,
                               std::string_view bad, std::string_view command,
                               const BisectEventFunc& onEvent, model::BisectRunResult& result);

  const std::shared_ptr<SnapshotStore> snapshots_;
};

}  // namespace larkspire::service
