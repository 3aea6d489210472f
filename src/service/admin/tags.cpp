// Tags: listing, creating, deleting and renaming them, pushing them (after
// the push gate) and deleting them on a remote, release notes since the
// previous tag, and checking a tag's signature. Every name, target, remote
// and revision is checked before Git runs: one that Git would read as an
// option is refused.

#include "git/tags.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "apperr/error.h"
#include "base/strings.h"
#include "service/admin/admin.h"
#include "service/core/classify.h"
#include "service/core/validate.h"

namespace larkspire::service {
namespace {

constexpr const char* kInvalidTagName = "invalid tag name";
constexpr const char* kInvalidRemote = "invalid remote";
constexpr const char* kBranchNamedTag = "a branch or HEAD has this name";
// Verification output beyond this many bytes is cut.
constexpr size_t kVerifyOutputMax = 32'768;

// A tag name that must not go into a push refspec: one git would read as an
// option, or one holding ":" (which would push onto another reference) or "*"
// (which would push every matching tag). No tag name holds either.
bool unsafePushedTag(std::string_view trimmed) {
  return OptionLike(trimmed) || trimmed.find_first_of(":*") != std::string_view::npos;
}

bool hasLineBlank(std::string_view name) {
  return name.find_first_of(" \t\r\n") != std::string_view::npos;
}

model::Tag toModel(const git::Tag& t) {
  return model::Tag{.Name = t.Name,
                    .Target = t.Target,
                    .Object = t.Object,
                    .Message = t.Message,
                    .Tagger = t.Tagger,
                    .Annotated = t.Annotated,
                    .Time = base::Time::FromUnix(t.Time, 0).Local()};
}

// The remote a tag push or remote deletion goes to: "origin" when blank.
std::string remoteOrOrigin(std::string_view remote) {
  std::string_view r = base::TrimSpace(remote);
  return r.empty() ? std::string("origin") : std::string(r);
}

// The commit a tag names now; empty when it names none.
std::string tagCommit(const git::Runner& runner, const base::Context& ctx, std::string_view tag) {
  auto out = runner.Output(ctx, {"rev-parse", "--verify", "-q", "--end-of-options",
                                 "refs/tags/" + std::string(tag) + "^{commit}"});
  return out ? std::string(base::TrimSpace(*out)) : std::string();
}

}  // namespace

base::Result<std::vector<model::Tag>> Admin::Tags(const base::Context& ctx, std::string_view id) {
  auto st = TRY(state(id));
  auto tags = git::Tags(st->runner, ctx);
  if (!tags) return base::Fail(classify(ctx, "git.tags", tags.error()));
  std::vector<model::Tag> out;
  out.reserve(tags->size());
  for (const git::Tag& t : *tags) out.push_back(toModel(t));
  return out;
}

base::Err Admin::Tag(const base::Context& ctx, const model::TagRequest& req) {
  auto st = TRY(state(req.RepoID));
  const std::string name(base::TrimSpace(req.Name));
  if (name.empty()) return Invalid("git.tag", "tag name is required");

  if (req.Delete) {
    constexpr const char* op = "git.tag.delete";
    if (OptionLike(name)) return Invalid(op, kInvalidTagName);
    std::lock_guard lock(st->write);
    return classify(ctx, op, git::DeleteTag(st->runner, ctx, name));
  }

  constexpr const char* op = "git.tag.create";
  if (OptionLike(name)) return Invalid(op, kInvalidTagName);
  if (OptionLike(req.Target)) return Invalid(op, "invalid tag target");
  if (req.Sign && base::TrimSpace(req.Message).empty()) {
    return Invalid(op, "signed tags need a message");
  }
  std::lock_guard lock(st->write);
  auto shadows = git::TagShadowsBranch(st->runner, ctx, name);
  if (!shadows) return classify(ctx, op, shadows.error());
  if (*shadows) return Invalid(op, kBranchNamedTag);
  // Without a message an annotated tag gets none from the editor the runner
  // sets, so git refuses it and says why.
  return classify(ctx, op,
                  git::CreateTag(st->runner, ctx, name, req.Target, req.Message,
                                 {.Annotated = req.Annotated, .Sign = req.Sign}));
}

base::Err Admin::RenameTag(const base::Context& ctx, std::string_view id, std::string_view fromArg,
                           std::string_view toArg) {
  constexpr const char* op = "git.tag.rename";
  auto st = TRY(state(id));
  const std::string from(base::TrimSpace(fromArg));
  const std::string to(base::TrimSpace(toArg));
  if (from.empty() || to.empty()) return Invalid(op, "tag names are required");
  if (OptionLike(from) || OptionLike(to) || hasLineBlank(to)) return Invalid(op, kInvalidTagName);
  if (from == to) return nullptr;

  std::lock_guard lock(st->write);
  auto tags = git::Tags(st->runner, ctx);
  if (!tags) return classify(ctx, op, tags.error());
  auto old = std::ranges::find(*tags, from, &git::Tag::Name);
  if (old == tags->end()) return Invalid(op, "tag does not exist");
  auto shadows = git::TagShadowsBranch(st->runner, ctx, to);
  if (!shadows) return classify(ctx, op, shadows.error());
  if (*shadows) return Invalid(op, kBranchNamedTag);

  if (old->Annotated) {
    // The old signature covered the old tag object; the copy carries the
    // message alone, with the current tagger and date.
    auto message = git::UnsignedTagMessage(st->runner, ctx, from);
    if (!message) return classify(ctx, op, message.error());
    TRY(classify(ctx, op, git::CreateAnnotatedTag(st->runner, ctx, to, old->Target, *message)));
  } else {
    TRY(classify(ctx, op, git::CreateTag(st->runner, ctx, to, old->Target, "", {})));
  }
  // When this fails both names stay; nothing is lost.
  TRY(classify(ctx, op, git::DeleteTag(st->runner, ctx, from)));
  logger_.Info("tag renamed", "from", from, "to", to);
  return nullptr;
}

base::Err Admin::PushTag(const base::Context& ctx, std::string_view id, std::string_view tagArg,
                         std::string_view remoteArg, const PushGate& gate) {
  constexpr const char* op = "git.tag.push";
  auto st = TRY(state(id));
  std::string_view tag = base::TrimSpace(tagArg);
  if (tag.empty()) return Invalid(op, "missing tag");
  // The gate compares full names of its own; the short name is what it takes.
  if (tag.starts_with("refs/tags/")) tag.remove_prefix(std::string_view("refs/tags/").size());
  if (tag.empty() || unsafePushedTag(tag)) return Invalid(op, kInvalidTagName);
  const std::string remote = remoteOrOrigin(remoteArg);
  if (UnsafeRemote(remote)) return Invalid(op, kInvalidRemote);

  const ApprovedPush approved =
      TRY(gate(*st, model::PushTarget{.Kind = model::push_target_kind::Tag,
                                      .Remote = remote,
                                      .Branch = {},
                                      .Tag = std::string(tag),
                                      .SetUpstream = false,
                                      .ForceWithLease = false}));
  const model::PushTarget& to = approved.Target;

  std::lock_guard lock(st->write);
  // A tag moved after its scan would publish commits nobody approved.
  if (tagCommit(st->runner, ctx, to.Tag) != approved.Head) {
    return apperr::New(apperr::codes::PushPreflightRequired, op,
                       "the tag changed after the push was approved");
  }
  return classify(ctx, op, git::PushTag(st->runner, ctx, to.Remote, to.Tag));
}

base::Err Admin::PushAllTags(const base::Context& ctx, std::string_view id,
                             std::string_view remoteArg, const PushGate& gate) {
  constexpr const char* op = "git.tag.push-all";
  auto st = TRY(state(id));
  const std::string remote(base::TrimSpace(remoteArg));
  if (remote.empty()) return Invalid(op, "missing remote");
  if (UnsafeRemote(remote)) return Invalid(op, kInvalidRemote);

  const ApprovedPush approved =
      TRY(gate(*st, model::PushTarget{.Kind = model::push_target_kind::Tags,
                                      .Remote = remote,
                                      .Branch = {},
                                      .Tag = {},
                                      .SetUpstream = false,
                                      .ForceWithLease = false}));
  std::lock_guard lock(st->write);
  return classify(ctx, op, git::PushAllTags(st->runner, ctx, approved.Target.Remote));
}

base::Err Admin::DeleteRemoteTag(const base::Context& ctx, std::string_view id,
                                 std::string_view tagArg, std::string_view remoteArg) {
  constexpr const char* op = "git.tag.push-delete";
  auto st = TRY(state(id));
  const std::string tag(base::TrimSpace(tagArg));
  if (tag.empty()) return Invalid(op, "missing tag");
  if (unsafePushedTag(tag)) return Invalid(op, kInvalidTagName);
  const std::string remote = remoteOrOrigin(remoteArg);
  if (UnsafeRemote(remote)) return Invalid(op, kInvalidRemote);

  std::lock_guard lock(st->write);
  TRY(classify(ctx, op, git::DeleteRemoteTag(st->runner, ctx, remote, tag)));
  logger_.Info("remote tag deleted", "remote", remote, "tag", tag);
  return nullptr;
}

base::Result<std::string> Admin::ReleaseNotes(const base::Context& ctx, std::string_view id,
                                              std::string_view revisionArg) {
  constexpr const char* op = "git.release-notes";
  auto st = TRY(state(id));
  std::string revision(base::TrimSpace(revisionArg));
  if (revision.empty()) revision = "HEAD";
  if (OptionLike(revision)) return base::Fail(Invalid(op, "invalid revision"));

  // The full name: a branch called like the tag must not stand in for it.
  std::string since = git::PreviousTag(st->runner, ctx, revision);
  if (!since.empty()) since = "refs/tags/" + since;
  auto notes = git::ReleaseNoteLines(st->runner, ctx, since, revision);
  if (!notes) return base::Fail(classify(ctx, op, notes.error()));
  return std::string(base::TrimSpace(*notes));
}

model::TagVerification Admin::ParseTagVerification(std::string_view text, bool accepted) {
  // Only whole status lines count, and a good one only when git accepted the
  // signature too: no text the signer chose can make a tag verified.
  bool good = false;
  bool bad = false;
  for (std::string_view rest = text; !rest.empty();) {
    const size_t lf = rest.find('\n');
    const std::string line = base::ToLower(base::TrimSpace(rest.substr(0, lf)));
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    auto opens = [&](std::string_view phrase) { return line.starts_with(phrase); };
    good = good || opens("[gnupg:] goodsig ") || opens("good \"git\" signature");
    bad = bad || opens("[gnupg:] badsig ") || opens("no principal matched") ||
          opens("signature verification failed") || opens("could not verify signature");
  }
  good = good && accepted && !bad;
  return model::TagVerification{.Signed = true,
                                .Good = good,
                                .Status = good  ? "G"
                                          : bad ? "B"
                                                : "E",
                                .Output = std::string(text)};
}

base::Result<model::TagVerification> Admin::VerifyTag(const base::Context& ctx, std::string_view id,
                                                      std::string_view tagArg) {
  constexpr const char* op = "git.tag.verify";
  auto st = TRY(state(id));
  const std::string tag(base::TrimSpace(tagArg));
  if (tag.empty() || OptionLike(tag)) return base::Fail(Invalid(op, kInvalidTagName));

  auto check = git::VerifyTagSignature(st->runner, ctx, tag);
  if (!check) return base::Fail(classify(ctx, op, check.error()));
  if (!check->Signed)
    return model::TagVerification{.Signed = false, .Good = false, .Status = "N", .Output = {}};

  model::TagVerification v = ParseTagVerification(check->Output, check->Verified);
  if (check->Err && v.Status == "E" && check->Output.empty()) {
    return base::Fail(classify(ctx, op, check->Err));
  }
  if (v.Output.size() > kVerifyOutputMax) {
    v.Output.resize(kVerifyOutputMax);
    v.Output += "\n…";
  }
  return v;
}

}  // namespace larkspire::service
