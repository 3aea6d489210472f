#include "service/ai/review.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/path.h"
#include "base/strings.h"
#include "service/ai/prompt_text.h"
#include "service/core/digest.h"

namespace larkspire::service {
namespace {

// The base name of a slash-separated path, trailing slashes dropped; empty
// for a path of slashes only.
std::string_view pathBase(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The extension of a base name: from its last dot on, empty without one.
std::string_view baseExt(std::string_view base) {
  const size_t dot = base.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : base.substr(dot);
}

template <size_t N>
bool isOneOf(std::string_view s, const std::array<std::string_view, N>& set) {
  return std::find(set.begin(), set.end(), s) != set.end();
}

template <size_t N>
bool endsWithAny(std::string_view s, const std::array<std::string_view, N>& set) {
  return std::any_of(set.begin(), set.end(), [&](std::string_view e) { return s.ends_with(e); });
}

constexpr std::array<std::string_view, 7> kReviewLockFiles = {
    "go.sum",        "yarn.lock",      "cargo.lock",       "poetry.lock",
    "composer.lock", "pnpm-lock.yaml", "package-lock.json"};
constexpr std::array<std::string_view, 6> kReviewGeneratedDirs = {
    "dist", ".next", "build", "target", "vendor", "node_modules"};
constexpr std::array<std::string_view, 4> kReviewGeneratedEnds = {".min.js", ".min.css", ".pb.go",
                                                                  "_generated.go"};
constexpr std::array<std::string_view, 7> kReviewTestEnds = {
    "_test.go", ".test.ts", ".test.tsx", ".test.js", ".spec.ts", ".spec.tsx", ".spec.js"};
constexpr std::array<std::string_view, 8> kReviewSourceExts = {".go",  ".js",  ".py",  ".ts",
                                                               ".mjs", ".tsx", ".cjs", ".jsx"};
constexpr std::array<std::string_view, 6> kReviewScriptExts = {".ts",  ".js",  ".mjs",
                                                               ".tsx", ".cjs", ".jsx"};

base::Err reviewSelectionError(std::string msg) {
  return apperr::New(apperr::codes::Validation, "ai.review", std::move(msg));
}

std::string envValue(const char* name) {
  const char* v = ::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string trimCopy(std::string_view s) {
  return std::string(base::TrimSpace(s));
}

// The diff body of one file as the prompt carries it: every hunk's header
// and lines, each ending in a line feed.
std::string hexDigestOrEmpty(std::string_view data) {
  auto hex = Sha256Hex(data);
  return hex ? std::move(*hex) : std::string();
}

}  // namespace

ReviewCandidates reviewCandidates(const model::Worktree& status) {
  ReviewCandidates out;
  out.StagedOnly = status.Staged > 0;
  for (const model::Change& c : status.Changes) {
    if (c.Conflict) continue;
    if (out.StagedOnly ? c.Staged : c.Unstaged) out.Changes.push_back(c);
  }
  return out;
}

bool looksSecretPath(std::string_view path) {
  const std::string name = base::ToLower(pathBase(path));
  if (name == ".env" || name.starts_with(".env.")) return true;
  if (endsWithAny(name, std::array<std::string_view, 4>{".pem", ".key", ".p12", ".pfx"})) {
    return true;
  }
  if (isOneOf(name, std::array<std::string_view, 3>{"id_rsa", "id_ed25519", "id_ecdsa"})) {
    return true;
  }
  return name.find("credential") != std::string::npos && !name.ends_with(".md");
}

bool looksGeneratedPath(std::string_view path) {
  std::string lower = base::ToLower(path);
  std::string_view p = lower;
  while (!p.empty() && p.back() == '/') p.remove_suffix(1);
  const std::string_view name = pathBase(p);
  if (isOneOf(name, kReviewLockFiles)) return true;
  for (size_t start = 0; start <= p.size();) {
    size_t end = p.find('/', start);
    if (end == std::string_view::npos) end = p.size();
    if (isOneOf(p.substr(start, end - start), kReviewGeneratedDirs)) return true;
    start = end + 1;
  }
  if (endsWithAny(name, kReviewGeneratedEnds)) return true;
  return name.find(".generated.") != std::string_view::npos;
}

bool isSourcePath(std::string_view path) {
  const std::string_view name = pathBase(path);
  if (endsWithAny(name, kReviewTestEnds) || name.starts_with("test_")) return false;
  return isOneOf(baseExt(name), kReviewSourceExts);
}

std::string reviewDir(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return base::CleanPath(path.substr(0, slash));
}

std::vector<std::string> testCandidates(std::string_view path) {
  std::string_view trimmedPath = path;
  while (!trimmedPath.empty() && trimmedPath.back() == '/') trimmedPath.remove_suffix(1);
  const std::string dir = reviewDir(trimmedPath);
  const std::string name(pathBase(trimmedPath));
  const std::string ext(baseExt(name));
  const std::string stem = name.substr(0, name.size() - ext.size());
  auto in = [&](std::string_view rel) { return base::JoinPath(dir, rel); };
  if (ext == ".go") return {in(stem + "_test.go")};
  if (ext == ".py") return {in("test_" + name), in(stem + "_test.py")};
  if (isOneOf(ext, kReviewScriptExts)) {
    return {in(stem + ".test" + ext), in(stem + ".spec" + ext),
            in("__tests__/" + stem + ".test" + ext), in("__tests__/" + stem + ".spec" + ext)};
  }
  return {};
}

model::ChangeMap buildChangeMap(const std::vector<model::Change>& candidates, bool stagedOnly) {
  model::ChangeMap m;
  m.StagedOnly = stagedOnly;
  m.Changes.reserve(candidates.size());
  std::unordered_set<std::string_view> paths;
  paths.reserve(candidates.size());
  for (const model::Change& c : candidates) paths.insert(c.Path);

  std::unordered_map<std::string, size_t> dirIndex;
  for (const model::Change& c : candidates) {
    model::ChangeReview r;
    r.Path = c.Path;
    r.Dir = reviewDir(c.Path);
    r.Additions = c.Additions;
    r.Deletions = c.Deletions;
    r.Staged = c.Staged;
    r.Unstaged = c.Unstaged;
    r.Untracked = c.Untracked;
    r.Binary = c.Binary;
    r.LFS = c.LFS;
    r.Submodule = c.Submodule;
    if (c.Binary) r.Risks.push_back(model::change_risk::Binary);
    if (looksSecretPath(c.Path)) r.Risks.push_back(model::change_risk::Secret);
    if (looksGeneratedPath(c.Path)) r.Risks.push_back(model::change_risk::Generated);
    if (isSourcePath(c.Path)) {
      const auto tests = testCandidates(c.Path);
      const bool covered = std::any_of(tests.begin(), tests.end(),
                                       [&](const std::string& t) { return paths.contains(t); });
      if (!covered) r.Risks.push_back(model::change_risk::TestMissing);
    }
    if (c.Additions + c.Deletions >= 400) r.Risks.push_back(model::change_risk::Large);

    auto [it, added] = dirIndex.try_emplace(r.Dir, m.Dirs.size());
    if (added) m.Dirs.push_back(model::ChangeDir{.Path = r.Dir});
    model::ChangeDir& d = m.Dirs[it->second];
    d.Files++;
    d.Additions += r.Additions;
    d.Deletions += r.Deletions;
    if (!r.Risks.empty()) d.Risky++;

    m.Files++;
    m.Additions += r.Additions;
    m.Deletions += r.Deletions;
    m.Changes.push_back(std::move(r));
  }
  std::sort(m.Dirs.begin(), m.Dirs.end(),
            [](const model::ChangeDir& a, const model::ChangeDir& b) { return a.Path < b.Path; });
  return m;
}

base::Result<std::vector<model::Change>> selectChanges(const std::vector<model::Change>& candidates,
                                                       const std::vector<std::string>& paths) {
  std::unordered_set<std::string> wanted;
  for (const std::string& p : paths) {
    std::string t = trimCopy(p);
    if (!t.empty()) wanted.insert(std::move(t));
  }
  if (wanted.empty()) return base::Fail(reviewSelectionError("no files selected"));
  std::vector<model::Change> selected;
  for (const model::Change& c : candidates) {
    if (wanted.contains(c.Path)) selected.push_back(c);
  }
  if (selected.empty()) {
    return base::Fail(reviewSelectionError("selected files are not in the current changes"));
  }
  if (selected.size() < wanted.size()) {
    return base::Fail(reviewSelectionError("some selected files are no longer changed"));
  }
  return selected;
}

std::string hunksText(const model::Diff& diff) {
  std::string out;
  for (const model::Hunk& h : diff.Hunks) {
    out += h.Header;
    out += '\n';
    for (model::DiffLineView l : h.Lines) {
      out += static_cast<char>(l.Kind);
      out += l.Text;
      out += '\n';
    }
  }
  return out;
}

std::string_view cutUTF8(std::string_view text, size_t n) {
  if (text.size() <= n) return text;
  // Back to the first byte of the character that byte n continues; a
  // character is at most 4 bytes long.
  size_t k = n;
  for (int i = 0; i < 3 && k > 0 && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80; ++i) {
    --k;
  }
  if ((static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) k = n;  // not UTF-8: cut where asked
  return text.substr(0, k);
}

ReviewPrompt buildReviewPrompt(std::string_view root, std::string_view branch,
                               const std::vector<model::Change>& selected, bool stagedOnly,
                               int64_t conflicts, const ReviewDiffFunc& readDiff) {
  ReviewPrompt out;
  model::AIScope& scope = out.Scope;
  scope.FilesLimit = kReviewFilesLimit;
  scope.BytesLimit = kReviewBytesLimit;
  scope.Conflicts = conflicts;

  PromptText diff;
  for (size_t i = 0; i < selected.size(); ++i) {
    if (scope.Files >= kReviewFilesLimit || diff.size() >= static_cast<size_t>(kReviewBytesLimit)) {
      scope.Truncated = true;
      scope.Skipped = static_cast<int64_t>(selected.size() - i);
      break;
    }
    const model::Change& c = selected[i];
    model::Diff d;
    if (readDiff) {
      if (auto read = readDiff(c)) d = std::move(*read);
    }
    std::string body;
    if (d.Binary || c.Binary) {
      body = "[binary file]\n";
      scope.Binary++;
    } else {
      body = hunksText(d);
      if (body.size() > static_cast<size_t>(kReviewFileBytesLimit)) {
        body.resize(cutUTF8(body, kReviewFileBytesLimit).size());
        body += kCutMark;
        scope.Truncated = true;
      }
    }
    diff.add("diff --git a/" + c.Path + " b/" + c.Path + "\n" + body, c.Path);
    std::string digestInput = c.Path;
    digestInput += '\0';
    digestInput += body;
    out.Files.push_back(
        {.Path = c.Path, .Digest = hexDigestOrEmpty(digestInput), .Staged = stagedOnly});
    scope.Files++;
  }

  PromptText p;
  p += "Review these uncommitted changes as one delivery unit.\n\n";
  p += "Output exactly these sections, terse and concrete:\n";
  p += "## Summary\n## Risks\n## Suggested checks\n## Suggested commit groups\n";
  p += "For each commit group give a subject line and the exact file paths. Only propose a plan.\n";
  p += "Do not stage, commit, push or modify files. Do not claim to have run tests.\n";
  p += "Mark any statement that is an inference, not visible in the diff.\n\n";
  p += "Repository: ";
  p.add(root, root);
  p += "\nBranch: ";
  p.add(branch, branch);
  p += "\n";
  p += "Scope: ";
  p += stagedOnly ? "staged changes" : "all uncommitted changes";
  p += "\nFiles: " + std::to_string(scope.Files) + "\n\n";
  p += "~~~diff\n";
  if (diff.size() > static_cast<size_t>(kReviewBytesLimit)) {
    p.append(diff, cutUTF8(diff.text(), kReviewBytesLimit).size());
    p += kCutMark;
  } else {
    p.append(diff);
  }
  p += "\n~~~\n";
  scope.Bytes = static_cast<int64_t>(p.size());
  scope.Secrets = p.secrets();
  out.Text = p.text();
  return out;
}

ReviewIdentity reviewIdentity(const config::AISettings& ai) {
  std::string command = trimCopy(ai.Command);
  std::string model = trimCopy(ai.Model);
  if (auto active = ai.ActiveAgent()) {
    if (std::string c = trimCopy(active->Command); !c.empty()) command = std::move(c);
    if (std::string m = trimCopy(active->Model); !m.empty()) model = std::move(m);
  }
  if (command.empty()) command = trimCopy(envValue("LARKSPIRE_ACP_COMMAND"));
  return {.Agent = command.empty() ? std::string(".") : base::BaseName(command),
          .Model = std::move(model)};
}

}  // namespace larkspire::service
