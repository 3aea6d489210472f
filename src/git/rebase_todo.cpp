#include "git/rebase_todo.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"
#include "git/operation.h"
#include "git/parse_util.h"

namespace larkspire::git {
namespace {

// Full word first, then its letter. A word outside the table, such as "exec", cannot be set,
// though a line that already starts with it still counts as an entry.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kTodoCommands = {{
    {"pick", "p"},
    {"reword", "r"},
    {"edit", "e"},
    {"squash", "s"},
    {"fixup", "f"},
    {"drop", "d"},
}};

// How many nested prefixes autosquash strips after the outermost one.
constexpr int kMoreAutosquashPrefixes = 8;

bool isEntry(std::string_view line) {
  std::string_view t = base::TrimSpace(line);
  return !t.empty() && !t.starts_with('#');
}

// The lines of text as strings of their own, for editing in place.
std::vector<std::string> ownedLines(std::string_view text) {
  const std::vector<std::string_view> lines = splitLines(text);
  return {lines.begin(), lines.end()};
}

std::vector<size_t> entryPositions(const std::vector<std::string>& lines) {
  std::vector<size_t> at;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (isEntry(lines[i])) at.push_back(i);
  }
  return at;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The first white-space-separated field of s (trimmed) and what follows it,
// trimmed.
std::pair<std::string_view, std::string_view> firstField(std::string_view s) {
  s = base::TrimSpace(s);
  size_t end = 0;
  while (end < s.size() && !isBlank(s[end])) ++end;
  return {s.substr(0, end), base::TrimSpace(s.substr(end))};
}

// One parsed entry. rest keeps a leading "#" and subject drops it, so render puts the "#" back
// while autosquash compares bare subjects.
struct todoEntry {
  std::string raw;
  std::string cmd;
  std::string sha;
  std::string rest;
  std::string subject;

  std::string render() const {
    // A one-word line such as "break" has no second field to rebuild from, so it is returned as
    // read.
    if (sha.empty()) return raw;
    return rest.empty() ? cmd + " " + sha : cmd + " " + sha + " " + rest;
  }
};

todoEntry parseEntry(std::string_view line) {
  todoEntry e;
  e.raw = std::string(base::TrimSpace(line));
  // The fields are views into e.raw, which must be filled first and left alone until they are
  // copied.
  auto [cmd, afterCmd] = firstField(e.raw);
  auto [sha, rest] = firstField(afterCmd);
  e.cmd = base::ToLower(cmd);
  e.sha = std::string(sha);
  e.rest = std::string(rest);
  // A todo line may carry the subject behind a "#".
  e.subject = rest.starts_with('#') ? std::string(base::TrimSpace(rest.substr(1))) : e.rest;
  return e;
}

std::string todoPath(const Runner& runner, const base::Context& ctx) {
  std::string dir = AbsoluteGitDir(runner, ctx);
  return dir.empty() ? std::string() : base::JoinPath(dir, "rebase-merge/git-rebase-todo");
}

// Reads the todo file, hands its text to edit and writes the result back
// whole, through a temporary file renamed over it, with the file's own mode.
// Nothing is written when edit fails or asks not to write (returns nullopt).
template <typename Edit>
base::Err editTodo(const Runner& runner, const base::Context& ctx, Edit&& edit) {
  TRY(ctx.Err());
  const std::string path = todoPath(runner, ctx);
  if (path.empty()) return ErrNoGitDir;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return ErrNoTodo;
  const std::string text = TRY(base::ReadFile(path));
  std::optional<std::string> changed = TRY(edit(text));
  if (!changed) return nullptr;
  // The mask drops the file type bits of st_mode and leaves the permission and special bits.
  return base::WriteFileAtomic(path, *changed, st.st_mode & 07777);
}

}  // namespace

base::Result<std::string> NormalizeTodoCommand(std::string_view command) {
  const std::string word = base::ToLower(base::TrimSpace(command));
  for (const auto& [full, letter] : kTodoCommands) {
    if (word == full || word == letter) return std::string(full);
  }
  return base::Fail(ErrTodoCommand);
}

base::Result<std::string> rewriteTodoCommand(std::string_view text, int64_t index,
                                             std::string_view command) {
  const std::string word = TRY(NormalizeTodoCommand(command));
  std::vector<std::string> lines = ownedLines(text);
  const std::vector<size_t> at = entryPositions(lines);
  if (index < 0 || index >= static_cast<int64_t>(at.size())) return base::Fail(ErrTodoIndex);
  std::string& line = lines[at[index]];
  // rest points into line, so the new text is built as a separate string before it replaces the
  // old one. Entry "  pick c3 C" with "s" becomes "squash c3 C".
  const std::string_view rest = firstField(line).second;
  line = rest.empty() ? word : word + " " + std::string(rest);
  return base::Join(lines, "\n");
}

base::Result<std::string> moveTodoAt(std::string_view text, int64_t index, int64_t delta) {
  if (index < 0 || (delta != -1 && delta != 1)) return base::Fail(ErrTodoMove);
  std::vector<std::string> lines = ownedLines(text);
  const std::vector<size_t> at = entryPositions(lines);
  const auto n = static_cast<int64_t>(at.size());
  if (index >= n) return base::Fail(ErrTodoIndex);
  const int64_t target = index + delta;
  if (target < 0 || target >= n) return base::Fail(ErrTodoMove);
  std::swap(lines[at[index]], lines[at[target]]);
  return base::Join(lines, "\n");
}

