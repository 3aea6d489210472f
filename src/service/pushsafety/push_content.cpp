// The line-by-line content scan of a push: conflict markers and
// secret-looking text in the lines the push adds.

#include "service/pushsafety/push_content.h"

#include <re2/re2.h>

#include <array>
#include <charconv>
#include <cmath>

#include "base/process.h"
#include "base/strings.h"
#include "base/time.h"
#include "git/redact.h"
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

// The secret rules in the order they are tried; a rule's index is its rank.
struct secretRule {
  const std::string& code;
  const std::string& severity;
};
const secretRule kSecretRules[] = {
    {model::push_code::PrivateKey, model::push_severity::Block},
    {model::push_code::AWSKey, model::push_severity::Block},
    {model::push_code::GitHubToken, model::push_severity::Block},
    {model::push_code::SlackToken, model::push_severity::Block},
    {model::push_code::HighEntropy, model::push_severity::Warn},
};

// The rank of the first secret rule with a match inside [from, to) of text,
// or -1. The bytes of text around that range are context only: a match may
// not reach into them, but they decide whether it stands as a whole word.
int secretRank(std::string_view text, size_t from, size_t to) {
  const re2::StringPiece all(text.data(), text.size());
  const std::string_view range = text.substr(from, to - from);
  auto found = [&](const RE2& re, re2::StringPiece* groups = nullptr, int n = 0) {
    return re.Match(all, from, to, RE2::UNANCHORED, groups, n);
  };
  // Cheap substring tests first: most lines hold none of these.
  if (range.find("PRIVATE KEY") != std::string_view::npos && found(patterns::PrivateKeyBlock())) {
    return 0;
  }
  if (hasCloudKeyPrefix(range) && found(patterns::CloudAccessKeyID())) return 1;
  if ((range.find("gh") != std::string_view::npos ||
       range.find("github_pat_") != std::string_view::npos) &&
      found(patterns::GitHubToken())) {
    return 2;
  }
  if (range.find("xox") != std::string_view::npos && found(patterns::SlackToken())) return 3;
  re2::StringPiece groups[2];
  if (range.find_first_of(":=") != std::string_view::npos &&
      found(patterns::AssignedSecret(), groups, 2) &&
      preflightHighEntropy(std::string_view(groups[1].data(), groups[1].size()))) {
    return 4;
  }
  return -1;
}

std::string_view withoutCR(std::string_view line) {
  while (line.ends_with('\r')) line.remove_suffix(1);
  return line;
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
  int rank = secretRank(content, 0, content.size());
  if (rank < 0) return std::nullopt;
  return preflightSecret{kSecretRules[rank].code, kSecretRules[rank].severity};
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
  if (stopped_) return false;
  bool more = pieces(line, 0, true);
  resetLine();
  return more;
}

bool preflightContentScanner::Feed(std::string_view chunk) {
  while (!stopped_ && !chunk.empty()) {
    size_t lf = chunk.find('\n');
    if (lf == std::string_view::npos) {
      // A line that goes on in the next chunk: its complete pieces now, and
      // only what the next piece needs is kept.
      pending_.append(chunk);
      if (!pieces(pending_, held_, false)) return false;
      if (started_ && next_ > held_ + 1) {
        size_t keep = next_ - 1;  // one byte before the next piece is context
        pending_.erase(0, keep - held_);
        held_ = keep;
      }
      return true;
    }
    std::string_view line = chunk.substr(0, lf);
    chunk.remove_prefix(lf + 1);
    if (pending_.empty() && !started_) {
      // The whole line lies in this chunk: examined where it is.
      if (!Line(withoutCR(line))) return false;
      continue;
    }
    pending_.append(line);
    while (pending_.ends_with('\r')) pending_.pop_back();
    bool more = pieces(pending_, held_, true);
    resetLine();
    if (!more) return false;
  }
  return !stopped_;
}

void preflightContentScanner::Finish() {
  if (!stopped_ && (started_ || !pending_.empty())) {
    while (pending_.ends_with('\r')) pending_.pop_back();
    pieces(pending_, held_, true);
  }
  resetLine();
}

bool preflightContentScanner::pieces(std::string_view text, size_t textAt, bool complete) {
  const size_t end = textAt + text.size();
  for (;;) {
    const size_t to = std::min(end, next_ + kPreflightLinePiece);
    const bool last = complete && to == end;
    // A piece is examined once the byte after it (or the line's end) is
    // known, so that a match cut off by the piece's end is not taken for a
    // whole word.
    if (!last && to == end) return true;
    if (!region(text, textAt, next_, to, last)) return false;
    if (last) return true;
    next_ = to - kPreflightPieceOverlap;
  }
}

