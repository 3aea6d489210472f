#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "logging/bounded_handler.h"
#include "logging/fanout_handler.h"
#include "logging/json_handler.h"
#include "logging/level_var.h"
#include "logging/test_writer.h"
#include "logging/text_handler.h"
#include "testing/matchers.h"

namespace larkspire::logging {
namespace {

using ::larkspire::testing::IsOk;

using namespace std::chrono_literals;

base::Time fixedTime(std::string_view text) {
  auto t = base::Time::ParseRFC3339(text);
  EXPECT_THAT(t, IsOk());
  return t.value_or(base::Time());
}

Record commitRecord() {
  return Record{
      .Time = fixedTime("2026-12-14T10:15:00.123456+01:00"),
      .Level = Level::Info,
      .Message = "commit created",
      .Attrs = Attrs("op", "git.commit", "files", 3, "ok", true, "ratio", 0.5, "err",
                     base::New("exit status 1"), "took", 1500ms, "at",
                     fixedTime("2026-12-14T09:00:00Z"), "none", base::Err()),
  };
}

Record record(Level level, std::string message, std::vector<Attr> attrs = {}) {
  return Record{base::Time(), level, std::move(message), std::move(attrs)};
}

struct Lines {
  std::shared_ptr<CaptureWriter> jsonOut = std::make_shared<CaptureWriter>();
  std::shared_ptr<CaptureWriter> textOut = std::make_shared<CaptureWriter>();
  std::shared_ptr<LevelVar> level = std::make_shared<LevelVar>(Level::Info);
  std::shared_ptr<Handler> json = std::make_shared<JSONHandler>(jsonOut, level);
  std::shared_ptr<Handler> text = std::make_shared<TextHandler>(textOut, level);
};

TEST(LoggingHandlersTest, JSONLine) {
  Lines l;
  ASSERT_FALSE(l.json->Handle(commitRecord()));
  EXPECT_EQ(l.jsonOut->Text(),
            R"({"time":"2026-12-14T10:15:00.123456+01:00","level":"INFO","msg":"commit created",)"
            R"("op":"git.commit","files":3,"ok":true,"ratio":0.5,"err":"exit status 1",)"
            R"("took":1500000000,"at":"2026-12-14T09:00:00Z","none":null})"
            "\n");
}

TEST(LoggingHandlersTest, TextLine) {
  Lines l;
  ASSERT_FALSE(l.text->Handle(commitRecord()));
  EXPECT_EQ(l.textOut->Text(),
            R"(time=2026-12-14T10:15:00.123+01:00 level=INFO msg="commit created" op=git.commit )"
            R"(files=3 ok=true ratio=0.5 err="exit status 1" took=1.5s )"
            R"(at=2026-12-14T09:00:00.000Z none=<nil>)"
            "\n");
}

TEST(LoggingHandlersTest, ZeroTimeAndOtherLevels) {
  Lines l;
  l.level->Set(Level::Debug);
  Record r = record(Level::Warn, "", Attrs("a key", "x\ny"));
  ASSERT_FALSE(l.json->Handle(r));
  ASSERT_FALSE(l.text->Handle(r));
  EXPECT_EQ(l.jsonOut->Text(), R"({"level":"WARN","msg":"","a key":"x\ny"})"
                               "\n");
  EXPECT_EQ(l.textOut->Text(), R"(level=WARN msg="" "a key"="x\ny")"
                               "\n");
}

TEST(LoggingHandlersTest, AttributesAndGroups) {
  using Derive = std::function<std::shared_ptr<Handler>(const std::shared_ptr<Handler>&)>;
  struct Case {
    std::string name;
    Derive derive;
    std::vector<Attr> recordAttrs;
    std::string jsonTail;
    std::string textTail;
  };
  const std::vector<Case> cases = {
      {"attrs before the record's", [](auto h) { return h->WithAttrs(Attrs("repo", "/r")); },
       Attrs("n", 1), R"(,"repo":"/r","n":1})", R"( repo=/r n=1)"},
      {"group holds the record's attrs", [](auto h) { return h->WithGroup("g"); }, Attrs("n", 1),
       R"(,"g":{"n":1}})", R"( g.n=1)"},
      {"empty group left out", [](auto h) { return h->WithGroup("g"); }, {}, "}", ""},
      {"nested groups",
       [](auto h) {
         return h->WithAttrs(Attrs("a", 1))
             ->WithGroup("g")
             ->WithAttrs(Attrs("b", 2))
             ->WithGroup("h");
       },
       Attrs("n", 1), R"(,"a":1,"g":{"b":2,"h":{"n":1}}})", R"( a=1 g.b=2 g.h.n=1)"},
      {"group filled by WithAttrs only",
       [](auto h) { return h->WithGroup("g")->WithAttrs(Attrs("b", 2))->WithGroup("h"); },
       {},
       R"(,"g":{"b":2}})",
       R"( g.b=2)"},
      {"empty group name ignored", [](auto h) { return h->WithGroup(""); }, Attrs("n", 1),
       R"(,"n":1})", R"( n=1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lines l;
    Record r = record(Level::Info, "m", c.recordAttrs);
    ASSERT_FALSE(c.derive(l.json)->Handle(r));
    ASSERT_FALSE(c.derive(l.text)->Handle(r));
    EXPECT_EQ(l.jsonOut->Text(), R"({"level":"INFO","msg":"m")" + c.jsonTail + "\n");
    EXPECT_EQ(l.textOut->Text(), "level=INFO msg=m" + c.textTail + "\n");
    // The handler derived from stays as it was.
    ASSERT_FALSE(l.text->Handle(r));
    EXPECT_TRUE(l.textOut->Text().ends_with(c.recordAttrs.empty() ? "\nlevel=INFO msg=m\n"
                                                                  : "\nlevel=INFO msg=m n=1\n"));
  }
}

TEST(LoggingHandlersTest, SharedLevelFilters) {
  Lines l;
  l.level->Set(Level::Warn);
  EXPECT_FALSE(l.json->Enabled(Level::Info));
  EXPECT_TRUE(l.text->WithGroup("g")->Enabled(Level::Error));
  l.level->Set(Level::Debug);
  EXPECT_TRUE(l.json->Enabled(Level::Debug));
  EXPECT_TRUE(l.text->WithAttrs(Attrs("a", 1))->Enabled(Level::Debug));
}

TEST(LoggingHandlersTest, FanoutOffersEachEnabledHandler) {
  Lines l;
  auto quietLevel = std::make_shared<LevelVar>(Level::Error);
  auto quietOut = std::make_shared<CaptureWriter>();
  FanoutHandler fan({l.json, std::make_shared<TextHandler>(quietOut, quietLevel)});

  EXPECT_TRUE(fan.Enabled(Level::Info));
  EXPECT_FALSE(fan.Enabled(Level::Debug));
  ASSERT_FALSE(fan.Handle(record(Level::Info, "one")));
  ASSERT_FALSE(fan.WithAttrs(Attrs("k", "v"))->Handle(record(Level::Error, "two")));

  EXPECT_EQ(l.jsonOut->Text(), R"({"level":"INFO","msg":"one"})"
                               "\n"
                               R"({"level":"ERROR","msg":"two","k":"v"})"
                               "\n");
  EXPECT_EQ(quietOut->Text(), "level=ERROR msg=two k=v\n");
}

TEST(LoggingHandlersTest, FanoutStopsAtFirstFailure) {
  auto after = std::make_shared<CaptureWriter>();
  FanoutHandler fan({std::make_shared<JSONHandler>(std::make_shared<FailingWriter>(), nullptr),
                     std::make_shared<TextHandler>(after, nullptr)});
  base::Err err = fan.Handle(record(Level::Info, "lost"));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.what(), "no space left on device");
  EXPECT_EQ(after->Text(), "");
}

}  // namespace
}  // namespace larkspire::logging

