#include "testing/refusals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/strings.h"

namespace larkspire::testing {

std::vector<std::string> OptionLikeValues(const std::string& marker,
                                          const std::vector<std::string>& extra) {
  std::vector<std::string> values = {"--output=" + marker, "--exec=touch " + marker,
                                     "--upload-pack=touch " + marker};
  values.insert(values.end(), extra.begin(), extra.end());
  return values;
}

std::vector<Refusal> EachWith(const std::vector<std::pair<std::string, ValueCall>>& calls,
                              const std::vector<std::string>& values) {
  std::vector<Refusal> out;
  for (const auto& [name, call] : calls) {
    for (const std::string& value : values) {
      out.push_back({name + " " + base::Quote(value), [call, value] { return call(value); }});
    }
  }
  return out;
}

void ExpectRefusedBeforeGitRuns(const std::vector<Refusal>& refusals,
                                const CommandCount& commandsRun, const std::string& marker) {
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    const size_t before = commandsRun();
    EXPECT_THAT(r.call(), r.fails);
    EXPECT_EQ(commandsRun(), before) << "git ran";
    if (!marker.empty()) {
      EXPECT_NE(::access(marker.c_str(), F_OK), 0) << marker << " was made";
    }
  }
}

}  // namespace larkspire::testing
