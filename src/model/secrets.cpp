#include "model/secrets.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "base/strings.h"

namespace larkspire::model {

#define LARKSPIRE_SECRET_PATTERN(Name, text) \
  const re2::RE2& Name() {                   \
    static const re2::RE2 pattern(text);     \
    return pattern;                          \
  }

namespace secret_patterns {

// "-----BEGIN RSA PRIVATE KEY-----", "-----BEGIN PRIVATE KEY-----",
// "-----BEGIN OPENSSH PRIVATE KEY-----", "-----BEGIN PGP PRIVATE KEY BLOCK-----".
LARKSPIRE_SECRET_PATTERN(PrivateKeyBlock, R"(-----BEGIN [A-Z0-9 ]*PRIVATE KEY(?: BLOCK)?-----)")
// The eight four-letter prefixes of access key ids (user, temporary session,
// group, role, instance profile, managed policy and its version).
LARKSPIRE_SECRET_PATTERN(CloudAccessKeyID,
                         R"(\b(?:AKIA|ASIA|AGPA|AIDA|AROA|AIPA|ANPA|ANVA)[A-Z0-9]{16}\b)")
// Classic tokens: "gh" + one of p, o, u, s, r + "_" + 36 characters;
// fine-grained personal access tokens: "github_pat_" + 22 to 255 characters.
LARKSPIRE_SECRET_PATTERN(GitHubToken,
                         R"(\b(?:gh[pousr]_[A-Za-z0-9]{36}|github_pat_[A-Za-z0-9_]{22,255})\b)")
// "xox" + one of b, a, p, r, s, o + "-" + at least 10 characters, standing
// as a whole word: no letter, digit or underscore right after it (a word
// boundary after a letter or digit, none after a hyphen).
LARKSPIRE_SECRET_PATTERN(SlackToken, R"(\bxox[baprso]-[A-Za-z0-9-]{9,}(?:[A-Za-z0-9]\b|-\B))")
LARKSPIRE_SECRET_PATTERN(
    AssignedSecret,
    R"re((?i)(?:api[_-]?key|secret|passwd|password|access[_-]?key|client[_-]?secret|auth[_-]?token)\s*[:=]\s*["']?([A-Za-z0-9+/=_-]{20,})["']?)re")

}  // namespace secret_patterns

