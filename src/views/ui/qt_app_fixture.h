#pragma once

// A QApplication on the offscreen platform for the tests of one suite.

#include <gtest/gtest.h>

#include <QApplication>

namespace larkspire::views {

class QtAppTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "larkspire_views_ui_test";
    static char* argv[] = {name, nullptr};
    qapp_ = new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete qapp_;
    qapp_ = nullptr;
  }
  static inline QApplication* qapp_ = nullptr;
};

}  // namespace larkspire::views
