// The Logs page's view state on the feature alone over real log files
// written by the program's logger, and the pure decisions of the Logs and
// About pages.

#include "views/logs/logs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "locales/catalog_gen.h"
#include "testing/wait.h"
#include "views/framework/about.h"
#include "views/framework/extra_texts.h"
#include "views/framework/fake_host.h"
#include "views/framework/framework_fixture.h"
#include "views/logs/logs_page_fixture.h"
#include "views/logs/logs_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

TEST(PrettyLogLine, ShowsTimeLevelAndMessageOfAJSONLine) {
  const std::string longMsg(200'000, 'x');
  struct Case {
    const char* name;
    std::string line, want;
  } cases[] = {
      {"info pads to five", R"({"time":"2024-05-01T10:00:00Z","level":"info","msg":"app started"})",
       "2024-05-01T10:00:00Z INFO  app started"},
      {"other members dropped",
       R"({"time":"t","level":"error","msg":"push failed","err":"rejected","op":"git.push"})",
       "t ERROR push failed"},
      {"warn", R"({"time":"t","level":"warn","msg":"m"})", "t WARN  m"},
      {"a long level is not cut", R"({"time":"t","level":"critical","msg":"m"})", "t CRITICAL m"},
      {"escapes decoded", R"({"time":"t","level":"info","msg":"say \"hi\" caf\u00e9"})",
       "t INFO  say \"hi\" café"},
      {"non-ASCII message", R"({"time":"t","level":"info","msg":"提交已创建"})",
       "t INFO  提交已创建"},
      {"padding counts characters", R"({"time":"t","level":"信息","msg":"m"})", "t 信息    m"},
      {"absent and null members are empty", R"({"level":null,"msg":"m"})", "       m"},
      {"blanks around the object", "  {\"time\":\"t\",\"level\":\"info\",\"msg\":\"m\"}  ",
       "t INFO  m"},
      {"very long message", R"({"time":"t","level":"info","msg":")" + longMsg + "\"}",
       "t INFO  " + longMsg},
      // Shown exactly as stored:
      {"no msg", R"({"time":"t","level":"info","op":"x"})",
       R"({"time":"t","level":"info","op":"x"})"},
      {"empty msg", R"({"time":"t","level":"info","msg":""})",
       R"({"time":"t","level":"info","msg":""})"},
      {"not JSON", "panic: runtime error", "panic: runtime error"},
      {"empty line", "", ""},
      {"a JSON list", R"(["time","level","msg"])", R"(["time","level","msg"])"},
      {"a JSON text", R"("msg")", R"("msg")"},
      {"null", "null", "null"},
      {"time not a text", R"({"time":12,"level":"info","msg":"m"})",
       R"({"time":12,"level":"info","msg":"m"})"},
      {"msg not a text", R"({"time":"t","level":"info","msg":{"a":1}})",
       R"({"time":"t","level":"info","msg":{"a":1}})"},
      {"trailing text", R"({"msg":"m"} tail)", R"({"msg":"m"} tail)"},
      {"cut off", R"({"time":"t","level":"info","msg":"m)",
       R"({"time":"t","level":"info","msg":"m)"},
      {"invalid UTF-8", "{\"msg\":\"a\xff\"}", "{\"msg\":\"a\xff\"}"},
  };
  for (const auto& c : cases) EXPECT_EQ(prettyLogLine(c.line), c.want) << c.name;
}

TEST(LogViewerLine, KeepsEachLineOnOneRow) {
  EXPECT_EQ(logViewerLine(R"({"time":"t","level":"info","msg":"a\nb\r\u0000c\td"})"),
            "t INFO  a\u240Ab\u240D\u2400c\td");
  EXPECT_EQ(logViewerLine(std::string("raw\0line", 8)), "raw\u2400line");
  EXPECT_EQ(logViewerLine("plain text é"), "plain text é");

  // A very long row is cut at a character boundary; the copy keeps it whole.
  std::string wide;
  while (wide.size() <= kLogViewerLineMax) wide += "日志";
  const std::string row = logViewerLine(wide);
  EXPECT_LE(row.size(), kLogViewerLineMax + 3);
  EXPECT_TRUE(row.ends_with("…"));
  EXPECT_TRUE(wide.starts_with(row.substr(0, row.size() - 3)));
  EXPECT_EQ(row.size() % 3, 0u);  // whole three-byte characters only
}