namespace larkspire::logging {
namespace {

// Each value, key and record is bounded, a multi-byte character is never
// split, and a cut record names how many bytes it left out.
TEST(LoggingHandlersTest, BoundedHandlerCutsLongRecordsAndSaysSo) {
  const std::size_t V = BoundedHandler::kMaxValueBytes;
  const std::string han = "\xE6\x96\x87";  // 文
  struct Case {
    const char* name;
    Record in;
    std::string want;  // the JSON line
  };
  std::string wide = "ab";  // past the bound by one character, the cut inside the last kept
  while (wide.size() <= V) wide += han;
  std::string wideKept = "ab";
  while (wideKept.size() + han.size() <= V - 3) wideKept += han;
  const std::string many = std::string(V - 3, 'v');  // four fit, with their keys
  std::vector<Attr> five;
  for (int i = 0; i < 5; ++i) five.push_back(Attr{"k" + std::to_string(i), many});
  const Case cases[] = {
      {"within bounds", record(Level::Info, "ok", Attrs("a", std::string(V, 'a'), "n", 1)),
       R"({"level":"INFO","msg":"ok","a":")" + std::string(V, 'a') + R"(","n":1})"},
      {"long value", record(Level::Info, "m", Attrs("a", std::string(V + 10, 'a'), "n", 1)),
       R"({"level":"INFO","msg":"m","a":")" + std::string(V - 3, 'a') + "\u2026" +
           R"(","n":1,"truncated":13})"},
      {"never inside a character", record(Level::Info, "m", Attrs("a", wide)),
       R"({"level":"INFO","msg":"m","a":")" + wideKept + "\u2026" + R"(","truncated":)" +
           std::to_string(wide.size() - wideKept.size()) + "}"},
      {"long message and error",
       record(Level::Warn, std::string(V + 1, 'm'),
              Attrs("err", base::New(std::string(V + 1, 'e')))),
       R"({"level":"WARN","msg":")" + std::string(V - 3, 'm') + "\u2026" + R"(","err":")" +
           std::string(V - 3, 'e') + "\u2026" + R"(","truncated":8})"},
      {"too many", record(Level::Info, "m", five),
       R"({"level":"INFO","msg":"m","k0":")" + many + R"(","k1":")" + many + R"(","k2":")" + many +
           R"(","k3":")" + many + R"(","truncated":)" + std::to_string(V - 1) + "}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lines l;
    BoundedHandler bounded(l.json);
    ASSERT_FALSE(bounded.Handle(c.in));
    EXPECT_EQ(l.jsonOut->Text(), c.want + "\n");
  }

  // Attributes of a derived handler are bounded too.
  Lines l;
  auto derived = BoundedHandler(l.text).WithAttrs(Attrs(std::string(200, 'k'), "v"));
  ASSERT_FALSE(derived->Handle(record(Level::Info, "m")));
  EXPECT_EQ(l.textOut->Text(),
            "level=INFO msg=m " + std::string(125, 'k') + "\u2026=v truncated=75\n");
}

}  // namespace
}  // namespace larkspire::logging
