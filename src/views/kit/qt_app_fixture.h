#pragma once

// A QApplication on the offscreen platform for the tests of one suite.

#include <gtest/gtest.h>

#include <QApplication>

#include "views/kit/theme.h"
namespace larkspire::views {

class QtAppTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "larkspire_views_ui_test";
    static char* argv[] = {name, nullptr};
    views::prepareApplication();
    qapp_ = new QApplication(argc, argv);
    views::setApplicationFont();
  }
  static void TearDownTestSuite() {
    // The application's style sheet outlives the application object: leave
    // none behind for the next suite.
    qapp_->setStyleSheet(QString());
    delete qapp_;
    qapp_ = nullptr;
  }
  static inline QApplication* qapp_ = nullptr;
};

}  // namespace larkspire::views
