// The line-by-line content scan of a push: conflict markers and
// secret-looking text in the lines the push adds.

#include "service/pushsafety/push_content.h"

#include <re2/re2.h>

#include <array>
#include <charconv>
#include <cmath>

#include "base/strings.h"
#include "service/core/classify.h"
#include "service/pushsafety/patterns.h"
#include "service/pushsafety/push_preflight.h"

namespace larkspire::service {
namespace {

constexpr std::string_view kPlaceholders[] = {
    "example", "placeholder", "changeme", "your_",      "redacted",
    "dummy",   "sample",      "xxxxxxxx", "0123456789",
};

constexpr size_t kMarkerLength = 7;

bool beginsWithRun(std::string_view s, char c) {
  if (s.size() < kMarkerLength) return false;
  for (size_t i = 0; i < kMarkerLength; ++i) {
    if (s[i] != c) return false;
  }
  return true;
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

int octalDigit(char c) {
  return c >= '0' && c <= '7' ? c - '0' : -1;
}

// The inverse of Git's C-style quoting of unusual paths; nothing when text
// is not exactly one well-formed quoted string.
std::optional<std::string> unquoteGitPath(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
  std::string out;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    char c = text[i];
    if (c == '"') return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i + 1 >= text.size()) return std::nullopt;
    switch (char e = text[i]) {
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'v':
        out += '\v';
        break;
      case 'f':
        out += '\f';
        break;
      case 'r':
        out += '\r';
        break;
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      default: {
        if (i + 3 >= text.size()) return std::nullopt;
        int d0 = octalDigit(e), d1 = octalDigit(text[i + 1]), d2 = octalDigit(text[i + 2]);
        if (d0 < 0 || d1 < 0 || d2 < 0 || d0 > 3) return std::nullopt;
        out += static_cast<char>(d0 * 64 + d1 * 8 + d2);
        i += 2;
      }
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> preflightDiffPath(std::string_view text) {
  std::string_view trimmed = base::TrimSpace(text);
  if (trimmed.empty() || trimmed == "/dev/null") return std::nullopt;
  std::string path(trimmed);
  if (trimmed.front() == '"') {
    if (auto unquoted = unquoteGitPath(trimmed)) path = std::move(*unquoted);
  }
  if (path.starts_with("b/")) path.erase(0, 2);
  return path;
}

std::optional<int64_t> preflightHunkStart(std::string_view header) {
  re2::StringPiece start;
  if (!RE2::PartialMatch(re2::StringPiece(header.data(), header.size()), patterns::HunkHeader(),
                         &start)) {
    return std::nullopt;
  }
  int64_t line = 0;
  auto [end, ec] = std::from_chars(start.data(), start.data() + start.size(), line);
  if (ec != std::errc() || end != start.data() + start.size()) return std::nullopt;
  return line;
}

std::string_view preflightConflictMarker(std::string_view content, bool& inside) {
  if (beginsWithRun(content, '<')) {
    inside = true;
    return "<<<<<<<";
  }
  if (inside && beginsWithRun(content, '=')) return "=======";
  if (beginsWithRun(content, '>')) {
    inside = false;
    return ">>>>>>>";
  }
  return {};
}

std::optional<preflightSecret> preflightSecretMatch(std::string_view content) {
  using namespace model;
  const re2::StringPiece text(content.data(), content.size());
  // Cheap substring tests first: most lines hold none of these.
  if (content.find("PRIVATE KEY") != std::string_view::npos &&
      RE2::PartialMatch(text, patterns::PrivateKeyBlock())) {
    return preflightSecret{push_code::PrivateKey, push_severity::Block};
  }
  if (hasCloudKeyPrefix(content) && RE2::PartialMatch(text, patterns::CloudAccessKeyID())) {
    return preflightSecret{push_code::AWSKey, push_severity::Block};
  }
  if ((content.find("gh") != std::string_view::npos ||
       content.find("github_pat_") != std::string_view::npos) &&
      RE2::PartialMatch(text, patterns::GitHubToken())) {
    return preflightSecret{push_code::GitHubToken, push_severity::Block};
  }
  if (content.find("xox") != std::string_view::npos &&
      RE2::PartialMatch(text, patterns::SlackToken())) {
    return preflightSecret{push_code::SlackToken, push_severity::Block};
  }
  re2::StringPiece value;
  if (content.find_first_of(":=") != std::string_view::npos &&
      RE2::PartialMatch(text, patterns::AssignedSecret(), &value) &&
      preflightHighEntropy(std::string_view(value.data(), value.size()))) {
    return preflightSecret{push_code::HighEntropy, push_severity::Warn};
  }
  return std::nullopt;
}

bool preflightHighEntropy(std::string_view value) {
  if (value.size() < 20) return false;
  const std::string lower = base::ToLower(value);
  for (auto word : kPlaceholders) {
    if (lower.find(word) != std::string::npos) return false;
  }
  return preflightShannon(value) >= 3.5;
}

double preflightShannon(std::string_view text) {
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

bool preflightContentScanner::Line(std::string_view line) {
  bytes_ += static_cast<int64_t>(line.size()) + 1;
  ++lines_;
  if (bytes_ > kPreflightMaxContentBytes || lines_ > kPreflightMaxContentLines) {
    report_.Truncated = true;
    return false;
  }
  if (line.starts_with("diff --git ")) {
    path_.clear();
    line_ = 0;
    inside_ = false;
    header_ = true;
  } else if (header_ && line.starts_with("+++ ")) {
    // Only in a file's header: inside a hunk this is an added line whose
    // content begins with "++ ".
    path_ = preflightDiffPath(line.substr(4)).value_or("");
    line_ = 0;
    inside_ = false;
  } else if (line.starts_with("@@ ")) {
    header_ = false;
    if (auto start = preflightHunkStart(line)) line_ = *start;
  } else if (line.starts_with("+")) {
    if (!path_.empty() && line_ != 0) {
      addedLine(line.substr(1));
      ++line_;
    }
  } else if (line.starts_with(" ")) {
    if (line_ > 0) ++line_;
  }
  return true;
}

void preflightContentScanner::addedLine(std::string_view content) {
  std::string_view marker = preflightConflictMarker(content, inside_);
  if (!marker.empty()) {
    record(model::push_code::ConflictMarkers, model::push_severity::Warn, marker);
  } else if (auto secret = preflightSecretMatch(content)) {
    // The finding names the file, the line and the kind, never the text.
    record(secret->Code, secret->Severity, {});
  }
}

void preflightContentScanner::record(const std::string& code, const std::string& severity,
                                     std::string_view detail) {
  auto it = findings_.find(path_);
  if (it == findings_.end()) it = findings_.emplace(path_, 0).first;
  if (it->second >= kPreflightMaxFindingsPerPath) {
    report_.Truncated = true;
    return;
  }
  ++it->second;
  addPreflightIssue(report_, {severity, code, path_, line_, std::string(detail), 0});
}

base::Err preflightScanContent(const base::Context& ctx, const git::Runner& runner,
                               std::string_view from, std::string_view head,
                               model::PushPreflight& report) {
  preflightContentScanner scanner(report);
  // No external diff drivers or text conversions: the scan reads exactly
  // the bytes the push publishes, and no configured program runs.
  auto err = runner.StreamStdout(
      ctx, [&](std::string_view line) { return scanner.Line(line); },
      {"diff", "--no-ext-diff", "--no-textconv", "--no-color", "--no-renames", "--unified=0",
       "--diff-filter=AM", "--end-of-options", std::string(from), std::string(head), "--"});
  if (err) return classify(ctx, kPreflightOp, err);
  return preflightCancelled(ctx);
}

}  // namespace larkspire::service
