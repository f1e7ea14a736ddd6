/*
 * Exercises the dialog, string and icon registries and the dialog checker through their public
 * functions. Nothing here unregisters, so the tests that register use program names of their own,
 * which keeps their results independent of the order they run in. The dialog constants at the top
 * serve both the registry tests and the checker tests.
 */
#include <gtest/gtest.h>

#include "resources/dialog_template.h"
#include "resources/icon_table.h"
#include "resources/string_table.h"

namespace corvane::resources {
namespace {

// Sound for a 160 by 60 dialog: the button ends at 50 across and 54 down, the second text at 150
// and 22. Two texts share kNoId, so the checker must not count that as a repeated id.
constexpr ControlTemplate kListControls[] = {
    {Kind::DefPushButton, 1, "&Ok", 10, 40, 40, 14, kTabStop},
    {Kind::ListBox, 301, "", 4, 4, 100, 30, kTabStop | kNotify},
    {Kind::Text, kNoId, "first", 110, 4, 40, 8},
    {Kind::Text, kNoId, "second", 110, 14, 40, 8},
};
constexpr DialogTemplate kTaskList{"testprog", 0, "DLGTASKLIST", "Tasks", "Helv", 8, 160, 60, kModal, kListControls};
constexpr DialogTemplate kNumbered{"testprog", 102, "", "Numbered", "MS Sans Serif", 8, 160, 60, kModal, kListControls};
// Shares number 102 with kNumbered, so a lookup that ignored the program would return the wrong
// caption.
constexpr DialogTemplate kOtherProgram{"otherprog", 102, "", "Other", "MS Sans Serif", 8, 160, 60, kModal, {}};

TEST(DialogRegistry, FindsByProgramAndIdAndByNameWithoutCase) {
  // The vector is gone after this statement, so the lookups below also rely on the registry
  // keeping no pointer into it.
  RegisterDialogs(std::vector<DialogTemplate>{kTaskList, kNumbered, kOtherProgram});
  ASSERT_NE(FindDialog("testprog", 102), nullptr);
  EXPECT_EQ(FindDialog("testprog", 102)->caption, "Numbered");
  EXPECT_EQ(FindDialog("otherprog", 102)->caption, "Other");
  EXPECT_EQ(FindDialog("testprog", 103), nullptr);
  ASSERT_NE(FindDialog("testprog", "dlgTaskList"), nullptr);
  EXPECT_EQ(FindDialog("testprog", "dlgTaskList")->caption, "Tasks");
  EXPECT_EQ(FindDialog("otherprog", "DLGTASKLIST"), nullptr);
  // A template known by name only is not found under id 0.
  EXPECT_EQ(FindDialog("testprog", 0), nullptr);
}

TEST(DialogRegistry, RegisteringAgainReplaces) {
  static constexpr DialogTemplate first{"replprog", 5, "", "First", "Helv", 8, 10, 10, 0, {}};
  static constexpr DialogTemplate second{"replprog", 5, "", "Second", "Helv", 8, 10, 10, 0, {}};
  RegisterDialog(first);
  RegisterDialog(second);
  EXPECT_EQ(FindDialog("replprog", 5)->caption, "Second");
}

TEST(DialogTemplate, FindControlById) {
  ASSERT_NE(kNumbered.Find(301), nullptr);
  EXPECT_EQ(kNumbered.Find(301)->kind, Kind::ListBox);
  EXPECT_EQ(kNumbered.Find(999), nullptr);
  EXPECT_EQ(kNumbered.Find(kNoId), nullptr);  // the unaddressed statics never match
}

TEST(CheckTemplate, SoundTableHasNoFaults) { EXPECT_TRUE(CheckTemplate(kNumbered).empty()); }

TEST(CheckTemplate, ReportsEachFault) {
  struct Case {
    const char* what;
    ControlTemplate control;
    const char* fault;
  };
  // Each control breaks one rule only, so exactly one fault is expected. For example, 150 + 20 =
  // 170 passes the width of 160, and 55 + 10 = 65 passes the height of 60.
  const Case cases[] = {
      {"past the right edge", {Kind::PushButton, 7, "Wide", 150, 0, 20, 10}, "outside the dialog"},
      {"past the bottom", {Kind::PushButton, 7, "Low", 0, 55, 20, 10}, "outside the dialog"},
      {"negative size", {Kind::PushButton, 7, "Neg", 0, 0, -1, 10}, "negative size"},
      {"repeated id", {Kind::PushButton, 301, "Twin", 0, 0, 10, 10}, "id used twice"},
      {"icon without name", {Kind::Icon, kNoId, "", 0, 0, 10, 10}, "icon without a name"},
  };
  for (const Case& c : cases) {
    // The list box brings id 301, which the "repeated id" case collides with; the other cases use
    // 7 or kNoId.
    const ControlTemplate controls[] = {kListControls[1], c.control};
    const DialogTemplate d{"testprog", 9, "", "Faulty", "Helv", 8, 160, 60, 0, controls};
    const std::vector<std::string> faults = CheckTemplate(d);
    // Stops the test here on a wrong count, so that faults[0] below is not read from an empty
    // vector.
    ASSERT_EQ(faults.size(), 1u) << c.what;
    EXPECT_NE(faults[0].find(c.fault), std::string::npos) << c.what << ": " << faults[0];
  }
  // With no controls, the font size of 0 is all that is left to report.
  const DialogTemplate noFont{"testprog", 9, "", "No font", "Helv", 0, 160, 60, 0, {}};
  EXPECT_EQ(CheckTemplate(noFont).size(), 1u);
}

TEST(StringTable, LooksUpByProgramAndId) {
  // These must be static: the string registry keeps pointers into the arrays after the test
  // returns.
  static constexpr StringEntry kStrings[] = {{1, "Couldn't write the index file."}, {7, "Second"}};
  static constexpr StringEntry kLater[] = {{7, "Replaced"}};
  RegisterStrings("strprog", kStrings);
  // Holds id 7 alone, so finding id 1 afterwards shows that a second table is merged in and does
  // not displace the first.
  RegisterStrings("strprog", kLater);
  EXPECT_EQ(LoadString("strprog", 1), "Couldn't write the index file.");
  EXPECT_EQ(LoadString("strprog", 7), "Replaced");
  EXPECT_EQ(LoadString("strprog", 2), "");
  EXPECT_EQ(FindString("strprog", 2), nullptr);
  EXPECT_EQ(FindString("otherprog", 1), nullptr);
}

TEST(IconTable, NamesCompareWithoutCase) {
  // The smallest picture, one pixel: a header, one colour and one row make the three strings
  // counted below.
  static constexpr const char* kXpm[] = {"1 1 1 1", "a c #000000", "a"};
  RegisterIcon({"iconprog", "icnAppIcon", kXpm});
  ASSERT_NE(FindIcon("iconprog", "ICNAPPICON"), nullptr);
  EXPECT_EQ(FindIcon("iconprog", "ICNAPPICON")->xpm.size(), 3u);
  EXPECT_EQ(FindIcon("iconprog", "128"), nullptr);
}

}  // namespace
}  // namespace corvane::resources
