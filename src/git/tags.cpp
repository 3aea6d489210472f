#include "git/tags.h"

#include <array>

#include "base/strings.h"
#include "git/args.h"
#include "git/parse_util.h"
#include "git/remotes.h"

namespace larkspire::git {
namespace {

constexpr std::string_view kTagsPrefix = "refs/tags/";
constexpr size_t kTagFields = 7;  // of kTagFormat

// The trimmed tag as a full reference, so a tag is never taken for a branch
// of the same name.
std::string tagRef(std::string_view tag) {
  std::string_view t = base::TrimSpace(tag);
  if (t.starts_with(kTagsPrefix)) return std::string(t);
  return std::string(kTagsPrefix) + std::string(t);
}

// The checks shared by the operations that push one tag reference.
base::Err checkRemoteTag(std::string_view remote, std::string_view tag) {
  if (base::TrimSpace(remote).empty() || base::TrimSpace(tag).empty()) {
    return base::New("remote and tag are required");
  }
  TRY(RefuseUnsafeRemote(remote));
  TRY(RefuseOptionLike("tag", tag));
  // A ":" would push the tag onto another reference of the remote (a branch,
  // say) and a "*" would push every matching tag; no tag name holds either.
  if (tag.find_first_of(":*") != std::string_view::npos) {
    return base::New("tag must not contain \":\" or \"*\"");
  }
  return nullptr;
}

}  // namespace

size_t trailingSignatureStart(std::string_view message) {
  struct armour {
    std::string_view begin, end;
  };
  static constexpr armour kArmours[] = {
      {"-----BEGIN PGP SIGNATURE-----", "-----END PGP SIGNATURE-----"},
      {"-----BEGIN PGP MESSAGE-----", "-----END PGP MESSAGE-----"},
      {"-----BEGIN SSH SIGNATURE-----", "-----END SSH SIGNATURE-----"},
      {"-----BEGIN SIGNED MESSAGE-----", "-----END SIGNED MESSAGE-----"},
  };
  // The last line that opens a block: a signature is appended after the
  // message, so an earlier block is part of the text.
  size_t start = message.size();
  const armour* kind = nullptr;
  for (size_t at = 0; at < message.size();) {
    for (const armour& a : kArmours) {
      if (message.substr(at).starts_with(a.begin)) {
        start = at;
        kind = &a;
      }
    }
    const size_t lf = message.find('\n', at);
    at = lf == std::string_view::npos ? message.size() : lf + 1;
  }
  if (kind == nullptr) return message.size();
  // Only a block that closes at the very end is the signature; text after
  // it means the block was quoted.
  std::string_view tail = message.substr(start);
  if (tail.ends_with('\n')) tail.remove_suffix(1);
  if (!tail.ends_with(kind->end)) return message.size();
  const size_t endLine = tail.size() - kind->end.size();
  if (endLine == 0 || tail[endLine - 1] != '\n') return message.size();
  return start;
}

std::vector<std::string> tagArgs(std::string_view name, std::string_view target,
                                 std::string_view message, const TagOptions& opts) {
  std::vector<std::string> args{"tag"};
  if (opts.Sign) {
    args.emplace_back("-s");
  } else if (opts.Annotated) {
    args.emplace_back("-a");
  }
  if ((opts.Sign || opts.Annotated) && !base::TrimSpace(message).empty()) {
    args.emplace_back("-m");
    args.emplace_back(message);
  }
  args.emplace_back("--end-of-options");
  args.emplace_back(name);
  if (!base::TrimSpace(target).empty()) args.emplace_back(target);
  return args;
}

std::vector<Tag> parseTags(std::string_view out) {
  std::vector<Tag> tags;
  while (!out.empty()) {
    std::string_view line = nextLine(out);
    if (line.empty()) continue;

    // One more slot than fields takes the empty rest after the last NUL.
    std::array<std::string_view, kTagFields + 1> f;
    if (splitN(line, '\0', f) < kTagFields) continue;
    Tag t;
    t.Name = f[0];
    t.Object = f[1];
    t.Annotated = f[2] == "tag";
    t.Target = f[3].empty() ? f[1] : f[3];
    t.Tagger = f[4];
    t.Message = f[5];
    t.Time = parseInt64(f[6]).value_or(0);
    tags.push_back(std::move(t));
  }
  return tags;
}

base::Result<std::vector<Tag>> Tags(const Runner& runner, const base::Context& ctx) {
  auto out = TRY(runner.Output(ctx, {"tag", "--list", std::string(kTagFormat)}));
  std::vector<Tag> tags = parseTags(out);
  // "%(*objectname)" peels one level only: a tag of a tag would name the
  // inner tag object. One batch peels every annotated tag all the way.
  std::string peel;
  for (const Tag& t : tags) {
    if (t.Annotated) peel += t.Object + "^{}\n";
  }
  if (peel.empty()) return tags;
  Result peeled = runner.RunStdin(ctx, peel, {"cat-file", "--batch-check=%(objectname)"});
  TRY(peeled.Err);
  std::string_view lines = peeled.Stdout;
  for (Tag& t : tags) {
    if (!t.Annotated) continue;
    std::string_view line = nextLine(lines);
    // A tag of a missing object keeps what the listing said.
    if (!line.empty() && !line.ends_with(" missing")) t.Target = line;
  }
  return tags;
}

base::Err CreateTag(const Runner& runner, const base::Context& ctx, std::string_view name,
                    std::string_view target, std::string_view message, const TagOptions& opts) {
  TRY(RefuseOptionLike("tag name", name));
  TRY(RefuseOptionLike("tag target", target));
  return runner.RunOK(ctx, tagArgs(name, target, message, opts));
}

base::Err CreateAnnotatedTag(const Runner& runner, const base::Context& ctx, std::string_view name,
                             std::string_view target, std::string_view message) {
  TRY(RefuseOptionLike("tag name", name));
  TRY(RefuseOptionLike("tag target", target));
  std::vector<std::string> args{
      "tag", "-a", "--cleanup=verbatim", "-F", "-", "--end-of-options", std::string(name)};
  if (!base::TrimSpace(target).empty()) args.emplace_back(target);
  return runner.RunStdin(ctx, message, args).Err;
}

base::Result<bool> TagShadowsBranch(const Runner& runner, const base::Context& ctx,
                                    std::string_view name) {
  std::string_view n = base::TrimSpace(name);
  if (n == "HEAD") return true;
  TRY(RefuseOptionLike("tag name", n));
  Result found = runner.Run(ctx, {"rev-parse", "--verify", "--quiet", "--end-of-options",
                                  "refs/heads/" + std::string(n)});
  if (found.Err && found.ExitCode != 1) return base::Fail(std::move(found.Err));
  return !found.Err;
}

base::Err DeleteTag(const Runner& runner, const base::Context& ctx, std::string_view name) {
  TRY(RefuseOptionLike("tag name", name));
  return runner.RunOK(ctx, {"tag", "-d", "--end-of-options", std::string(name)});
}

base::Result<std::string> TagMessage(const Runner& runner, const base::Context& ctx,
                                     std::string_view name) {
  TRY(RefuseOptionLike("tag name", name));
  auto out = TRY(runner.Output(
      ctx, {"tag", "--list", "--format=%(contents)", "--end-of-options", std::string(name)}));
  if (out.ends_with('\n')) out.pop_back();
  return out;
}

base::Result<std::string> UnsignedTagMessage(const Runner& runner, const base::Context& ctx,
                                             std::string_view name) {
  TRY(RefuseOptionLike("tag name", name));
  // The object itself: git's own split of message and signature takes the
  // first armour line anywhere in the message for the signature's start.
  auto object = TRY(runner.Output(ctx, {"cat-file", "tag", "--end-of-options", tagRef(name)}));
  const size_t body = object.find("\n\n");
  if (body == std::string::npos) return std::string();
  std::string message = object.substr(body + 2);
  message.resize(trailingSignatureStart(message));
  return message;
}

base::Result<TagSignatureCheck> VerifyTagSignature(const Runner& runner, const base::Context& ctx,
                                                   std::string_view name) {
  TRY(RefuseOptionLike("tag name", name));
  const std::string ref = tagRef(name);
  // Only a tag object can carry a tag signature: a lightweight tag names a
  // commit, whose own signature header is no signature of the tag.
  auto type = TRY(runner.Output(ctx, {"cat-file", "-t", "--end-of-options", ref}));
  if (base::TrimSpace(type) != "tag") return TagSignatureCheck{};
  auto object = TRY(runner.Output(ctx, {"cat-file", "tag", "--end-of-options", ref}));
  if (object.find("-----BEGIN PGP SIGNATURE-----") == std::string::npos &&
      object.find("-----BEGIN SSH SIGNATURE-----") == std::string::npos) {
    return TagSignatureCheck{};
  }
  // "--raw" prints the signing tool's status lines instead of the tag: the
  // message is the signer's text and must never reach the verdict.
  Result run = runner.Run(ctx, {"verify-tag", "--raw", "--end-of-options", ref});
  return TagSignatureCheck{.Signed = true,
                           .Verified = !run.Err,
                           .Output = std::string(base::TrimSpace(run.Stdout + "\n" + run.Stderr)),
                           .Err = std::move(run.Err)};
}

std::string PreviousTag(const Runner& runner, const base::Context& ctx, std::string_view revision) {
  if (RefuseOptionLike("revision", revision)) return {};
  auto out = runner.Output(ctx, {"describe", "--tags", "--abbrev=0", "--end-of-options",
                                 std::string(base::TrimSpace(revision)) + "^"});
  return out ? std::string(base::TrimSpace(*out)) : std::string();
}

base::Result<std::string> ReleaseNoteLines(const Runner& runner, const base::Context& ctx,
                                           std::string_view since, std::string_view revision) {
  TRY(RefuseOptionLike("revision", revision));
  TRY(RefuseOptionLike("previous tag", since));
  std::string range(base::TrimSpace(revision));
  if (!base::TrimSpace(since).empty()) range = std::string(base::TrimSpace(since)) + ".." + range;
  // The closing "--" keeps a file named like the range from being taken for it.
  return runner.Output(ctx, {"log", "--no-merges", "-n", std::to_string(kReleaseNotesMaxCommits),
                             "--pretty=format:- %s (%h)", "--end-of-options", range, "--"});
}

base::Err PushAllTags(const Runner& runner, const base::Context& ctx, std::string_view remote) {
  std::string_view r = base::TrimSpace(remote);
  if (r.empty()) return base::New("remote is required");
  TRY(RefuseUnsafeRemote(r));
  return runner.RunOK(ctx, {"push", "--tags", "--end-of-options", std::string(r)});
}

base::Err PushTag(const Runner& runner, const base::Context& ctx, std::string_view remote,
                  std::string_view tag) {
  TRY(checkRemoteTag(remote, tag));
  return runner.RunOK(
      ctx, {"push", "--end-of-options", std::string(base::TrimSpace(remote)), tagRef(tag)});
}

base::Err DeleteRemoteTag(const Runner& runner, const base::Context& ctx, std::string_view remote,
                          std::string_view tag) {
  TRY(checkRemoteTag(remote, tag));
  return runner.RunOK(ctx, {"push", "--delete", "--end-of-options",
                            std::string(base::TrimSpace(remote)), tagRef(tag)});
}

}  // namespace larkspire::git
