#pragma once

// Records of conflict resolution: the conflict blocks of a file, its index
// stages and Git's reuse of recorded resolutions.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace larkspire::model {

// One conflict region of a file.
struct ConflictBlock {
  // 16 lower-case hexadecimal digits: the first 8 bytes of the SHA-256 of the
  // block's raw lines joined with "\n".
  std::string ID;
  int64_t StartLine = 0;  // line of the opening marker, from 1
  std::string Ours;       // our side's lines joined with "\n"
  std::string Theirs;     // their side's lines
  std::string Base;       // the base side's lines (diff3 style); empty when absent
  // The text after each marker; a full commit id reads as the branch at it
  // (local first), else its short id.
  std::string OursLabel;
  std::string TheirsLabel;
  std::string BaseLabel;
  // The block has a base section (its marker may carry no label): "base" is
  // a choice for it.
  bool HasBase = false;
};

// Which index stages exist for a conflicted path.
struct ConflictInfo {
  bool Unmerged = false;
  bool Base = false;    // stage 1 exists
  bool Ours = false;    // stage 2 exists
  bool Theirs = false;  // stage 3 exists
};

// The texts of the three stages of a conflicted file.
struct ConflictSides {
  std::string Base;        // stage 1; empty when absent
  std::string Ours;        // stage 2; empty when absent
  std::string Theirs;      // stage 3; empty when absent
  bool Binary = false;     // a side is binary
  bool Truncated = false;  // a side was cut at its size limit
};

// A file after block choices or an edited result were applied.
struct ConflictResult {
  std::vector<ConflictBlock> Blocks;  // blocks still unresolved
  bool Resolved = false;              // no block is left and the file was staged
};

// Values of ResolveRequest::Choice.
namespace resolve_choice {
inline const std::string Ours = "ours";
inline const std::string Theirs = "theirs";
inline const std::string Both = "both";
}  // namespace resolve_choice

// Resolve a whole file.
struct ResolveRequest {
  std::string RepoID;
  std::string Path;
  std::string Choice;  // one of resolve_choice
};

// The message of a resolve's git_conflict failure when "both" finds no two
// sides in the file (a binary file, a side that deleted it): the screen words
// it apart from an open conflict.
inline constexpr std::string_view kNoBothSides = "both sides cannot be kept";

// State of Git's reuse of recorded resolutions.
struct RerereStatus {
  bool Enabled = false;                // recording is on
  bool AutoUpdate = false;             // reused resolutions are staged automatically
  std::vector<std::string> Remaining;  // conflicted paths without a recorded resolution
  std::vector<std::string> Recorded;   // paths with a recorded resolution
  bool HasConflict = false;            // a conflict is in progress
};

}  // namespace larkspire::model
