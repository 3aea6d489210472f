// Bundles: exporting branches, tags or HEAD into a bundle file, checking a
// bundle and listing its refs, and importing its branches under
// "refs/remotes/bundle/<prefix>/" with its missing tags. Only Git reads and
// writes the bundle format; an import never touches local branches, HEAD,
// the index or the work tree.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <string>

#include "apperr/error.h"
#include "base/strings.h"
#include "git/exchange.h"
#include "git/tags.h"
#include "service/admin/admin.h"
#include "service/core/classify.h"
#include "service/recovery/export_destination.h"

namespace larkspire::service {
namespace {

using apperr::codes::GitBundleInvalid;
using apperr::codes::IO;
using apperr::codes::Validation;

// Shifted in 64 bits because the result, 2147483648, is one more than a 32-bit int can hold.
constexpr int64_t kBundleReadLimit = int64_t{2} << 30;  // 2 GiB, itself accepted
// Both lengths count bytes, and a name of exactly the limit still passes.
constexpr size_t kMaxPrefix = 64;
constexpr size_t kMaxRefName = 1024;
// Branches and HEAD of a bundle are written only below this root. With the prefix "team", the
// branch main lands at refs/remotes/bundle/team/main and the local main stays as it is.
constexpr std::string_view kImportRoot = "refs/remotes/bundle/";

// Returns a null error when there is Git metadata. Export, inspect and import all call it before
// they look at the bundle path or run git.
base::Err gitFolderCheck(const repoState& st, std::string_view op) {
  if (st.hasGit()) return nullptr;
  return apperr::New(apperr::codes::GitNotRepo, std::string(op), "repository has no Git metadata");
}

// Asks the context as well as the error, because a git process that was stopped half way may
// report an ordinary command failure.
bool contextEnded(const base::Context& ctx, const base::Err& err) {
  return ctx.Err() || base::Is(err, base::Canceled) || base::Is(err, base::DeadlineExceeded);
}

// The end of the context wins over the code the caller passes in. The original error stays wrapped
// inside in both cases.
base::Err cancelledOr(const base::Context& ctx, std::string_view op, const base::Err& err,
                      const apperr::Code& otherwise) {
  if (contextEnded(ctx, err)) return apperr::Wrap(apperr::codes::Cancelled, std::string(op), err);
  return apperr::Wrap(otherwise, std::string(op), err);
}

// Unlike a failed read, a failed export does not speak against the bundle, so errors other than
// cancellation are left to classify.
base::Err bundleExportError(const base::Context& ctx, const base::Err& err) {
  if (contextEnded(ctx, err))
    return apperr::Wrap(apperr::codes::Cancelled, "git.bundle.export", err);
  return classify(ctx, "git.bundle.export", err);
}

// When git cannot verify or list a bundle, the bundle is reported as invalid, unless the context
// has ended.
base::Err bundleReadError(const base::Context& ctx, std::string_view op, const base::Err& err) {
  return cancelledOr(ctx, op, err, GitBundleInvalid);
}

// Phrases of Git's output that mean the bundle itself is at fault.
constexpr std::string_view kBadBundlePhrases[] = {"does not look like a v2 or v3 bundle",
                                                  "early eof",
                                                  "index-pack died",
                                                  "pack is corrupt",
                                                  "invalid bundle",
                                                  "missing prerequisite",
                                                  "bad object",
                                                  "unable to read",
                                                  "checksum"};

// Tells a broken bundle from other fetch failures by the text git printed. The output is lowered
// first, so "fatal: early EOF" matches "early eof"; a phrase added to the list must be in lower
// case or it never matches. The newline keeps a phrase from matching across the end of Stderr and
// the start of Stdout.
base::Err bundleFetchError(const base::Context& ctx, std::string_view op, const base::Err& err) {
  if (contextEnded(ctx, err)) return apperr::Wrap(apperr::codes::Cancelled, std::string(op), err);
  auto cmd = base::As<git::CommandError>(err);
  if (!cmd) return classify(ctx, op, err);
  const std::string text = base::ToLower(cmd->Stderr + "\n" + cmd->Stdout);
  for (std::string_view phrase : kBadBundlePhrases) {
    if (text.find(phrase) != std::string::npos) {
      return apperr::Wrap(GitBundleInvalid, std::string(op), err);
    }
  }
  return classify(ctx, op, err);
}

// The object name ref holds now; empty when it does not exist. ref is "HEAD"
// or a full name beginning "refs/".
base::Result<std::string> bundleRefState(const git::Runner& runner, const base::Context& ctx,
                                         const std::string& ref) {
  auto out = runner.Output(ctx, {"rev-parse", "--verify", "--quiet", "--end-of-options", ref});
  if (!out) {
    auto cmd = base::As<git::CommandError>(out.error());
    // With --verify and --quiet, exit code 1 means that there is no such ref, which is an answer
    // and not a failure. The context is checked too, so that a cancelled run is not taken for a
    // missing ref and an import does not plan to create one that exists.
    if (cmd && cmd->ExitCode == 1 && !ctx.Err()) return std::string();
    return base::Fail(out.error());
  }
  return std::string(base::TrimSpace(*out));
}

// Kinds outside the three named ones become Other, which an import leaves alone and reports under
// Ignored.
std::string kindOf(std::string_view kind) {
  if (kind == model::bundle_ref_kind::Branch || kind == model::bundle_ref_kind::Tag ||
      kind == model::bundle_ref_kind::Head) {
    return std::string(kind);
  }
  return model::bundle_ref_kind::Other;
}

// The revision argument of an export and the name the result reports.
struct exportArgs {
  // In lower case and trimmed; an empty scope in the request has become All.
  std::string scope;
  // The short name of a branch or tag. It stays empty for All and Head, even if the request gave a
  // name.
  std::string name;
  // Either "--all", "HEAD" or a full ref such as "refs/tags/v1".
  std::string revision;
};

// Turns the request into one revision argument and makes sure that it names something, so that an
// empty export is refused before a file is written. For a branch, "dev" and "refs/heads/dev" both
// give the name "dev" and the revision "refs/heads/dev".
base::Result<exportArgs> bundleExportArgs(const git::Runner& runner, const base::Context& ctx,
                                          const model::BundleSpec& spec) {
  constexpr const char* op = "git.bundle.export";
  exportArgs out;
  out.scope = base::ToLower(base::TrimSpace(spec.Scope));
  if (out.scope.empty()) out.scope = model::bundle_scope::All;
  const std::string name(base::TrimSpace(spec.Name));

  auto present = [&](const std::string& ref) -> base::Result<bool> {
    auto value = bundleRefState(runner, ctx, ref);
    if (!value) return base::Fail(classify(ctx, op, value.error()));
    return !value->empty();
  };

  if (out.scope == model::bundle_scope::All) {
    // One ref is enough to know, hence the count of 1. Only branches and tags are looked at: a
    // repository with nothing but remote-tracking refs counts as having nothing to export.
    auto first = runner.Output(
        ctx, {"for-each-ref", "--count=1", "--format=%(refname)", "refs/heads", "refs/tags"});
    if (!first) return base::Fail(classify(ctx, op, first.error()));
    if (base::TrimSpace(*first).empty()) {
      return base::Fail(apperr::New(Validation, op, "repository has no refs to export"));
    }
    out.revision = "--all";
    return out;
  }
  if (out.scope == model::bundle_scope::Head) {
    // In a fresh repository HEAD names a branch that has no commit yet, and rev-parse finds
    // nothing.
    if (!TRY(present("HEAD"))) {
      return base::Fail(apperr::New(Validation, op, "HEAD has no commit to export"));
    }
    out.revision = "HEAD";
    return out;
  }
  const bool branch = out.scope == model::bundle_scope::Branch;
  if (!branch && out.scope != model::bundle_scope::Tag) {
    return base::Fail(apperr::New(Validation, op, "unknown bundle scope"));
  }
  const std::string_view prefix = branch ? "refs/heads/" : "refs/tags/";
  out.name = name.starts_with(prefix) ? name.substr(prefix.size()) : name;
  if (!Admin::ValidBundleRefName(out.name)) {
    return base::Fail(
        apperr::New(Validation, op, branch ? "invalid branch name" : "invalid tag name"));
  }
  // The full ref keeps a branch apart from a tag of the same name, and it cannot be read as an
  // option.
  out.revision = std::string(prefix) + out.name;
  if (!TRY(present(out.revision))) {
    return base::Fail(
        apperr::New(apperr::codes::NotFound, op, branch ? "branch not found" : "tag not found"));
  }
  return out;
}

// A relative path is resolved against the directory of this process. Git runs in the repository
// root and would look for the same relative path there. The result is tidied as text only, without
// resolving links: "/a/b/../c" becomes "/a/c".
base::Result<std::string> absolutePath(std::string_view op, const std::string& path) {
  std::error_code ec;
  const std::filesystem::path abs = std::filesystem::absolute(path, ec);
  if (ec) {
    return base::Fail(
        apperr::Wrap(IO, std::string(op), base::SystemError(ec.value(), "absolute", path)));
  }
  return abs.lexically_normal().string();
}

// The file itself need not exist, but its folder must, since nothing here creates one.
base::Result<std::string> bundleDestination(std::string_view destination) {
  constexpr const char* op = "git.bundle.export";
  const std::string abs = TRY(exportDestination(op, destination));
  std::error_code ec;
  // With an error code the test returns false instead of throwing, so a destination that does not
  // exist yet passes.
  if (std::filesystem::is_directory(abs, ec)) {
    return base::Fail(apperr::New(Validation, op, "destination is a folder"));
  }
  if (!std::filesystem::is_directory(std::filesystem::path(abs).parent_path(), ec)) {
    return base::Fail(apperr::New(IO, op, "destination folder is not available"));
  }
  return abs;
}

base::Result<std::string> bundleFileForRead(std::string_view op, std::string_view path) {
  const std::string o(op);
  const std::string given(path);
  if (given.empty()) return base::Fail(apperr::New(Validation, o, "missing bundle path"));
  // Tested on the path as given: the absolute form made below begins with a slash and would hide
  // the dash.
  if (given.starts_with('-')) return base::Fail(apperr::New(Validation, o, "invalid bundle path"));
  const std::string abs = TRY(absolutePath(op, given));
  struct stat st {};
  // stat follows links, so a link to a regular file is accepted and the size tested below is that
  // of its target.
  if (::stat(abs.c_str(), &st) != 0) {
    // Saved at once, because the calls that build the error may change errno.
    const int e = errno;
    return base::Fail(apperr::Wrap(e == ENOENT ? apperr::codes::NotFound : IO, o,
                                   base::SystemError(e, "stat", abs)));
  }
  if (!S_ISREG(st.st_mode)) {
    return base::Fail(apperr::New(GitBundleInvalid, o, "bundle is not a regular file"));
  }
  if (static_cast<int64_t>(st.st_size) > kBundleReadLimit) {
    return base::Fail(
        apperr::New(apperr::codes::GitBundleTooLarge, o, "bundle exceeds the read limit"));
  }
  return abs;
}

// Keeps the order of the bundle. An empty list is an error, so callers can count on at least one
// ref.
base::Result<std::vector<model::BundleRef>> toRefs(std::string_view op,
                                                   const std::vector<git::BundleHead>& heads) {
  std::vector<model::BundleRef> refs;
  refs.reserve(heads.size());
  for (const auto& h : heads) {
    refs.push_back(model::BundleRef{.Ref = h.Ref, .SHA = h.SHA, .Kind = kindOf(h.Kind)});
  }
  if (refs.empty()) {
    return base::Fail(apperr::New(GitBundleInvalid, std::string(op), "bundle contains no refs"));
  }
  return refs;
}

base::Result<std::vector<model::BundleRef>> inspectBundleAt(const git::Runner& runner,
                                                            const base::Context& ctx,
                                                            std::string_view op,
                                                            const std::string& path) {
  // Verifying comes first and also tests that this repository has the commits the bundle builds
  // on. A bundle whose base is missing here fails as invalid before its refs are listed.
  if (auto err = git::VerifyBundle(runner, ctx, path)) {
    return base::Fail(bundleReadError(ctx, op, err));
  }
  auto heads = git::BundleHeads(runner, ctx, path);
  if (!heads) return base::Fail(bundleReadError(ctx, op, heads.error()));
  return toRefs(op, *heads);
}

// A local ref the import's fetch must write, with the object it must hold.
struct pendingRef {
  std::string ref;
  // Compared with what the ref holds after the fetch.
  std::string sha;
};

}  // namespace

// The prefix becomes a single component of a ref name, so a slash is not allowed: "team-1" passes,
// "team/1" does not. Blanks are refused as well; ImportBundle trims the ends first.
bool Admin::ValidBundlePrefix(std::string_view prefix) {
  if (prefix.empty() || prefix.size() > kMaxPrefix) return false;
  if (prefix.starts_with('.') || prefix.ends_with('.')) return false;
  // Git refuses ref components that end in ".lock", the suffix of its own lock files. Lowering the
  // text refuses ".LOCK" too.
  if (base::ToLower(prefix).ends_with(".lock")) return false;
  // Like a branch name: one that Git would read as an option or as HEAD.
  if (prefix.starts_with('-') || prefix == "HEAD") return false;
  return std::ranges::all_of(prefix, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
  });
}

