/*
 * Writes a shell script with mode 0755; a failed write marks the running test as failed, yet the
 * path is still returned.
 */
#include "testing/fake_exec.h"

#include <gtest/gtest.h>

#include "base/file.h"

namespace larkspire::testing {

std::string FakeExecutable(const std::string& dir, const std::string& name,
                           const std::string& body) {
  std::string path = dir + "/" + name;
  if (auto err = base::WriteFileAtomic(path, "#!/bin/sh\n" + body + "\n", 0755)) {
    ADD_FAILURE() << "writing fake executable: " << err.what();
  }
  return path;
}

}  // namespace larkspire::testing
