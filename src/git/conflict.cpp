#include "git/conflict.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <array>
#include <functional>
#include <unordered_map>

#include "base/strings.h"
#include "git/parse_util.h"
#include "git/worktree_file.h"

namespace larkspire::git {
namespace {

constexpr size_t kMarkerLen = 7;

// The line's first seven bytes are all c; nothing after them is tested.
bool marker(std::string_view line, char c) {
  if (line.size() < kMarkerLen) return false;
  for (size_t i = 0; i < kMarkerLen; ++i) {
    if (line[i] != c) return false;
  }
  return true;
}

// The separator Git writes: exactly seven '=', alone or followed by white
// space (a CR of a CRLF file, or a blank and text). A longer run of '=', such
// as a heading underline, is content of the side it stands in.
bool separator(std::string_view line) {
  if (!marker(line, '=')) return false;
  return line.size() == kMarkerLen || line[kMarkerLen] == ' ' || line[kMarkerLen] == '\t' ||
         line[kMarkerLen] == '\r';
}

// The rest of a marker line, white space (a CR included) around it removed.
std::string label(std::string_view line) {
  return std::string(base::TrimSpace(line.substr(kMarkerLen)));
}

template <typename Lines>
std::string joinLines(const Lines& lines) {
  size_t size = lines.empty() ? 0 : lines.size() - 1;
  for (const auto& l : lines) size += l.size();
  std::string out;
  out.reserve(size);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

std::string blockID(const std::vector<std::string>& raw) {
  const std::string joined = joinLines(raw);
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int len = 0;
  EVP_Digest(joined.data(), joined.size(), digest.data(), &len, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (size_t i = 0; i < 8; ++i) {
    id += kHex[digest[i] >> 4];
    id += kHex[digest[i] & 0xf];
  }
  return id;
}

base::Err unterminated(int64_t startLine) {
  return base::Errorf("unterminated conflict block at line {}", startLine);
}

base::Result<std::vector<ConflictBlock>> parseLines(const std::vector<std::string_view>& lines) {
  std::vector<ConflictBlock> blocks;
  size_t i = 0;
  const size_t n = lines.size();
  while (i < n) {
    if (!marker(lines[i], '<')) {
      ++i;
      continue;
    }
    ConflictBlock b;
    b.StartLine = static_cast<int64_t>(i) + 1;
    b.OursLabel = label(lines[i]);
    b.Raw.emplace_back(lines[i]);
    for (++i; i < n && !separator(lines[i]) && !marker(lines[i], '|'); ++i) {
      b.Ours.emplace_back(lines[i]);
      b.Raw.emplace_back(lines[i]);
    }
    if (i < n && marker(lines[i], '|')) {
      b.HasBase = true;
      b.BaseLabel = label(lines[i]);
      b.Raw.emplace_back(lines[i]);
      for (++i; i < n && !separator(lines[i]); ++i) {
        b.Base.emplace_back(lines[i]);
        b.Raw.emplace_back(lines[i]);
      }
    }
    if (i >= n) return base::Fail(unterminated(b.StartLine));
    b.Raw.emplace_back(lines[i]);
    for (++i; i < n && !marker(lines[i], '>'); ++i) {
      b.Theirs.emplace_back(lines[i]);
      b.Raw.emplace_back(lines[i]);
    }
    if (i >= n) return base::Fail(unterminated(b.StartLine));
    b.TheirsLabel = label(lines[i]);
    b.Raw.emplace_back(lines[i]);
    ++i;
    b.ID = blockID(b.Raw);
    blocks.push_back(std::move(b));
  }
  return blocks;
}

// The lines of the file with each block replaced by what replace appends;
// replace returns false to keep the block as it is.
using Replacer = std::function<bool(const ConflictBlock&, std::vector<std::string_view>&)>;

std::string rebuild(const std::vector<std::string_view>& lines,
                    const std::vector<ConflictBlock>& blocks, const Replacer& replace) {
  std::vector<std::string_view> out;
  out.reserve(lines.size());
  size_t next = 0;
  for (const ConflictBlock& b : blocks) {
    const size_t first = static_cast<size_t>(b.StartLine - 1);
    out.insert(out.end(), lines.begin() + next, lines.begin() + first);
    next = first + b.Raw.size();
    if (!replace(b, out)) out.insert(out.end(), lines.begin() + first, lines.begin() + next);
  }
  out.insert(out.end(), lines.begin() + next, lines.end());
  return joinLines(out);
}

void append(std::vector<std::string_view>& out, const std::vector<std::string>& part) {
  out.insert(out.end(), part.begin(), part.end());
}

bool knownChoice(std::string_view choice) {
  return choice == kChoiceOurs || choice == kChoiceTheirs || choice == kChoiceBoth ||
         choice == kChoiceBase;
}

base::Err gone(std::string_view id) {
  return base::Errorf("conflict block {} is no longer present", id);
}

// A line of a hand-written result that would be read as a marker again.
bool markerLike(std::string_view piece) {
  const std::string_view t = base::TrimSpace(piece);
  return marker(t, '<') || marker(t, '|') || marker(t, '>') || t == "=======";
}

// Whether the file ends its lines with CRLF: every line a "\n" ends, marker
// lines aside (Git may write those with a bare LF), ends with a CR, and there
// is one at least.
bool crlfFile(const std::vector<std::string_view>& lines) {
  bool any = false;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string_view l = lines[i];
    if (marker(l, '<') || marker(l, '|') || separator(l) || marker(l, '>')) continue;
    if (!l.ends_with('\r')) return false;
    any = true;
  }
  return any;
}

}  // namespace

base::Result<std::vector<ConflictBlock>> ParseConflictBlocks(std::string_view data) {
  return parseLines(splitLines(data));
}

base::Result<std::string> ApplyConflictChoices(std::string_view data,
                                               const std::map<std::string, std::string>& choices) {
  const std::vector<std::string_view> lines = splitLines(data);
  const std::vector<ConflictBlock> blocks = TRY(parseLines(lines));
  std::unordered_map<std::string_view, const ConflictBlock*> byID;
  for (const ConflictBlock& b : blocks) byID.emplace(b.ID, &b);
  for (const auto& [id, choice] : choices) {
    auto found = byID.find(id);
    if (found == byID.end()) return base::Fail(gone(id));
    if (!knownChoice(choice)) {
      return base::Fail(base::Errorf("unknown conflict choice {}", base::Quote(choice)));
    }
    if (choice == kChoiceBase && !found->second->HasBase) {
      return base::Fail(base::Errorf("conflict block {} has no base section", id));
    }
  }
  return rebuild(lines, blocks, [&](const ConflictBlock& b, std::vector<std::string_view>& out) {
    auto entry = choices.find(b.ID);
    if (entry == choices.end()) return false;
    const std::string& choice = entry->second;
    if (choice == kChoiceOurs || choice == kChoiceBoth) append(out, b.Ours);
    if (choice == kChoiceTheirs || choice == kChoiceBoth) append(out, b.Theirs);
    if (choice == kChoiceBase) append(out, b.Base);
    return true;
  });
}

base::Result<std::string> ApplyConflictResult(std::string_view data, std::string_view blockID,
                                              std::string_view text) {
  const std::vector<std::string_view> lines = splitLines(data);
  std::vector<ConflictBlock> blocks = TRY(parseLines(lines));
  auto it = std::find_if(blocks.begin(), blocks.end(),
                         [&](const ConflictBlock& b) { return b.ID == blockID; });
  if (it == blocks.end()) return base::Fail(gone(blockID));
  const std::vector<std::string_view> pieces = splitLines(text);
  for (std::string_view piece : pieces) {
    if (markerLike(piece)) return base::Fail(base::New("result still contains conflict markers"));
  }
  // The text takes the file's line ends: in a CRLF file each of its lines
  // that a "\n" ends gets a CR, as does the last one unless the block ends
  // the file.
  std::vector<std::string> ended(pieces.begin(), pieces.end());
  if (crlfFile(lines)) {
    const bool last = static_cast<size_t>(it->StartLine - 1) + it->Raw.size() == lines.size();
    for (size_t i = 0; i < ended.size(); ++i) {
      const bool endsFile = last && i + 1 == ended.size();
      if (endsFile) {
        // No line end follows the file's last line, so a CR there would be a stray byte.
        if (ended[i].ends_with('\r')) ended[i].pop_back();
      } else if (!ended[i].ends_with('\r')) {
        ended[i] += '\r';
      }
    }
  }
  // Only the first block of that id is replaced.
  std::vector<ConflictBlock> target;
  target.push_back(std::move(*it));
  return rebuild(lines, target, [&](const ConflictBlock&, std::vector<std::string_view>& out) {
    out.insert(out.end(), ended.begin(), ended.end());
    return true;
  });
}

base::Result<std::string> mergeConflictMarkers(std::string_view data) {
  const std::vector<std::string_view> lines = splitLines(data);
  auto blocks = parseLines(lines);
  if (!blocks) return base::Fail(base::New("unterminated conflict block"));
  if (blocks->empty()) return base::Fail(NoConflictMarkers);
  return rebuild(lines, *blocks, [](const ConflictBlock& b, std::vector<std::string_view>& out) {
    append(out, b.Ours);
    append(out, b.Theirs);
    return true;
  });
}

ConflictStages ParseUnmerged(std::string_view out) {
  ConflictStages stages;
  size_t from = 0;
  while (from <= out.size()) {
    size_t end = out.find('\0', from);
    if (end == std::string_view::npos) end = out.size();
    std::string_view record = out.substr(from, end - from);
    from = end + 1;
    if (record.empty()) continue;
    record = record.substr(0, record.find('\t'));
    const std::vector<std::string> fields = base::Fields(record);
    if (fields.size() <= 2) continue;
    stages.Unmerged = true;
    if (fields[2] == "1") stages.Base = true;
    if (fields[2] == "2") stages.Ours = true;
    if (fields[2] == "3") stages.Theirs = true;
  }
  return stages;
}

base::Result<ConflictStages> ReadConflictStages(const Runner& runner, const base::Context& ctx,
                                                std::string_view path) {
  const std::string out =
      TRY(runner.Output(ctx, {"ls-files", "-u", "-z", "--", std::string(path)}));
  return ParseUnmerged(out);
}

base::Result<StageHead> ReadStageHead(const Runner& runner, const base::Context& ctx, int stage,
                                      std::string_view path, size_t limit) {
  StageHead head;
  const std::string spec = fmt::format(":{}:{}", stage, path);
  TRY(runner.StreamChunks(
      ctx,
      [&](std::string_view chunk) {
        // One byte past the limit tells a stage that holds more.
        head.Bytes.append(chunk.substr(0, limit + 1 - head.Bytes.size()));
        return head.Bytes.size() <= limit;
      },
      [] {}, {"cat-file", "blob", spec}));
  if (head.Bytes.size() > limit) {
    head.Bytes.resize(limit);
    head.Cut = true;
  }
  return head;
}

base::Result<std::string> ReadConflictFile(std::string_view root, std::string_view rel) {
  auto file = ReadWorktreeFile(root, rel, kConflictFileMax);
  if (!file) {
    if (base::Is(file.error(), FileTooLarge)) return base::Fail(ConflictFileTooLarge);
    return base::Fail(file.error());
  }
  // A link is not the file Git merged into; reading its target could leave
  // the work tree.
  if (file->Link) return base::Fail(NotARegularFile);
  return std::move(file->Bytes);
}

base::Err ResolveConflict(const Runner& runner, const base::Context& ctx, std::string_view root,
                          std::string_view rel, std::string_view side) {
  const std::string path(rel);
  if (side == kChoiceBoth) {
    const std::string data = TRY(ReadConflictFile(root, rel));
    const std::string merged = TRY(mergeConflictMarkers(data));
    TRY(ReplaceWorktreeFile(root, rel, merged));
    return runner.RunOK(ctx, {"add", "--", path});
  }
  if (side != kChoiceOurs && side != kChoiceTheirs) {
    return base::Errorf("unknown conflict choice {}", base::Quote(side));
  }
  const bool ours = side == kChoiceOurs;
  const ConflictStages stages = TRY(ReadConflictStages(runner, ctx, rel));
  if (stages.Unmerged && !(ours ? stages.Ours : stages.Theirs)) {
    // That side deleted the file: removing it stages the deletion.
    return runner.RunOK(ctx, {"rm", "-f", "--ignore-unmatch", "--", path});
  }
  TRY(runner.RunOK(ctx, {"checkout", ours ? "--ours" : "--theirs", "--", path}));
  return runner.RunOK(ctx, {"add", "--", path});
}

}  // namespace larkspire::git
