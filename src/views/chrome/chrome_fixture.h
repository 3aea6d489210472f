#pragma once

// Test-only: the branches the chrome lists and a window over a fake host, on
// the feature alone (ChromeOn<PartWindow<...>>) or in the whole window
// (ChromeOn<WholeWindow>) alike.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "model/branch.h"
#include "views/framework/fake_host.h"

namespace larkspire::views {

inline model::Branch branch(std::string name, bool remote, bool current = false) {
  model::Branch b;
  b.Name = std::move(name);
  b.Remote = remote;
  b.Current = current;
  return b;
}

template <class Window>
struct ChromeOn : ::testing::Test {
  FakeHost host;
  std::unique_ptr<typename Window::Record> app = Window::make(&host);
};

}  // namespace larkspire::views
