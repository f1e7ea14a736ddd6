// ui::Application owns the process's one QApplication, so it has a test program of its own.
#include "ui/application.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <cstdlib>
#include <filesystem>

#include "platform/message_box.h"
#include "ui/icons.h"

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
    EXPECT_EQ(QApplication::windowIcon().pixmap(32, 32).toImage(), ApplicationIcon("horlo").pixmap(32, 32).toImage());
    // The desktop matches the windows to the entry the install puts in the menu.
    EXPECT_EQ(QGuiApplication::desktopFileName(), "com.quennell.horlo");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(std::getenv("CORVANE_SOURCE_DIR")) /
                                                 "data/applications/com.quennell.horlo.desktop"));
    EXPECT_NE(dynamic_cast<QtMessageSink*>(CurrentMessageSink()), nullptr);
  }
  EXPECT_EQ(CurrentMessageSink(), &before);
}

TEST(Application, EachWindowedProgramHasItsOwnIconInEverySizeTheDesktopAsksFor) {
  static int argc = 1;
  static char name[] = "lumetra";
  static char* argv[] = {name, nullptr};
  Application app(argc, argv, "Lumetra");
  const QImage generic = ApplicationIcon("no-such-program").pixmap(32, 32).toImage();
  ASSERT_FALSE(generic.isNull());
  QList<QImage> seen;
  for (const char* program : {"lumetra", "sorvik", "kestrin", "horlo"}) {
    SCOPED_TRACE(program);
    const QIcon icon = ApplicationIcon(program);
    for (int size : {16, 32, 48}) EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
    const QImage picture = icon.pixmap(32, 32).toImage();
    EXPECT_NE(picture, generic);
    EXPECT_FALSE(seen.contains(picture));
    seen.append(picture);
  }
  // The program's name as the window code spells it finds the same icon.
  EXPECT_EQ(ApplicationIcon("Sorvik").pixmap(16, 16).toImage(), ApplicationIcon("sorvik").pixmap(16, 16).toImage());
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
