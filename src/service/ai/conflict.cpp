// The agent's proposals for the conflict blocks of one file: the request
// built from the chosen blocks and the lines around them, and the fenced
// reply read into one proposal per block.

#include "service/ai/conflict.h"

#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/path.h"
#include "base/strings.h"
#include "git/conflict.h"
#include "service/ai/ai.h"
#include "service/ai/prompt_text.h"
#include "service/core/digest.h"
#include "service/core/registry.h"
#include "service/core/repo_state.h"

namespace larkspire::service {
namespace {

constexpr std::string_view kSuggestOp = "ai.conflict.suggest";
constexpr std::string_view kNoteMarker = "LARKSPIRE-NOTE:";
constexpr std::string_view kSectionCut = "\n… [truncated] …";

bool asciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool idChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

char lowerASCII(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether s begins with word (lower-case ASCII) in any letter case.
bool startsFolded(std::string_view s, std::string_view word) {
  if (s.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (lowerASCII(s[i]) != lowerASCII(word[i])) return false;
  }
  return true;
}

// s without carriage returns and line feeds at both ends.
std::string_view trimLineEnds(std::string_view s) {
  const size_t first = s.find_first_not_of("\r\n");
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of("\r\n");
  return s.substr(first, last - first + 1);
}

// The number of pieces of text split at "\n"; none for the empty text.
int64_t lineCount(std::string_view text) {
  if (text.empty()) return 0;
  return static_cast<int64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

std::string joinLines(const std::vector<std::string_view>& lines, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) {
    if (i > from) out += '\n';
    out += lines[i];
  }
  return out;
}

std::string conflictPromptSection(const conflictPromptBlock& b) {
  std::string s = fmt::format("### block {} · line {}\n", b.ID, b.StartLine);
  s += "ours:\n~~~ours\n" + b.Ours + "\n~~~\n";
  s += "theirs:\n~~~theirs\n" + b.Theirs + "\n~~~\n";
  if (!b.Base.empty()) s += "base:\n~~~base\n" + b.Base + "\n~~~\n";
  if (!b.ContextBefore.empty()) s += "context before:\n~~~context\n" + b.ContextBefore + "\n~~~\n";
  if (!b.ContextAfter.empty()) s += "context after:\n~~~context\n" + b.ContextAfter + "\n~~~\n";
  s += '\n';
  return s;
}

}  // namespace

std::optional<conflictFenceLine> conflictFence(std::string_view line) {
  const std::string_view s = base::TrimSpace(line);
  const size_t n = s.size();
  size_t i = 0;
  auto run = [&](auto pred) {
    const size_t from = i;
    while (i < n && pred(s[i])) ++i;
    return i - from;
  };
  auto word = [&](std::string_view w) {
    if (!startsFolded(s.substr(i), w)) return false;
    i += w.size();
    return true;
  };
  auto quote = [&] {
    if (i < n && (s[i] == '\'' || s[i] == '"')) ++i;
  };
  if (run([](char c) { return c == '<'; }) < 2) return std::nullopt;
  run(asciiSpace);
  if (!word("larkspire")) return std::nullopt;
  if (i >= n || (s[i] != '-' && s[i] != ' ' && s[i] != '\t')) return std::nullopt;
  ++i;
  if (!word("suggestion")) return std::nullopt;
  if (run(asciiSpace) == 0) return std::nullopt;
  quote();
  const size_t idFrom = i;
  const size_t idLen = run(idChar);
  if (idLen < 1 || idLen > 64) return std::nullopt;
  std::string id(s.substr(idFrom, idLen));
  quote();
  if (run(asciiSpace) == 0) return std::nullopt;
  std::string kind;
  if (word("begin")) {
    kind = "begin";
  } else if (word("end")) {
    kind = "end";
  } else {
    return std::nullopt;
  }
  run(asciiSpace);
  if (run([](char c) { return c == '>'; }) < 2 || i != n) return std::nullopt;
  return conflictFenceLine{.ID = std::move(id), .Kind = std::move(kind)};
}

conflictNoteSplit splitConflictNote(std::string_view body) {
  body = trimLineEnds(body);
  const size_t nl = body.find('\n');
  const std::string_view first = base::TrimSpace(body.substr(0, nl));
  if (first.size() < kNoteMarker.size() || !startsFolded(first, kNoteMarker)) {
    return {.Note = {}, .Proposed = std::string(body)};
  }
  conflictNoteSplit out;
  out.Note = std::string(base::TrimSpace(first.substr(kNoteMarker.size())));
  if (nl != std::string_view::npos) out.Proposed = std::string(trimLineEnds(body.substr(nl + 1)));
  return out;
}

model::ConflictAIOutcome parseConflictSuggestions(std::string_view reply,
                                                  const std::vector<std::string>& sent) {
  model::ConflictAIOutcome out;
  const std::set<std::string, std::less<>> sentIDs(sent.begin(), sent.end());
  std::set<std::string, std::less<>> accepted, unknown, duplicates;
  std::optional<std::string> open;  // the section being read
  std::optional<std::string> skip;  // the section being skipped
  std::vector<std::string_view> body;

  auto handle = [&](std::string_view line) {
    auto fence = conflictFence(line);
    if (!fence) {
      if (open) body.push_back(line);
      return;
    }
    if (fence->Kind == "begin") {
      if (open) {
        out.Unterminated = true;
        open.reset();
        body.clear();
      }
      if (skip) return;
      if (!sentIDs.contains(fence->ID)) {
        if (unknown.insert(fence->ID).second) out.Unknown.push_back(fence->ID);
        skip = std::move(fence->ID);
      } else if (accepted.contains(fence->ID)) {
        if (duplicates.insert(fence->ID).second) out.Duplicates.push_back(fence->ID);
        skip = std::move(fence->ID);
      } else {
        open = std::move(fence->ID);
      }
      return;
    }
    if (open && *open == fence->ID) {
      std::string joined;
      for (size_t k = 0; k < body.size(); ++k) {
        if (k > 0) joined += '\n';
        joined += body[k];
      }
      conflictNoteSplit split = splitConflictNote(joined);
      if (accepted.insert(*open).second) {
        out.Suggestions.push_back(model::ConflictSuggestion{.BlockID = std::move(*open),
                                                            .Proposed = std::move(split.Proposed),
                                                            .Note = std::move(split.Note)});
      }
      open.reset();
      body.clear();
    } else if (skip && *skip == fence->ID) {
      skip.reset();
    }
  };

  for (size_t at = 0; at <= reply.size();) {
    size_t end = reply.find('\n', at);
    if (end == std::string_view::npos) end = reply.size();
    std::string_view line = reply.substr(at, end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    handle(line);
    at = end + 1;
  }
  if (open) out.Unterminated = true;

  std::set<std::string, std::less<>> listed;
  for (const std::string& id : sent) {
    if (!accepted.contains(id) && listed.insert(id).second) out.Unparsed.push_back(id);
  }
  return out;
}

base::Result<std::vector<model::ConflictBlock>> selectConflictBlocks(
    const std::vector<model::ConflictBlock>& blocks, const std::vector<std::string>& ids) {
  std::set<std::string, std::less<>> wanted;
  for (const std::string& id : ids) {
    if (auto t = base::TrimSpace(id); !t.empty()) wanted.insert(std::string(t));
  }
  if (wanted.empty()) {
    return base::Fail(apperr::New(apperr::codes::Validation, std::string(kSuggestOp),
                                  "no conflict blocks selected"));
  }
  std::vector<model::ConflictBlock> kept;
  std::set<std::string, std::less<>> found;
  for (const model::ConflictBlock& b : blocks) {
    if (!wanted.contains(b.ID)) continue;
    kept.push_back(b);
    found.insert(b.ID);
  }
  if (kept.empty()) {
    return base::Fail(apperr::New(apperr::codes::GitConflict, std::string(kSuggestOp),
                                  "the selected blocks are no longer present"));
  }
  if (found.size() != wanted.size()) {
    return base::Fail(apperr::New(apperr::codes::GitConflict, std::string(kSuggestOp),
                                  "some selected blocks are no longer present"));
  }
  return kept;
}

int64_t conflictBlockEndIndex(const model::ConflictBlock& block) {
  int64_t end = block.StartLine + lineCount(block.Ours) + lineCount(block.Theirs);
  // A base marker counts even without a label.
  return block.HasBase ? end + 3 + lineCount(block.Base) : end + 2;
}

std::vector<std::string_view> conflictFileLines(std::string_view text) {
  std::vector<std::string_view> lines;
  if (text.empty()) return lines;
  if (text.ends_with('\n')) text.remove_suffix(1);
  for (size_t at = 0;;) {
    const size_t end = text.find('\n', at);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

conflictContext conflictBlockContext(const std::vector<std::string_view>& lines, int64_t startLine,
                                     int64_t endIndex) {
  const int64_t size = static_cast<int64_t>(lines.size());
  const int64_t start = startLine - 1;
  if (start < 0 || start >= size) return {};
  conflictContext ctx;
  const int64_t before = std::max<int64_t>(0, start - kConflictContextLines);
  ctx.Before = joinLines(lines, static_cast<size_t>(before), static_cast<size_t>(start));
  const int64_t after = std::max(endIndex, start);
  if (after < size) {
    const int64_t to = std::min(size, after + kConflictContextLines);
    ctx.After = joinLines(lines, static_cast<size_t>(after), static_cast<size_t>(to));
  }
  return ctx;
}

conflictPrompt buildConflictAIPrompt(std::string_view path,
                                     const std::vector<conflictPromptBlock>& blocks) {
  conflictPrompt out;
  model::ConflictAIScope& scope = out.Scope;
  scope.Path = std::string(path);
  scope.BytesLimit = kConflictBytesLimit;
  std::string sections;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (scope.Blocks >= kConflictMaxSections ||
        static_cast<int64_t>(sections.size()) >= kConflictBytesLimit) {
      scope.Truncated = true;
      scope.Skipped = static_cast<int64_t>(blocks.size() - i);
      break;
    }
    std::string section = conflictPromptSection(blocks[i]);
    if (static_cast<int64_t>(section.size()) > kConflictSectionMax) {
      section.resize(cutUTF8(section, kConflictSectionMax).size());
      section += kSectionCut;
      scope.Truncated = true;
    }
    sections += section;
    scope.BlockIDs.push_back(blocks[i].ID);
    ++scope.Blocks;
  }
  // Every text of the file is named by its path.
  const std::string& file = scope.Path;
  PromptText p;
  p += "Resolve the Git conflict blocks in one file. Propose a replacement for every block "
       "below.\n\n";
  p += "What you receive, and nothing else:\n";
  p += "- path: ";
  p.add(file, file);
  p += "\n";
  p += fmt::format("- blocks: {} (IDs: {})\n", scope.Blocks, base::Join(scope.BlockIDs, ", "));
  p += "- for each block: ours, theirs, an optional base, and up to 3 surrounding lines of that "
       "file.\n\n";
  p += "Privacy and read scope:\n";
  p += "- No other files, no diffs, no commit history and no repository path is sent.\n";
  p += "- You may read only ";
  p.add(file, file);
  p += ". Every other file read is refused.\n";
  p += "- Do not ask for other files or repository content.\n\n";
  p += "Rules:\n";
  p += "- Replace the whole block with merged text; keep what both sides agree on.\n";
  p += "- Never include conflict markers (<<<<<<<, =======, >>>>>>>) in a replacement.\n";
  p += "- Reply with exactly one section per block ID, using these fences:\n";
  p += "<<<LARKSPIRE-SUGGESTION <block id> BEGIN>>>\n";
  p += fmt::format("{} one short sentence (optional)\n", kNoteMarker);
  p += "<replacement text>\n";
  p += "<<<LARKSPIRE-SUGGESTION <block id> END>>>\n";
  p += "- Do not modify, stage, commit or push anything. You are proposing text only.\n\n";
  p += "Blocks:\n\n";
  p.add(sections, file);
  if (scope.Truncated) p += "\n[The request was shortened to fit the size budget.]\n";
  p += "\nReply with the fenced sections only.\n";
  scope.Bytes = static_cast<int64_t>(p.size());
  scope.Secrets = p.secrets();
  out.Text = p.text();
  return out;
}

std::string conflictDigest(std::string_view text) {
  auto hex = Sha256Hex(text);
  return hex ? std::move(*hex) : std::string();
}

ConflictSuggestionRun AI::SuggestConflictResolutionStream(const base::Context& ctx,
                                                          std::string_view repoID,
                                                          std::string_view path,
                                                          const std::vector<std::string>& blockIDs,
                                                          std::string_view confirmedSecret,
                                                          const AIEventFunc& onEvent) {
  auto fail = [](base::Err err) {
    return ConflictSuggestionRun{.Outcome = {}, .Err = std::move(err)};
  };
  if (command().empty()) {
    return fail(apperr::New(apperr::codes::AIUnconfigured, std::string(kSuggestOp),
                            "no ACP agent configured"));
  }
  // The path is a file name: " f.txt" is a file of its own, and trimming it
  // would send, and let the agent read, f.txt instead. Only a blank path
  // names nothing.
  const std::string rel(path);
  if (base::TrimSpace(rel).empty()) {
    return fail(apperr::New(apperr::codes::Validation, std::string(kSuggestOp), "missing path"));
  }
  if (!repos_ || !git_) {
    return fail(
        apperr::New(apperr::codes::GitNotRepo, std::string(kSuggestOp), "repository is not open"));
  }
  auto st = repos_->state(repoID);
  if (!st) return fail(st.error());
  const std::string root = (*st)->repo.Root;

  auto blocks = git_->ConflictBlocks(ctx, repoID, rel);
  if (!blocks) return fail(blocks.error());
  if (blocks->empty()) {
    return fail(apperr::New(apperr::codes::GitConflict, std::string(kSuggestOp),
                            "the file has no unresolved conflict blocks"));
  }
  auto selected = selectConflictBlocks(*blocks, blockIDs);
  if (!selected) return fail(selected.error());

  // A file that cannot be read sends no context and is digested as empty.
  std::string text;
  if (auto file = git_->ConflictFile(ctx, repoID, rel)) text = std::move(*file);
  const std::vector<std::string_view> lines = conflictFileLines(text);
  // The resolver's own reading of the text gives each block's exact extent
  // (a side's joined text cannot tell one empty line from none).
  std::map<int64_t, int64_t> extent;
  if (auto parsed = git::ParseConflictBlocks(text)) {
    for (const git::ConflictBlock& b : *parsed) {
      extent[b.StartLine] = static_cast<int64_t>(b.Raw.size());
    }
  }

  std::vector<conflictPromptBlock> promptBlocks;
  promptBlocks.reserve(selected->size());
  for (const model::ConflictBlock& b : *selected) {
    auto known = extent.find(b.StartLine);
    const int64_t end =
        known != extent.end() ? b.StartLine - 1 + known->second : conflictBlockEndIndex(b);
    conflictContext around = conflictBlockContext(lines, b.StartLine, end);
    promptBlocks.push_back(conflictPromptBlock{.ID = b.ID,
                                               .StartLine = b.StartLine,
                                               .Ours = b.Ours,
                                               .Theirs = b.Theirs,
                                               .Base = b.Base,
                                               .ContextBefore = std::move(around.Before),
                                               .ContextAfter = std::move(around.After)});
  }
  conflictPrompt prompt = buildConflictAIPrompt(rel, promptBlocks);
  const std::string digest = conflictDigest(text);
  // Text that looks secret goes only as the user confirmed it: for this very
  // file text, which an edit since the question may have changed.
  if (!prompt.Scope.Secrets.empty() && (confirmedSecret.empty() || confirmedSecret != digest)) {
    ConflictSuggestionRun refused =
        fail(apperr::New(apperr::codes::Validation, std::string(kSuggestOp),
                         "the conflict blocks hold a possible secret that was not confirmed"));
    refused.Outcome.Scope.Secrets = std::move(prompt.Scope.Secrets);
    refused.SecretDigest = digest;
    return refused;
  }

  PromptRun run = runPrompt(ctx, root, prompt.Text, std::vector<std::string>{rel}, onEvent);

  model::ConflictAIOutcome outcome = parseConflictSuggestions(run.Text, prompt.Scope.BlockIDs);
  auto [agent, agentModel] = reviewIdentity(settings());
  outcome.Receipt = model::ConflictAIReceipt{.Path = prompt.Scope.Path,
                                             .BlockIDs = prompt.Scope.BlockIDs,
                                             .Agent = std::move(agent),
                                             .Model = std::move(agentModel),
                                             .Digest = digest,
                                             .Bytes = prompt.Scope.Bytes,
                                             .CreatedAt = base::Time::Now()};
  outcome.Scope = std::move(prompt.Scope);
  outcome.Raw = std::string(base::TrimSpace(run.Text));
  if (!run.Err) {
    logger_.Info("ai conflict suggestions generated", "blocks",
                 static_cast<int64_t>(outcome.Suggestions.size()), "unparsed",
                 static_cast<int64_t>(outcome.Unparsed.size()), "bytes", outcome.Scope.Bytes);
  }
  return ConflictSuggestionRun{.Outcome = std::move(outcome), .Err = std::move(run.Err)};
}

base::Result<std::string> AI::ConflictSuggestionDigest(const base::Context& ctx,
                                                       std::string_view repoID,
                                                       std::string_view path) {
  if (!git_) {
    return base::Fail(
        apperr::New(apperr::codes::GitNotRepo, "git.conflict.file", "repository is not open"));
  }
  auto text = git_->ConflictFile(ctx, repoID, path);
  if (!text) return base::Fail(text.error());
  return conflictDigest(*text);
}

}  // namespace larkspire::service
