/*
 * Tests the result matchers and ASSERT_OK_AND_ASSIGN, both for their verdict and for the exact
 * text they print. Most tests run a table of cases through explain, which calls a matcher directly
 * and returns its answer with its explanation. Where a failure is the expected outcome, the macros
 * of gtest-spi catch it and compare its message. The coded error kCoded serves as the common
 * failure, and the tests of the macro share two globals that they reset before use.
 */
#include "testing/matchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apperr/error.h"
#include "base/error.h"

namespace larkspire::testing {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::Gt;
using ::testing::HasSubstr;
using ::testing::Matcher;

// Whether m matches value, and what it says about value.
template <class T>
std::pair<bool, std::string> explain(const Matcher<T>& m, const T& value) {
  ::testing::StringMatchResultListener listener;
  // Calling the matcher directly, not through EXPECT_THAT, lets a mismatch be examined without
  // failing the test.
  bool matched = m.MatchAndExplain(value, &listener);
  return {matched, listener.str()};
}

// The coded error sits inside a plain wrapper, so HasCode has to look past the outermost error to
// find it. Its full text is "while starting: config.read: cannot read settings"; the code "io"
// does not appear there.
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
    // The same outcome as a bare error, null for a value, so that both overloads of errorOf are
    // covered.
    base::Err err = c.value ? base::Err() : c.value.error();
    EXPECT_EQ(Matcher<base::Err>(IsOk()).Matches(err), c.value.has_value());
  }
  // Result<void> has no value to read; IsOk works on it because errorOf only tests for success and
  // fetches the error.
  EXPECT_THAT(base::Result<void>(), IsOk());
  EXPECT_EQ(::testing::DescribeMatcher<base::Err>(IsOk()), "succeeds");
  EXPECT_EQ(::testing::DescribeMatcher<base::Err>(IsOk(), true), "fails");
}

TEST(MatchersTest, HasCode) {
  // One text serves three cases: whichever of code, Op or message differs, the matcher prints all
  // three it found.
  const std::string wrongCode =
      "which has code \"io\", Op \"config.read\" and message \"cannot read settings\"";
  struct Case {
    std::string name;
    Matcher<base::Err> matcher;
    base::Err err;
    bool match;
    std::string explanation;
  };
  // Plain strings must be equal, so "cannot" does not match the longer message, while
  // HasSubstr("read") does. In the wrapped case the search stops at the outer error, whose code is
  // "git" and whose message is empty; the "io" inside is not reached. A match leaves the
  // explanation empty.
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
  // The template argument is spelled out because it cannot be deduced through the conversion from
  // HasCode's return type to Matcher<T>.
  EXPECT_EQ(explain<base::Result<std::string>>(HasCode("io"), base::Result<std::string>("value")),
            std::pair(false, std::string("which succeeded")));
  EXPECT_THAT(base::Result<std::string>(base::Fail(kCoded)), HasCode(apperr::codes::IO));
  EXPECT_EQ(::testing::DescribeMatcher<base::Err>(HasCode("io", "config.read", _)),
            "fails with a code that is equal to \"io\", an Op that is equal to \"config.read\" "
            "and a message that is anything");
}

