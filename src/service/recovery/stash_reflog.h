#pragma once

// The stash list as git keeps it: the reflog of refs/stash, one line per
// entry, oldest first ("<old> <new> <who> <when>\t<message>"). A dropped
// entry's line is kept so that an undo puts the entry back where it was,
// byte for byte, instead of storing it again as the newest.

#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::service {

// The position of an entry: stash@{index} and its reflog line.
struct stashPlace {
  int index = 0;
  std::string line;
};

// The place of ref when it names an entry as stash@{n} and the reflog file
// holds it; none otherwise (another ref form, a ref store without files).
std::optional<stashPlace> readStashPlace(const base::Context& ctx, const git::Runner& runner,
                                         std::string_view ref);

// The place in the text a snapshot keeps, and back.
std::string encodeStashPlace(const stashPlace& place);
std::optional<stashPlace> decodeStashPlace(std::string_view text);

// Puts the entry of commit back at its place: the reflog gets its line
// again (the neighbours' links mended), and refs/stash names it when it is
// the newest, all under git's locks on refs/stash. Refused, with nothing
// changed, for a place whose line does not name the commit, while another
// command holds a lock (git_locked), and in a repository whose refs are no
// files. Errors carry the op "git.restore.stash".
base::Err restoreStashPlace(const base::Context& ctx, const git::Runner& runner,
                            std::string_view commit, const stashPlace& place);

}  // namespace larkspire::service
