// The line-by-line content scan of a push: conflict markers and
// secret-looking text in the lines the push adds.

#include "service/pushsafety/push_content.h"

#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <set>
#include <string>

#include "base/process.h"
#include "base/strings.h"
#include "base/time.h"
#include "git/redact.h"
#include "model/secrets.h"
#include "service/core/classify.h"
#include "service/pushsafety/patterns.h"
#include "service/pushsafety/push_preflight.h"

namespace larkspire::service {
namespace {

constexpr size_t kMarkerLength = 7;

bool beginsWithRun(std::string_view s, char c) {
  if (s.size() < kMarkerLength) return false;
  for (size_t i = 0; i < kMarkerLength; ++i) {
    if (s[i] != c) return false;
  }
  return true;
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
    {model::push_code::ServiceCredential, model::push_severity::Block},
    {model::push_code::HighEntropy, model::push_severity::Warn},
};

// The rank of the first secret rule with a match inside [from, to) of text,
// or -1; the bytes of text around that range are context only.
int secretRank(std::string_view text, size_t from, size_t to) {
  const auto rule = model::MatchSecretRule(text, from, to);
  return rule ? static_cast<int>(*rule) : -1;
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

void appendUTF8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Bytes of a file's start looked at for the NUL pattern of UTF-16.
constexpr size_t kUTF16Probe = 4096;

// The lines of text, a final line feed ending the last one, CRs before line
// feeds dropped.
std::vector<std::string_view> textLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    lines.push_back(withoutCR(line));
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

// Splits the output of "log -z --format=%H%n%B" into one text per commit.
class messageSplitter {
 public:
  explicit messageSplitter(preflightContentScanner& scanner) : scanner_(scanner) {}

  bool Feed(std::string_view chunk) {
    while (!chunk.empty()) {
      if (inHash_) {
        const size_t lf = chunk.find('\n');
        hash_.append(chunk.substr(0, lf));
        if (lf == std::string_view::npos) return true;
        chunk.remove_prefix(lf + 1);
        inHash_ = false;
        scanner_.BeginText("commit " + hash_.substr(0, 12));
        hash_.clear();
        continue;
      }
      const size_t nul = chunk.find('\0');
      if (!scanner_.Feed(chunk.substr(0, nul))) return false;
      if (nul == std::string_view::npos) return true;
      end();
      chunk.remove_prefix(nul + 1);
    }
    return true;
  }
  void Finish() {
    if (!inHash_) end();
  }

 private:
  void end() {
    scanner_.Finish();
    scanner_.EndText();
    inHash_ = true;
  }

  preflightContentScanner& scanner_;
  std::string hash_;
  bool inHash_ = true;
};

}  // namespace

preflightUTF16 preflightDecodeUTF16(std::string_view bytes) {
  preflightUTF16 out;
  bool little = true;
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    little = bytes[0] == '\xFF';
    bytes.remove_prefix(2);
  } else {
    // Every other byte NUL, the others not: Latin text in UTF-16.
    const size_t n = std::min(bytes.size(), kUTF16Probe) & ~size_t{1};
    if (n == 0) return out;
    size_t evenNul = 0, oddNul = 0;
    for (size_t i = 0; i < n; i += 2) {
      evenNul += bytes[i] == '\0';
      oddNul += bytes[i + 1] == '\0';
    }
    const size_t pairs = n / 2;
    if (oddNul == pairs && evenNul == 0) {
      little = true;
    } else if (evenNul == pairs && oddNul == 0) {
      little = false;
    } else {
      return out;
    }
  }
  out.found = true;
  if (bytes.size() % 2 != 0) return out;
  auto unit = [&](size_t i) -> uint32_t {
    const auto lo = static_cast<unsigned char>(bytes[little ? i : i + 1]);
    const auto hi = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
    return static_cast<uint32_t>(hi) << 8 | lo;
  };
  out.text.reserve(bytes.size() / 2);
  for (size_t i = 0; i < bytes.size(); i += 2) {
    uint32_t u = unit(i);
    if (u >= 0xDC00 && u <= 0xDFFF) return out;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 2 >= bytes.size()) return out;
      const uint32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return out;
      u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    appendUTF8(out.text, u);
  }
  out.decoded = true;
  return out;
}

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
  return model::HighEntropyValue(value);
}

