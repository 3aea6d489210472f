#pragma once

// How the signature strip reads Git's verdict on a commit's signature: the
// badge, its colours (palette roles, mapped to colours by the widget), the
// hint under it and what its copy button copies.

#include <optional>
#include <string>
#include <string_view>

#include "model/history.h"

namespace larkspire::views {

// The palette colours the strip uses, Qt-free.
enum class signatureRole {
  Success,
  Warning,
  Danger,
  TextMuted,
  AccentSoft,
  WarnWash,
  DangerWash,
  SurfaceWarm,
};

struct signatureColors {
  signatureRole Text;
  signatureRole Background;
  bool operator==(const signatureColors&) const = default;
};

// The badge text of the trimmed one-letter verdict; none for an empty,
// unknown or longer verdict (then nothing is drawn).
std::optional<std::string> commitSignatureLabel(const model::CommitSignature& sig);

// The badge colours of a verdict (the unsigned look for an unknown one).
signatureColors commitSignatureColors(std::string_view status);

// The explanation under the badge; empty when there is none.
std::string commitSignatureHint(const model::CommitSignature& sig);

// Signer and fingerprint, the non-empty ones joined by a line break.
std::string commitSignatureCopyText(const model::CommitSignature& sig);

}  // namespace larkspire::views
