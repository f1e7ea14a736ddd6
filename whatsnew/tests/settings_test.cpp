// The footer's mail address, the item date, and the wizard's command line.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/testsupport/store_values.h"
#include "platform/testsupport/test_support.h"
#include "sitemodel/server_config.h"
#include "whatsnew/wizard_settings.h"

namespace corvane::whatsnew {

using namespace corvane::sitemodel;

namespace {

using corvane::testing::SetStoreText;

// Values are added step by step and stay in the store, so the order of the steps shows the
// precedence: a later, stronger source has to win over one already there.
TEST(WebmasterAddress, SettingFirstThenTheServersNameThenLocalhost) {
  ::corvane::testing::PrivateStore store;
  const reg::RegKey root = reg::LocalMachine();
  EXPECT_EQ(WebmasterAddress(root, root), "webmaster@localhost");
  SetStoreText(kServerKey, "ServerName", "www.example.org");
  EXPECT_EQ(WebmasterAddress(root, root), "webmaster@www.example.org");
  // An empty setting counts as no setting: the address is still built from ServerName.
  SetStoreText(kKestrinToolKey, kWebmasterAddressValue, "");
  EXPECT_EQ(WebmasterAddress(root, root), "webmaster@www.example.org");
  SetStoreText(kKestrinToolKey, kWebmasterAddressValue, "news@example.org");
  EXPECT_EQ(WebmasterAddress(root, root), "news@example.org");
}

// The first argument is the local machine, where the setting is looked up; the second is the
// chosen machine, which supplies ServerName.
TEST(WebmasterAddress, ServerNameComesFromTheChosenMachineAndTheSettingFromTheLocalOne) {
  ::corvane::testing::TempDir dir;
  const reg::RegKey other = reg::OpenStoreFile((dir / "other.db").string());
  reg::RegKey otherServer;
  ASSERT_EQ(reg::RegCreateKey(other, kServerKey, otherServer), reg::kSuccess);
  ASSERT_EQ(reg::SetString(otherServer, "ServerName", "far.example.org"), reg::kSuccess);
  ::corvane::testing::PrivateStore store;
  // Both machines have a server name, so reading the wrong one would give near.example.org and
  // fail.
  SetStoreText(kServerKey, "ServerName", "near.example.org");
  EXPECT_EQ(WebmasterAddress(reg::LocalMachine(), other), "webmaster@far.example.org");
  SetStoreText(kKestrinToolKey, kWebmasterAddressValue, "local@example.org");
  EXPECT_EQ(WebmasterAddress(reg::LocalMachine(), other), "local@example.org");
}

TEST(ItemDate, FullNamesTwoDigitDayFourDigitYear) {
  std::tm date{};
  // tm_year counts from 1900 and tm_mon from 0, so month 4 is May.
  date.tm_year = 2026 - 1900;
  date.tm_mon = 4;
  date.tm_mday = 1;
  // With tm_isdst at 0, mktime may move the hour where daylight time applies; starting from noon
  // the date stays the same.
  date.tm_hour = 12;
  std::mktime(&date);  // fills in the weekday
  EXPECT_EQ(FormatItemDate(date), "Friday, May 01, 2026");
  date.tm_mon = 11;
  date.tm_mday = 20;
  // The weekday still belongs to May 1 until mktime works it out again.
  std::mktime(&date);
  EXPECT_EQ(FormatItemDate(date), "Sunday, December 20, 2026");
}

TEST(WizardCommandLine, PagePathWithAndWithoutMachine) {
  // Without a switch the rest of the line is one path, spaces included. In the row with two names
  // after the switch and its machine, the last name wins, as does the last of two machines. A
  // switch that ends the line sets the missing flag and still keeps the page.
  const struct {
    const char* line;
    const char* machine;
    bool missing;
    const char* page;
  } cases[] = {
      {"kestrin /srv/site/new.html", "", false, "/srv/site/new.html"},
      {"kestrin /srv/my site/whats new.html", "", false, "/srv/my site/whats new.html"},
      {"kestrin", "", false, ""},
      {"kestrin -r www1 /srv/site/new.html", "www1", false, "/srv/site/new.html"},
      {"kestrin /srv/site/new.html -r www1", "www1", false, "/srv/site/new.html"},
      {"kestrin /r www1 first.html second.html", "www1", false, "second.html"},
      {"kestrin -remote www1 page.html", "www1", false, "page.html"},
      {"kestrin -r www1 -r www2 page.html", "www2", false, "page.html"},
      {"kestrin page.html -r", "", true, "page.html"},
      // Paths below /root or /run are pages, not the switch.
      {"kestrin /root/site/new.html", "", false, "/root/site/new.html"},
      {"kestrin -r www1 /run/site/new.html", "www1", false, "/run/site/new.html"},
  };
  for (const auto& c : cases) {
    const WizardCommandLine line = ParseWizardCommandLine(c.line);
    EXPECT_EQ(line.machine, c.machine) << c.line;
    EXPECT_EQ(line.machineMissing, c.missing) << c.line;
    EXPECT_EQ(line.pagePath, c.page) << c.line;
  }
}

}  // namespace
}  // namespace corvane::whatsnew
