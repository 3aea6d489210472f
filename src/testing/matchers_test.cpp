#include "testing/matchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apperr/error.h"
#include "base/error.h"

namespace larkspire::testing {
namespace {

using ::testing::_;
using ::testing::HasSubstr;
using ::testing::Matcher;

// Whether m matches value, and what it says about value.
template <class T>
std::pair<bool, std::string> explain(const Matcher<T>& m, const T& value) {
  ::testing::StringMatchResultListener listener;
  bool matched = m.MatchAndExplain(value, &listener);
  return {matched, listener.str()};
}

const base::Err kCoded = base::Wrap(
    apperr::New(apperr::codes::IO, "config.read", "cannot read settings"), "while starting");

TEST(MatchersTest, IsOk) {
  struct Case {
    std::string name;
    base::Result<int> value;
  };
  const std::vector<Case> cases = {
      {"a value", 3},
      {"a plain failure", base::Fail(base::Wrap(base::New("boom"), "outer"))},
      {"a coded failure", base::Fail(kCoded)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Matcher<base::Result<int>>(IsOk()).Matches(c.value), c.value.has_value());
    base::Err err = c.value ? base::Err() : c.value.error();
    EXPECT_EQ(Matcher<base::Err>(IsOk()).Matches(err), c.value.has_value());
  }
  EXPECT_THAT(base::Result<void>(), IsOk());
  EXPECT_EQ(::testing::DescribeMatcher<base::Err>(IsOk()), "succeeds");
  EXPECT_EQ(::testing::DescribeMatcher<base::Err>(IsOk(), true), "fails");
}

TEST(MatchersTest, HasCode) {
  const std::string wrongCode =
      "which has code \"io\", Op \"config.read\" and message \"cannot read settings\"";
  struct Case {
    std::string name;
    Matcher<base::Err> matcher;
    base::Err err;
    bool match;
    std::string explanation;
  };
  const std::vector<Case> cases = {
      {"exactly", HasCode("io", "config.read", "cannot read settings"), kCoded, true, ""},
      {"the code alone", HasCode("io"), kCoded, true, ""},
      {"code and Op", HasCode("io", "config.read"), kCoded, true, ""},
      {"any Op", HasCode("io", _, "cannot read settings"), kCoded, true, ""},
      {"any code", HasCode(_, "config.read"), kCoded, true, ""},
      {"a message matcher", HasCode("io", "config.read", HasSubstr("read")), kCoded, true, ""},
      {"another code", HasCode("git"), kCoded, false, wrongCode},
      {"another Op", HasCode("io", "config.write", _), kCoded, false, wrongCode},
      {"another message", HasCode("io", "config.read", "cannot"), kCoded, false, wrongCode},
      {"the outer code counts, not a wrapped one", HasCode("io"),
       apperr::Wrap(apperr::codes::Git, "git.run", kCoded), false,
       "which has code \"git\", Op \"git.run\" and message \"\""},
      {"a failure without code", HasCode("io"), base::New("boom"), false, "which has no code"},
      {"success", HasCode("io"), nullptr, false, "which succeeded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(explain(c.matcher, c.err), std::pair(c.match, c.explanation));
  }
  EXPECT_EQ(explain<base::Result<std::string>>(HasCode("io"), base::Result<std::string>("value")),
            std::pair(false, std::string("which succeeded")));
  EXPECT_THAT(base::Result<std::string>(base::Fail(kCoded)), HasCode(apperr::codes::IO));
  EXPECT_EQ(::testing::DescribeMatcher<base::Err>(HasCode("io", "config.read", _)),
            "fails with a code that is equal to \"io\", an Op that is equal to \"config.read\" "
            "and a message that is anything");
}

TEST(MatchersTest, FailuresPrintTheErrorText) {
  EXPECT_EQ(::testing::PrintToString(kCoded),
            "error \"while starting: config.read: cannot read settings\"");
  EXPECT_EQ(::testing::PrintToString(base::Err()), "no error");
  EXPECT_EQ(::testing::PrintToString(base::Result<int>(4)), "a value");
  EXPECT_EQ(::testing::PrintToString(base::Result<int>(base::Fail(base::New("boom")))),
            "error \"boom\"");
}

}  // namespace
}  // namespace larkspire::testing
