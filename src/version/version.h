#pragma once

// The version, commit and build date of the running program, fixed when it
// was built.

#include <string>

namespace larkspire::version {

struct Info {
  std::string Version;
  std::string Commit;     // full commit id, or empty
  std::string BuildDate;  // RFC 3339, or empty
};

// What the build learnt from the Git checkout of the sources: the HEAD
// commit and its committer time; both empty outside a checkout.
struct VCS {
  std::string Revision;
  std::string Time;
};

// The values of the program: those fixed at build time win; an empty commit
// takes the checkout's revision, an empty build date the checkout's time when
// it parses as RFC 3339 (written again in RFC 3339, whole seconds), else it
// stays empty.
Info Resolve(Info fixed, const VCS& vcs);

// Resolve over this build's values; the same for the whole run.
const Info& Current();

}  // namespace larkspire::version
