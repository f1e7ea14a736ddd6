// One QApplication for the whole test program (offscreen under CTest).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

namespace corvane::ui::testing {

class QtTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
};

}  // namespace corvane::ui::testing
