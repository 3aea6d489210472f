#include "service/pushsafety/patterns.h"

#include <re2/re2.h>

namespace larkspire::service::patterns {

#define LARKSPIRE_PATTERN(Name, text)    \
  const re2::RE2& Name() {               \
    static const re2::RE2 pattern(text); \
    return pattern;                      \
  }

LARKSPIRE_PATTERN(
    SuggestionFence,
    R"re((?i)^<{2,}\s*larkspire[- ]suggestion\s+["']?([A-Za-z0-9_-]{1,64})["']?\s+(begin|end)\s*>{2,}$)re")
LARKSPIRE_PATTERN(HunkHeader, R"(^@@ -\d+(?:,\d+)? \+(\d+)(?:,\d+)? @@)")
// "-----BEGIN RSA PRIVATE KEY-----", "-----BEGIN PRIVATE KEY-----",
// "-----BEGIN OPENSSH PRIVATE KEY-----", "-----BEGIN PGP PRIVATE KEY BLOCK-----".
LARKSPIRE_PATTERN(PrivateKeyBlock, R"(-----BEGIN [A-Z0-9 ]*PRIVATE KEY(?: BLOCK)?-----)")
// The eight four-letter prefixes of access key ids (user, temporary session,
// group, role, instance profile, managed policy and its version).
LARKSPIRE_PATTERN(CloudAccessKeyID,
                  R"(\b(?:AKIA|ASIA|AGPA|AIDA|AROA|AIPA|ANPA|ANVA)[A-Z0-9]{16}\b)")
// Classic tokens: "gh" + one of p, o, u, s, r + "_" + 36 characters;
// fine-grained personal access tokens: "github_pat_" + 22 to 255 characters.
LARKSPIRE_PATTERN(GitHubToken,
                  R"(\b(?:gh[pousr]_[A-Za-z0-9]{36}|github_pat_[A-Za-z0-9_]{22,255})\b)")
// "xox" + one of b, a, p, r, s, o + "-" + at least 10 characters, standing
// as a whole word: no letter, digit or underscore right after it (a word
// boundary after a letter or digit, none after a hyphen).
LARKSPIRE_PATTERN(SlackToken, R"(\bxox[baprso]-[A-Za-z0-9-]{9,}(?:[A-Za-z0-9]\b|-\B))")
LARKSPIRE_PATTERN(
    AssignedSecret,
    R"re((?i)(?:api[_-]?key|secret|passwd|password|access[_-]?key|client[_-]?secret|auth[_-]?token)\s*[:=]\s*["']?([A-Za-z0-9+/=_-]{20,})["']?)re")
LARKSPIRE_PATTERN(FileLineReference,
                  R"(([A-Za-z0-9_.][A-Za-z0-9_.\-/]*\.[A-Za-z0-9_]+):(\d+)(?:-(\d+))?)")
LARKSPIRE_PATTERN(GPGValidSig, R"((?m)^\[GNUPG:\] VALIDSIG ([0-9A-Fa-f]+))")
LARKSPIRE_PATTERN(GPGGoodSig, R"((?m)^\[GNUPG:\] GOODSIG \S+ (.+)$)")
LARKSPIRE_PATTERN(GPGBadSig, R"((?m)^\[GNUPG:\] BADSIG \S+ (.+)$)")
LARKSPIRE_PATTERN(SSHPrincipal, R"((?i)signature for (\S+) with [A-Za-z0-9]+ key)")
LARKSPIRE_PATTERN(SSHKeyFingerprint, R"((?i)with [A-Za-z0-9]+ key (SHA256:[A-Za-z0-9+/=]+))")

#undef LARKSPIRE_PATTERN

}  // namespace larkspire::service::patterns
