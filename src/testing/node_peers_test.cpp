#include "testing/node_peers.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <array>
#include <string>

namespace larkspire::testing {
namespace {

TEST(NodePeersTest, PackagesResolveFromThePeersFolder) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
  const auto& p = nodePeers();
  std::string cmd = "cd '" + p.dir + "' && '" + p.node + "' import_check.mjs 2>&1";
  FILE* f = ::popen(cmd.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::array<char, 256> buf{};
  std::string out;
  while (fgets(buf.data(), buf.size(), f)) out += buf.data();
  EXPECT_EQ(::pclose(f), 0) << out;
  EXPECT_NE(out.find("@agentclientprotocol/sdk"), std::string::npos) << out;
  EXPECT_NE(out.find("@modelcontextprotocol/sdk"), std::string::npos) << out;
}

}  // namespace
}  // namespace larkspire::testing
