// The Logs page over the logs part alone, offscreen, over a real log folder
// written by the program's logger: the tail shows in its readable form, the
// filter typed into the field narrows it, and a click on another file shows
// that file.

#include "views/logs/widgets/logs_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/framework/fake_diagnostics.h"
#include "views/kit/kit.h"
#include "views/kit/qt_app_fixture.h"
#include "views/logs/logs_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

class LogsPageWidgetTest : public QtAppTest {
 protected:
  void SetUp() override {
    logs = std::make_unique<ScopedLogFolder>(dir.Join("logs"));
    ASSERT_EQ(logs->err(), nullptr);
    logs->logger().Info("commit created", "op", "git.commit");
    logs->logger().Error("push failed", "op", "git.push", "remote", "origin");
    logs->logger().Info("fetch completed", "remote", "origin");
    const std::string older = dir.Join("logs/app-older.log");
    std::ofstream(older) << "plain line of an older run\n";
    std::filesystem::last_write_time(
        older, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    service::Services services;
    services.Diagnostics = std::make_shared<FakeDiagnostics>(logs->logger());
    // The feature registers nothing of its own; the window loads the list as
    // it starts.
    app = newOnePart<LogsPart>(
        &host, [](LogsPart&) {}, config::Default(), services);
    app->reloadLogs();
    page = std::make_unique<LogsPage>(*app);
    ASSERT_NE(page, nullptr);
    page->resize(1300, 900);
    page->show();
    QApplication::setActiveWindow(page.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    pump();
  }

  void pump() {
    while (host.Drain() > 0) {
    }
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    page->sync();
  }

  QStringList shownLines() const { return page->lines()->toPlainText().split('\n'); }

  testing::TempDir dir;
  std::unique_ptr<ScopedLogFolder> logs;
  FakeHost host;
  std::unique_ptr<OnePart<LogsPart>> app;
  std::unique_ptr<LogsPage> page;
};

TEST_F(LogsPageWidgetTest, ShowsTheTailReadablyAndTheFilterNarrowsIt) {
  ASSERT_EQ(page->fileList()->model()->rowCount(), 2);
  ASSERT_FALSE(app->selectedLog.empty());
  EXPECT_NE(app->selectedLog, "app-older.log");  // the newest file first
  EXPECT_TRUE(page->lines()->isVisible());
  QStringList lines = shownLines();
  ASSERT_GE(lines.size(), 3);
  EXPECT_TRUE(lines[lines.size() - 3].endsWith(" INFO  commit created"))
      << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[lines.size() - 2].endsWith(" ERROR push failed"));
  EXPECT_TRUE(lines.back().endsWith(" INFO  fetch completed"));
  EXPECT_FALSE(lines.join('\n').contains("git.push"));  // attributes are left out

  // An attribute value the readable lines do not show still matches.
  QTest::keyClicks(page->filter()->edit(), "ORIGIN");
  pump();
  EXPECT_EQ(app->logFilter, "ORIGIN");
  lines = shownLines();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].endsWith(" ERROR push failed"));
  EXPECT_TRUE(lines[1].endsWith(" INFO  fetch completed"));

  QTest::keyClicks(page->filter()->edit(), " nowhere");
  pump();
  EXPECT_FALSE(page->lines()->isVisible());
  EXPECT_TRUE(page->noMatches()->isVisible());
  EXPECT_EQ(page->noMatches()->text().toStdString(), locales::LogsNoMatches());
  EXPECT_TRUE(page->filter()->isVisible());  // the header stays
  EXPECT_FALSE(page->copyButton()->isEnabled());
}

TEST_F(LogsPageWidgetTest, AClickOnAnotherFileShowsItsLines) {
  QListView* list = page->fileList();
  const int older = list->model()->index(0, 0).data().toString() == "app-older.log" ? 0 : 1;
  const QRect row = list->visualRect(list->model()->index(older, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
  pump();
  EXPECT_EQ(app->selectedLog, "app-older.log");
  EXPECT_EQ(app->logSelected, older);
  EXPECT_EQ(page->lines()->toPlainText(), "plain line of an older run");
}

}  // namespace
}  // namespace larkspire::views