TEST(FilterLogLines, MatchesTheRawTextIgnoringCase) {
  const std::vector<std::string> lines = {
      R"({"level":"error","msg":"Push failed","remote":"origin"})",
      R"({"level":"info","msg":"commit created"})",
      R"({"level":"info","msg":"ÄRGER im Büro"})",
      "panic: ERROR in worker",
  };
  struct Case {
    const char* filter;
    std::vector<int> want;
  } cases[] = {
      {"", {0, 1, 2, 3}},   {"ERROR", {0, 3}}, {"error", {0, 3}},
      {"push FAILED", {0}}, {"remote", {0}},  // an attribute the readable form leaves out
      {"ärger", {2}},       {"BÜRO", {2}},     {"nothing like it", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> want;
    for (int i : c.want) want.push_back(lines[static_cast<size_t>(i)]);
    EXPECT_EQ(filterLogLines(lines, c.filter), want) << c.filter;
  }
}

TEST(AboutFacts, LeaveOutWhatIsUnknown) {
  model::SystemInfo full;
  full.Commit = "0123abcd";
  full.BuildDate = "2024-05-01T10:00:00Z";
  full.OS = "linux";
  full.Arch = "amd64";
  model::SystemInfo systemOnly;
  systemOnly.OS = "linux";
  const std::string runtime(aboutRuntimeLabel());
  using F = std::vector<AboutFact>;
  struct Case {
    const char* name;
    model::SystemInfo info;
    AboutView view;
    F want;
  } cases[] = {
      {"page, nothing known", {}, AboutView::Page, F{{"Version", "1.2.3"}}},
      {"settings, nothing known", {}, AboutView::Settings, F{{"Version", "1.2.3"}, {runtime, "/"}}},
      {"page, all known", full, AboutView::Page,
       F{{"Version", "1.2.3"},
         {"Commit", "0123abcd"},
         {"Build", "2024-05-01T10:00:00Z"},
         {runtime, "linux/amd64"}}},
      {"settings, system only", systemOnly, AboutView::Settings,
       F{{"Version", "1.2.3"}, {runtime, "linux/"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(aboutFacts("1.2.3", c.info, c.view), c.want) << c.name;
}

// The Logs part on the session, which loads the file list as the window
// does when it opens. The feature registers nothing of its own.
struct LogsWindow {
  using Record = OnePart<LogsPart>;
  static std::unique_ptr<Record> make(Host* host, config::Settings settings,
                                      service::Services services) {
    auto record = newOnePart<LogsPart>(
        host, [](LogsPart&) {}, std::move(settings), std::move(services));
    record->reloadLogs();
    return record;
  }
};

class LogsPageTest : public LogsPageOn<LogsWindow> {};

TEST_F(LogsPageTest, OnlyTheLastTailRequestedIsShownWhicheverEndsFirst) {
  // Two files: the logger's own, and an older one beside it.
  std::ofstream(dir.Join("logs/app-older.log")) << R"({"level":"info","msg":"from older"})"
                                                << "\n";
  logger().Info("from newest");
  app->reloadLogs();
  host.Drain();  // the list, then the tail it asked for
  host.Drain();
  ASSERT_EQ(app->logs.size(), 2u);
  const std::string a = "app-older.log";
  const int indexA = app->logs[0].Name == a ? 0 : 1;
  const std::string b = app->logs[1 - indexA].Name;

  for (bool firstEndsFirst : {true, false}) {
    SCOPED_TRACE(firstEndsFirst ? "the first load ends first" : "the second load ends first");
    FakeHost threads(FakeHost::Run::Threads);
    FrameworkFixture::putHost(*app, &threads);
    app->logLines.clear();
    testing::Signal firstHeld, releaseFirst;
    diagnostics->beforeTail = [&](const std::string& name) {
      if (name != a || firstEndsFirst) return;
      firstHeld.Raise();
      EXPECT_TRUE(releaseFirst.Wait());
    };
    app->chooseLog(indexA);  // file A...
    if (firstEndsFirst) {
      ASSERT_TRUE(testing::WaitUntil([&] { return threads.Queued() == 1; }));
    } else {
      ASSERT_TRUE(firstHeld.Wait());
    }
    app->loadTail(b);  // ... then file B before A's lines were shown
    EXPECT_EQ(app->selectedLog, b);
    if (!firstEndsFirst) {
      ASSERT_TRUE(testing::WaitUntil([&] { return threads.Queued() == 1; }));
      releaseFirst.Raise();
    }
    EXPECT_EQ(threads.Drain(), 2);
    EXPECT_EQ(app->selectedLog, b);
    EXPECT_TRUE(showsLine("from newest"));
    EXPECT_FALSE(showsLine("from older"));
    diagnostics->beforeTail = nullptr;
    FrameworkFixture::putHost(*app, &host);
  }
}

TEST_F(LogsPageTest, RefreshChoosesTheNewestFileWhenTheShownOneWasRotatedAway) {
  start(400, 1);  // small files, only the current one kept
  host.Drain();
  host.Drain();
  const std::string first = app->selectedLog;
  ASSERT_FALSE(first.empty());
  // Enough records to rotate: the first file is pruned.
  for (int i = 0; i < 20 && fileNames() == std::vector<std::string>{first}; ++i) {
    logger().Info("filling the log", "i", static_cast<int64_t>(i));
  }
  logger().Info("after rotation");
  ASSERT_NE(fileNames(), std::vector<std::string>{first});
  ASSERT_EQ(fileNames().size(), 1u);

  app->reloadLogs();
  host.Drain();
  host.Drain();
  EXPECT_EQ(app->logSelected, 0);
  EXPECT_EQ(app->selectedLog, fileNames()[0]);
  EXPECT_TRUE(showsLine("after rotation"));
  EXPECT_EQ(app->errorMsg(), "");
}

TEST_F(LogsPageTest, AFolderWithoutFilesShowsNoFileAndNoStaleLines) {
  logger().Info("soon gone");
  host.Drain();
  host.Drain();
  ASSERT_TRUE(showsLine("soon gone"));
  for (const auto& name : fileNames()) std::filesystem::remove(dir.Join("logs/" + name));

  app->reloadLogs();
  host.Drain();
  host.Drain();
  EXPECT_TRUE(app->logs.empty());
  EXPECT_EQ(app->logSelected, -1);
  EXPECT_EQ(app->selectedLog, "");
  EXPECT_TRUE(app->logLines.empty());
  EXPECT_EQ(app->errorMsg(), "");
}

TEST_F(LogsPageTest, AFailedTailKeepsTheLinesShownAndSaysSo) {
  logger().Info("still here");
  host.Drain();
  host.Drain();
  app->loadTail("missing.log");
  host.Drain();
  EXPECT_EQ(app->selectedLog, "missing.log");
  EXPECT_TRUE(showsLine("still here"));
  EXPECT_EQ(app->errorMsg(), locales::ErrorsInternal());
}

TEST_F(LogsPageTest, CopyTakesTheMatchingLinesAsStored) {
  logger().Info("commit created", "op", "git.commit");
  logger().Error("push failed", "op", "git.push");
  logger().Info("Push completed", "op", "git.push");
  host.Drain();
  host.Drain();
  app->logFilter = "PUSH";
  const std::vector<std::string> shown = app->filteredLogLines();
  ASSERT_EQ(shown.size(), 2u);
  app->copyLogLines();
  ASSERT_EQ(host.copied.size(), 1u);
  EXPECT_EQ(host.copied[0], shown[0] + "\n" + shown[1]);  // raw, no line feed at the end
  EXPECT_EQ(app->toastMsg(), locales::LogsCopied());

  app->logFilter = "no such text";
  app->copyLogLines();  // nothing to copy
  EXPECT_EQ(host.copied.size(), 1u);
}

TEST_F(LogsPageTest, SecretsStayMaskedInWhatIsShownAndCopied) {
  logger().Info("fetch https://ada:hunter2@example.com/r.git failed", "remote",
                "https://ada:hunter2@example.com/r.git");
  logger().Warn("token refused", "token", "ghp_0123456789abcdefghijklmnopqrstuvwxyz");
  // A file the logger did not write, as an older version or a crash left it.
  std::ofstream(dir.Join("logs/panic.log")) << "Authorization: Bearer sk-live-secretvalue\n"
                                            << "password=hunter2\n";
  app->reloadLogs();
  host.Drain();
  host.Drain();
  std::vector<std::string> shown;
  for (const auto& name : fileNames()) {
    app->loadTail(name);
    host.Drain();
    for (const auto& line : app->logLines) {
      shown.push_back(line);
      shown.push_back(logViewerLine(line));
    }
    app->copyLogLines();
  }
  shown.insert(shown.end(), host.copied.begin(), host.copied.end());
  ASSERT_GE(shown.size(), 6u);
  for (const auto& text : shown) {
    for (const char* secret : {"hunter2", "ghp_0123456789", "secretvalue"}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }
  }
}

TEST_F(LogsPageTest, LinksOpenTheProjectsPages) {
  app->openAboutLink(AboutLink::Docs);
  app->openAboutLink(AboutLink::Issues);
  app->openAboutLink(AboutLink::Website);
  EXPECT_EQ(host.openedURLs, (std::vector<std::string>{std::string(projectWebsiteURL()),
                                                       std::string(projectIssuesURL()),
                                                       std::string(projectWebsiteURL())}));
}

}  // namespace
}  // namespace larkspire::views
