/*
 * Runs git's short status on one repository and turns the text into a RepoStat. statOf settles
 * which executable to run, collects the output and passes it to parsePorcelainBranch, which needs
 * no repository and can be tested on plain strings. The first line gives the branch facts, and the
 * lines after it are counted as changed paths.
 */
#include "projects/stats.h"

#include <charconv>
#include <string>
#include <vector>

#include "base/process.h"
#include "base/strings.h"
#include "git/runner.h"

namespace larkspire::projects {

namespace {

// The integer of text, or 0 when text is not one.
int number(std::string_view text) {
  int n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars stops at the first character that does not fit, so "2junk" parses as 2 with text
  // left over; the end check turns that into 0.
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return n;
}

std::string_view trimChar(std::string_view s, char c) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

}  // namespace

RepoStat parsePorcelainBranch(std::string_view output) {
  RepoStat st;
  std::vector<std::string_view> lines;
  for (size_t start = 0;;) {
    size_t nl = output.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(output.substr(start));
      break;
    }
    lines.push_back(output.substr(start, nl - start));
    start = nl + 1;
  }
  // The split loop pushes the remainder even when it is empty, so front() exists for empty output
  // too.
  std::string_view first = base::TrimSpace(lines.front());
  if (!first.starts_with("## ")) return st;
  std::string_view h = first.substr(3);
  if (h.starts_with("HEAD (no branch)") || h == "HEAD") {
    st.DetachedHead = true;
  } else if (size_t dots = h.find("..."); dots != std::string_view::npos) {
    st.Upstream = true;
    std::string_view after = h.substr(dots + 3);
    // For "main...origin/main [ahead 2, behind 3]" inside becomes "ahead 2, behind 3", whose two
    // parts set Ahead to 2 and Behind to 3. A part such as "gone" matches neither prefix and
    // leaves both at 0.
    if (size_t br = after.find(" ["); br != std::string_view::npos) {
      std::string_view inside = trimChar(after.substr(br + 2), ']');
      for (size_t start = 0; start <= inside.size();) {
        size_t comma = inside.find(',', start);
        if (comma == std::string_view::npos) comma = inside.size();
        std::string_view part = base::TrimSpace(inside.substr(start, comma - start));
        if (part.starts_with("ahead ")) st.Ahead = number(part.substr(6));
        if (part.starts_with("behind ")) st.Behind = number(part.substr(7));
        start = comma + 1;
      }
    }
  }
  for (size_t i = 1; i < lines.size(); ++i) {
    if (!base::TrimSpace(lines[i]).empty()) ++st.Dirty;
  }
  return st;
}

base::Result<RepoStat> statOf(const base::Context& ctx, std::string_view gitBinary,
                              std::string_view path) {
  // Taken before git starts, so a change made while it runs is not older than Read.
  const base::Time read = base::Time::Now();
  std::string binary(gitBinary.empty() ? "git" : gitBinary);
  if (binary.find('/') == std::string::npos) binary = TRY(base::LookPath(binary));
  git::Runner runner;
  runner.Path = binary;
  // The runner keeps inherited repository variables out, pins core.fsmonitor
  // off, never prompts and takes no optional lock.
  std::string out =
      TRY(runner.Output(ctx, {"-C", std::string(path), "-c", "core.quotepath=false", "status",
                              "--porcelain=v1", "-b", "--untracked-files=normal"}));
  RepoStat st = parsePorcelainBranch(out);
  st.Read = read;
  return st;
}

}  // namespace larkspire::projects
