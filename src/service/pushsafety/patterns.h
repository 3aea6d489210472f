#pragma once

// Regular expressions shared by several features of the service, compiled
// once and read-only afterwards.

namespace re2 {
class RE2;
}

namespace larkspire::service::patterns {

// "<<< larkspire-suggestion ID begin >>>" fences in an agent's reply: group 1
// the block id, group 2 "begin" or "end".
const re2::RE2& SuggestionFence();
// A unified-diff hunk header; group 1 the first new-side line.
const re2::RE2& HunkHeader();
// "path/file.ext:12" or ":12-20"; groups: path, line, optional last line.
const re2::RE2& FileLineReference();
// GnuPG status lines: VALIDSIG (group 1 fingerprint), GOODSIG and BADSIG
// (group 1 signer).
const re2::RE2& GPGValidSig();
const re2::RE2& GPGGoodSig();
const re2::RE2& GPGBadSig();
// SSH signature verification: the principal, and the key fingerprint.
const re2::RE2& SSHPrincipal();
const re2::RE2& SSHKeyFingerprint();

}  // namespace larkspire::service::patterns
