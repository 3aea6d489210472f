#pragma once

// Pieces of the commit operation that need no service state: the identity
// check, the signing decision and the reading of the message template.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "config/settings.h"

namespace larkspire::service {

struct repoState;

// Fails with git_identity unless "user.name" and "user.email" both have a
// non-blank value (the repository's or the user's configuration).
base::Err ensureCommitIdentity(const base::Context& ctx, const repoState& st);

struct commitSignature {
  bool Sign = false;
  std::string Key;  // blank: git's own configured key
};

// The repository's "commit.gpgsign" decides when it is set (with git's own
// key); otherwise the application's settings do.
commitSignature commitSigning(const base::Context& ctx, const repoState& st,
                              const config::GitSettings& settings);

// How much of a commit message template is read.
inline constexpr size_t kMaxTemplateBytes = 64 * 1024;

// The first kMaxTemplateBytes of a regular file. Anything else (a folder, a
// FIFO, a device, also behind a symbolic link) is refused without being
// opened for reading, so the call never blocks on it.
base::Result<std::string> readTemplateFile(const std::string& path);

// The number of non-blank NUL-separated records of one Git output.
int64_t countRecords(std::string_view output);

}  // namespace larkspire::service
