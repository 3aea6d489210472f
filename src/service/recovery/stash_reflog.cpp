#include "service/recovery/stash_reflog.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "apperr/error.h"
#include "base/file.h"
#include "base/strings.h"
#include "service/core/classify.h"
#include "service/recovery/reflog_file.h"

namespace larkspire::service {
namespace {

constexpr std::string_view kStashRef = "refs/stash";

// The file's lines, oldest first; none for a missing file.
std::vector<std::string> logLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    lines.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The object names a line begins with: the entry before it and its own.
std::string_view oldOf(std::string_view line) {
  return line.substr(0, line.find(' '));
}
std::string_view newOf(std::string_view line) {
  const size_t from = std::min(line.find(' '), line.size());
  const std::string_view rest = line.substr(std::min(from + 1, line.size()));
  return rest.substr(0, rest.find(' '));
}
// The line with its first object name replaced.
std::string withOld(std::string_view line, std::string_view old) {
  return std::string(old) + std::string(line.substr(oldOf(line).size()));
}

std::optional<int> entryIndex(std::string_view ref) {
  constexpr std::string_view head = "stash@{";
  if (!ref.starts_with(head) || !ref.ends_with('}')) return std::nullopt;
  const std::string_view digits = ref.substr(head.size(), ref.size() - head.size() - 1);
  int n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || n < 0) {
    return std::nullopt;
  }
  return n;
}

}  // namespace

std::optional<stashPlace> readStashPlace(const base::Context& ctx, const git::Runner& runner,
                                         std::string_view ref) {
  const std::optional<int> index = entryIndex(base::TrimSpace(ref));
  if (!index) return std::nullopt;
  // Without reflog files the entry can only come back as the newest.
  auto files = refsKeptInFiles(ctx, runner);
  if (!files || !*files) return std::nullopt;
  auto path = gitFilePath(ctx, runner, "logs/" + std::string(kStashRef));
  if (!path) return std::nullopt;
  auto text = base::ReadFile(*path);
  if (!text) return std::nullopt;
  const std::vector<std::string> lines = logLines(*text);
  if (*index >= std::ssize(lines)) return std::nullopt;
  return stashPlace{*index, lines[lines.size() - 1 - static_cast<size_t>(*index)]};
}

std::string encodeStashPlace(const stashPlace& place) {
  return std::to_string(place.index) + "\n" + place.line;
}

std::optional<stashPlace> decodeStashPlace(std::string_view text) {
  const size_t cut = text.find('\n');
  if (cut == std::string_view::npos) return std::nullopt;
  const std::optional<int> index = entryIndex("stash@{" + std::string(text.substr(0, cut)) + "}");
  const std::string_view line = text.substr(cut + 1);
  if (!index || line.empty() || line.find('\n') != std::string_view::npos) return std::nullopt;
  return stashPlace{*index, std::string(line)};
}

base::Err restoreStashPlace(const base::Context& ctx, const git::Runner& runner,
                            std::string_view commit, const stashPlace& place) {
  constexpr const char* op = "git.restore.stash";
  if (commit.empty() || newOf(place.line) != commit) {
    return apperr::New(apperr::codes::GitSnapshot, op, "the saved stash entry does not match");
  }
  if (auto err = runner.RunOK(ctx, {"cat-file", "-e", std::string(commit) + "^{commit}"})) {
    return classify(ctx, op, err);
  }
  // Under git's locks on refs/stash: a stash made or dropped at the same
  // moment is refused by git, or makes this give up, and loses no entry.
  reflogRewrite rewrite = TRY(reflogRewrite::begin(ctx, runner, kStashRef, op));
  auto text = rewrite.read();
  if (!text) return apperr::Wrap(apperr::codes::IO, op, text.error());
  std::vector<std::string> lines = logLines(*text);
  const size_t at = lines.size() - std::min(lines.size(), static_cast<size_t>(place.index));
  // The entry follows the one older than it, and the newer one follows it.
  const std::string before =
      at > 0 ? std::string(newOf(lines[at - 1])) : std::string(commit.size(), '0');
  if (at < lines.size()) lines[at] = withOld(lines[at], commit);
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), withOld(place.line, before));
  TRY(rewrite.commitLog(base::Join(lines, "\n") + "\n"));
  // As the newest entry it is what refs/stash names.
  if (at + 1 == lines.size()) TRY(rewrite.commitRef(commit));
  return nullptr;
}

}  // namespace larkspire::service
