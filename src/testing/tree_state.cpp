/*
 * Takes a snapshot of a test repository that can be compared with a later one, and prints it for a
 * failed comparison. TreeStateOf asks git for HEAD and the index, then walks the work tree itself
 * and has bytesOf read what is not a folder.
 */
#include "testing/tree_state.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/strings.h"

namespace larkspire::testing {

namespace fs = std::filesystem;

namespace {

std::string bytesOf(const fs::path& path, const struct stat& st) {
  if (S_ISLNK(st.st_mode)) {
    // A target of 5 bytes gets a buffer of 6; readlink adds no terminator, so its return value
    // sets the length.
    std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    target.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return target;
  }
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TreeState TreeStateOf(const TempRepo& repo) {
  TreeState state;
  state.head = repo.Head();
  state.index = repo.Git({"ls-files", "-s"});
  std::error_code ec;
  for (fs::recursive_directory_iterator it(repo.Root(), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path().filename() == ".git") {
      // Keeps the walk out of git's own data, which can change while the work tree does not.
      it.disable_recursion_pending();
      continue;
    }
    struct stat st {};
    // lstat keeps a link a link, even one that dangles or points at a folder.
    if (::lstat(it->path().c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    state.files[fs::relative(it->path(), repo.Root()).string()] = {bytesOf(it->path(), st),
                                                                   st.st_mode};
  }
  return state;
}

void PrintTo(const TreeState& state, std::ostream* os) {
  *os << "HEAD " << state.head << "\n";
  for (const auto& [path, entry] : state.files)
    *os << base::Quote(path) << " " << std::oct << entry.second << std::dec << " "
        << base::Quote(entry.first) << "\n";
  *os << "index:\n" << state.index;
}

}  // namespace larkspire::testing