base::Result<std::string> reorderTodoAt(std::string_view text, int64_t source, int64_t target) {
  std::vector<std::string> lines = ownedLines(text);
  const std::vector<size_t> at = entryPositions(lines);
  const auto n = static_cast<int64_t>(at.size());
  if (source < 0 || source >= n) return base::Fail(ErrTodoIndex);
  target = std::clamp<int64_t>(target, 0, n);
  // target names the gap before an entry, so source and source + 1 both mean the place it already
  // holds.
  if (target == source || target == source + 1) return std::string(text);

  std::vector<std::string> entries;
  entries.reserve(at.size());
  for (size_t pos : at) entries.push_back(lines[pos]);
  std::string moving = std::move(entries[source]);
  entries.erase(entries.begin() + source);
  // Erasing source shifts later entries down by one, so a later target is lowered too: moving A of
  // ABCD to target 3 leaves BCD and inserts at 2, giving BCAD.
  entries.insert(entries.begin() + (source < target ? target - 1 : target), std::move(moving));
  for (size_t i = 0; i < at.size(); ++i) lines[at[i]] = std::move(entries[i]);
  return base::Join(lines, "\n");
}

AutosquashTarget autosquashTarget(std::string_view subject) {
  subject = base::TrimSpace(subject);
  // Only the prefix is compared without case; the target keeps its case.
  const std::string lower = base::ToLower(subject.substr(0, 7));
  if (lower.starts_with("fixup!")) {
    return {std::string(base::TrimSpace(subject.substr(6))), "fixup", true};
  }
  if (lower.starts_with("squash!")) {
    return {std::string(base::TrimSpace(subject.substr(7))), "squash", true};
  }
  return {};
}

AutosquashTodo autosquashTodo(std::string_view text) {
  std::vector<todoEntry> entries;
  for (const std::string& line : ownedLines(text)) {
    if (isEntry(line)) entries.push_back(parseEntry(line));
  }
  std::vector<std::vector<todoEntry>> attached(entries.size());
  std::vector<bool> moved(entries.size(), false);
  int64_t count = 0;

  for (size_t j = 0; j < entries.size(); ++j) {
    // Only picks are moved; an entry already set to another command stays as it is.
    if (entries[j].cmd != "pick" && entries[j].cmd != "p") continue;
    AutosquashTarget found = autosquashTarget(entries[j].subject);
    if (!found.Found) continue;
    // The outermost prefix decides the command, so it is kept before inner ones are stripped:
    // "squash! fixup! Parser" becomes a squash onto Parser.
    const std::string kind = found.Kind;
    for (int more = 0; more < kMoreAutosquashPrefixes; ++more) {
      AutosquashTarget inner = autosquashTarget(found.Target);
      if (!inner.Found) break;
      found.Target = std::move(inner.Target);
    }
    // Walks from j - 1 down to 0, so the nearest match wins; the test before the decrement also
    // ends the loop for j = 0 without wrapping.
    for (size_t k = j; k-- > 0;) {
      // A moved entry cannot be a target, because the output loop skips it together with whatever
      // was attached to it.
      if (moved[k] || base::TrimSpace(entries[k].subject) != found.Target) continue;
      todoEntry copy = entries[j];
      copy.cmd = kind;
      attached[k].push_back(std::move(copy));
      moved[j] = true;
      ++count;
      break;
    }
  }
  if (count == 0) return {std::string(text), 0};

  std::string out;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (moved[i]) continue;
    out += entries[i].render() + "\n";
    for (const todoEntry& a : attached[i]) out += a.render() + "\n";
  }
  return {std::move(out), count};
}

base::Result<std::vector<std::string>> RebaseTodoEntries(const Runner& runner,
                                                         const base::Context& ctx) {
  std::vector<std::string> entries;
  TRY(editTodo(runner, ctx,
               [&](const std::string& text) -> base::Result<std::optional<std::string>> {
                 for (const std::string& line : ownedLines(text)) {
                   if (isEntry(line)) entries.emplace_back(base::TrimSpace(line));
                 }
                 return std::optional<std::string>();
               }));
  return entries;
}

base::Err SetRebaseTodoCommand(const Runner& runner, const base::Context& ctx, int64_t index,
                               std::string_view command) {
  // An unknown word is refused before the file is read.
  const std::string word = TRY(NormalizeTodoCommand(command));
  return editTodo(runner, ctx,
                  [&](const std::string& text) -> base::Result<std::optional<std::string>> {
                    return TRY(rewriteTodoCommand(text, index, word));
                  });
}

base::Err MoveRebaseTodo(const Runner& runner, const base::Context& ctx, int64_t index,
                         int64_t delta) {
  // Repeats the check of moveTodoAt so that a bad request is refused before the file is looked up.
  if (index < 0 || (delta != -1 && delta != 1)) return ErrTodoMove;
  return editTodo(runner, ctx,
                  [&](const std::string& text) -> base::Result<std::optional<std::string>> {
                    return TRY(moveTodoAt(text, index, delta));
                  });
}

base::Err ReorderRebaseTodo(const Runner& runner, const base::Context& ctx, int64_t source,
                            int64_t target) {
  return editTodo(runner, ctx,
                  [&](const std::string& text) -> base::Result<std::optional<std::string>> {
                    // An order that stays the same is still written back, because reorderTodoAt
                    // returns the text and not an empty optional.
                    return TRY(reorderTodoAt(text, source, target));
                  });
}

base::Result<int64_t> AutosquashRebaseTodo(const Runner& runner, const base::Context& ctx) {
  int64_t moved = 0;
  TRY(editTodo(runner, ctx,
               [&](const std::string& text) -> base::Result<std::optional<std::string>> {
                 AutosquashTodo result = autosquashTodo(text);
                 // Set before the write; if that fails, TRY returns the error and the count is not
                 // reported.
                 moved = result.Moved;
                 if (moved == 0) return std::optional<std::string>();
                 return std::optional<std::string>(std::move(result.Text));
               }));
  return moved;
}

}  // namespace larkspire::git
