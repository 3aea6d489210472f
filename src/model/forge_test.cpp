#include "model/forge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkspire::model {
namespace {

TEST(ModelForgeTest, Supported) {
  struct Case {
    std::string name;
    ForgeProvider detected;
    ForgeProvider override_;
    ForgeProvider provider;  // as the host's reader fills it: the override, else the detection
    bool supported;
  };
  const std::vector<Case> cases = {
      {"detected", forge_provider::GitHub, "", forge_provider::GitHub, true},
      {"only an override", "", forge_provider::Gitea, forge_provider::Gitea, true},
      {"override beats detection", forge_provider::GitLab, forge_provider::Gitea,
       forge_provider::Gitea, true},
      {"neither detected nor overridden", "", "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ForgeHost host;
    host.Host = "git.example.org";
    host.Detected = c.detected;
    host.Override = c.override_;
    host.Provider = c.provider;
    host.Configured = true;  // a stored token does not make a host supported
    EXPECT_EQ(host.Supported(), c.supported);
  }
}

}  // namespace
}  // namespace larkspire::model