namespace {

// The shapes only the guard before an agent asks about, in one pattern:
// - the closing line of a private-key block, and the first line of its
//   body in the usual encodings (OpenSSH, PKCS#1 RSA, PKCS#8 RSA, SEC 1 EC):
//   a hunk inside a key holds them without the opening line;
// - GitLab personal access tokens;
// - a JSON web token: a header and a payload that both encode a JSON object
//   ("eyJ" is the encoding of `{"`), then the signature, possibly empty.
LARKSPIRE_SECRET_PATTERN(GuardShapes, R"(-----END [A-Z0-9 ]*PRIVATE KEY(?: BLOCK)?-----)"
                                      R"(|\bb3BlbnNzaC1rZXktdjE|\bMII[A-Za-z0-9+/]{3}IBAAKC)"
                                      R"(|IBADANBgkqhkiG9w0BAQEFAASC|\bMHcCAQEEI[A-Za-z0-9+/]{8})"
                                      R"(|\bglpat-[A-Za-z0-9_-]{20,})"
                                      R"(|\beyJ[A-Za-z0-9_-]{10,}\.eyJ[A-Za-z0-9_-]{10,}\.)")
// A credential-like name, also at the end of a longer one (DB_PASSWORD,
// "apiKey"), an assignment (":", "=", ":=", "=>"), an optional quote and a
// value. Group 1 the quote, group 2 the value, checked further by
// credentialValue.
LARKSPIRE_SECRET_PATTERN(
    CredentialAssignment,
    R"re((?i)(?:password|passwd|secret|token|api[_-]?key|access[_-]?key|private[_-]?key|client[_-]?secret|credentials?)["']?\s*(?::=|=>|[:=])\s*(["']?)([^\s"'`,;(){}\[\]<>$\\]+))re")

#undef LARKSPIRE_SECRET_PATTERN

constexpr std::string_view kPlaceholders[] = {
    "example", "placeholder", "changeme", "your_",      "redacted",
    "dummy",   "sample",      "xxxxxxxx", "0123456789",
};

bool hasPlaceholder(std::string_view value) {
  const std::string lower = base::ToLower(value);
  for (auto word : kPlaceholders) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

// Markers tested on the lowered text: the opening of any PEM armour, the
// cloud secret variable, plain assignments of keys and passwords, and the
// prefixes of chat, code-hosting and service tokens.
constexpr std::array<std::string_view, 16> kMarkers{
    "-----begin private key-----",
    "-----begin rsa private key-----",
    "-----begin openssh private key-----",
    "aws_secret_access_key",
    "api_key=",
    "apikey=",
    "secret_key=",
    "-----begin ",
    "xoxb-",
    "xoxp-",
    "ghp_",
    "gho_",
    "sk-proj-",
    "sk_live_",
    "password=",
    "passwd=",
};

bool hasMarker(std::string_view text) {
  const std::string lower = base::ToLower(text);
  for (std::string_view marker : kMarkers) {
    if (lower.find(marker) != std::string::npos) return true;
  }
  return false;
}

// Whether one of the four-letter prefixes of access key ids occurs in s.
bool hasCloudKeyPrefix(std::string_view s) {
  static constexpr std::string_view kPrefixes[] = {"AKIA", "ASIA", "AGPA", "AIDA",
                                                   "AROA", "AIPA", "ANPA", "ANVA"};
  for (size_t at = s.find('A'); at != std::string_view::npos && at + 4 <= s.size();
       at = s.find('A', at + 1)) {
    for (auto prefix : kPrefixes) {
      if (s.substr(at, 4) == prefix) return true;
    }
  }
  return false;
}

// A value that reads like a password rather than code or prose: it ends
// where the assignment does (its closing quote, or the end of the word), is
// at least 6 bytes long, holds a digit or a symbol (so a type name or an
// identifier does not count), and no placeholder word.
bool credentialValue(std::string_view quote, std::string_view value, std::string_view rest) {
  if (!quote.empty()) {
    if (!rest.starts_with(quote)) return false;
  } else if (!rest.empty() &&
             std::string_view(" \t\r\n,;)}]").find(rest.front()) == std::string_view::npos) {
    return false;
  }
  if (value.size() < 6 || hasPlaceholder(value)) return false;
  return value.find_first_of("0123456789!@#%^&*~+/=?") != std::string_view::npos;
}

bool hasCredentialAssignment(std::string_view text) {
  if (text.find_first_of(":=") == std::string_view::npos) return false;
  const re2::RE2& re = CredentialAssignment();
  const re2::StringPiece all(text.data(), text.size());
  re2::StringPiece groups[3];
  for (size_t at = 0; at < text.size();) {
    if (!re.Match(all, at, text.size(), re2::RE2::UNANCHORED, groups, 3)) return false;
    const std::string_view quote(groups[1].data(), groups[1].size());
    const std::string_view value(groups[2].data(), groups[2].size());
    const size_t end = static_cast<size_t>(groups[0].data() - text.data()) + groups[0].size();
    if (credentialValue(quote, value, text.substr(end))) return true;
    // Go on after this match: a later assignment may still hold one.
    at = std::max(end, static_cast<size_t>(groups[0].data() - text.data()) + 1);
  }
  return false;
}

}  // namespace

std::optional<SecretRule> MatchSecretRule(std::string_view text, size_t from, size_t to) {
  namespace p = secret_patterns;
  const re2::StringPiece all(text.data(), text.size());
  const std::string_view range = text.substr(from, to - from);
  auto found = [&](const re2::RE2& re, re2::StringPiece* groups = nullptr, int n = 0) {
    return re.Match(all, from, to, re2::RE2::UNANCHORED, groups, n);
  };
  // Cheap substring tests first: most lines hold none of these.
  if (range.find("PRIVATE KEY") != std::string_view::npos && found(p::PrivateKeyBlock())) {
    return SecretRule::PrivateKey;
  }
  if (hasCloudKeyPrefix(range) && found(p::CloudAccessKeyID())) return SecretRule::CloudAccessKey;
  if ((range.find("gh") != std::string_view::npos ||
       range.find("github_pat_") != std::string_view::npos) &&
      found(p::GitHubToken())) {
    return SecretRule::GitHubToken;
  }
  if (range.find("xox") != std::string_view::npos && found(p::SlackToken())) {
    return SecretRule::SlackToken;
  }
  re2::StringPiece groups[2];
  if (range.find_first_of(":=") != std::string_view::npos &&
      found(p::AssignedSecret(), groups, 2) &&
      HighEntropyValue(std::string_view(groups[1].data(), groups[1].size()))) {
    return SecretRule::HighEntropy;
  }
  return std::nullopt;
}

bool HighEntropyValue(std::string_view value) {
  if (value.size() < 20 || hasPlaceholder(value)) return false;
  return ShannonEntropy(value) >= 3.5;
}

double ShannonEntropy(std::string_view text) {
  if (text.empty()) return 0;
  std::array<size_t, 256> counts{};
  for (unsigned char c : text) ++counts[c];
  const double n = static_cast<double>(text.size());
  double entropy = 0;
  for (size_t c : counts) {
    if (c == 0) continue;
    const double p = static_cast<double>(c) / n;
    entropy -= p * std::log2(p);
  }
  return entropy;
}

bool TextLooksSecretive(std::string_view text) {
  if (text.empty()) return false;
  if (MatchSecretRule(text) || hasMarker(text)) return true;
  if (re2::RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), GuardShapes())) {
    return true;
  }
  return hasCredentialAssignment(text);
}

bool DiffLooksSecretive(const Diff& diff) {
  for (const Hunk& hunk : diff.Hunks) {
    if (TextLooksSecretive(hunk.Header)) return true;
    for (DiffLineView line : hunk.Lines) {
      if (TextLooksSecretive(line.Text)) return true;
    }
  }
  return TextLooksSecretive(diff.Path) || TextLooksSecretive(diff.OldPath) ||
         TextLooksSecretive(diff.NewPath);
}

}  // namespace larkspire::model
