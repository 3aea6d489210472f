// Git LFS health, pull and tracked patterns. Nothing of our own is stored:
// git-lfs is asked, and the work tree is read (only the first bytes of each
// LFS file, never a whole downloaded object).

#include "service/admin/lfs.h"

#include <sys/stat.h>

#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apperr/error.h"
#include "base/path.h"
#include "base/strings.h"
#include "git/lfs.h"
#include "git/worktree_file.h"
#include "service/admin/admin.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"
#include "service/core/validate.h"

namespace larkspire::service {
namespace {

constexpr const char* kPullOp = "git.lfs.pull";
constexpr const char* kTrackOp = "git.lfs.track";
constexpr const char* kUntrackOp = "git.lfs.untrack";
constexpr const char* kPatternsOp = "git.lfs.patterns";

// The version line of the Git LFS pointer format, version 1.
constexpr std::string_view kPointerVersionLine = "version https://git-lfs.github.com/spec/v1";
// Enough of .gitattributes to find the LFS attributes in any real one.
constexpr int64_t kAttributesMaxBytes = 1 << 20;
constexpr size_t kMaxPatternBytes = 512;

// The lines of text, CR LF taken as LF.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// .gitattributes at the root names an LFS filter, diff or merge driver
// (anywhere, in any case: a commented-out line counts too).
bool attributesUseLFS(const std::string& root) {
  auto file = git::ReadWorktreeHead(root, ".gitattributes", kAttributesMaxBytes);
  if (!file || file->Link) return false;
  const std::string text = base::ToLower(file->Bytes);
  for (std::string_view word : {"filter=lfs", "diff=lfs", "merge=lfs"}) {
    if (text.find(word) != std::string::npos) return true;
  }
  return false;
}

bool hasEntry(const std::string& root, std::string_view name) {
  struct stat sb {};
  return ::lstat(base::JoinPath(root, name).c_str(), &sb) == 0;
}

// Whether the work-tree file rel is still a pointer: only its first bytes are
// read, links are not followed and special files are refused.
bool stillPointer(const std::string& root, std::string_view rel) {
  auto head = git::ReadWorktreeHead(root, rel, kLFSPointerHeadBytes);
  return head && !head->Link && isLFSPointer(head->Bytes);
}

// The failure of a local git-lfs command run under its own time limit: the
// caller's cancellation stays "cancelled", our limit running out is
// "git_timeout".
base::Err localFailure(const base::Context& ctx, std::string_view op, const base::Err& err) {
  if (!ctx.Err() && base::Is(err, base::DeadlineExceeded)) {
    return apperr::Wrap(apperr::codes::GitTimeout, std::string(op), err);
  }
  return classify(ctx, op, err);
}

}  // namespace

bool isLFSPointer(std::string_view content) {
  return base::TrimSpace(content).starts_with(kPointerVersionLine);
}

std::vector<std::string> ParseLFSPatterns(std::string_view text) {
  std::vector<std::string> patterns;
  std::set<std::string, std::less<>> seen;
  for (std::string_view raw : splitLines(text)) {
    std::string_view line = base::TrimSpace(raw);
    const std::string lower = base::ToLower(line);
    if (lower.starts_with("listing excluded patterns")) break;
    if (line.empty() || lower.starts_with("listing ")) continue;
    // Drops the source suffix " (<attributes file>)".
    if (line.ends_with(')')) {
      const size_t open = line.rfind(" (");
      if (open != std::string_view::npos && open > 0) line = base::TrimSpace(line.substr(0, open));
    }
    if (line.empty() || seen.contains(line)) continue;
    seen.emplace(line);
    patterns.emplace_back(line);
  }
  return patterns;
}

base::Result<std::string> validateLFSPattern(std::string_view pattern) {
  const std::string_view trimmed = base::TrimSpace(pattern);
  bool ok = !trimmed.empty() && trimmed.size() <= kMaxPatternBytes && !trimmed.starts_with('-');
  for (const char c : trimmed) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) ok = false;
  }
  if (!ok) return base::Fail(Invalid(kTrackOp, "invalid pattern"));
  return std::string(trimmed);
}

