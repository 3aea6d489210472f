// The identity (user name and e-mail) and the commit-signing configuration,
// read and written through git config at the repository's or the user's
// level.

#include "service/admin/identity.h"

#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "apperr/error.h"
#include "base/path.h"
#include "base/strings.h"
#include "git/identity.h"
#include "platform/paths.h"
#include "service/admin/admin.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"
#include "service/core/signing.h"

namespace larkspire::service {
namespace {

using namespace apperr::codes;

constexpr const char* kIdentityOp = "git.identity";
constexpr const char* kSigningOp = "git.signing";
constexpr const char* kKeyOp = "git.signing.key";
constexpr size_t kMaxKeyBytes = 1024;

// The explicit length 3 keeps the NUL in the searched set; built from the bare literal, the view
// would end before it.
bool hasLineBreakOrNul(std::string_view s) {
  return s.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos;
}

base::Err invalidKey(std::string msg) {
  return apperr::New(GitSigningKeyInvalid, kKeyOp, std::move(msg));
}

// The path with every link resolved, or the path itself when that fails.
std::string resolvedOr(const std::string& path) {
  auto resolved = base::EvalSymlinks(path);
  return resolved ? *resolved : path;
}

// Git's value of key, or empty when unset.
std::string configValue(const base::Context& ctx, const repoState& st, std::string_view key) {
  // An unset key and an empty value look the same to the caller.
  return signingConfigValue(ctx, st, key).value_or("");
}

// A runner for the user's own configuration, outside every repository; its
// commands go to the log every repository's output shows.
base::Result<git::Runner> userRunner(const base::Context& ctx, const Admin& admin) {
  auto exe = TRY(admin.binary(ctx));
  git::Runner r;
  r.Path = exe.Path;
  r.Dir = "/";
  // The callback holds a reference to the admin's repositories, so the runner must not outlive
  // them.
  r.Record = [&repos = admin.repos()](const git::CommandRecord& rec) {
    repos.addOutsideRecord(rec);
  };
  return r;
}

// The user's value of key, or empty when unset.
std::string globalValue(const base::Context& ctx, const git::Runner& r, std::string_view key) {
  // Every failure of the command reads as unset, not only a missing key.
  auto out = r.Output(ctx, {"config", "--global", "--get", std::string(key)});
  return out ? std::string(base::TrimSpace(*out)) : std::string();
}

}  // namespace

// Gives the value with surrounding blanks removed, and the tests apply to that trimmed form: " Ann
// " becomes "Ann", while a value of blanks alone is refused. A leading dash is refused because git
// config would read the value as an option.
base::Result<std::string> validateIdentityValue(std::string_view text) {
  const std::string_view v = base::TrimSpace(text);
  if (v.empty() || hasLineBreakOrNul(v) || v.front() == '-') {
    return base::Fail(apperr::New(Validation, kIdentityOp, "invalid identity value"));
  }
  return std::string(v);
}

// Checks the text of a key for either format and returns an OpenPGP key unchanged. An SSH key must
// then name an existing regular file outside the repository, and comes back as an absolute path.
base::Result<std::string> validateSigningKey(const repoState& st, std::string_view format,
                                             std::string_view key) {
  // Exactly 1024 bytes still pass. The "-----BEGIN" test refuses the pasted text of a PEM key,
  // which would otherwise end up in the configuration.
  if (key.size() > kMaxKeyBytes || hasLineBreakOrNul(key) || key.starts_with("-") ||
      key.find("-----BEGIN") != std::string_view::npos) {
    return base::Fail(invalidKey("invalid signing key"));
  }
  if (format != model::signing_format::SSH) return std::string(key);

  std::string path(key);
  // Only the current user's home is expanded: "~/keys/id" becomes "keys/id" below it, while
  // "~other/id" is left as an ordinary path.
  if (path == "~" || path.starts_with("~/")) {
    auto home = platform::HomeDir();
    if (!home) return base::Fail(apperr::Wrap(GitSigningKeyMissing, kKeyOp, home.error()));
    path = path == "~" ? *home : base::JoinPath(*home, path.substr(2));
  }
  auto abs = base::AbsPath(path);
  if (!abs) return base::Fail(apperr::Wrap(GitSigningKeyInvalid, kKeyOp, abs.error()));

  // stat follows links, so a link to a regular file is accepted here.
  struct stat info {};
  if (::stat(abs->c_str(), &info) != 0) {
    return base::Fail(
        apperr::Wrap(GitSigningKeyMissing, kKeyOp, base::SystemError(errno, "stat", *abs)));
  }
  if (!S_ISREG(info.st_mode)) return base::Fail(invalidKey("signing key is not a file"));

  // Links are resolved on both sides before the comparison. Otherwise a link outside the
  // repository that leads to a file inside it would pass, as would a key reached by another
  // spelling of the root.
  std::string root = resolvedOr(st.repo.Root);
  if (auto absRoot = base::AbsPath(root)) root = *absRoot;
  if (pathInside(root, resolvedOr(*abs))) {
    return base::Fail(
        apperr::New(GitSigningKeyOutside, kKeyOp, "signing key is inside the repository"));
  }
  // The unresolved path is returned, so a key given through a link is stored as that link.
  return *abs;
}

// Compares whole path elements, not a string prefix: "/a/repo" holds "/a/repo/key" but not
// "/a/repo2/key". A path counts as inside itself, and an absolute path never matches a relative
// one.
bool pathInside(std::string_view base, std::string_view target) {
  const std::string b = base::CleanPath(base);
  const std::string t = base::CleanPath(target);
  if (b.starts_with("/") != t.starts_with("/")) return false;
  auto elements = [](const std::string& p) {
    std::vector<std::string> out;
    for (auto& e : base::SplitPath(p)) {
      if (!e.empty() && e != ".") out.push_back(std::move(e));
    }
    return out;
  };
  const auto be = elements(b);
  const auto te = elements(t);
  size_t common = 0;
  while (common < be.size() && common < te.size() && be[common] == te[common]) ++common;
  // Elements of base left over mean the relative path climbs out with "..".
  if (common < be.size()) return false;
  // The second test matters for relative paths: with base "." no elements are left to match, and
  // "../x" would otherwise count as inside.
  return common == te.size() || te[common] != "..";
}

base::Result<model::GitIdentity> Admin::Identity(const base::Context& ctx, std::string_view id) {
  model::GitIdentity out;
  // Without an id only the user's own configuration is read, so this works with no repository
  // open.
  if (id.empty()) {
    const git::Runner r = TRY(userRunner(ctx, *this));
    out.Name = globalValue(ctx, r, "user.name");
    out.Email = globalValue(ctx, r, "user.email");
    return out;
  }
  auto st = TRY(state(id));
  if (!st->hasGit()) return out;
  out.Name = configValue(ctx, *st, "user.name");
  out.Email = configValue(ctx, *st, "user.email");
  return out;
}

base::Err Admin::SetIdentity(const base::Context& ctx, std::string_view id, std::string_view name,
                             std::string_view email, bool global) {
  // Both values are checked before either is written, so an invalid e-mail cannot leave a changed
  // name behind.
  const std::string n = TRY(validateIdentityValue(name));
  const std::string e = TRY(validateIdentityValue(email));
  const auto scope = global ? git::ConfigScope::Global : git::ConfigScope::Repository;
  auto write = [&](const git::Runner& r) -> base::Err {
    TRY(classify(ctx, kIdentityOp, git::SetConfig(r, ctx, scope, "user.name", n)));
    return classify(ctx, kIdentityOp, git::SetConfig(r, ctx, scope, "user.email", e));
  };
  if (id.empty()) {
    if (!global) return apperr::New(GitNotRepo, kIdentityOp, "no repository to write to");
    return write(TRY(userRunner(ctx, *this)));
  }
  auto st = TRY(state(id));
  // Held across both writes, so that no other holder of this repository's write lock runs between
  // name and e-mail.
  std::lock_guard lock(st->write);
  return write(st->runner);
}

base::Result<model::CommitSigning> Admin::SigningConfig(const base::Context& ctx,
                                                        std::string_view id) {
  auto st = TRY(state(id));
  model::CommitSigning out;
  // The format reported when gpg.format is unset or the repository has no Git folder.
  out.Format = model::signing_format::OpenPGP;
  if (!st->hasGit()) return out;
  if (const std::string format = configValue(ctx, *st, "gpg.format"); !format.empty()) {
    out.Format = base::ToLower(format);
  }
  // The key as stored, blanks included (an SSH key may name such a file).
  if (auto key = st->config.value(ctx, st->runner, st->repo, "user.signingkey")) {
    out.Key = std::move(*key);
  }
  if (auto sign = signingConfigValue(ctx, *st, "commit.gpgsign")) {
    out.Sign = signingConfigBool(*sign);
  }
  return out;
}

// Everything is validated before the lock is taken and the first value written, so a refused
// format or key changes nothing.
base::Err Admin::SetSigningConfig(const base::Context& ctx, std::string_view id,
                                  const model::CommitSigning& signing, bool global) {
  auto st = TRY(state(id));
  if (!st->hasGit()) return apperr::New(GitNotRepo, kSigningOp, "repository is not open");
  const std::string format = base::ToLower(base::TrimSpace(signing.Format));
  if (format != model::signing_format::OpenPGP && format != model::signing_format::SSH) {
    return apperr::New(GitSigningFormat, kSigningOp, "unsupported signing format");
  }
  std::string key = model::signingKeyAsTyped(format, signing.Key);
  // An empty key is accepted only while signing is off. A key given with signing off is still
  // validated, because it is stored all the same.
  if (signing.Sign || !key.empty()) {
    if (key.empty())
      return apperr::New(GitSigningKeyInvalid, kSigningOp, "signing key is required");
    // From here on key holds the validated form, for SSH the absolute path, and that is what gets
    // stored.
    key = TRY(validateSigningKey(*st, format, key));
  }

  std::lock_guard lock(st->write);
  const auto scope = global ? git::ConfigScope::Global : git::ConfigScope::Local;
  auto set = [&](std::string_view k, std::string_view v) {
    return classify(ctx, kSigningOp, git::SetConfig(st->runner, ctx, scope, k, v));
  };
  // commit.gpgsign comes last and each earlier failure returns, so signing is not switched on by a
  // call that failed to store its format or key.
  TRY(set("gpg.format", format));
  // An empty key leaves the stored user.signingkey as it is, so switching signing off does not
  // erase it.
  if (!key.empty()) TRY(set("user.signingkey", key));
  return set("commit.gpgsign", signing.Sign ? "true" : "false");
}

}  // namespace larkspire::service
