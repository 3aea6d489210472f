#pragma once

// Test-only: two commits whose links, patches and exports the tests take,
// on the history alone or in the whole window alike.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "testing/temp_repo.h"

namespace larkspire::views {

template <class Base>
class CommitLinksTestOn : public Base {
 protected:
  using Base::app_;
  using Base::drain;
  using Base::host_;
  using Base::open;
  using Base::repo_;

  CommitLinksTestOn() {
    c1_ = repo_.CommitFile("a.txt", "a\n", "Add a");
    c2_ = repo_.CommitFile("dir/b.txt", "b\n", "Add b");
  }

  static std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string c1_, c2_;
};

}  // namespace larkspire::views
