// The repository-health dialog over the health part alone, offscreen, over a
// real repository: Cancel during the first scan shows the error card with
// "Scan cancelled" and no findings area; Retry brings the clean card.

#include "views/health/widgets/health_modal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "locales/catalog_gen.h"
#include "service/service_fixture.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "views/framework/widgets/dialog_window_fixture.h"
#include "views/health/health_part.h"
#include "views/health/requests.h"
#include "views/kit/kit.h"
#include "views/kit/qt_app_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Runs the dialog over a real service and a temporary repository, with a host that defers work
// until the test lets it run. Each test starts with a repository of one commit already open and
// the dialog registered but not yet asked for.
class MaintenanceModalTest : public QtAppTest {
 protected:
  // The scans wait for the test to drain them, so that Cancel comes first.
  MaintenanceModalTest()
      : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()), host(FakeHost::Run::Deferred) {}

  void SetUp() override {
    svc_ = service::NewTestService(nullptr, nullptr, {});
    service::Services services;
    services.Git = svc_.git;
    app = newOnePart<HealthPart>(&host, registerHealth, config::Default(), std::move(services));
    svc_.git->SetOnRepoChange({});
    dialogs = std::make_unique<DialogWindow>(*app, DialogWindow::Active);
    registerMaintenanceModal(dialogs->dialogs(), *app);
    repo.CommitFile("a.txt", "1\n", "first");
    ASSERT_TRUE(showOpenedRepo(*app, repo.Root()));
    pump();
    ASSERT_TRUE(app->gitRepo);
  }
  void pump() { dialogs->pump(); }
  // Finds a widget of the open dialog by its object name. The result is null if the dialog has no
  // panel or no such child of type W, so a first lookup is worth an ASSERT. Renaming an object in
  // the dialog breaks these lookups.
  template <class W>
  W* part(const char* name) {
    QWidget* panel = dialogs->panel(kMaintenanceDialog);
    return panel ? panel->findChild<W*>(name) : nullptr;
  }

  // Members are built in this order: scratch_ must precede runtime_, which takes its path, and
  // host must precede app, which gets its address.
  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  service::TestService svc_;
  testing::TempRepo repo;
  FakeHost host;
  std::unique_ptr<OnePart<HealthPart>> app;
  std::unique_ptr<DialogWindow> dialogs;
};

TEST_F(MaintenanceModalTest, CancelDuringTheFirstScanShowsScanCancelled) {
  app->requests.ask(health::OpenMaintenance{});
  // Events and sync() are run by hand instead of pump(), so the first scan is still waiting when
  // Cancel is clicked.
  QApplication::processEvents();
  dialogs->sync();
  auto* cancel = part<QPushButton>("doctorCancel");
  ASSERT_TRUE(cancel);
  EXPECT_TRUE(cancel->isVisible());
  EXPECT_TRUE(part<QWidget>("doctorLoading")->isVisible());
  QTest::mouseClick(cancel, Qt::LeftButton);
  pump();

  auto* card = part<QWidget>("doctorErrorCard");
  ASSERT_TRUE(card);
  EXPECT_TRUE(card->isVisible());
  EXPECT_EQ(part<QLabel>("doctorErrorText")->text(),
            QString::fromStdString(L::WorkbenchDoctorCancelled()));
  EXPECT_FALSE(part<QWidget>("doctorGroups")->isVisible());
  EXPECT_FALSE(part<QWidget>("doctorClean")->isVisible());
  EXPECT_FALSE(part<QWidget>("doctorLoading")->isVisible());
  // The cancelled first scan left no report, so there is nothing to copy.
  EXPECT_FALSE(part<QWidget>("doctorCopy")->isEnabled());

  QTest::mouseClick(part<QPushButton>("doctorRetry"), Qt::LeftButton);
  pump();
  // The card found earlier is still valid, because sync() only hides it and does not rebuild it.
  EXPECT_FALSE(card->isVisible());
  EXPECT_TRUE(part<QWidget>("doctorClean")->isVisible());
  EXPECT_TRUE(part<QWidget>("doctorCopy")->isEnabled());
}

}  // namespace
}  // namespace larkspire::views
