// ui::Application owns the process's one QApplication, so it has a test program of its own.
#include <gtest/gtest.h>

#include "platform/message_box.h"
#include "ui/application.h"

namespace corvane::ui {
namespace {

TEST(Application, NamesTheProgramAndShowsBoxesWithQtWhileItLives) {
  RecordingMessageSink before;
  ScopedMessageSink use(before);
  {
    static int argc = 1;
    static char name[] = "horlo";
    static char* argv[] = {name, nullptr};
    Application app(argc, argv, "Horlo");
    EXPECT_EQ(QApplication::applicationName(), "Horlo");
    EXPECT_NE(dynamic_cast<QtMessageSink*>(CurrentMessageSink()), nullptr);
  }
  EXPECT_EQ(CurrentMessageSink(), &before);
}

}  // namespace
}  // namespace corvane::ui

namespace {
void StartWithoutADisplay() {
  unsetenv("QT_QPA_PLATFORM");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  int argc = 1;
  char name[] = "sorvik";
  char* argv[] = {name, nullptr};
  corvane::ui::Application app(argc, argv, "Sorvik");
}
}  // namespace

TEST(ApplicationDeathTest, WithoutADisplayItSaysSoAndEndsWithOne) {
  // Qt alone would abort with a plugin message; the program names what is missing.
  EXPECT_EXIT(StartWithoutADisplay(), ::testing::ExitedWithCode(1), "sorvik: no display to show the window on");
}
