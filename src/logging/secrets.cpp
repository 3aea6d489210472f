#include "logging/secrets.h"

#include <re2/re2.h>

#include <array>

#include "base/url_credentials.h"

namespace larkspire::logging {
namespace {

struct Rule {
  const char* pattern;
  const char* rewrite;
};

// Names whose value is a secret: "token", "access_token", "GITHUB_TOKEN",
// "client_secret", "password", "api-key", "AWS_SECRET_ACCESS_KEY", …
#define SECRET_NAME \
  R"([a-z0-9_.\-]*(?:token|secret|password|passwd|(?:api|access|secret)[_\-]?key))"

// Applied in this order. Every rule keeps what names the secret and replaces
// only the secret itself, so a masked text masks to itself.
constexpr std::array kRules = {
    // A private key block, up to its END line; a block cut off ends where the
    // JSON string holding it ends, or with the text.
    Rule{R"((?s)-----BEGIN [A-Z0-9 ]*PRIVATE KEY[A-Z0-9 ]*-----)"
         R"((?:.*?-----END [A-Z0-9 ]*PRIVATE KEY[A-Z0-9 ]*-----|[^"]*))",
         "***"},
    // "Authorization: Bearer x", "authorization=Basic x", "Proxy-Authorization: x".
    Rule{R"((?i)(authorization\\?["']?[ \t]*[:=][ \t]*\\?["']?[ \t]*)"
         R"((?:(?:bearer|basic|token|digest|negotiate|bot)[ \t]+)?)[^\s"'\\,;]+)",
         R"(\1***)"},
    // A bearer token on its own ("using Bearer eyJhbGciOi…"), also after an
    // escaped line break of a JSON string ("\nBearer …"); short words after
    // "bearer" are ordinary text.
    Rule{R"((?i)((?:\b|\\[nrt])bearer[ \t]+)[A-Za-z0-9\-._~+/]{8,}=*)", R"(\1***)"},
    // name=value, as in query strings, command lines and text log lines.
    Rule{R"((?i)()" SECRET_NAME R"(=\\?"?)[^\s&"'\\,;<>]+)", R"(\1***)"},
    // An option and its value as two words ("--api-key sk-…", "-token t");
    // a value that begins with "-" is the next option.
    Rule{R"((?i)((?:^|[^a-z0-9_.\-])--?)" SECRET_NAME
         R"([ \t]+\\?["']?)[^\s\-"'\\,;<>][^\s"'\\,;<>]*)",
         R"(\1***)"},
    // "Name: value" of a header or a YAML line whose name joins words to the
    // secret ("X-Auth-Token: t", "PRIVATE-TOKEN: t", "api_key: k"); a lone
    // word ("invalid token: expired") is ordinary text.
    Rule{R"((?i)(\b(?:[a-z0-9]+[_\-])*(?:[a-z0-9]+[_\-](?:token|secret|password|passwd))"
         R"(|(?:api|access|secret)[_\-]key))"
         R"([ \t]*:[ \t]*["']?)[^\s"'\\,;<>]+)",
         R"(\1***)"},
    // "name": "value" in JSON, also escaped inside another JSON string.
    Rule{R"((?i)(\\?")" SECRET_NAME R"(\\?"[ \t]*:[ \t]*\\?")[^"\\]+)", R"(\1***)"},
    // Access tokens of known shapes.
    Rule{
        R"(\b(?:gh[pousr]_[A-Za-z0-9]{20,}|github_pat_[A-Za-z0-9_]{20,})"
        R"(|glpat-[A-Za-z0-9_\-]{20,}|xox[abeprs]-[A-Za-z0-9\-]{10,}|(?:AKIA|ASIA)[A-Z0-9]{16}\b)"
        // API keys of payment and AI services: "sk-live-…", "sk_test_…",
        // "sk-proj-…", "sk-ant-…", and a bare "sk-" with a long key.
        R"(|sk[\-_](?:live|test|proj|ant|svcacct|admin)[\-_][A-Za-z0-9_\-]{8,}|sk-[A-Za-z0-9]{32,}))",
        "***"},
};

#undef SECRET_NAME

re2::RE2::Options patternOptions() {
  re2::RE2::Options opts;
  // Byte-wise: log files and crash reports may hold invalid UTF-8.
  opts.set_encoding(re2::RE2::Options::EncodingLatin1);
  opts.set_log_errors(false);
  return opts;
}

const std::array<const re2::RE2*, kRules.size()>& compiled() {
  static const auto patterns = [] {
    const re2::RE2::Options opts = patternOptions();
    std::array<const re2::RE2*, kRules.size()> out{};
    for (std::size_t i = 0; i < kRules.size(); ++i) {
      out[i] = new re2::RE2(kRules[i].pattern, opts);  // lives for the process
    }
    return out;
  }();
  return patterns;
}

// Every rule in one pattern: one pass tells whether any rule can match, so
// the text of most records is looked at once.
const re2::RE2& anyRule() {
  static const re2::RE2* pattern = [] {
    std::string all;
    for (const Rule& rule : kRules) {
      if (!all.empty()) all += '|';
      all += "(?:";
      all += rule.pattern;
      all += ')';
    }
    return new re2::RE2(all, patternOptions());  // lives for the process
  }();
  return *pattern;
}

}  // namespace

bool MayHoldSecret(std::string_view text) {
  // A pattern that failed to build answers "maybe": masking then runs in full.
  const re2::RE2& any = anyRule();
  return !any.ok() || base::MayHoldURLCredentials(text) || re2::RE2::PartialMatch(text, any);
}

std::string MaskSecrets(std::string_view text) {
  if (!MayHoldSecret(text)) return std::string(text);
  std::string out = base::MaskURLCredentials(text);
  const auto& patterns = compiled();
  for (std::size_t i = 0; i < kRules.size(); ++i) {
    re2::RE2::GlobalReplace(&out, *patterns[i], kRules[i].rewrite);
  }
  return out;
}

}  // namespace larkspire::logging
