#pragma once

// Moving work out of and into a repository as files: a command's output
// written to a file chosen by the user, and Git's bundle files (written,
// verified, listed and fetched from; only Git reads their format).

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::git {

// Streams the standard output of git args into destination: a temporary file
// beside it (created exclusively, never through a link) gets mode, is flushed
// and renamed onto it. A failed or cancelled command leaves destination as it
// was and no temporary file behind.
base::Err WriteOutputTo(const Runner& runner, const base::Context& ctx,
                        const std::vector<std::string>& args, const std::string& destination,
                        mode_t mode);

// One line of a bundle's head list.
struct BundleHead {
  std::string Ref;
  std::string SHA;
  std::string Kind;  // "branch", "tag", "head" or "other"

  friend bool operator==(const BundleHead&, const BundleHead&) = default;
};

// An object name as Git prints it: 40 (SHA-1) or 64 (SHA-256) hexadecimal
// digits of either case.
bool bundleSHA(std::string_view text);

// The heads of a "bundle list-heads" listing in output order: lines of
// exactly an object name and a ref name, the first line of a ref name kept.
std::vector<BundleHead> ParseBundleHeads(std::string_view text);

// Writes a bundle of the revision arguments (at least one) to destination,
// mode 0644, as WriteOutputTo writes.
base::Err CreateBundle(const Runner& runner, const base::Context& ctx, std::string_view destination,
                       const std::vector<std::string>& revisions);

// Git's check of a bundle file: its format, and that the repository holds
// every commit the bundle needs.
base::Err VerifyBundle(const Runner& runner, const base::Context& ctx, std::string_view path);

// The refs a bundle file lists.
base::Result<std::vector<BundleHead>> BundleHeads(const Runner& runner, const base::Context& ctx,
                                                  std::string_view path);

// Fetches refspecs from the bundle file path without following tags; no
// refspec is success without running Git.
base::Err FetchBundle(const Runner& runner, const base::Context& ctx, std::string_view path,
                      const std::vector<std::string>& refspecs);

}  // namespace larkspire::git