TEST(MatchersTest, IsOkAndHolds) {
  struct Case {
    std::string name;
    // IsOkAndHolds returns a different type for each inner matcher; converting to this one type
    // lets them share a table.
    Matcher<base::Result<int>> matcher;
    base::Result<int> value;
    bool match;
    std::string explanation;
  };
  // The last case fails even with "_", which accepts any value: the matcher tests for success
  // before it reads the value or asks the inner matcher.
  const std::vector<Case> cases = {
      {"the value", IsOkAndHolds(3), 3, true, "whose value 3 matches"},
      {"a matching matcher", IsOkAndHolds(Gt(2)), 3, true, "whose value 3 matches"},
      {"another value", IsOkAndHolds(4), 3, false, "whose value 3 doesn't match"},
      {"a failure", IsOkAndHolds(_), base::Fail(kCoded), false, "which failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(explain(c.matcher, c.value), std::pair(c.match, c.explanation));
  }
  // The inner matcher's own explanation follows.
  EXPECT_EQ(
      explain<base::Result<std::vector<int>>>(IsOkAndHolds(ElementsAre(1, 2)), std::vector<int>{1}),
      std::pair(false, std::string("whose value { 1 } doesn't match, which has 1 element")));
  // Move-only values and reference parameters work too.
  base::Result<std::unique_ptr<int>> owned = std::make_unique<int>(5);
  // EXPECT_THAT asks for a matcher of a const reference. IsOkAndHolds strips the reference to find
  // the value type and passes the value on by const reference, so the unique_ptr is never copied.
  EXPECT_THAT(owned, IsOkAndHolds(::testing::Pointee(5)));
  EXPECT_EQ(::testing::DescribeMatcher<base::Result<int>>(IsOkAndHolds(3)),
            "succeeds with a value that is equal to 3");
  EXPECT_EQ(::testing::DescribeMatcher<base::Result<int>>(IsOkAndHolds(3), true),
            "fails or has a value that isn't equal to 3");
}

// The matcher itself says only "which failed" and relies on the printed result for the reason.
// This pins that the error's text does reach the test's output.
TEST(MatchersTest, IsOkAndHoldsFailurePrintsTheErrorText) {
  EXPECT_NONFATAL_FAILURE(EXPECT_THAT(base::Result<int>(base::Fail(kCoded)), IsOkAndHolds(3)),
                          "Actual: error \"while starting: config.read: cannot read settings\"");
}

// These are globals because EXPECT_FATAL_FAILURE runs its statement inside a static function,
// where the test's local variables cannot be used.
int evaluations = 0;
bool reachedTheEnd = false;

// Counts how often the macro evaluates its expression; pasting the expression in twice would run
// it twice.
base::Result<std::string> countedResult(base::Result<std::string> r) {
  ++evaluations;
  return r;
}

void assignFromFailure() {
  // The macro fails through GTEST_FAIL, which returns without a value, so the enclosing function
  // must return void. That return also skips the next line and leaves reachedTheEnd false.
  ASSERT_OK_AND_ASSIGN(auto text, countedResult(base::Fail(kCoded)));
  reachedTheEnd = !text.empty();
}

TEST(MatchersTest, AssertOkAndAssignTakesTheValue) {
  evaluations = 0;
  ASSERT_OK_AND_ASSIGN(auto text, countedResult(std::string("settings")));
  EXPECT_EQ(text, "settings");
  EXPECT_EQ(evaluations, 1);

  // An existing variable, and a move-only value.
  std::unique_ptr<int> owned;
  // A second use in the same scope compiles because __COUNTER__ gives each hidden result variable
  // its own name.
  ASSERT_OK_AND_ASSIGN(owned, base::Result<std::unique_ptr<int>>(std::make_unique<int>(7)));
  // Fatal, so that a null pointer ends the test before it is dereferenced below.
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(*owned, 7);
}

TEST(MatchersTest, AssertOkAndAssignFailsWithTheErrorTextAndReturns) {
  evaluations = 0;
  reachedTheEnd = false;
  // The message joins the expression as written, " failed: " and the error's text.
  EXPECT_FATAL_FAILURE(assignFromFailure(),
                       "countedResult(base::Fail(kCoded)) failed: while starting: config.read: "
                       "cannot read settings");
  // The failure path uses the stored result too, so reading the error does not evaluate the
  // expression again.
  EXPECT_EQ(evaluations, 1);
  EXPECT_FALSE(reachedTheEnd);
}

TEST(MatchersTest, FailuresPrintTheErrorText) {
  EXPECT_EQ(::testing::PrintToString(kCoded),
            "error \"while starting: config.read: cannot read settings\"");
  EXPECT_EQ(::testing::PrintToString(base::Err()), "no error");
  // A successful result prints without its content, which is why IsOkAndHolds adds "whose value 3"
  // itself.
  EXPECT_EQ(::testing::PrintToString(base::Result<int>(4)), "a value");
  EXPECT_EQ(::testing::PrintToString(base::Result<int>(base::Fail(base::New("boom")))),
            "error \"boom\"");
}

}  // namespace
}  // namespace larkspire::testing
