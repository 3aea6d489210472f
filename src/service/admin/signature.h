#pragma once

// Reading a commit's signature from what Git and the signing tools print.

#include <string>
#include <string_view>

#include "model/history.h"

namespace larkspire::service {

// The signature from Git's status letter, signer, key and fingerprint,
// corrected and completed from the verification output raw (revoked, expired,
// bad and good reports, GnuPG status lines, SSH verification lines).
model::CommitSignature ParseCommitSignature(std::string_view status, std::string_view signer,
                                            std::string_view key, std::string_view fingerprint,
                                            std::string_view raw);

// One of Git's signature letters (B, E, G, N, R, U, X, Y), any other text "E".
std::string normalizeSignatureStatus(std::string_view text);

// "ssh", "openpgp", or empty when neither the key nor the output tells.
std::string signatureFormat(std::string_view key, std::string_view raw);

// Whether the header of a raw commit object carries a signature.
bool commitObjectSigned(std::string_view object);

// Whether the verification output says the installed Git cannot check this
// kind of signature.
bool signatureUnsupported(std::string_view text);

}  // namespace larkspire::service
