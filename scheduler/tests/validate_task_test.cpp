#include "scheduler/validate_task.h"

#include <gtest/gtest.h>

#include <map>

#include "scheduler/tests/horlo_fakes.h"

namespace corvane::scheduler {
namespace {

using testing::HorloFixture;
using testing::LoggedTexts;

class FakeFields : public TaskFields {
 public:
  // Uses find because operator[] cannot be called on a const map. An id without an entry reads as
  // empty text, the same as a field left blank.
  std::string FieldText(int id) const override {
    auto it = text.find(id);
    return it == text.end() ? "" : it->second;
  }
  TaskEntry ControlValues() const override { return controls; }
  void SelectField(int id) override { selected.push_back(id); }
  // The fake's own address serves as the window, which lets a test check by identity that the box
  // got the right owner.
  OwnerWindow owner() const override { return const_cast<FakeFields*>(this); }

  std::map<int, std::string> text{{kTitleField, "Backup"},
                                  {kCommandField, "backup --all"},
                                  {kDayOfMonthField, "00"},
                                  {kHourField, "02"},
                                  {kMinuteField, "30"}};
  // The title, command and times here are blanks and zeros; the saved line shows 02:30, so those
  // values come from the text fields, not from this entry.
  TaskEntry controls{"", "", kAllMonths, 0x7f, 0, 0, 0, kDaily, 7, 0};
  std::vector<int> selected;
};

TEST(ValidateTask, ChecksFieldsInOrderAndStopsAtTheFirstFault) {
  // Rows with two bad fields pin the order: a blank title wins over a bad day, a bad day over hour
  // 24, and hour 24 over minute 60.
  struct Case {
    std::map<int, std::string> changes;
    const char* message;
    int field;
  } cases[] = {
      {{{kTitleField, ""}, {kDayOfMonthField, "x"}}, "Task must have a title.", kTitleField},
      {{{kDayOfMonthField, "40000"}, {kHourField, "24"}}, "Day of month field is invalid.", kDayOfMonthField},
      {{{kDayOfMonthField, ""}}, "Day of month field is invalid.", kDayOfMonthField},
      {{{kDayOfMonthField, "-1"}}, "Day of month field is invalid.", kDayOfMonthField},
      {{{kHourField, "24"}, {kMinuteField, "60"}}, "Hours field is invalid.", kHourField},
      {{{kHourField, "1a"}}, "Hours field is invalid.", kHourField},
      {{{kMinuteField, "60"}}, "Minutes field is invalid.", kMinuteField},
      {{{kMinuteField, "+5"}}, "Minutes field is invalid.", kMinuteField},
  };
  for (const Case& c : cases) {
    HorloFixture f;
    Scheduler s(f.Services());
    FakeFields fields;
    for (const auto& [id, value] : c.changes) fields.text[id] = value;
    EXPECT_FALSE(ValidateTask(fields, s)) << c.message;
    // Asserted rather than expected, because the next lines index boxes[0].
    ASSERT_EQ(f.BoxTexts(), std::vector<std::string>{c.message});
    EXPECT_EQ(f.desktop.boxes[0].owner, fields.owner());
    EXPECT_EQ(f.desktop.boxes[0].icon, BoxIcon::Exclamation);
    EXPECT_EQ(fields.selected, std::vector<int>{c.field});
    EXPECT_FALSE(std::filesystem::exists(f.dir / "HORLO.INI")) << "nothing is saved";
  }
}

TEST(ValidateTask, SavesReloadsAndLogsAGoodTask) {
  HorloFixture f;
  Scheduler s(f.Services());
  FakeFields fields;
  // Spaces around the number are accepted, and zero is a valid day of month, written to the file
  // as 00.
  fields.text[kDayOfMonthField] = " 0 ";
  fields.text[kCommandField] = "";  // an empty command is taken as it is
  ASSERT_TRUE(ValidateTask(fields, s));
  EXPECT_TRUE(f.desktop.boxes.empty());
  EXPECT_EQ(f.Ini(), "[Tasks]\nBackup=0xfff,0x7f,02:30,00,2,7,0,\n");
  // Saved as typed; the reload that follows finds the line bogus.
  EXPECT_EQ(LoggedTexts(f.Log()),
            (std::vector<std::string>{"Ignoring bogus task Backup.", "`Backup' added to task list."}));
  // The same title is saved again, now with a command, so the reload accepts the line and the
  // table holds one task.
  fields.text[kCommandField] = "backup --all";
  fields.text[kDayOfMonthField] = "31";
  ASSERT_TRUE(ValidateTask(fields, s));
  ASSERT_EQ(s.taskCount(), 1u);
  EXPECT_EQ((*s.table())[0].command, "backup --all");
  EXPECT_EQ((*s.table())[0].dayOfMonth, 31);
}

TEST(ValidateTask, KeepsTheDialogOpenWhenTheTaskCannotBeSaved) {
  {
    // A title with "=" would come back as another title and a bogus line.
    HorloFixture f;
    Scheduler s(f.Services());
    FakeFields fields;
    fields.text[kTitleField] = "a=b";
    EXPECT_FALSE(ValidateTask(fields, s));
    EXPECT_EQ(f.BoxTexts(), std::vector<std::string>{"Couldn't save task a=b in HORLO.INI."});
    EXPECT_FALSE(std::filesystem::exists(f.dir / "HORLO.INI"));
  }
  HorloFixture f;
  // A plain file stands where the settings folder should be, so HORLO.INI cannot be created
  // beneath it and the save fails.
  f.dir.Write("blocker", "x");
  SchedulerServices services = f.Services();
  services.directory = f.dir / "blocker";
  Scheduler s(services);
  FakeFields fields;
  EXPECT_FALSE(ValidateTask(fields, s));
  EXPECT_EQ(f.BoxTexts().at(0), "Couldn't save task Backup in HORLO.INI.");
}

}  // namespace
}  // namespace corvane::scheduler
