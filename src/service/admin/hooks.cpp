// The hook scripts of a repository. Every file operation acts on one name in
// the hooks folder held open by descriptor and never follows a link there:
// a hook that is a link is listed but never read, written or changed.

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "apperr/error.h"
#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"
#include "base/sys.h"
#include "service/admin/admin.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"

namespace larkspire::service {
namespace {

constexpr std::string_view kHooksOp = "git.hooks";
constexpr std::string_view kContentOp = "git.hooks.content";
constexpr std::string_view kSaveOp = "git.hooks.save";
constexpr std::string_view kSampleSuffix = ".sample";
// The most a hook script or a sample may hold.
constexpr size_t kMaxScript = 262144;

base::Err fail(const apperr::Code& code, std::string_view op, std::string_view msg) {
  return apperr::New(code, std::string(op), std::string(msg));
}

base::Err wrap(const apperr::Code& code, std::string_view op, base::Err cause) {
  return apperr::Wrap(code, std::string(op), std::move(cause));
}

bool isErrno(const base::Err& err, int errnum) {
  auto sysErr = base::As<base::SystemFailure>(err);
  return sysErr && sysErr->errnum() == errnum;
}

// A plain, visible entry name: one path element that is not hidden (which
// also covers "." and ".."); a NUL would cut the name the system sees.
bool plainName(std::string_view name) {
  return !name.empty() && !name.starts_with('.') &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// The hooks folder, held open; fd is invalid when the folder is missing.
struct hooksFolder {
  std::string path;
  base::UniqueFd fd;

  std::string pathOf(const std::string& name) const { return base::JoinPath(path, name); }
};

// The folder git runs hooks from: core.hooksPath when set (a relative one is
// taken from the top of the work tree, where git runs), else the Git
// folder's "hooks". A folder that cannot be opened fails with its error;
// a missing one gives an invalid descriptor.
base::Result<hooksFolder> openHooksDir(const base::Context& ctx, repoState& st) {
  auto out = st.runner.Output(ctx, {"rev-parse", "--git-path", "hooks"});
  if (!out) return base::Fail(classify(ctx, kHooksOp, out.error()));
  std::string_view dir = base::TrimSpace(*out);
  if (dir.empty()) return base::Fail(fail(apperr::codes::Git, kHooksOp, "hooks path is empty"));
  hooksFolder folder;
  folder.path = dir.starts_with('/') ? std::string(dir) : base::JoinPath(st.repo.Root, dir);
  auto fd = base::sys::OpenAt(AT_FDCWD, folder.path, O_RDONLY | O_DIRECTORY, 0, folder.path);
  if (fd) {
    folder.fd = std::move(*fd);
  } else if (!isErrno(fd.error(), ENOENT)) {
    return base::Fail(fd.error());
  }
  return folder;
}

// A failure to find or open the hooks folder: git's own failures are
// classified already; others get code.
base::Err folderFailure(const apperr::Code& code, base::Err err) {
  if (apperr::AsError(err)) return err;
  return wrap(code, kHooksOp, std::move(err));
}

// The information of name in the folder, a link not followed.
base::Result<struct stat> examine(const hooksFolder& folder, const std::string& name) {
  if (!folder.fd.valid()) return base::Fail(base::SystemError(ENOENT, "open", folder.path));
  return base::sys::FstatAt(folder.fd.get(), name, AT_SYMLINK_NOFOLLOW, folder.pathOf(name));
}

// A hook that passed the name test and was examined as a regular file.
struct hookFile {
  hooksFolder folder;
  std::string name;
  struct stat info {};
};

// The name test, then the hook examined without following a link; only a
// regular file passes. The name is the entry's as listed: " pre-commit" is a
// file of its own, and trimming it would act on "pre-commit" instead. A
// blank name names nothing.
base::Result<hookFile> examineHook(const base::Context& ctx, repoState& st, std::string_view name) {
  if (base::TrimSpace(name).empty() || !plainName(name))
    return base::Fail(fail(apperr::codes::Validation, kHooksOp, "invalid hook name"));
  auto folder = openHooksDir(ctx, st);
  if (!folder) return base::Fail(folderFailure(apperr::codes::GitHookScript, folder.error()));
  hookFile hook{.folder = std::move(*folder), .name = std::string(name), .info = {}};
  auto info = examine(hook.folder, hook.name);
  if (!info) return base::Fail(wrap(apperr::codes::GitHookScript, kHooksOp, info.error()));
  if (!S_ISREG(info->st_mode)) {
    return base::Fail(fail(apperr::codes::GitHookScript, kHooksOp, "hook is not a regular file"));
  }
  hook.info = *info;
  return hook;
}

// Opens the examined hook. It must still be the same regular file: one
// swapped for a link or another file since it was examined is refused.
base::Result<base::UniqueFd> openHookFile(const hookFile& hook, int flags, std::string_view op) {
  const std::string what = hook.folder.pathOf(hook.name);
  auto changed = [&] {
    return fail(apperr::codes::GitHookScript, op, "hook changed while opening");
  };
  auto fd = base::sys::OpenAt(hook.folder.fd.get(), hook.name,
                              flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0, what);
  if (!fd) {
    if (isErrno(fd.error(), ELOOP)) return base::Fail(changed());
    return base::Fail(wrap(apperr::codes::IO, op, fd.error()));
  }
  auto info = base::sys::Fstat(fd->get(), what);
  if (!info) return base::Fail(wrap(apperr::codes::IO, op, info.error()));
  if (!S_ISREG(info->st_mode) || info->st_dev != hook.info.st_dev ||
      info->st_ino != hook.info.st_ino) {
    return base::Fail(changed());
  }
  return std::move(*fd);
}

// One visible entry of the hooks folder that is not a folder, with its
// information (a link not followed).
struct hooksEntry {
  std::string name;
  struct stat info;
};

// The visible entries of the hooks folder that are not folders, in byte
// order; entries that cannot be examined are passed over. None for a missing
// folder.
base::Result<std::vector<hooksEntry>> listHooksDir(const base::Context& ctx, repoState& st,
                                                   hooksFolder& folder) {
  auto opened = openHooksDir(ctx, st);
  if (!opened) return base::Fail(folderFailure(apperr::codes::Git, opened.error()));
  folder = std::move(*opened);
  std::vector<hooksEntry> out;
  if (!folder.fd.valid()) return out;
  auto names = base::ListDir(folder.fd.get(), folder.path);
  if (!names) return base::Fail(wrap(apperr::codes::Git, kHooksOp, names.error()));
  for (std::string& name : *names) {
    if (name.starts_with('.')) continue;
    auto info = examine(folder, name);
    if (info && !S_ISDIR(info->st_mode)) out.push_back({std::move(name), *info});
  }
  return out;
}

// The text of a script: at most kMaxScript bytes of UTF-8.
base::Err checkScript(std::string_view text, std::string_view op) {
  if (text.size() > kMaxScript) {
    return fail(apperr::codes::GitHookScript, op, "hook script is too large");
  }
  if (!base::ValidUTF8(text)) {
    return fail(apperr::codes::GitHookScript, op, "hook script is not UTF-8");
  }
  return nullptr;
}

}  // namespace

base::Result<std::vector<model::Hook>> Admin::Hooks(const base::Context& ctx, std::string_view id) {
  auto st = TRY(state(id));
  if (!st->hasGit()) return std::vector<model::Hook>{};
  hooksFolder folder;
  std::vector<model::Hook> hooks;
  for (hooksEntry& e : TRY(listHooksDir(ctx, *st, folder))) {
    if (e.name.ends_with(kSampleSuffix)) continue;
    // A link's own mode decides, as git would not run a link's target any
    // differently; its target is never looked at.
    const bool enabled = (e.info.st_mode & 0111) != 0;
    hooks.push_back({e.name, folder.pathOf(e.name), enabled});
  }
  return hooks;
}

base::Result<std::vector<std::string>> Admin::HookSamples(const base::Context& ctx,
                                                          std::string_view id) {
  auto st = TRY(state(id));
  if (!st->hasGit()) return std::vector<std::string>{};
  hooksFolder folder;
  std::vector<std::string> samples;
  for (hooksEntry& e : TRY(listHooksDir(ctx, *st, folder))) {
    if (e.name.ends_with(kSampleSuffix)) samples.push_back(std::move(e.name));
  }
  return samples;
}

base::Result<std::string> Admin::InstallHookSample(const base::Context& ctx, std::string_view id,
                                                   std::string_view sample) {
  const std::string sampleName(base::TrimSpace(sample));
  // The hook's name is the sample's without the suffix; it must be a plain
  // name of its own.
  if (!sampleName.ends_with(kSampleSuffix) ||
      !plainName(
          std::string_view(sampleName).substr(0, sampleName.size() - kSampleSuffix.size()))) {
    return base::Fail(fail(apperr::codes::Validation, kHooksOp, "invalid hook sample"));
  }
  const std::string hookName = sampleName.substr(0, sampleName.size() - kSampleSuffix.size());
  auto st = TRY(state(id));

  auto folder = openHooksDir(ctx, *st);
  if (!folder) return base::Fail(folderFailure(apperr::codes::GitHookScript, folder.error()));
  auto info = examine(*folder, sampleName);
  if (!info) return base::Fail(wrap(apperr::codes::GitHookScript, kHooksOp, info.error()));
  if (!S_ISREG(info->st_mode)) {
    return base::Fail(fail(apperr::codes::GitHookScript, kHooksOp, "sample is not a regular file"));
  }
  if (static_cast<size_t>(info->st_size) > kMaxScript) {
    return base::Fail(fail(apperr::codes::GitHookScript, kHooksOp, "sample is too large"));
  }
  // Anything at the hook's name, a dangling link included, is kept.
  if (auto existing = examine(*folder, hookName); existing) {
    return base::Fail(fail(apperr::codes::Validation, kHooksOp, "hook already exists"));
  } else if (!isErrno(existing.error(), ENOENT)) {
    return base::Fail(wrap(apperr::codes::IO, kHooksOp, existing.error()));
  }

  hookFile sampleFile{.folder = std::move(*folder), .name = sampleName, .info = *info};
  base::UniqueFd in = TRY(openHookFile(sampleFile, O_RDONLY, kHooksOp));
  auto text = base::ReadUpTo(in.get(), kMaxScript + 1, sampleFile.folder.pathOf(sampleName));
  if (!text) return base::Fail(wrap(apperr::codes::IO, kHooksOp, text.error()));
  if (text->size() > kMaxScript) {
    return base::Fail(fail(apperr::codes::GitHookScript, kHooksOp, "sample is too large"));
  }

  // Created exclusively: a hook that appeared meanwhile is never replaced.
  const std::string what = sampleFile.folder.pathOf(hookName);
  base::Err err = base::CreateExclusiveAt(
      sampleFile.folder.fd.get(), hookName, (info->st_mode & 0777) | 0111,
      [&](int fd) { return base::WriteAll(fd, *text, what); }, what);
  if (isErrno(err, EEXIST)) {
    return base::Fail(fail(apperr::codes::Validation, kHooksOp, "hook already exists"));
  }
  if (err) return base::Fail(wrap(apperr::codes::IO, kHooksOp, err));
  logger().Info("hook installed", "op", kHooksOp, "name", hookName);
  return hookName;
}

base::Err Admin::SetHookEnabled(const base::Context& ctx, std::string_view id,
                                std::string_view name, bool enabled) {
  auto st = TRY(state(id));
  hookFile hook = TRY(examineHook(ctx, *st, name));
  // The mode changes through a descriptor of the examined file itself, so
  // a link put in its place meanwhile is never followed.
  base::UniqueFd fd = TRY(openHookFile(hook, O_RDONLY, kHooksOp));
  const mode_t perm = hook.info.st_mode & 07777;
  const mode_t mode = enabled ? (perm | 0111) : (perm & ~mode_t{0111});
  TRY(wrap(apperr::codes::Git, kHooksOp,
           base::sys::Fchmod(fd.get(), mode, hook.folder.pathOf(hook.name))));
  logger().Info(enabled ? "hook enabled" : "hook disabled", "op", kHooksOp, "name", hook.name);
  return nullptr;
}

base::Result<std::string> Admin::HookContent(const base::Context& ctx, std::string_view id,
                                             std::string_view name) {
  auto st = TRY(state(id));
  hookFile hook = TRY(examineHook(ctx, *st, name));
  base::UniqueFd fd = TRY(openHookFile(hook, O_RDONLY, kContentOp));
  if (static_cast<size_t>(hook.info.st_size) > kMaxScript) {
    return base::Fail(fail(apperr::codes::GitHookScript, kContentOp, "hook script is too large"));
  }
  auto text = base::ReadUpTo(fd.get(), kMaxScript + 1, hook.folder.pathOf(hook.name));
  if (!text) return base::Fail(wrap(apperr::codes::IO, kContentOp, text.error()));
  TRY(checkScript(*text, kContentOp));
  return std::move(*text);
}

base::Err Admin::SaveHookContent(const base::Context& ctx, std::string_view id,
                                 std::string_view name, std::string_view text) {
  TRY(checkScript(text, kSaveOp));
  auto st = TRY(state(id));
  hookFile hook = TRY(examineHook(ctx, *st, name));
  // Opened only to prove it is still the examined regular file.
  TRY(openHookFile(hook, O_RDONLY, kSaveOp));
  // A new file with the same permission bits is renamed over the old one:
  // the script is never seen half-written, and a link that took the name
  // meanwhile is replaced, never written through.
  const std::string what = hook.folder.pathOf(hook.name);
  TRY(wrap(
      apperr::codes::IO, kSaveOp,
      base::WriteFileAt(hook.folder.fd.get(), hook.name, text, hook.info.st_mode & 07777, what)));
  logger().Info("hook saved", "op", kSaveOp, "name", hook.name);
  return nullptr;
}

}  // namespace larkspire::service
