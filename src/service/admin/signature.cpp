// The signature check of one commit: the commit object tells whether it is
// signed at all, Git's log placeholders give the status, and the
// verification output corrects and completes it.

#include "service/admin/signature.h"

#include <re2/re2.h>

#include <initializer_list>

#include "apperr/error.h"
#include "base/strings.h"
#include "git/blob.h"
#include "git/identity.h"
#include "service/admin/admin.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"
#include "service/core/validate.h"
#include "service/pushsafety/patterns.h"

namespace larkspire::service {
namespace {

namespace status = model::signature_status;

constexpr const char* kSignatureOp = "git.signature";
// Limits the verification text in bytes; the mark added after a cut comes on top of it.
constexpr size_t kMaxRawBytes = 32768;

// The comparison is case-sensitive, so callers that want to ignore case pass lowered text and
// lowercase phrases.
bool containsAny(std::string_view text, std::initializer_list<std::string_view> phrases) {
  for (auto p : phrases) {
    if (text.find(p) != std::string_view::npos) return true;
  }
  return false;
}

// Group 1 of the first match, trimmed; empty without one.
std::string firstGroup(const re2::RE2& pattern, std::string_view text) {
  std::string group;
  // RE2 fails a match that asks for more groups than the pattern has. Requiring exactly one also
  // keeps a pattern with several groups from yielding the wrong part.
  if (pattern.NumberOfCapturingGroups() != 1 || !RE2::PartialMatch(text, pattern, &group)) {
    return {};
  }
  return std::string(base::TrimSpace(group));
}

// OpenSSH writes key fingerprints with this prefix, while OpenPGP key ids are hexadecimal, so the
// prefix tells the two apart.
bool sshKeyName(std::string_view key) {
  return key.size() > 6 && key.starts_with("SHA256:");
}

// The status after what the verification output reports; the first rule
// that matches decides.
std::string correctedStatus(std::string s, std::string_view raw, std::string_view lower) {
  // GnuPG's uppercase tokens are looked up in the raw text, prose in the lowered copy. Revocation
  // comes first, so a "good signature" line beside it cannot win: "G" with "KEYREVOKED" becomes
  // "R".
  if (containsAny(raw, {"REVKEYSIG"}) || containsAny(lower, {"revoked"})) return status::RevokedKey;
  if (containsAny(raw, {"EXPKEYSIG"})) return status::ExpiredKey;
  if (containsAny(raw, {"EXPSIG"})) return status::ExpiredSignature;
  // The bare word does not say whether the key or the signature expired. Git's own X or Y is kept;
  // any other status becomes Y.
  if (containsAny(lower, {"expired"})) {
    return s == status::ExpiredSignature || s == status::ExpiredKey ? s : status::ExpiredKey;
  }
  if (containsAny(lower, {"could not verify signature", "bad signature", "[gnupg:] badsig",
                          "signature verification failed"})) {
    return status::Bad;
  }
  // A good report only lifts E or N. A U stays U, because a good signature does not settle whether
  // the key is trusted.
  if (containsAny(lower, {"good \"git\" signature", "good signature", "[gnupg:] goodsig"}) &&
      (s == status::Unverifiable || s == status::None)) {
    return status::Good;
  }
  return s;
}

model::CommitSignature notSigned() {
  model::CommitSignature sig;
  sig.Status = status::None;
  return sig;
}

}  // namespace

std::string normalizeSignatureStatus(std::string_view text) {
  std::string s(base::TrimSpace(text));
  for (char& c : s) {
    // Changes ASCII letters only, independent of the locale: " g " is trimmed and becomes "G".
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (const std::string* letter :
       {&status::Bad, &status::Unverifiable, &status::Good, &status::None, &status::RevokedKey,
        &status::UnknownTrust, &status::ExpiredSignature, &status::ExpiredKey}) {
    // The whole text must equal one letter, so "GG" and "" both fall through to E.
    if (s == *letter) return s;
  }
  return status::Unverifiable;
}

std::string signatureFormat(std::string_view key, std::string_view raw) {
  const std::string lower = base::ToLower(raw);
  // SSH is tested first and wins even if the output also holds a "gpg:" line. A key starting with
  // "SHA256:" is enough when there is no output.
  if (sshKeyName(key) || containsAny(lower, {"\"git\" signature", "gpg.ssh", "sshsig"})) {
    return "ssh";
  }
  if (containsAny(raw, {"[GNUPG:]"}) || containsAny(lower, {"gpg:"})) return "openpgp";
  return {};
}

model::CommitSignature ParseCommitSignature(std::string_view statusText, std::string_view signer,
                                            std::string_view key, std::string_view fingerprint,
                                            std::string_view raw) {
  model::CommitSignature sig;
  const std::string lower = base::ToLower(raw);
  sig.Status = correctedStatus(normalizeSignatureStatus(statusText), raw, lower);
  // Verification printed something although the status is still N, so a signature must have been
  // looked at: "N" with an error about gpg.ssh.allowedSignersFile becomes U, while blank output
  // stays N.
  if (sig.Status == status::None && !base::TrimSpace(raw).empty()) {
    sig.Status = status::UnknownTrust;
  }

  // Git's own fields win; the output only fills what they leave empty.
  sig.Signer = base::TrimSpace(signer);
  if (sig.Signer.empty()) sig.Signer = firstGroup(patterns::GPGGoodSig(), raw);
  if (sig.Signer.empty()) sig.Signer = firstGroup(patterns::SSHPrincipal(), raw);
  sig.Fingerprint = base::TrimSpace(fingerprint);
  if (sig.Fingerprint.empty()) sig.Fingerprint = firstGroup(patterns::GPGValidSig(), raw);
  if (sig.Fingerprint.empty()) sig.Fingerprint = firstGroup(patterns::SSHKeyFingerprint(), raw);
  // The key stands in for the fingerprint only in its SSH form; an OpenPGP key id is not used as
  // one.
  if (sig.Fingerprint.empty() && sshKeyName(key)) sig.Fingerprint = key;
  // Tried last, so the name claimed by a bad signature never replaces one found elsewhere.
  if (sig.Signer.empty()) sig.Signer = firstGroup(patterns::GPGBadSig(), raw);

  sig.Format = signatureFormat(key, raw);
  // Derived from the corrected status, not from Git's letter. Only G counts as valid; U is present
  // but not valid.
  sig.Present = sig.Status != status::None;
  sig.Valid = sig.Status == status::Good;
  sig.Raw = raw;
  return sig;
}

bool commitObjectSigned(std::string_view object) {
  // Only the header counts: the message, after the first empty line, may
  // hold any text.
  while (!object.empty()) {
    const size_t lf = object.find('\n');
    const std::string_view line = object.substr(0, lf);
    if (line.empty()) return false;
    // The trailing space is part of the match, so "gpgsigx y" is no signature. Continuation lines
    // in the header begin with a space and cannot match.
    if (line.starts_with("gpgsig ") || line.starts_with("gpgsig-sha256 ")) return true;
    // The last line had no line feed, so nothing is left to cut off; adding 1 to npos would wrap
    // to 0 and loop forever.
    if (lf == std::string_view::npos) break;
    object.remove_prefix(lf + 1);
  }
  return false;
}

bool signatureUnsupported(std::string_view text) {
  // The text is lowered first, so each phrase has to be written in lowercase.
  return containsAny(
      base::ToLower(text),
      {"invalid value for 'gpg.format'", "invalid value for \"gpg.format\"",
       "unknown signing format", "unsupported signing format", "is not a git command",
       "unknown option `raw'", "unknown option \"raw\"", "unknown switch `raw'"});
}

base::Result<model::CommitSignature> Admin::CommitSignature(const base::Context& ctx,
                                                            std::string_view id,
                                                            std::string_view revision) {
  auto st = TRY(state(id));
  const std::string_view rev = base::TrimSpace(revision);
  // A leading dash could be read as an option. The explicit length 5 keeps the NUL in the set,
  // which would otherwise end the literal.
  if (rev.empty() || rev.front() == '-' ||
      rev.find_first_of(std::string_view(" \t\n\r\0", 5)) != std::string_view::npos) {
    return base::Fail(Invalid(kSignatureOp, "invalid commit"));
  }
  if (!st->hasGit()) return notSigned();

  // Resolved once, so the later commands look at the same commit even if the branch moves
  // meanwhile.
  auto hash = git::ResolveCommit(st->runner, ctx, rev);
  if (!hash) return base::Fail(classify(ctx, kSignatureOp, hash.error()));
  auto object = git::CommitObject(st->runner, ctx, *hash);
  if (!object) return base::Fail(classify(ctx, kSignatureOp, object.error()));
  // Ends after two commands for an unsigned commit; no signing program is started.
  if (!commitObjectSigned(*object)) return notSigned();

  // A failed log is no error: the status is then "E" and the verification
  // still runs.
  const git::SignatureFields fields =
      git::ReadSignatureFields(st->runner, ctx, *hash).value_or(git::ParseSignatureFields(""));
  // The command's failure is not returned here: a bad or untrusted signature also makes it fail,
  // and the text tells which it was.
  const git::Result verify = git::VerifyCommit(st->runner, ctx, *hash);
  std::string raw(base::TrimSpace(verify.Stdout + "\n" + verify.Stderr));
  if (raw.size() > kMaxRawBytes) raw = raw.substr(0, kMaxRawBytes) + "\n…";

  // The two steps above swallow their errors, so a cancelled call would otherwise be read as a
  // signature with the status E.
  if (base::Err err = ctx.Err()) return base::Fail(classify(ctx, kSignatureOp, err));
  if (signatureUnsupported(raw)) {
    // A verify command that succeeded still says why the signature kind is
    // unknown; never let that pass as success.
    base::Err cause = verify.Err ? verify.Err : base::New(raw);
    return base::Fail(apperr::Wrap(apperr::codes::GitSigningUnsupported, kSignatureOp, cause));
  }
  model::CommitSignature sig =
      ParseCommitSignature(fields.Status, fields.Signer, fields.Key, fields.Fingerprint, raw);
  // The header has already proved that a signature exists. Without this, a status of N with empty
  // output would report it as absent.
  sig.Present = true;
  return sig;
}

}  // namespace larkspire::service
