/*
 * Fetches a file's bytes for a preview, from a git object or the work tree, and answers questions
 * about image names, LFS pointers and commits. Blob measures an object before it reads it, and
 * WorktreeBytes passes its limit to ReadWorktreeFile; both report an absent file through Missing
 * and an oversized one as BlobTooLarge. The functions that hand git a revision or spec first
 * refuse one that looks like an option.
 */
#include "git/blob.h"

#include <errno.h>

#include <algorithm>

#include "base/strings.h"
#include "git/args.h"
#include "git/parse_util.h"
#include "git/worktree_file.h"

namespace larkspire::git {
namespace {

// Zero or a negative limit means the default, not "no limit".
int64_t previewLimit(int64_t limit) {
  return limit > 0 ? limit : kPreviewLimit;
}

PreviewBytes missing() {
  return PreviewBytes{.Bytes = {}, .Missing = true};
}

// The version line every pointer of the Git LFS format, version 1, begins with.
constexpr std::string_view kLFSVersionLine = "version https://git-lfs.github.com/spec/v1";
// An LFS pointer is sniffed from this many bytes of the start of a file.
constexpr int64_t kLFSSniffBytes = 256;

constexpr std::string_view kImageExtensions[] = {".png", ".jpg",  ".jpeg", ".gif",
                                                 ".bmp", ".webp", ".svg"};

}  // namespace

base::Result<PreviewBytes> Blob(const Runner& runner, const base::Context& ctx,
                                std::string_view spec, int64_t limit) {
  // Not trimmed: the path part of "<rev>:<path>" is a literal file name.
  if (spec.empty()) return missing();
  TRY(RefuseOptionLike("object spec", spec));
  const std::string object(spec);

  auto sizeOut = runner.Output(ctx, {"cat-file", "-s", "--end-of-options", object});
  if (!sizeOut) return missing();
  const std::string_view sizeText = base::TrimSpace(*sizeOut);
  auto size = parseInt64(sizeText);
  if (!size) {
    return base::Fail(
        base::Wrap(base::Errorf("parsing {}: invalid syntax", base::Quote(sizeText)), "blob size"));
  }
  const int64_t cap = previewLimit(limit);
  // Tested before the content is asked for, so a huge object is not loaded just to be refused. A
  // size equal to the cap passes.
  if (*size > cap) return base::Fail(BlobTooLarge);

  auto bytes = runner.Output(ctx, {"cat-file", "blob", "--end-of-options", object});
  if (!bytes) return missing();
  // The object a spec such as ":path" names may have changed since it was
  // measured.
  if (static_cast<int64_t>(bytes->size()) > cap) return base::Fail(BlobTooLarge);
  return PreviewBytes{.Bytes = std::move(*bytes), .Missing = false};
}

base::Result<PreviewBytes> WorktreeBytes(const Runner& runner, std::string_view path,
                                         int64_t limit) {
  if (path.empty() || runner.Dir.empty()) return missing();
  auto file = ReadWorktreeFile(runner.Dir, path, previewLimit(limit));
  if (!file) {
    // Translated so that callers can test for one error, whichever source the bytes come from.
    if (file.error() == FileTooLarge) return base::Fail(BlobTooLarge);
    if (base::IsNotExist(file.error())) return missing();
    return base::Fail(file.error());
  }
  return PreviewBytes{.Bytes = std::move(file->Bytes), .Missing = false};
}

bool IsImagePath(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Searched in the last path part only: "a.png/readme" has no extension, while "dir/photo.PNG"
  // gives ".png" after lowering.
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string ext = base::ToLower(name.substr(dot));
  return std::find(std::begin(kImageExtensions), std::end(kImageExtensions), ext) !=
         std::end(kImageExtensions);
}

bool IsLFSPointer(std::string_view content) {
  content = base::TrimSpace(content);
  // The LF in the two searches ties the keys to the start of a line, so the same words further
  // along a line do not count.
  return content.size() > kLFSVersionLine.size() - 1 && content.starts_with(kLFSVersionLine) &&
         content.find("\noid sha256:") != std::string_view::npos &&
         content.find("\nsize ") != std::string_view::npos;
}

bool FileLooksLikeLFSPointer(std::string_view root, std::string_view rel) {
  auto head = ReadWorktreeHead(root, rel, kLFSSniffBytes);
  // A symbolic link is not taken for a pointer. For other files the three marks must fall within
  // the sniffed bytes, as nothing beyond them is read.
  if (!head || head->Link || head->Bytes.empty()) return false;
  return IsLFSPointer(head->Bytes);
}

base::Result<std::string> ResolveCommit(const Runner& runner, const base::Context& ctx,
                                        std::string_view revision) {
  TRY(RefuseOptionLike("revision", revision));
  // "^{commit}" follows an annotated tag to its commit and makes git fail on a tree or blob.
  auto out = runner.Output(ctx, {"rev-parse", "--verify", "--quiet", "--end-of-options",
                                 std::string(revision) + "^{commit}"});
  if (!out) return base::Fail(out.error());
  const std::string_view name = base::TrimSpace(*out);
  if (name.empty()) return base::Fail(RevisionNotCommit);
  return std::string(name);
}

base::Result<bool> IsAncestor(const Runner& runner, const base::Context& ctx, std::string_view a,
                              std::string_view b) {
  TRY(RefuseOptionLike("commit", a));
  TRY(RefuseOptionLike("commit", b));
  // Git answers by exit code: 0 for yes, 1 for no. Other failures, such as an unknown commit, are
  // passed on as errors and not read as "no". A commit counts as its own ancestor.
  const auto err = runner.RunOK(
      ctx, {"merge-base", "--is-ancestor", "--end-of-options", std::string(a), std::string(b)});
  if (!err) return true;
  if (auto cmd = base::As<CommandError>(err); cmd && cmd->ExitCode == 1) return false;
  return base::Fail(err);
}

}  // namespace larkspire::git
