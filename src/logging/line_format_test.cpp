#include "logging/line_format.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "testing/matchers.h"

namespace larkspire::logging::format {
namespace {

using namespace std::chrono_literals;

TEST(LoggingLineFormatTest, Floats) {
  struct Case {
    double value;
    std::string json;
    std::string text;
  };
  const Case cases[] = {
      {1.0, "1", "1"},
      {0.5, "0.5", "0.5"},
      {-2.25, "-2.25", "-2.25"},
      {0, "0", "0"},
      {123456, "123456", "123456"},
      {1e6, "1000000", "1e+06"},
      {1e20, "100000000000000000000", "1e+20"},
      {1e21, "1e+21", "1e+21"},
      {0.0001, "0.0001", "0.0001"},
      {0.00001, "0.00001", "1e-05"},
      {1e-7, "1e-7", "1e-07"},
      {std::nan(""), "\"NaN\"", "NaN"},
      {-std::numeric_limits<double>::infinity(), "\"-Inf\"", "-Inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    std::string json, text;
    AppendJSONFloat(json, c.value);
    AppendTextFloat(text, c.value);
    EXPECT_EQ(json, c.json);
    EXPECT_EQ(text, c.text);
  }
}

TEST(LoggingLineFormatTest, Durations) {
  struct Case {
    std::chrono::nanoseconds d;
    std::string want;
  };
  const Case cases[] = {
      {0ns, "0s"},         {100ns, "100ns"},        {1500ns, "1.5\u00b5s"},
      {1234us, "1.234ms"}, {1500ms, "1.5s"},        {2min, "2m0s"},
      {1h, "1h0m0s"},      {3723500ms, "1h2m3.5s"}, {-1s, "-1s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    std::string out;
    AppendDuration(out, c.d);
    EXPECT_EQ(out, c.want);
  }
}

TEST(LoggingLineFormatTest, JSONStrings) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"line\nfeed\r\ttab", R"("line\nfeed\r\ttab")"},
      {std::string("nul\0bell\a", 9), R"("nul\u0000bell\u0007")"},
      {"<&>", R"("<&>")"},
      {"bad \xff byte", R"("bad \ufffd byte")"},
      {"cut \xe6\x97", R"("cut \ufffd\ufffd")"},
      {"\u65e5\u672c", "\"\u65e5\u672c\""},
      {"sep\u2028", R"("sep\u2028")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    std::string out;
    AppendJSONString(out, c.in);
    EXPECT_EQ(out, c.want);
  }
}

TEST(LoggingLineFormatTest, TextQuoting) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"git.commit", "git.commit"},
      {"back\\slash", "back\\slash"},
      {"\u65e5\u672c", "\u65e5\u672c"},
      {"", R"("")"},
      {"commit created", R"("commit created")"},
      {"a=b", R"("a=b")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"tab\t", R"("tab\t")"},
      {"bad\xff", R"("bad\xff")"},
      {"nbsp\u00a0", R"("nbsp\u00a0")"},
      {"zero\u200bwidth", R"("zero\u200bwidth")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string out;
    AppendTextString(out, c.in);
    EXPECT_EQ(out, c.want);
  }
}

TEST(LoggingLineFormatTest, RFC3339MillisHasExactlyThreeDigits) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"2026-12-14T10:15:00.123456789+01:00", "2026-12-14T10:15:00.123+01:00"},
      {"2026-12-14T10:15:00+01:00", "2026-12-14T10:15:00.000+01:00"},
      {"2026-12-14T10:15:00.5Z", "2026-12-14T10:15:00.500Z"},
      {"2026-12-14T10:15:00.999999999-05:30", "2026-12-14T10:15:00.999-05:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    ASSERT_OK_AND_ASSIGN(auto t, base::Time::ParseRFC3339(c.in));
    EXPECT_EQ(RFC3339Millis(t), c.want);
  }
}

}  // namespace
}  // namespace larkspire::logging::format
