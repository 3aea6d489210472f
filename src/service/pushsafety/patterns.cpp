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
LARKSPIRE_PATTERN(FileLineReference,
                  R"(([A-Za-z0-9_.][A-Za-z0-9_.\-/]*\.[A-Za-z0-9_]+):(\d+)(?:-(\d+))?)")
LARKSPIRE_PATTERN(GPGValidSig, R"((?m)^\[GNUPG:\] VALIDSIG ([0-9A-Fa-f]+))")
LARKSPIRE_PATTERN(GPGGoodSig, R"((?m)^\[GNUPG:\] GOODSIG \S+ (.+)$)")
LARKSPIRE_PATTERN(GPGBadSig, R"((?m)^\[GNUPG:\] BADSIG \S+ (.+)$)")
LARKSPIRE_PATTERN(SSHPrincipal, R"((?i)signature for (\S+) with [A-Za-z0-9]+ key)")
LARKSPIRE_PATTERN(SSHKeyFingerprint, R"((?i)with [A-Za-z0-9]+ key (SHA256:[A-Za-z0-9+/=]+))")

#undef LARKSPIRE_PATTERN

}  // namespace larkspire::service::patterns
