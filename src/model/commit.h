#pragma once

// Making a commit.

#include <cstdint>
#include <string>

namespace larkspire::model {

// A commit to make.
struct CommitRequest {
  std::string RepoID;
  std::string Message;  // the whole message; required
  bool Amend = false;   // amend the HEAD commit
  bool Signoff = false;
  bool StageAll = false;  // stage every change first
  bool NoVerify = false;  // skip the commit hooks
};

// A commit just made.
struct Commit {
  std::string Hash;  // full hash
  std::string Short;
  std::string Subject;
  int64_t Files = 0;  // staged paths committed
  // The whole message as stored, as the recent messages list it (trimmed,
  // at most 4096 bytes).
  std::string Message;
};

}  // namespace larkspire::model