bool preflightContentScanner::region(std::string_view text, size_t textAt, size_t from, size_t to,
                                     bool last) {
  if (!started_) ++lines_;
  bytes_ += static_cast<int64_t>(to - counted_) + (last ? 1 : 0);
  counted_ = to;
  if (bytes_ > kPreflightMaxContentBytes || lines_ > kPreflightMaxContentLines) return stop();
  if (!started_) {
    started_ = true;
    beginLine(text.substr(0, to - textAt), text);
  } else if (kind_ == lineKind::added) {
    secrets(text, from - textAt, to - textAt);
  }
  if (last) endLine();
  return true;
}

void preflightContentScanner::beginLine(std::string_view line, std::string_view text) {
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
    if (path_.empty() || line_ == 0) return;
    std::string_view marker = preflightConflictMarker(line.substr(1), inside_);
    if (!marker.empty()) {
      kind_ = lineKind::addedDone;
      record(model::push_code::ConflictMarkers, model::push_severity::Warn, marker);
      return;
    }
    kind_ = lineKind::added;
    secrets(text, 1, line.size());
  } else if (line.starts_with(" ")) {
    if (line_ > 0) ++line_;
  }
}

void preflightContentScanner::secrets(std::string_view text, size_t from, size_t to) {
  if (from >= to) return;
  int rank = secretRank(text, from, to);
  if (rank >= 0 && (rank_ < 0 || rank < rank_)) rank_ = rank;
}

void preflightContentScanner::endLine() {
  if (kind_ == lineKind::added && rank_ >= 0) {
    // The finding names the file, the line and the kind, never the text.
    record(kSecretRules[rank_].code, kSecretRules[rank_].severity, {});
  }
  if (kind_ != lineKind::other) ++line_;
}

void preflightContentScanner::resetLine() {
  started_ = false;
  kind_ = lineKind::other;
  rank_ = -1;
  counted_ = 0;
  next_ = 0;
  pending_.clear();
  held_ = 0;
}

bool preflightContentScanner::stop() {
  if (!stopped_) {
    stopped_ = true;
    report_.Truncated = true;
    // What was not read may hold anything: the user has to accept that.
    addPreflightIssue(report_, {model::push_severity::Warn, model::push_code::Incomplete, "", 0,
                                std::string(kPreflightBudgetDetail), 0});
  }
  return false;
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
                               std::string_view from, std::string_view head, bool hasBase,
                               model::PushPreflight& report) {
  preflightContentScanner scanner(report);
  // No external diff drivers or text conversions: the scan reads exactly
  // the bytes the push publishes, and no configured program runs. "--text"
  // shows the bytes of files Git takes for binary (attributes "binary" or
  // "-diff", a NUL byte) as lines like any other; a file whose type changed
  // (a link that became a file) is read too.
  // The chunks reach the scanner whole: the runner's line stream keeps only
  // the first MiB of a line, and the scan must see all of it.
  auto scan = [&](std::vector<std::string> args) {
    return runner.StreamChunks(
        ctx, [&](std::string_view chunk) { return scanner.Feed(chunk); }, [&] { scanner.Finish(); },
        args);
  };
  const std::vector<std::string> diffOptions = {"--no-ext-diff",    "--no-textconv", "--no-color",
                                                "--no-renames",     "--text",        "--unified=0",
                                                "--diff-filter=AMT"};
  const std::string range =
      hasBase ? std::string(from) + ".." + std::string(head) : std::string(head);

  // Every commit of the push is published, not only the end result: a line
  // added by one commit and removed by a later one still leaves with the
  // push. Merges are read below; "--no-merges" also keeps a user's
  // log.diffMerges from adding their diffs here.
  std::vector<std::string> args = {"log", "--format=", "-p", "--no-merges"};
  args.insert(args.end(), diffOptions.begin(), diffOptions.end());
  args.insert(args.end(), {"--end-of-options", range, "--"});
  if (auto err = scan(args)) return classify(ctx, kPreflightOp, err);
  TRY(preflightCancelled(ctx));

  // What a merge itself adds (a hand-made conflict resolution) shows in the
  // diff from the base to head, read when the push holds a merge.
  auto merges =
      runner.Run(ctx, {"rev-list", "--merges", "--max-count=1", "--end-of-options", range, "--"});
  if (merges.Err) return classify(ctx, kPreflightOp, merges.Err);
  if (!base::TrimSpace(merges.Stdout).empty()) {
    args = {"diff"};
    args.insert(args.end(), diffOptions.begin(), diffOptions.end());
    args.insert(args.end(), {"--end-of-options", std::string(from), std::string(head), "--"});
    if (auto err = scan(args)) return classify(ctx, kPreflightOp, err);
  }
  return preflightCancelled(ctx);
}

}  // namespace larkspire::service
