// One QApplication for the whole test program (offscreen under CTest).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

namespace corvane::ui::testing {

// Makes the test program's QApplication once; later calls keep the first.
inline void EnsureQApplication() {
  static int argc = 1;
  static char name[] = "corvane_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

class QtTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureQApplication(); }
};

}  // namespace corvane::ui::testing
