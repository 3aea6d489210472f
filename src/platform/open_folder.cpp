/*
 * Checks that a path leads to a folder, then hands it to xdg-open in a detached process.
 */
#include "platform/open_folder.h"

#include <sys/stat.h>

#include "base/path.h"
#include "base/process.h"

namespace larkspire::platform {

base::Err OpenFolder(const std::string& folder) {
  if (folder.empty()) return base::New("folder is empty");
  std::string absolute = TRY(base::AbsPath(folder));
  struct stat st {};
  // stat follows links, so a link to a folder is accepted too.
  if (::stat(absolute.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return base::Errorf("open folder {}: not a folder", absolute);
  }
  base::ProcessSpec spec;
  spec.Path = TRY(base::LookPath("xdg-open"));
  // The first entry is the program's own name.
  spec.Args = {"xdg-open", absolute};
  spec.Env = base::Environ();
  return base::Wrap(base::StartDetached(spec), "start xdg-open");
}

}  // namespace larkspire::platform
