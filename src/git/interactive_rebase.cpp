/*
 * Starts an interactive rebase under a scripted sequence editor and rewords the commit at HEAD.
 * WriteSequenceEditorScript comes first: StartInteractiveRebase takes the path it returns and
 * passes it to Git through SequenceEditorEnv. The script must still exist when Git calls it.
 * AmendMessage needs no script.
 */
#include "git/interactive_rebase.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "base/fd.h"
#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"
#include "git/args.h"

namespace larkspire::git {
namespace {

// Tries of a fresh random name before giving up on a crowded folder.
constexpr int kScriptNameTries = 64;

bool nameTaken(const base::Err& err) {
  auto sys = base::As<base::SystemFailure>(err);
  return sys && sys->errnum() == EEXIST;
}

}  // namespace

base::Result<std::string> WriteSequenceEditorScript(const std::string& folder) {
  // With O_NOFOLLOW this fails when the last part of folder is a symbolic link; the script is
  // created through this descriptor.
  base::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid()) return base::Fail(base::SystemError(errno, "open", folder));
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < kScriptNameTries; ++attempt) {
    const std::string name =
        "larkspire-sequence-" + std::to_string(random() % 1000000000000ULL) + ".sh";
    const std::string path = base::JoinPath(folder, name);
    base::Err err = base::CreateExclusiveAt(
        dir.get(), name, 0700,
        [&](int fd) { return base::WriteAll(fd, kSequenceEditorScript, path); }, path);
    if (!err) return path;
    // Only a taken name earns another draw; other failures end the loop at once.
    if (!nameTaken(err)) return base::Fail(std::move(err));
  }
  return base::Fail(base::Errorf("no free script name in {}", folder));
}

std::vector<std::string> SequenceEditorEnv(std::string_view scriptPath) {
  // Git runs the editor value through a shell, so a path with a space needs the quotes; "true"
  // exits at once, accepting each message unchanged.
  return {"GIT_SEQUENCE_EDITOR=" + base::ShellQuote(scriptPath), "GIT_EDITOR=true"};
}

base::Err StartInteractiveRebase(const Runner& runner, const base::Context& ctx,
                                 std::string_view scriptPath, std::string_view base, bool root) {
  std::vector<std::string> args = {"rebase", "-i", "--no-autosquash", "--no-autostash"};
  if (root) {
    args.push_back("--root");
  } else {
    // With root set, base is neither checked nor used.
    TRY(RefuseOptionLike("revision", base));
    args.insert(args.end(), {"--end-of-options", std::string(base)});
  }
  return runner.RunOKEnv(ctx, SequenceEditorEnv(scriptPath), args);
}

base::Err AmendMessage(const Runner& runner, const base::Context& ctx, std::string_view message) {
  // Read from standard input with white-space cleanup only: a line such as
  // "#42 fix" is part of the message, not a comment.
  return runner
      .RunStdin(ctx, message, {"commit", "--amend", "--only", "-F", "-", "--cleanup=whitespace"})
      .Err;
}

}  // namespace larkspire::git
