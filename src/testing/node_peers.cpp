#include "testing/node_peers.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/process.h"

namespace larkspire::testing {

namespace {

bool isDir(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int nodeMajor(const std::string& node) {
  std::string cmd = "'" + node + "' -p 'process.versions.node.split(\".\")[0]' 2>/dev/null";
  FILE* f = ::popen(cmd.c_str(), "r");
  if (!f) return 0;
  std::array<char, 32> buf{};
  std::string out;
  while (fgets(buf.data(), buf.size(), f)) out += buf.data();
  ::pclose(f);
  return atoi(out.c_str());
}

NodePeers find() {
  NodePeers p;
  const char* env = ::getenv("LARKSPIRE_PEERS_DIR");
  p.dir = env && *env ? env : LARKSPIRE_PEERS_DIR;
  auto node = base::LookPath("node");
  if (!node.has_value() || nodeMajor(node.value()) < 18) {
    p.skip = true;
    p.problem = kNodeMissing;
    return p;
  }
  p.node = node.value();
  if (!isDir(p.dir + "/node_modules")) {
    p.problem = "the node packages are not installed in " + p.dir +
                ": run `make peers` (part of `make test`)";
  }
  return p;
}

}  // namespace

const NodePeers& nodePeers() {
  static const NodePeers peers = find();
  return peers;
}

bool installTestAgent(const std::string& path, const std::string& scenario) {
  const NodePeers& peers = nodePeers();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream out(path);
  out << "#!/bin/sh\nexec '" << peers.node << "' '" << peers.path("acp_test_agent.mjs")
      << "' --scenario=" << scenario << " \"$@\"\n";
  out.close();
  return out && ::chmod(path.c_str(), 0755) == 0;
}

}  // namespace larkspire::testing