base::Err requireLFSOp(const base::Context& ctx, const repoState& st, std::string_view op) {
  auto [probeCtx, cancel] = base::WithTimeout(ctx, kLFSProbeTimeout);
  auto version = git::LFSVersion(st.runner, probeCtx);
  cancel();
  if (version) return nullptr;
  if (base::Err ended = ctx.Err()) {
    return apperr::Wrap(apperr::codes::Cancelled, std::string(op), ended);
  }
  if (base::Is(version.error(), base::DeadlineExceeded)) {
    return apperr::Wrap(apperr::codes::GitTimeout, std::string(op), version.error());
  }
  return apperr::New(apperr::codes::GitLFS, std::string(op), "git-lfs is not installed");
}

base::Err requireLFS(const base::Context& ctx, const repoState& st) {
  return requireLFSOp(ctx, st, kTrackOp);
}

model::LFSHealth lfsHealth(const base::Context& ctx, const repoState& st) {
  const std::string& root = st.repo.Root;
  if (root.empty()) return {};
  if (!attributesUseLFS(root) && !hasEntry(root, ".lfsconfig")) return {};
  model::LFSHealth health{.Used = true, .Installed = false, .Pending = 0};
  if (requireLFSOp(ctx, st, "git.lfs.health")) return health;
  health.Installed = true;

  auto [listCtx, cancel] = base::WithTimeout(ctx, kLFSLocalTimeout);
  auto names = git::LFSFileNames(st.runner, listCtx);
  cancel();
  if (!names) return health;
  const std::vector<std::string_view> lines = splitLines(*names);
  // Blank lines count towards the files looked at.
  for (size_t i = 0; i < lines.size() && i < kLFSHealthMaxFiles; ++i) {
    const std::string_view rel = base::TrimSpace(lines[i]);
    if (!rel.empty() && stillPointer(root, rel)) ++health.Pending;
  }
  return health;
}

base::Result<model::LFSHealth> Admin::LFSHealth(const base::Context& ctx, std::string_view id) {
  auto st = TRY(state(id));
  return lfsHealth(ctx, *st);
}

base::Err Admin::LFSPull(const base::Context& ctx, std::string_view id) {
  auto st = TRY(state(id));
  if (!st->hasGit()) return nullptr;
  TRY(requireLFSOp(ctx, *st, kPullOp));
  std::lock_guard lock(st->write);
  // Downloads may take long: only the caller's cancellation ends them.
  if (base::Err err = git::LFSPull(st->runner, ctx)) return classify(ctx, kPullOp, err);
  logger_.Info("lfs pulled");
  return nullptr;
}

base::Result<std::vector<std::string>> Admin::LFSPatterns(const base::Context& ctx,
                                                          std::string_view id) {
  auto st = TRY(state(id));
  TRY(requireLFS(ctx, *st));
  auto [listCtx, cancel] = base::WithTimeout(ctx, kLFSLocalTimeout);
  auto out = git::LFSTrackedPatterns(st->runner, listCtx);
  cancel();
  if (!out) return base::Fail(localFailure(ctx, kPatternsOp, out.error()));
  return ParseLFSPatterns(*out);
}

namespace {

// Track and untrack: the pattern is checked before anything else, and git-lfs
// runs under the write lock since it rewrites .gitattributes.
base::Err changePattern(Admin& admin, const base::Context& ctx, std::string_view id,
                        std::string_view pattern, bool track) {
  const std::string checked = TRY(validateLFSPattern(pattern));
  auto st = TRY(admin.state(id));
  TRY(requireLFS(ctx, *st));
  std::lock_guard lock(st->write);
  auto [runCtx, cancel] = base::WithTimeout(ctx, kLFSLocalTimeout);
  base::Err err = track ? git::LFSTrack(st->runner, runCtx, checked)
                        : git::LFSUntrack(st->runner, runCtx, checked);
  cancel();
  if (err) return localFailure(ctx, track ? kTrackOp : kUntrackOp, err);
  admin.logger().Info(track ? "lfs pattern tracked" : "lfs pattern untracked", "pattern", checked);
  return nullptr;
}

}  // namespace

base::Err Admin::TrackLFS(const base::Context& ctx, std::string_view id, std::string_view pattern) {
  return changePattern(*this, ctx, id, pattern, true);
}

base::Err Admin::UntrackLFS(const base::Context& ctx, std::string_view id,
                            std::string_view pattern) {
  return changePattern(*this, ctx, id, pattern, false);
}

}  // namespace larkspire::service
