#pragma once

// Finds a git executable that really works.

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace larkspire::git {

// A usable git: its path and the version word of "git --version".
struct Executable {
  std::string Path;
  std::string Version;
};

// Whether the version word of "git --version" ("2.39.5", "2.45.1.windows.1")
// is at least major.minor; a word that does not begin with two numbers is not.
bool VersionAtLeast(std::string_view version, int major, int minor);

// Tries the candidates in order and returns the first that answers as a git
// does: the non-blank preferred paths, $LARKSPIRE_GIT, the first "git" on
// PATH, then the usual install locations. Fails with "git not found (tried
// ...)", or with the context's error when the context ended.
base::Result<Executable> Detect(const base::Context& ctx,
                                const std::vector<std::string>& preferred);

// Checks exactly the executable at path, as typed: an absolute path, or a
// bare name looked up on PATH; a relative path is refused and no other
// candidate is ever tried. The path found names the file the kernel runs for
// the one typed: cleaned, or with a ".." its folder resolved with links
// followed. Fails with "no working git at <path>: <reason>", or with the
// context's error when the context ended.
base::Result<Executable> DetectAt(const base::Context& ctx, std::string_view path);

// Runs one candidate with --version under a 5-second limit; it is a git when
// the first line it prints is "git version" and a number.
base::Result<Executable> probe(const base::Context& ctx, const std::string& candidate);

// The candidates Detect tries, each naming the file the kernel runs for it,
// without repeats.
std::vector<std::string> detectCandidates(const std::vector<std::string>& preferred);

}  // namespace larkspire::git
