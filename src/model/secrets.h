#pragma once

// The one secret scanner: the rules the push scan records as findings, and
// the wider test every AI request runs over each line it would send (added,
// removed and context lines, hunk headers with their function context, file
// names, commit subjects). The services name the files whose text trips it;
// the screens ask before sending them.

#include <cstddef>
#include <optional>
#include <string_view>

#include "model/diff.h"

namespace re2 {
class RE2;
}

namespace larkspire::model {

// The push scan's rules, in the order they are tried; the first that matches
// decides.
enum class SecretRule {
  PrivateKey,      // the opening line of a PEM or PGP private-key block
  CloudAccessKey,  // a cloud access key id
  GitHubToken,     // a GitHub classic or fine-grained token
  SlackToken,      // a Slack token
  HighEntropy,     // a high-entropy value assigned to a credential-like name
};

// The first rule with a match inside [from, to) of text. The bytes of text
// around that range are context only: a match may not reach into them, but
// they decide whether it stands as a whole word. Only the leftmost
// credential assignment of the range is examined.
std::optional<SecretRule> MatchSecretRule(std::string_view text, size_t from, size_t to);
inline std::optional<SecretRule> MatchSecretRule(std::string_view text) {
  return MatchSecretRule(text, 0, text.size());
}

// A value of at least 20 bytes with no placeholder word and an entropy of at
// least 3.5 bits per byte.
bool HighEntropyValue(std::string_view value);

// Shannon entropy in bits per byte; 0 for an empty text.
double ShannonEntropy(std::string_view text);

// Whether a text sent to an agent looks like it holds a secret: a push rule,
// or a shape that only the guard before an agent asks about (the closing
// line or the body of a private-key block, GitLab tokens, JSON web tokens,
// service API keys, a credential name assigned a password-like value, the
// usual credential markers).
bool TextLooksSecretive(std::string_view text);

// Whether any text of the diff that goes to an agent looks secret: every
// line whatever its kind, each hunk header, and the file's paths.
bool DiffLooksSecretive(const Diff& diff);

// The compiled patterns of the push rules, shared with the tests.
namespace secret_patterns {
// The opening line of a PEM (or PGP) private-key block.
const re2::RE2& PrivateKeyBlock();
// A cloud access key id.
const re2::RE2& CloudAccessKeyID();
// A GitHub classic or fine-grained personal access token.
const re2::RE2& GitHubToken();
// A Slack token.
const re2::RE2& SlackToken();
// A secret assigned to a telling key word; group 1 the value.
const re2::RE2& AssignedSecret();
}  // namespace secret_patterns

}  // namespace larkspire::model
