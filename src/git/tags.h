#pragma once

// Tags: the listing, creating and deleting them, reading a whole message,
// and pushing one or all of them to a remote or deleting one there.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::git {

// One tag as Tags reads it.
struct Tag {
  std::string Name;     // without "refs/tags/"
  std::string Target;   // what the tag refers to, peeled through every tag object
  std::string Object;   // the tag object, or the commit of a lightweight tag
  std::string Message;  // subject of the tag message, or of the commit
  std::string Tagger;   // empty for a lightweight tag
  bool Annotated = false;
  int64_t Time = 0;  // Unix seconds: tagger date, or committer date; 0 when unreadable

  friend bool operator==(const Tag&, const Tag&) = default;
};

// The format of the listing Tags reads: seven fields, each ended by a NUL.
// The name is the reference without "refs/tags/": git's short form would turn
// a tag that shares its name with a branch into "tags/<name>", which names no
// tag.
inline constexpr std::string_view kTagFormat =
    "--format=%(refname:lstrip=2)%00%(objectname)%00%(objecttype)%00%(*objectname)%00"
    "%(taggername)%00%(subject)%00%(creatordate:unix)%00";

// Every tag in git's order. Lines that cannot be read are skipped.
base::Result<std::vector<Tag>> Tags(const Runner& runner, const base::Context& ctx);

// What kind of tag CreateTag makes; neither field: a lightweight tag.
struct TagOptions {
  bool Annotated = false;
  bool Sign = false;  // signed, and so annotated whatever Annotated says
};

// Creates a tag on target (HEAD when target is blank): signed, annotated or
// lightweight. The name and target must not look like options.
base::Err CreateTag(const Runner& runner, const base::Context& ctx, std::string_view name,
                    std::string_view target, std::string_view message, const TagOptions& opts);

// Creates an annotated tag with message on target. The message is kept byte
// for byte (read from standard input, no clean-up), so a copied message stays
// what it was, lines beginning with "#" included, whatever its length.
base::Err CreateAnnotatedTag(const Runner& runner, const base::Context& ctx, std::string_view name,
                             std::string_view target, std::string_view message);

// Whether a tag of this name would stand in the way of a branch: "HEAD"
// (which breaks resolving HEAD and creating branches from it), or the name
// of a local branch (a bare name resolves to the tag before the branch).
base::Result<bool> TagShadowsBranch(const Runner& runner, const base::Context& ctx,
                                    std::string_view name);

base::Err DeleteTag(const Runner& runner, const base::Context& ctx, std::string_view name);

// The whole message of a tag (for a signed tag, the signature included), with
// one final line feed removed; empty when there is no such tag.
base::Result<std::string> TagMessage(const Runner& runner, const base::Context& ctx,
                                     std::string_view name);

// The message of a tag object byte for byte, without the signature block that
// ends it: what a copy of the tag may carry, since the signature covered the
// old tag. An armoured block that text follows is part of the message.
base::Result<std::string> UnsignedTagMessage(const Runner& runner, const base::Context& ctx,
                                             std::string_view name);

// Where the signature block that ends a tag message begins: the last line
// opening an OpenPGP, SSH or X.509 armour whose closing line ends the
// message; the message's size when it ends in no such block.
size_t trailingSignatureStart(std::string_view message);

// What verifying the signature of one tag found.
struct TagSignatureCheck {
  // The tag object carries an OpenPGP or SSH signature block; when false
  // nothing else ran (a lightweight tag is never signed).
  bool Signed = false;
  // Git accepted the signature ("verify-tag" exited with status 0).
  bool Verified = false;
  // What "verify-tag --raw" printed: the signing tool's status lines
  // (GnuPG "[GNUPG:]" lines, or the SSH verifier's report), never the tag
  // message; trimmed of surrounding blanks.
  std::string Output;
  // The failure of "verify-tag" (a bad signature makes git fail too).
  base::Err Err;
};

// Checks the signature of tag name. An error is returned when the tag cannot
// be read (no such tag); a failed verification is reported in the check.
base::Result<TagSignatureCheck> VerifyTagSignature(const Runner& runner, const base::Context& ctx,
                                                   std::string_view name);

// The tag before revision: the nearest tag reachable from its parent, so a
// tag on revision itself is never its own previous tag. Empty when there is
// none (no earlier tag, a root commit) or git cannot tell.
std::string PreviousTag(const Runner& runner, const base::Context& ctx, std::string_view revision);

// At most this many commits go into release notes.
inline constexpr int kReleaseNotesMaxCommits = 500;

// The subjects of the non-merge commits reachable from revision and not from
// since (everything reachable when since is empty), newest first, one
// "- <subject> (<short hash>)" line each, at most kReleaseNotesMaxCommits.
base::Result<std::string> ReleaseNoteLines(const Runner& runner, const base::Context& ctx,
                                           std::string_view since, std::string_view revision);

// Pushes every tag to remote.
base::Err PushAllTags(const Runner& runner, const base::Context& ctx, std::string_view remote);

// Pushes one tag to the tag of the same name on remote; tag may be a short
// name or a full "refs/tags/…" reference.
base::Err PushTag(const Runner& runner, const base::Context& ctx, std::string_view remote,
                  std::string_view tag);

// Deletes one tag on remote; tag as for PushTag.
base::Err DeleteRemoteTag(const Runner& runner, const base::Context& ctx, std::string_view remote,
                          std::string_view tag);

// The argument list of CreateTag.
std::vector<std::string> tagArgs(std::string_view name, std::string_view target,
                                 std::string_view message, const TagOptions& opts);

// The tags of the listing Tags runs.
std::vector<Tag> parseTags(std::string_view out);

}  // namespace larkspire::git
