#pragma once

// What the index file says of one path, read from its bytes without running
// git, and the object name git gives a blob: enough to prove that a write of
// the index left exactly the content meant at a path.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace larkspire::git {

// One entry of the index at stage 0.
struct IndexEntry {
  std::string Mode;  // octal text ("100644")
  std::string OID;   // hexadecimal, as long as the repository's object names
  // assume-unchanged or skip-worktree: git takes the file on trust and
  // shows no change of it.
  bool TakenOnTrust = false;
  friend bool operator==(const IndexEntry&, const IndexEntry&) = default;
};

// One entry of the index as its bytes hold it: the recorded file facts are
// the low 32 bits git keeps of them.
struct IndexRecord {
  std::string_view Path;
  std::string_view OID;  // raw bytes
  uint32_t Mode = 0;
  uint32_t CtimeSec = 0;
  uint32_t MtimeSec = 0;
  uint32_t MtimeNsec = 0;
  uint32_t Size = 0;
  int Stage = 0;
  bool AssumeValid = false;
  bool SkipWorktree = false;
};

// Hands every entry of index (bytes of an index file, versions 2 to 4, whose
// object names are oidBytes long) to onEntry in file order; the views it
// holds last only for the call. False when the bytes do not read as an
// index or the index is split (its entries partly live in another file),
// after handing on what was read.
bool WalkIndex(std::string_view index, size_t oidBytes,
               const std::function<void(const IndexRecord&)>& onEntry);

// The stage-0 entry of path in index, the bytes of an index file (versions 2
// to 4) whose object names are oidBytes long (20 or 32). None when the path
// has no such entry (a conflict has only higher stages), when the index is
// split (its entries partly live in another file) or when the bytes do not
// read as an index.
std::optional<IndexEntry> FindIndexEntry(std::string_view index, std::string_view path,
                                         size_t oidBytes);

// The object name git gives a blob of content, for names of hexLength
// characters (40 for SHA-1, 64 for SHA-256); none for another length or when
// the digest cannot be computed.
std::optional<std::string> BlobOID(std::string_view content, size_t hexLength);

}  // namespace larkspire::git
