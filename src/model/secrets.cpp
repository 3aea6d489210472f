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

// The credentials of other services and of the usual configuration forms,
// each with the value group 1 where one is checked further:
// - a password in a URL's user part ("scheme://user:password@host");
// - the value of an HTTP Authorization header of the basic or bearer scheme;
// - a password in a .netrc entry ("machine h login u password p"), or on
//   a line of its own;
// - a storage account's key in a connection string;
// - a container registry's "auth" entry (user and password, encoded);
// - vendor keys: Hugging Face, Stripe live secret and restricted keys,
//   Anthropic, Google API keys;
// - chat webhook URLs (Slack, Discord, Teams), which post without a login.
LARKSPIRE_SECRET_PATTERN(URLPassword,
                         R"re(\b[A-Za-z][A-Za-z0-9+.-]*://[^\s:/@'"]+:([^\s/@'"]+)@)re")
LARKSPIRE_SECRET_PATTERN(
    AuthorizationValue,
    R"re((?i)\bauthorization["']?\s*[:=]\s*["']?(?:basic|bearer)\s+([A-Za-z0-9+/=._~-]{8,}))re")
LARKSPIRE_SECRET_PATTERN(
    NetrcPassword,
    R"re((?i)(?:\b(?:machine|default|login)\s+\S+.*\s|^[+ -]?\s*)password\s+([^\s"'=:]+)(?:\s|$))re")
LARKSPIRE_SECRET_PATTERN(
    AccountKey, R"re((?i)\b(?:Account|SharedAccess)Key\s*=\s*([A-Za-z0-9+/]{20,}={0,2}))re")
LARKSPIRE_SECRET_PATTERN(RegistryAuth, R"re("auth"\s*:\s*"([A-Za-z0-9+/]{8,}={0,2})")re")
LARKSPIRE_SECRET_PATTERN(
    VendorKey,
    R"re(\b(?:hf_[A-Za-z0-9]{30,}|[rs]k_live_[A-Za-z0-9]{20,}|sk-ant-[A-Za-z0-9_-]{20,}|AIza[A-Za-z0-9_-]{35})(?:[^A-Za-z0-9_-]|$))re")
LARKSPIRE_SECRET_PATTERN(
    ChatWebhook,
    R"re((?i)\bhttps://(?:hooks\.slack\.com/(?:services|workflows|triggers)/[A-Za-z0-9_/-]{20,}|(?:ptb\.|canary\.)?discord(?:app)?\.com/api/webhooks/[0-9]{5,}/[A-Za-z0-9_-]{20,}|[a-z0-9-]+\.webhook\.office\.com/webhookb2/[A-Za-z0-9@/_.-]{20,}|outlook\.office\.com/webhook/[A-Za-z0-9@/_.-]{20,}))re")
// A PuTTY private key file: its first line, or the lines that close it.
LARKSPIRE_SECRET_PATTERN(
    PuTTYKey,
    R"re(PuTTY-User-Key-File-[0-9]+:\s*\S|\bPrivate-(?:Lines:\s*[0-9]+|MAC:\s*[0-9a-fA-F]{20,}))re")
// Base64 of an armour line ("-----BEGIN" encodes as "LS0tLS1CRUdJTi"):
// group 1 the run of base64, decoded to see whether a private key opens it.
LARKSPIRE_SECRET_PATTERN(EncodedArmour, R"re(\b(LS0tLS1CRUdJTi[A-Za-z0-9+/]{20,}))re")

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

// A credential value that only stands in for one: a reference to the
// environment or a template ("${DB_PASSWORD}", "%PASS%", "<token>"), a
// masked one, a placeholder word, or the name of what belongs there.
bool placeholderValue(std::string_view value) {
  if (value.empty() || std::string_view("$%{<*[(").find(value.front()) != std::string_view::npos) {
    return true;
  }
  if (hasPlaceholder(value)) return true;
  const std::string lower = base::ToLower(value);
  for (std::string_view word : {"xxx", "***", "{{", "changeme"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  for (std::string_view name : {"password", "passwd", "pass", "pwd", "secret", "token", "user",
                                "username", "none", "null"}) {
    if (lower == name) return true;
  }
  return false;
}

int base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

// The bytes that the base64 text encodes, up to its first character that
// is none of the alphabet (padding included).
std::string decodeBase64(std::string_view text) {
  std::string out;
  uint32_t bits = 0;
  int held = 0;
  for (char c : text) {
    const int d = base64Digit(c);
    if (d < 0) break;
    bits = (bits << 6) | static_cast<uint32_t>(d);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out += static_cast<char>((bits >> held) & 0xFF);
    }
  }
  return out;
}

// Base64 text that decodes to the opening line of a private key.
bool encodedPrivateKey(std::string_view run) {
  const std::string decoded = decodeBase64(run.substr(0, 96));
  return re2::RE2::PartialMatch(decoded, secret_patterns::PrivateKeyBlock());
}

// A registry entry's "auth": the encoding of "user:password".
bool registryLogin(std::string_view value) {
  const std::string decoded = decodeBase64(value);
  const size_t colon = decoded.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= decoded.size()) return false;
  return !placeholderValue(std::string_view(decoded).substr(colon + 1));
}

std::string_view piece(const re2::StringPiece& p) {
  return {p.data(), p.size()};
}

// Whether a text holds the credential of another service (the patterns
// above) inside [from, to); found runs a pattern there.
template <class Found>
bool serviceCredential(std::string_view range, const Found& found) {
  namespace p = secret_patterns;
  re2::StringPiece g[2];
  auto value = [&] { return piece(g[1]); };
  if (range.find("://") != std::string_view::npos) {
    if (found(p::URLPassword(), g, 2) && value().size() >= 3 && !placeholderValue(value())) {
      return true;
    }
    if (found(p::ChatWebhook(), g, 1) && !placeholderValue(piece(g[0]))) return true;
  }
  if (found(p::AuthorizationValue(), g, 2) && !placeholderValue(value())) return true;
  if (found(p::NetrcPassword(), g, 2) && credentialValue({}, value(), {})) return true;
  if (found(p::AccountKey(), g, 2) && !placeholderValue(value())) return true;
  if (range.find("\"auth\"") != std::string_view::npos && found(p::RegistryAuth(), g, 2) &&
      registryLogin(value())) {
    return true;
  }
  return found(p::VendorKey(), g, 1) && !placeholderValue(piece(g[0]));
}

// The code point of the UTF-8 sequence at text[at], and its length; none
// for a byte that does not begin a well-formed sequence.
std::optional<std::pair<uint32_t, size_t>> decodeUTF8(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  size_t n = 0;
  uint32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, cp = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (at + n > text.size()) return std::nullopt;
  for (size_t i = 1; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[at + i]);
    if ((c & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (c & 0x3F);
  }
  static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return std::pair{cp, n};
}

// Characters that show nothing: format characters (zero-width spaces and
// joiners, direction marks and embeddings, the byte order mark, tags),
// fillers, variation selectors and the soft hyphen.
bool invisible(uint32_t cp) {
  static constexpr std::pair<uint32_t, uint32_t> kRanges[] = {
      {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},   {0x061C, 0x061C},
      {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x08E2, 0x08E2},   {0x115F, 0x1160},
      {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},
      {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
      {0xFFA0, 0xFFA0},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
      {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
  };
  for (auto [lo, hi] : kRanges) {
    if (cp >= lo && cp <= hi) return true;
  }
  return false;
}

bool allASCII(std::string_view s) {
  return std::ranges::all_of(s, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The first bytes of the character that holds text[at].
size_t charStart(std::string_view text, size_t at) {
  for (int i = 0; i < 3 && at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; ++i) {
    --at;
  }
  return at;
}

}  // namespace

std::string NormalizeForScan(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      out += text[at++];
      continue;
    }
    auto decoded = decodeUTF8(text, at);
    if (!decoded) {
      out += text[at++];
      continue;
    }
    const auto [cp, n] = *decoded;
    if (cp >= 0xFF01 && cp <= 0xFF5E) {
      out += static_cast<char>(cp - 0xFEE0);  // a full-width form of ASCII
    } else if (cp == 0x3000) {
      out += ' ';  // the ideographic space
    } else if (!invisible(cp)) {
      out.append(text.substr(at, n));
    }
    at += n;
  }
  return out;
}

namespace {

std::optional<SecretRule> matchRules(std::string_view text, size_t from, size_t to) {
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
  if (range.find("Private") != std::string_view::npos ||
      range.find("PuTTY") != std::string_view::npos) {
    if (found(p::PuTTYKey())) return SecretRule::PrivateKey;
  }
  re2::StringPiece run[2];
  if (range.find("LS0tLS1CRUdJTi") != std::string_view::npos && found(p::EncodedArmour(), run, 2) &&
      encodedPrivateKey(piece(run[1]))) {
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
  if (serviceCredential(range, found)) return SecretRule::ServiceCredential;
  re2::StringPiece groups[2];
  if (range.find_first_of(":=") != std::string_view::npos &&
      found(p::AssignedSecret(), groups, 2) &&
      HighEntropyValue(std::string_view(groups[1].data(), groups[1].size()))) {
    return SecretRule::HighEntropy;
  }
  return std::nullopt;
}

}  // namespace

std::optional<SecretRule> MatchSecretRule(std::string_view text, size_t from, size_t to) {
  if (allASCII(text.substr(from, to - from))) return matchRules(text, from, to);
  // The range without its invisible characters and with full-width forms
  // folded, between a few characters of context on each side.
  constexpr size_t kContext = 12;
  const size_t before = charStart(text, from - std::min(from, kContext));
  const size_t after = charStart(text, std::min(text.size(), to + kContext));
  std::string folded = NormalizeForScan(text.substr(before, from - before));
  const size_t start = folded.size();
  folded += NormalizeForScan(text.substr(from, to - from));
  const size_t end = folded.size();
  folded += NormalizeForScan(text.substr(to, after - to));
  return matchRules(folded, start, end);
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

bool TextLooksSecretive(std::string_view raw) {
  if (raw.empty()) return false;
  std::string folded;
  if (!allASCII(raw)) folded = NormalizeForScan(raw);
  const std::string_view text = folded.empty() ? raw : std::string_view(folded);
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

std::vector<std::string> SecretSources(std::string_view text, const std::vector<TextPart>& parts) {
  std::vector<std::string> out;
  size_t first = 0;  // the first part that may still overlap a line
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    while (first < parts.size() && parts[first].End <= at) ++first;
    if (TextLooksSecretive(text.substr(at, end - at))) {
      // The parts on the line whose own text looks secret; all of them when
      // none does alone (the line's secret spans parts).
      std::vector<const TextPart*> on, alone;
      for (size_t i = first; i < parts.size() && parts[i].Begin < end; ++i) {
        const TextPart& part = parts[i];
        if (part.End <= at || part.Source.empty()) continue;
        on.push_back(&part);
        const size_t from = std::max(part.Begin, at), to = std::min(part.End, end);
        if (TextLooksSecretive(text.substr(from, to - from))) alone.push_back(&part);
      }
      for (const TextPart* part : alone.empty() ? on : alone) {
        if (std::ranges::find(out, part->Source) == out.end()) out.push_back(part->Source);
      }
    }
    at = end + 1;
  }
  return out;
}

}  // namespace larkspire::model
