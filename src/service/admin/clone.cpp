// Cloning a repository and making a new one, each ending with the new
// repository opened.

#include "git/clone.h"

#include <filesystem>
#include <system_error>

#include "apperr/error.h"
#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"
#include "git/redact.h"
#include "git/remotes.h"
#include "model/remote.h"
#include "service/admin/admin.h"
#include "service/core/classify.h"
#include "service/core/validate.h"

namespace larkspire::service {
namespace {

namespace fs = std::filesystem;

// What was at a destination before anything was made there.
struct destination {
  bool existed = false;      // anything, even what could not be looked at
  bool emptyFolder = false;  // a folder (or a link to one) without entries
  bool hasEntries = false;
};

destination lookAt(const std::string& path) {
  destination d;
  std::error_code ec;
  // Only a clear "nothing there" counts as absent (a failed look-up does
  // not), so nothing of someone else's is ever removed.
  d.existed = fs::symlink_status(path, ec).type() != fs::file_type::not_found;
  fs::directory_iterator it(path, ec);
  if (!ec) {
    d.hasEntries = it != fs::directory_iterator();
    d.emptyFolder = !d.hasEntries;
  }
  return d;
}

// Removes what a clone left at path: the whole path when nothing was there
// before, the entries of a folder that was empty.
void removeClone(const std::string& path, const destination& before) {
  std::error_code ignored;
  if (!before.existed) {
    fs::remove_all(path, ignored);
    return;
  }
  if (!before.emptyFolder) return;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(path, ignored), end; !ignored && it != end;
       it.increment(ignored)) {
    entries.push_back(it->path());
  }
  for (const auto& e : entries) fs::remove_all(e, ignored);
}

// The failure of a clone with the URL's credentials masked in every field,
// so that no caller can show or log them; the text git printed is otherwise
// kept for the classification.
base::Err masked(const base::Err& err) {
  auto ce = base::As<git::CommandError>(err);
  if (!ce) return err;
  return std::make_shared<const git::CommandError>(git::RedactArgs(ce->Args), ce->ExitCode,
                                                   git::RedactText(ce->Stdout),
                                                   git::RedactText(ce->Stderr), ce->Err);
}

// Why git refused, in its own words: the last line it began with "fatal: "
// or "error: ", without that word; empty when it said neither.
std::string gitReason(const base::Err& err) {
  auto ce = base::As<git::CommandError>(err);
  if (!ce) return {};
  std::string reason;
  std::string_view left = ce->Stderr;
  while (!left.empty()) {
    const size_t end = std::min(left.find('\n'), left.size());
    std::string_view line = base::TrimSpace(left.substr(0, end));
    left.remove_prefix(std::min(end + 1, left.size()));
    for (std::string_view word : {"fatal: ", "error: "}) {
      if (line.starts_with(word)) reason = base::TrimSpace(line.substr(word.size()));
    }
  }
  return reason;
}

}  // namespace

base::Result<model::Repo> Admin::Clone(const base::Context& ctx, const model::CloneRequest& req,
                                       const OpenFunc& open) {
  constexpr std::string_view op = "git.clone";
  const std::string url(base::TrimSpace(req.URL));
  const std::string dir(base::TrimSpace(req.Dir));
  if (url.empty() || dir.empty()) {
    return base::Fail(Invalid(op, "url and destination are required"));
  }
  if (git::RefuseUnsafeURL(url)) return base::Fail(Invalid(op, "invalid url"));
  if (OptionLike(req.Branch)) {
    return base::Fail(Invalid(op, "invalid branch"));
  }
  auto exe = TRY(binary(ctx));

  auto dest = base::AbsPath(dir);
  if (!dest) return base::Fail(apperr::Wrap(apperr::codes::Git, std::string(op), dest.error()));
  const destination before = lookAt(*dest);
  if (before.hasEntries) return base::Fail(Invalid(op, model::kDestinationNotEmpty));

  git::Runner plain;
  plain.Path = exe.Path;
  // No repository is open for it yet: the command goes to the log every
  // repository's output shows.
  plain.Record = [&repos = repos()](const git::CommandRecord& r) { repos.addOutsideRecord(r); };
  const bool credentials = git::StripURLCredentials(url) != url;
  // No progress callback: git's progress text, which may name the URL, is
  // kept with its error output and never shown.
  base::Err err = git::Clone(plain, ctx, url, *dest, nullptr,
                             {.Depth = req.Depth,
                              .RecurseSubmodules = req.RecurseSubmodules,
                              .Partial = req.Partial,
                              .SingleBranch = req.SingleBranch,
                              .Branch = req.Branch});
  const bool cloned = !err;
  if (cloned && credentials) {
    // Git writes the URL it was given into the clone's configuration, and
    // the URLs of submodules found relative to it into theirs.
    git::Runner r = plain;
    r.Dir = *dest;
    err = git::StripConfiguredCredentialsWithSubmodules(r, ctx);
  }
  if (err) {
    // Git cleans up after its own failures but not after it was killed, and
    // a clone whose configuration still holds credentials must not stay. The
    // entries of a folder that was empty are left after git refused: they
    // may be someone else's by now.
    if (!before.existed || ctx.Done() || cloned) removeClone(*dest, before);
    base::Err hidden = masked(err);
    // The reason travels with the failure, so the dialog can say why.
    if (std::string reason = gitReason(hidden); !reason.empty()) {
      hidden = std::make_shared<const apperr::GitReason>(std::move(reason), hidden);
    }
    const base::Err failed = classify(ctx, op, hidden);
    const apperr::Code code = apperr::CodeOf(failed);
    if (code != apperr::codes::Cancelled) {
      logger_.Warn("clone failed", "url", git::RedactText(url), "code", code, "error",
                   failed.what());
    }
    return base::Fail(failed);
  }
  return open(ctx, *dest);
}

base::Result<model::Repo> Admin::Init(const base::Context& ctx, std::string_view path,
                                      const OpenFunc& open) {
  constexpr std::string_view op = "git.init";
  const std::string_view trimmed = base::TrimSpace(path);
  if (trimmed.empty()) return base::Fail(Invalid(op, "missing directory"));
  auto dir = base::AbsPath(trimmed);
  if (!dir) return base::Fail(apperr::Wrap(apperr::codes::IO, std::string(op), dir.error()));

  std::error_code ec;
  auto st = fs::status(*dir, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    return base::Fail(apperr::Wrap(apperr::codes::IO, std::string(op),
                                   base::SystemError(ec.value(), "stat", *dir)));
  }
  if (!ec && fs::is_directory(st)) {
    fs::directory_iterator it(*dir, ec);
    if (ec) {
      return base::Fail(apperr::Wrap(apperr::codes::IO, std::string(op),
                                     base::SystemError(ec.value(), "read folder", *dir)));
    }
    if (it != fs::directory_iterator()) return base::Fail(Invalid(op, model::kDestinationNotEmpty));
  } else if (!ec && st.type() != fs::file_type::not_found) {
    return base::Fail(Invalid(op, "destination is not a directory"));
  }

  auto exe = TRY(binary(ctx));
  if (auto err = base::MkdirAll(*dir, 0755)) {
    return base::Fail(apperr::Wrap(apperr::codes::IO, std::string(op), err));
  }
  git::Runner r;
  r.Path = exe.Path;
  r.Dir = *dir;
  if (auto err = r.RunOK(ctx, {"init", "-b", "main"})) {
    return base::Fail(classify(ctx, op, err));
  }
  return open(ctx, *dir);
}

}  // namespace larkspire::service