double preflightShannon(std::string_view text) {
  return model::ShannonEntropy(text);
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

void preflightContentScanner::BeginText(std::string place) {
  path_ = std::move(place);
  line_ = 1;
  header_ = false;
  inside_ = false;
  text_ = true;
}

void preflightContentScanner::EndText() {
  path_.clear();
  line_ = 0;
  text_ = false;
}

void preflightContentScanner::beginLine(std::string_view line, std::string_view text) {
  if (text_) {
    kind_ = lineKind::added;
    secrets(text, 0, line.size());
    return;
  }
  if (line.starts_with("diff --git ")) {
    oldBlob_.clear();
    newBlob_.clear();
    path_.clear();
    line_ = 0;
    inside_ = false;
    header_ = true;
  } else if (header_ && line.starts_with("index ")) {
    // "index <old>..<new>" and the mode when it did not change.
    std::string_view ids = line.substr(6);
    ids = ids.substr(0, ids.find(' '));
    if (size_t dots = ids.find(".."); dots != std::string_view::npos) {
      oldBlob_ = ids.substr(0, dots);
      newBlob_ = ids.substr(dots + 2);
    }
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
    if (line.find('\0') != std::string_view::npos && !newBlob_.empty() &&
        std::ranges::none_of(nulFiles_, [&](const auto& f) { return f.newBlob == newBlob_; })) {
      nulFiles_.push_back({path_, oldBlob_, newBlob_});
    }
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
  if (!reported_.emplace(code, path_, line_, std::string(detail)).second) return;
  auto it = findings_.find(path_);
  if (it == findings_.end()) it = findings_.emplace(path_, 0).first;
  if (it->second >= kPreflightMaxFindingsPerPath) {
    report_.Truncated = true;
    return;
  }
  ++it->second;
  addPreflightIssue(report_, {severity, code, path_, line_, std::string(detail), 0});
}

void preflightScanMessage(std::string_view place, std::string_view message,
                          model::PushPreflight& report) {
  preflightContentScanner scanner(report);
  scanner.BeginText(std::string(place));
  scanner.Feed(message);
  scanner.Finish();
}

namespace {

// Scans the lines of a UTF-16 file that its old version lacks; one that
// cannot be decoded, or is too large to hold, is reported unread.
base::Err scanUTF16File(const base::Context& ctx, const git::Runner& runner,
                        const preflightNulFile& file, preflightContentScanner& scanner,
                        model::PushPreflight& report) {
  auto unread = [&] {
    addPreflightIssue(report, {model::push_severity::Warn, model::push_code::Incomplete, file.path,
                               0, std::string(kPreflightUTF16Detail), 0});
  };
  auto text = [&](const std::string& blob) -> base::Result<preflightUTF16> {
    if (blob.empty() || blob.find_first_not_of('0') == std::string::npos) return preflightUTF16{};
    auto size = runner.Output(ctx, {"cat-file", "-s", blob});
    if (!size) return base::Fail(size.error());
    const std::string_view digits = base::TrimSpace(*size);
    int64_t bytes = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), bytes);
    if (ec != std::errc() || bytes > kPreflightMaxContentBytes) {
      return preflightUTF16{.found = true, .decoded = false, .text = {}};
    }
    auto content = runner.Output(ctx, {"cat-file", "blob", blob});
    if (!content) return base::Fail(content.error());
    return preflightDecodeUTF16(*content);
  };
  const preflightUTF16 now = TRY(text(file.newBlob));
  if (!now.found) return nullptr;  // binary: its bytes were read as lines
  if (!now.decoded) {
    unread();
    return nullptr;
  }
  const preflightUTF16 before = TRY(text(file.oldBlob));
  std::multiset<std::string_view> old;
  for (auto line : textLines(before.text)) old.insert(line);
  scanner.BeginText(file.path);
  for (auto line : textLines(now.text)) {
    // A line the old version had is not new: only its number counts.
    auto it = old.find(line);
    const bool kept = it != old.end();
    if (kept) old.erase(it);
    if (!scanner.Line(kept ? std::string_view() : line)) break;
  }
  scanner.EndText();
  return nullptr;
}

}  // namespace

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
  const std::vector<std::string> diffOptions = {"--full-index", "--no-ext-diff",    "--no-textconv",
                                                "--no-color",   "--no-renames",     "--text",
                                                "--unified=0",  "--diff-filter=AMT"};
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
  TRY(preflightCancelled(ctx));

  // Text in UTF-16 shows in the diff as bytes with NULs between them, which
  // no rule matches: such files are decoded and read again.
  for (const preflightNulFile& file : scanner.NulFiles()) {
    if (auto err = scanUTF16File(ctx, runner, file, scanner, report)) {
      return classify(ctx, kPreflightOp, err);
    }
    TRY(preflightCancelled(ctx));
  }

  // The messages leave with the commits, merges' included.
  messageSplitter messages(scanner);
  if (auto err = runner.StreamChunks(
          ctx, [&](std::string_view chunk) { return messages.Feed(chunk); },
          [&] { messages.Finish(); },
          {"log", "-z", "--format=%H%n%B", "--end-of-options", range, "--"})) {
    return classify(ctx, kPreflightOp, err);
  }
  return preflightCancelled(ctx);
}

}  // namespace larkspire::service
