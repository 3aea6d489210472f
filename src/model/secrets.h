#pragma once

// The one secret scanner: the rules the push scan records as findings, and
// the wider test every AI request runs over each line it would send (added,
// removed and context lines, hunk headers with their function context, file
// names, commit subjects). The services name the files whose text trips it;
// the screens ask before sending them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/diff.h"

namespace re2 {
class RE2;
}

namespace larkspire::model {

// The push scan's rules, in the order they are tried; the first that matches
// decides. A private key is also one in a PuTTY key file, or encoded in
// base64.
enum class SecretRule {
  PrivateKey,      // the opening line of a PEM or PGP private-key block
  CloudAccessKey,  // a cloud access key id
  GitHubToken,     // a GitHub classic or fine-grained token
  SlackToken,      // a Slack token
  // The credential of another service: a password in a URL, an
  // Authorization header's value, a .netrc password, a storage account key,
  // a container registry login, a vendor's API key, a chat webhook URL.
  ServiceCredential,
  HighEntropy,  // a high-entropy value assigned to a credential-like name
};

// The first rule with a match inside [from, to) of text. The bytes of text
// around that range are context only: a match may not reach into them, but
// they decide whether it stands as a whole word. Only the leftmost
// credential assignment of the range is examined. A range with characters
// beyond ASCII is matched as NormalizeForScan gives it.
std::optional<SecretRule> MatchSecretRule(std::string_view text, size_t from, size_t to);
inline std::optional<SecretRule> MatchSecretRule(std::string_view text) {
  return MatchSecretRule(text, 0, text.size());
}

// The text as the scanners read it: invisible characters (zero-width spaces
// and joiners, direction and other format characters, fillers, variation
// selectors) dropped and full-width forms of ASCII folded to ASCII, so that
// they cannot hide a secret. Bytes that are no UTF-8 stay as they are.
std::string NormalizeForScan(std::string_view text);

// A value of at least 20 bytes with no placeholder word and an entropy of at
// least 3.5 bits per byte.
bool HighEntropyValue(std::string_view value);

// Shannon entropy in bits per byte; 0 for an empty text.
double ShannonEntropy(std::string_view text);

// Whether a text sent to an agent looks like it holds a secret: a push rule,
// or a shape that only the guard before an agent asks about (the closing
// line or the body of a private-key block, GitLab tokens, JSON web tokens,
// service API keys, a credential name assigned a password-like value, the
// usual credential markers). The text is read as NormalizeForScan gives it.
bool TextLooksSecretive(std::string_view text);

// One part of a longer text, [Begin, End), and what it comes from (a file's
// path, a commit, a branch); an empty source for our own wording.
struct TextPart {
  size_t Begin = 0;
  size_t End = 0;
  std::string Source;
};

// The sources of what looks secret in text, each once, in the order of the
// text: for each line that looks secret (TextLooksSecretive), the parts on
// it whose own text looks secret, or every part on it when none does alone.
// Parts in text order.
std::vector<std::string> SecretSources(std::string_view text, const std::vector<TextPart>& parts);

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
