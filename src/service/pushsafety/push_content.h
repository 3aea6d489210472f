#pragma once

// The content scan of a push: the lines a push adds, read from one streamed
// diff, checked for conflict markers left in files and for text that looks
// like a secret. Findings go into the push report with the file and line
// only; the matched text itself is never recorded or logged.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"
#include "model/push_safety.h"

namespace larkspire::service {

// Reading stops after this many bytes (each line counted with one byte for
// its end) or lines of the diff. A scan stopped there is not clean: it
// records a warning the user must accept (kPreflightBudgetDetail).
inline constexpr int64_t kPreflightMaxContentBytes = 32 * 1024 * 1024;
inline constexpr int64_t kPreflightMaxContentLines = 400'000;
// Findings recorded for one file; more are dropped.
inline constexpr int kPreflightMaxFindingsPerPath = 20;
// Lines longer than a piece are examined in pieces that overlap by
// kPreflightPieceOverlap bytes, far more than the longest pattern (a
// fine-grained token of 266 characters), so no match is lost at a cut.
inline constexpr size_t kPreflightLinePiece = 1 << 20;
inline constexpr size_t kPreflightPieceOverlap = 4096;
// Detail of the "push_preflight_incomplete" warning of a scan that stopped at
// its budget.
inline constexpr std::string_view kPreflightBudgetDetail = "budget";
// Detail of the "push_preflight_incomplete" warning of a UTF-16 file that
// could not be decoded (its path names it).
inline constexpr std::string_view kPreflightUTF16Detail = "utf-16";

// The path of a "+++ " line (the text after it): unquoted when Git quoted
// it, without its "b/"; nothing for "/dev/null" or an empty name.
std::optional<std::string> preflightDiffPath(std::string_view text);

// The first new-side line of a unified hunk header; nothing for a header of
// another form.
std::optional<int64_t> preflightHunkStart(std::string_view header);

// The conflict marker an added line begins with ("<<<<<<<", "=======" while
// inside a conflict, ">>>>>>>"), or empty; updates inside.
std::string_view preflightConflictMarker(std::string_view content, bool& inside);

struct preflightSecret {
  std::string Code;      // one of model::push_code
  std::string Severity;  // one of model::push_severity
};

// The first secret rule an added line matches: private key, cloud access
// key id, GitHub token, Slack token, then a high-entropy value assigned to a
// credential-like name.
std::optional<preflightSecret> preflightSecretMatch(std::string_view content);

// A value of at least 20 bytes with no placeholder word and an entropy of at
// least 3.5 bits per byte.
bool preflightHighEntropy(std::string_view value);

// Shannon entropy in bits per byte; 0 for an empty text.
double preflightShannon(std::string_view text);

// The text of a file in UTF-16 (a byte order mark, or every other byte NUL
// as in text of the Latin range) as UTF-8; nothing when the bytes are not
// recognisably UTF-16. Unpaired surrogates or an odd byte count leave
// decoded false: such text cannot be read.
struct preflightUTF16 {
  bool found = false;
  bool decoded = false;
  std::string text;
};
preflightUTF16 preflightDecodeUTF16(std::string_view bytes);

// A file whose added lines held NUL bytes: possibly UTF-16 text, read again
// whole once the diff is done. The blobs are full object ids; the old one is
// all zeros for a file the commit added.
struct preflightNulFile {
  std::string path;
  std::string oldBlob;
  std::string newBlob;
};

// The scanner's state over one diff, fed line by line or as raw output.
class preflightContentScanner {
 public:
  explicit preflightContentScanner(model::PushPreflight& report) : report_(report) {}

  // Examines one whole line (line end removed), a long one in pieces; false
  // once the budget is spent (the report then holds the budget warning and
  // is marked truncated; the rest is not examined).
  bool Line(std::string_view line);
  // Examines raw output as it arrives: lines are cut at LF (a CR before it
  // dropped), and a line longer than a piece is examined piece by piece
  // without being held whole. False once the budget is spent.
  bool Feed(std::string_view chunk);
  // Ends the last line when the output did not end with LF. Line and Feed
  // are not mixed on one scanner.
  void Finish();

  int64_t LinesRead() const { return lines_; }

  // Between these calls every line is plain text (a message, a decoded
  // file) under place, numbered from 1, and only the secret rules apply.
  void BeginText(std::string place);
  void EndText();

  // Files of the diff whose added lines held NUL bytes, each blob once.
  const std::vector<preflightNulFile>& NulFiles() const { return nulFiles_; }

 private:
  // Which rule a line follows, decided by its beginning.
  enum class lineKind { other, added, addedDone };

  // text holds bytes of the current line from byte textAt on. pieces
  // examines the pieces it completes (all of them when the line is
  // complete); region counts one piece, [from, to), into the budget and
  // examines it, the bytes of text around it serving as context.
  bool pieces(std::string_view text, size_t textAt, bool complete);
  bool region(std::string_view text, size_t textAt, size_t from, size_t to, bool last);
  // line is the line's first piece, text that piece with its context.
  void beginLine(std::string_view line, std::string_view text);
  void secrets(std::string_view text, size_t from, size_t to);
  void endLine();
  void resetLine();
  bool stop();
  void record(const std::string& code, const std::string& severity, std::string_view detail);

  model::PushPreflight& report_;
  int64_t bytes_ = 0;
  int64_t lines_ = 0;
  bool stopped_ = false;
  std::string path_;
  int64_t line_ = 0;               // next new-side line; 0 until a hunk header sets it
  bool header_ = false;            // between "diff --git" and the file's first hunk
  bool inside_ = false;            // an opening conflict marker has no closing one yet
  bool text_ = false;              // reading plain text (BeginText)
  std::string oldBlob_, newBlob_;  // of the current file, from its "index" line
  std::vector<preflightNulFile> nulFiles_;
  std::map<std::string, int, std::less<>> findings_;
  // The findings reported so far: a push holding a merge is read twice (its
  // commits, then the merge's whole diff), and a line read twice is one finding.
  std::set<std::tuple<std::string, std::string, int64_t, std::string>> reported_;

  // The line being read.
  bool started_ = false;  // its first piece is examined
  lineKind kind_ = lineKind::other;
  int rank_ = -1;       // the first secret rule it matched so far; -1 none
  size_t counted_ = 0;  // bytes of it counted into the budget
  size_t next_ = 0;     // where its next piece begins
  // Raw output of a line that spans chunks, from byte held_ of the line.
  std::string pending_;
  size_t held_ = 0;
};

// Scans a message (of a commit or tag) under place into report, as text
// whose every line is new.
void preflightScanMessage(std::string_view place, std::string_view message,
                          model::PushPreflight& report);

// Scans the lines that every commit from `from` (the empty tree when
// hasBase is false: every commit of head) to head adds, in added and
// modified files, and their messages, into report; with a merge among them,
// the diff from `from` to head too. A file in UTF-16 is decoded and its new
// lines scanned; one that cannot be decoded is reported unread. A failed command is classified; a
// cancelled context gives cancelled; reaching the budget is no error.
base::Err preflightScanContent(const base::Context& ctx, const git::Runner& runner,
                               std::string_view from, std::string_view head, bool hasBase,
                               model::PushPreflight& report);

}  // namespace larkspire::service