// Checks the part after "refs/heads/" or "refs/tags/" against Git's rules for ref names without
// running git. Export uses it on names from the request, import on names read from the bundle.
bool Admin::ValidBundleRefName(std::string_view name) {
  if (name.empty() || name.size() > kMaxRefName || name == "@") return false;
  if (name.starts_with('-') || name.starts_with('/') || name.ends_with('/') ||
      name.ends_with('.')) {
    return false;
  }
  // ".." and "@{" have a meaning in revisions, as a range and as a reflog entry, and Git allows
  // neither in a ref name.
  if (name.find("..") != std::string_view::npos || name.find("@{") != std::string_view::npos ||
      name.find('\\') != std::string_view::npos) {
    return false;
  }
  for (char ch : name) {
    // Where char is signed, the bytes of a UTF-8 letter are negative and would fall under the test
    // for control characters. As unsigned values they are above 127 and pass.
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 32 || c == 127) return false;
    if (std::string_view("*:?[^~").find(ch) != std::string_view::npos) return false;
  }
  // Goes through the components between slashes. "fix/a.lock" passes with "fix" and fails at
  // "a.lock", while "a//b" fails at the empty part in the middle. In the last round slash is npos
  // and substr takes all that is left.
  for (std::string_view rest = name;;) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part.empty() || part.starts_with('.') || base::ToLower(part).ends_with(".lock")) {
      return false;  // "." and ".." begin with a dot too
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

base::Result<model::BundleInfo> Admin::ExportBundle(const base::Context& ctx, std::string_view id,
                                                    std::string_view destination,
                                                    const model::BundleSpec& spec) {
  constexpr const char* op = "git.bundle.export";
  auto st = TRY(state(id));
  TRY(gitFolderCheck(*st, op));
  const std::string dest = TRY(bundleDestination(destination));
  const exportArgs args = TRY(bundleExportArgs(st->runner, ctx, spec));
  // Must come before CreateBundle, which writes to dest, and after the checks, so that a refused
  // request does not get this far.
  TRY(saveExportTarget(ctx, *snapshots_, *st, id, op, dest));

  if (auto err = git::CreateBundle(st->runner, ctx, dest, {args.revision})) {
    return base::Fail(bundleExportError(ctx, err));
  }
  model::BundleInfo info;
  info.Path = dest;
  info.Scope = args.scope;
  info.Name = args.name;
  struct stat written {};
  // A failed stat does not fail the export; Size then keeps its initial value.
  if (::stat(dest.c_str(), &written) == 0) info.Size = written.st_size;

  // The refs are read back from the finished file, so for "--all" the result lists what the bundle
  // really holds.
  auto heads = git::BundleHeads(st->runner, ctx, dest);
  if (!heads) return base::Fail(bundleExportError(ctx, heads.error()));
  info.Refs = TRY(toRefs(op, *heads));
  if (auto err = git::VerifyBundle(st->runner, ctx, dest)) {
    return base::Fail(bundleExportError(ctx, err));
  }
  return info;
}

base::Result<std::vector<model::BundleRef>> Admin::InspectBundle(const base::Context& ctx,
                                                                 std::string_view id,
                                                                 std::string_view path) {
  constexpr const char* op = "git.bundle.inspect";
  auto st = TRY(state(id));
  TRY(gitFolderCheck(*st, op));
  const std::string abs = TRY(bundleFileForRead(op, path));
  return inspectBundleAt(st->runner, ctx, op, abs);
}

// Works in three stages: plan a refspec for each ref that has to change, fetch them all at once,
// then read the refs again. Nothing is written before the whole bundle has been looked at, so one
// invalid name refuses the import with no ref changed.
base::Result<model::BundleImport> Admin::ImportBundle(const base::Context& ctx, std::string_view id,
                                                      std::string_view path,
                                                      std::string_view prefixIn) {
  constexpr const char* op = "git.bundle.import";
  auto st = TRY(state(id));
  TRY(gitFolderCheck(*st, op));
  const std::string abs = TRY(bundleFileForRead(op, path));
  const std::string prefix(base::TrimSpace(prefixIn));
  if (!ValidBundlePrefix(prefix)) {
    return base::Fail(apperr::New(Validation, op, "invalid bundle prefix"));
  }
  const git::Runner& runner = st->runner;
  const std::vector<model::BundleRef> refs = TRY(inspectBundleAt(runner, ctx, op, abs));
  const bool hasBranch = std::ranges::any_of(
      refs, [](const auto& r) { return r.Kind == model::bundle_ref_kind::Branch; });

  model::BundleImport result;
  result.Path = abs;
  result.Prefix = prefix;
  std::vector<std::string> refspecs;
  std::vector<pendingRef> created, updated;
  const std::string targetRoot = std::string(kImportRoot) + prefix + "/";

  auto current = [&](const std::string& ref) -> base::Result<std::string> {
    auto value = bundleRefState(runner, ctx, ref);
    if (!value) return base::Fail(classify(ctx, op, value.error()));
    return std::move(*value);
  };
  // A branch or HEAD goes to its remote-tracking target, forced.
  auto track = [&](const model::BundleRef& r, const std::string& target) -> base::Err {
    const std::string now = TRY(current(target));
    // The target already holds this object, so there is nothing to fetch for it.
    if (now == r.SHA) {
      result.Skipped.push_back(target);
      return nullptr;
    }
    // The "+" lets a target move to a commit that does not descend from its old one, as after a
    // rewritten branch. An empty old value means that the target is new and decides whether it is
    // reported as created or updated.
    refspecs.push_back("+" + r.Ref + ":" + target);
    (now.empty() ? created : updated).push_back({target, r.SHA});
    return nullptr;
  };

  for (const model::BundleRef& r : refs) {
    if (r.Kind == model::bundle_ref_kind::Branch) {
      const std::string name = r.Ref.substr(std::string_view("refs/heads/").size());
      // The name goes into a refspec, where ":" and "*" have a meaning of their own, so it is
      // checked before it is used.
      if (!ValidBundleRefName(name)) {
        return base::Fail(
            apperr::New(GitBundleInvalid, op, "bundle contains an invalid branch ref"));
      }
      TRY(track(r, targetRoot + name));
    } else if (r.Kind == model::bundle_ref_kind::Head) {
      // A bundle that holds HEAD but no branch keeps its commit under "<prefix>/head". Next to
      // branches HEAD is passed over and appears in none of the result lists.
      if (!hasBranch) TRY(track(r, targetRoot + "head"));
    } else if (r.Kind == model::bundle_ref_kind::Tag) {
      const std::string name = r.Ref.substr(std::string_view("refs/tags/").size());
      if (!ValidBundleRefName(name)) {
        return base::Fail(apperr::New(GitBundleInvalid, op, "bundle contains an invalid tag ref"));
      }
      // A tag of that name stays whatever it points to, and a tag named HEAD
      // or like a local branch would stand in for the branch.
      auto shadows = git::TagShadowsBranch(runner, ctx, name);
      if (!shadows) return base::Fail(classify(ctx, op, shadows.error()));
      if (*shadows || !TRY(current(r.Ref)).empty()) {
        result.Skipped.push_back(r.Ref);
        continue;
      }
      // There is no "+" here, unlike for branches: a tag that has appeared since the test above
      // must not be overwritten.
      refspecs.push_back(r.Ref + ":" + r.Ref);
      created.push_back({r.Ref, r.SHA});
    } else {
      result.Ignored.push_back(r.Ref);
    }
  }

  // Importing the same bundle again with the same prefix finds its targets in place and needs no
  // fetch.
  if (!refspecs.empty()) {
    base::Err err;
    {
      // Held for the fetch alone, the one step that writes refs; the error is sorted out after the
      // lock is released.
      std::lock_guard lock(st->write);
      err = git::FetchBundle(runner, ctx, abs, refspecs);
    }
    if (err) return base::Fail(bundleFetchError(ctx, op, err));
  }
  // Success of the fetch is not taken as proof: each planned ref must now hold the object the
  // bundle announced. For an annotated tag both sides are the tag object, since rev-parse does not
  // go on to the commit.
  for (const auto* list : {&created, &updated}) {
    for (const pendingRef& p : *list) {
      const std::string now = TRY(current(p.ref));
      if (now != p.sha) {
        return base::Fail(
            apperr::New(apperr::codes::Git, op, "bundle fetch did not write " + p.ref));
      }
    }
  }
  for (const pendingRef& p : created) result.Created.push_back(p.ref);
  for (const pendingRef& p : updated) result.Updated.push_back(p.ref);
  // Sorted so that the lists do not depend on the order of refs in the bundle.
  for (auto* list : {&result.Created, &result.Updated, &result.Skipped, &result.Ignored}) {
    std::ranges::sort(*list);
  }
  return result;
}

}  // namespace larkspire::service
