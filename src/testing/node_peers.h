#pragma once

// The protocol peers the tests run under node: the ACP agent SDK, the MCP
// client SDK and recorded forge replies, installed by `make peers` (part of
// `make test`) into build/peers with our peer scripts beside node_modules.

#include <gtest/gtest.h>

#include <string>

namespace larkspire::testing {

struct NodePeers {
  std::string node;     // the node executable; empty when none is usable
  std::string dir;      // build/peers (or $LARKSPIRE_PEERS_DIR)
  std::string problem;  // why the peers cannot run; empty when they can
  bool skip = false;    // the problem is a missing node: skip, do not fail
  // The absolute path of a script or file inside the peers folder.
  std::string path(const std::string& name) const { return dir + "/" + name; }
};

// Finds node (18 or newer) on PATH and the installed peers folder.
const NodePeers& nodePeers();

// Writes an executable at path (its folders made) that starts the SDK test
// agent with the scenario, as an agent installed under that name would;
// false when it cannot.
bool installTestAgent(const std::string& path, const std::string& scenario);

inline constexpr const char* kNodeMissing =
    "node not found: ACP peer tests need node 18 or newer (make deps)";

}  // namespace larkspire::testing

// Skips the test without node, fails it naming the step when node is there
// but the packages are not.
#define LARKSPIRE_REQUIRE_NODE_PEERS()                                   \
  do {                                                                   \
    const auto& peers_ = ::larkspire::testing::nodePeers();              \
    if (peers_.skip) GTEST_SKIP() << ::larkspire::testing::kNodeMissing; \
    if (!peers_.problem.empty()) FAIL() << peers_.problem;               \
  } while (0)
