#pragma once

// A repository's history: commit lists, commit details, signatures, file
// previews, the reflog, commit comparisons and blame.

#include <cstdint>
#include <string>
#include <vector>

#include "base/time.h"
#include "model/diff.h"

namespace larkspire::model {

// One commit of a history list.
struct CommitInfo {
  std::string Hash;  // full hash
  std::string Short;
  std::string Author;
  std::string Email;  // author e-mail
  std::string Subject;
  base::Time Time;                   // author time
  std::vector<std::string> Parents;  // full hashes, first parent first
  std::vector<std::string> Refs;     // decorating ref names ("HEAD" for the HEAD decoration)
  std::string Graph;  // lane glyphs of the commit's row in a history page; empty elsewhere
};

// One page of history to read.
struct HistoryRequest {
  std::string RepoID;
  std::string Branch;  // revision to list when All is false; empty means HEAD
  std::string Path;    // only commits touching this file, followed across renames
  int64_t Skip = 0;    // commits passed over before the page
  int64_t Limit = 0;   // page size; 0 or less means 50
  bool All = false;    // the commits of every ref
  std::string Grep;    // message filter, case-insensitive
  std::string Author;
  std::string Content;  // text whose number of occurrences a commit changes
  std::string Since;    // date bounds in any form Git accepts
  std::string Until;
  friend bool operator==(const HistoryRequest&, const HistoryRequest&) = default;
};

// One page of history.
struct HistoryPage {
  std::vector<CommitInfo> Commits;  // newest first
  bool HasMore = false;             // more commits follow the page
};

// One file changed by a commit or held in a stash.
struct CommitFile {
  std::string Path;
  std::string Status;  // name-status letter ("A", "D", "M", "R", …)
  int64_t Additions = 0;
  int64_t Deletions = 0;
  bool Binary = false;
};

// Git's one-letter signature status of a commit.
namespace signature_status {
inline const std::string Good = "G";
inline const std::string Bad = "B";
inline const std::string UnknownTrust = "U";  // good signature, key of undetermined trust
inline const std::string ExpiredSignature = "X";
inline const std::string ExpiredKey = "Y";
inline const std::string RevokedKey = "R";
inline const std::string Unverifiable = "E";
inline const std::string None = "N";
}  // namespace signature_status

// One commit with its files and diffs; Graph is always empty.
struct CommitDetail : public CommitInfo {
  std::string Body;       // the message after the subject, trimmed
  std::string Signature;  // Git's one-letter signature status, one of signature_status
  std::string Signer;     // empty when unsigned
  std::vector<CommitFile> Files;
  std::vector<Diff> Diffs;  // one per file, in patch order, never truncated
};

// The verified signature of one commit.
struct CommitSignature {
  bool Present = false;  // Status is not "N"
  bool Valid = false;    // Status is "G"
  std::string Status;    // one of signature_status
  std::string Signer;
  std::string Fingerprint;  // key fingerprint (SHA-256 fingerprint text for SSH keys)
  std::string Format;       // "openpgp", "ssh", or empty when the output does not tell
  std::string Raw;          // the verification output shown to the user

  friend bool operator==(const CommitSignature&, const CommitSignature&) = default;
};

// One file as stored in a commit.
struct CommitFilePreview {
  std::string Path;
  std::string Content;  // at most 524,288 bytes; empty for a binary file
  int64_t Size = 0;     // size of the stored file in bytes
  bool Binary = false;  // the content holds a NUL byte
  bool Truncated = false;
};

// One entry of the HEAD reflog.
struct ReflogEntry {
  std::string Hash;
  std::string Short;
  std::string Selector;  // as Git prints it
  std::string Message;
  base::Time Time;  // committer time of the entry
};

// One file that differs between two commits.
struct CommitCompareFile {
  std::string Path;
  std::string Status;  // name-status letter
};

// Commit counts between two revisions.
struct CompareStats {
  int64_t OldOnly = 0;  // reachable from the first revision only
  int64_t NewOnly = 0;  // reachable from the second revision only
};

// One line of a blamed file.
struct BlameLine {
  int64_t Line = 0;  // from 1
  std::string Hash;  // commit that last changed the line
  std::string Author;
  std::string Email;
  base::Time Time;      // author time
  std::string Summary;  // the commit's subject
  std::string Text;
};

}  // namespace larkspire::model
