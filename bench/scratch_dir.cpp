/*
 * Makes a uniquely named folder with mkdtemp and deletes the whole tree again when the object
 * holding its path is destroyed.
 */
#include "scratch_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace larkspire::bench {

base::Result<ScratchDir> ScratchDir::Create() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/larkspire-bench-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) return base::Fail(base::SystemError(errno, "mkdtemp", pattern));
  return ScratchDir(buffer.data());
}

ScratchDir::~ScratchDir() {
  // Moving from an object clears its path, so the moved-from one deletes nothing.
  if (path_.empty()) return;
  std::error_code ec;  // best effort: nothing to report to at exit
  std::filesystem::remove_all(path_, ec);
}

}  // namespace larkspire::bench
