// The property sheet's rules without a window: pages and the first page, the
// General page's texts and states, the Diagnostics rows, the revision counter.
#include "browser/node_properties.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <string>
#include <vector>

#include "parser/html_parser.h"
#include "platform/registry.h"
#include "platform/testsupport/server_store.h"
#include "platform/testsupport/test_support.h"
#include "sitemodel/node.h"
#include "sitemodel/server_config.h"

namespace corvane::browser {

using namespace corvane::sitemodel;
using namespace corvane::parser;

namespace {

using namespace general_ids;
using corvane::testing::ScopedEnv;

// The part of a test node that varies from case to case. The default member values let a table
// name only what differs: {kFlagBroken} is a broken HTML node labelled "Home".
struct NodeSpec {
  uint32_t flags = 0;
  NodeKind kind = NodeKind::Html;
  const char* label = "Home";
};

// Builds a node with every text the General page can show already filled in. An empty text in a
// result therefore comes from the rule under test and not from a bare node.
std::unique_ptr<CNode> MakeNode(const NodeSpec& spec) {
  auto node = std::make_unique<CNode>();
  node->SetHyperlink("/private/index.html", nullptr);
  node->SetLabel(spec.label);
  node->SetKind(spec.kind);
  node->SetFlags(spec.flags);
  node->SetLocalFile("/srv/htdocs/private/index.html");
  node->SetMimeType("text/html");
  node->SetTitle("Private pages");
  // 1001 bytes, modified at time 0. The size is one byte past a full thousand, so it must read
  // "2", and the time must read as the first second of 1970 in UTC.
  node->SetFileStatus({1001, 0});
  return node;
}

// The index of the first page is the number of present pages that stand before the requested one.
// An external HTML node has no Access page, so Diagnostics moves from 2 to 1 and Activity from 3
// to 2. A request for the absent Access page gives 1 too, and so lands on Diagnostics, the page
// that took its place.
TEST(PropertyPages, PageSetAndFirstIndexFollowTheNode) {
  struct Case {
    uint32_t flags;
    NodeKind kind;
    // The two flags say whether Access and Diagnostics are present, in that order. General and
    // Activity have no flag.
    PageSet pages;
    int first[4];  // for General, Access, Diagnostics, Activity requests
  };
  const Case cases[] = {
      {0, NodeKind::Html, {true, true}, {0, 1, 2, 3}},
      {0, NodeKind::Image, {true, false}, {0, 1, 2, 2}},
      {kFlagExternal, NodeKind::Html, {false, true}, {0, 1, 1, 2}},
      {kFlagExternal, NodeKind::Image, {false, false}, {0, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    auto node = MakeNode({c.flags, c.kind});
    PageSet pages = PagesFor(*node);
    EXPECT_EQ(pages, c.pages) << c.flags << " " << static_cast<int>(c.kind);
    // The cast relies on PropertyPage numbering General, Access, Diagnostics and Activity from 0
    // to 3, the order of the columns in `first`.
    for (int request = 0; request < 4; ++request)
      EXPECT_EQ(FirstPageIndex(static_cast<PropertyPage>(request), pages), c.first[request])
          << "request " << request << " flags " << c.flags;
  }
}

// The command numbers do not run in page order: 32769 asks for Diagnostics and 32770 for Access.
// The page can't be had by subtracting a base, and two commands share General.
TEST(PropertyPages, CommandsAskForTheirPages) {
  EXPECT_EQ(PageForCommand(32771), PropertyPage::General);
  EXPECT_EQ(PageForCommand(32768), PropertyPage::General);
  EXPECT_EQ(PageForCommand(32770), PropertyPage::Access);
  EXPECT_EQ(PageForCommand(32769), PropertyPage::Diagnostics);
  EXPECT_EQ(PageForCommand(32787), PropertyPage::Activity);
}

TEST(PropertyPages, CaptionNamesTheHyperlinkAndNeverFormatsIt) {
  auto node = MakeNode({});
  EXPECT_EQ(PropertiesCaption("Properties for %s", *node), "Properties for /private/index.html");
  // An empty template still yields a full caption, with the English wording as the fallback.
  EXPECT_EQ(PropertiesCaption("", *node), "Properties for /private/index.html");
  // The link holds %20, %s and %n, which must come out as they went in. Passing the finished
  // caption through a printf-style call would break this.
  node->SetHyperlink("/a%20b%s%n.html", nullptr);
  EXPECT_EQ(PropertiesCaption("Properties for %s", *node), "Properties for /a%20b%s%n.html");
}

// The table agrees with (bytes - 1) / 1000 + 1, dividing toward zero: 1000 gives 0 + 1 and 1001
// gives 1 + 1. That is why 0 reads "1" and -1000 reads "0". At INT32_MIN the subtraction would
// overflow 32 bits, so the expected text needs wider arithmetic.
TEST(GeneralPage, SizeIsInThousandsRoundedUp) {
  const std::pair<int32_t, const char*> cases[] = {{0, "1"},
                                                   {1, "1"},
                                                   {1000, "1"},
                                                   {1001, "2"},
                                                   {2000, "2"},
                                                   {2001, "3"},
                                                   {INT32_MAX, "2147484"},
                                                   {-1, "1"},
                                                   {-1000, "0"},
                                                   {-2001, "-1"},
                                                   {INT32_MIN, "-2147482"}};
  for (auto [bytes, text] : cases) EXPECT_EQ(SizeText(bytes), text) << bytes;
}

// The text keeps the newline that ctime puts at its end. The same instant is read in two zones,
// and Berlin in November is one hour ahead of UTC.
TEST(GeneralPage, ModifiedIsTheCtimeTextInLocalTime) {
  ScopedEnv tz("TZ", "UTC");
  tzset();
  EXPECT_EQ(ModifiedText(0), "Thu Jan  1 00:00:00 1970\n");
  EXPECT_EQ(ModifiedText(1700000000), "Tue Nov 14 22:13:20 2023\n");
  ScopedEnv berlin("TZ", "Europe/Berlin");
  // Changing TZ alone need not reach the C library's zone data; tzset makes it read the variable
  // again.
  tzset();
  EXPECT_EQ(ModifiedText(1700000000), "Tue Nov 14 23:13:20 2023\n");
}

// Title, type, size and date appear or vanish together. The file name goes its own way: a broken
// local node keeps it, to show which file was looked for, while an external or unverified one has
// none. Label, hyperlink and URL stay in every case.
TEST(GeneralPage, TextsFollowBrokenNotVerifiedAndExternal) {
  ScopedEnv tz("TZ", "UTC");
  tzset();
  struct Case {
    const char* name;
    NodeSpec spec;
    bool documentTexts;  // title, type, size, modified
    bool fileName;
  };
  const Case cases[] = {
      {"current", {0}, true, true},
      {"broken local", {kFlagBroken}, false, true},
      {"broken external", {kFlagBroken | kFlagExternal}, false, false},
      {"not verified", {kFlagNotVerified}, false, false},
      {"broken and not verified", {kFlagBroken | kFlagNotVerified}, false, false},
  };
  for (const Case& c : cases) {
    auto node = MakeNode(c.spec);
    GeneralTexts t = MakeGeneralTexts(*node);
    EXPECT_EQ(t.label, "Home") << c.name;
    EXPECT_EQ(t.hyperlink, "/private/index.html") << c.name;
    EXPECT_EQ(t.url, node->url()) << c.name;
    EXPECT_EQ(t.fileName, c.fileName ? "/srv/htdocs/private/index.html" : "") << c.name;
    EXPECT_EQ(t.title, c.documentTexts ? "Private pages" : "") << c.name;
    EXPECT_EQ(t.mimeType, c.documentTexts ? "text/html" : "") << c.name;
    EXPECT_EQ(t.size, c.documentTexts ? "2" : "") << c.name;
    EXPECT_EQ(t.modified, c.documentTexts ? "Thu Jan  1 00:00:00 1970\n" : "") << c.name;
  }
  // A null label, unlike the default "Home", must give the placeholder text.
  auto unlabelled = MakeNode({0, NodeKind::Html, nullptr});
  EXPECT_EQ(MakeGeneralTexts(*unlabelled).label, "(none)");
}

// Title and document are enabled separately: an image has a document but no title. Of broken and
// not verified only the first is shown, and of external and virtual likewise, while mapped and
// inlined stand side by side.
TEST(GeneralPage, StatesEnableLabelsAndShowIndicatorsInTheirPlaces) {
  struct Case {
    const char* name;
    NodeSpec spec;
    bool title, document;
    // Compared as a whole vector, so the order of the control ids counts as well as which are
    // present.
    std::vector<int> shown;
  };
  const Case cases[] = {
      {"html", {0}, true, true, {kKindIcon, kKindName}},
      {"image", {0, NodeKind::Image}, false, true, {kKindIcon, kKindName}},
      // A problem also shows its reason's line (the fixture's link gives one).
      {"broken", {kFlagBroken}, false, false, {kKindIcon, kKindName, kBrokenIcon, kBrokenText, kReasonText}},
      {"broken wins over not verified",
       {kFlagBroken | kFlagNotVerified},
       false,
       false,
       {kKindIcon, kKindName, kBrokenIcon, kBrokenText, kReasonText}},
      {"not verified",
       {kFlagNotVerified},
       false,
       false,
       {kKindIcon, kKindName, kNotVerifiedIcon, kNotVerifiedText, kReasonText}},
      {"mapped inlined",
       {kFlagMapped | kFlagInlined},
       true,
       true,
       {kKindIcon, kKindName, kMappedIcon, kMappedText, kInlinedIcon, kInlinedText}},
      {"external wins over virtual",
       {kFlagExternal | kFlagVirtual},
       true,
       true,
       {kKindIcon, kKindName, kExternalIcon, kExternalText}},
      {"virtual", {kFlagVirtual}, true, true, {kKindIcon, kKindName, kVirtualIcon, kVirtualText}},
  };
  for (const Case& c : cases) {
    // The node is a temporary that dies at the end of this statement, so GeneralState must not
    // hold pointers into it.
    GeneralState s = MakeGeneralState(*MakeNode(c.spec));
    EXPECT_EQ(s.titleEnabled, c.title) << c.name;
    EXPECT_EQ(s.documentEnabled, c.document) << c.name;
    EXPECT_EQ(s.shown, c.shown) << c.name;
  }
}

// The filter is the lowest severity let through: 1 drops the info row and keeps 1, 2 and 3.
// Severities 0, 1 and 2 become I, W and E, and both 3 and the odd -1 become an exclamation mark.
TEST(DiagnosticsPage, RowsCarryLineLetterAndMessageUnderEachFilter) {
  auto node = MakeNode({});
  node->AppendError(3, 0, "info");
  node->AppendError(5, 1, "warning");
  node->AppendError(8, 2, "error");
  node->AppendError(13, 3, "fatal");
  // Severity -1 lies below filter 0, so this record shows up only when the filter is -1.
  node->AppendError(21, -1, "odd");
  const CHTMLerr* head = node->errorList();
  EXPECT_EQ(DiagnosticRows(head, 0),
            (std::vector<std::string>{"3\tI\tinfo", "5\tW\twarning", "8\tE\terror", "13\t!\tfatal"}));
  EXPECT_EQ(DiagnosticRows(head, 1), (std::vector<std::string>{"5\tW\twarning", "8\tE\terror", "13\t!\tfatal"}));
  EXPECT_EQ(DiagnosticRows(head, 2), (std::vector<std::string>{"8\tE\terror", "13\t!\tfatal"}));
  // Nothing selected in the combo (-1): every record, the odd severity too.
  EXPECT_EQ(DiagnosticRows(head, -1).size(), 5u);
  EXPECT_EQ(DiagnosticRows(head, -1).back(), "21\t!\todd");
  EXPECT_TRUE(DiagnosticRows(nullptr, 0).empty());
}

// The row is 4095 characters, which leaves one byte of a 4096-byte buffer for the terminator. The
// line number, letter and two tabs take 4 of them, so 4091 of the 10000 x's remain.
TEST(DiagnosticsPage, LongMessagesAreCutToTheRowBuffer) {
  auto node = MakeNode({});
  node->AppendError(1, 2, std::string(10000, 'x').c_str());
  std::vector<std::string> rows = DiagnosticRows(node->errorList(), 0);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].size(), 4095u);
  EXPECT_EQ(rows[0].substr(0, 6), "1\tE\txx");
}

class RevNumberTest : public ::testing::Test {
 protected:
  // Replaces the value together with its type. A failed ASSERT here leaves only this helper, and
  // the calling test runs on.
  void SetBinary(std::vector<uint8_t> bytes) {
    ASSERT_EQ(
        reg::RegSetValue(server_, "RevNumber", reg::REG_BINARY, bytes.data(), static_cast<uint32_t>(bytes.size())),
        reg::kSuccess);
  }
  // Returns type 0 and no bytes when the value can't be read, which lets a test tell a missing
  // counter from one of another type.
  std::pair<uint32_t, std::vector<uint8_t>> Read() {
    uint32_t type = 0;
    std::vector<uint8_t> bytes;
    if (reg::QueryValueBytes(server_, "RevNumber", type, bytes) != reg::kSuccess) return {0, {}};
    return {type, bytes};
  }
  testing::ServerStore store_{kServerKey};
  // Bound from store_, so it must stay declared after it: members are initialised in order of
  // declaration.
  const reg::RegKey& server_ = store_.server();
};

TEST_F(RevNumberTest, AFourByteBinaryValueGoesUpByOne) {
  SetBinary({7, 0, 0, 0});
  EXPECT_TRUE(AdvanceRevNumber(server_));
  EXPECT_EQ(Read(), (std::pair<uint32_t, std::vector<uint8_t>>{reg::REG_BINARY, {8, 0, 0, 0}}));
  // The bytes are a little-endian number: 0x0000ffff plus one is 0x00010000, so the carry must
  // pass through two bytes into the third.
  SetBinary({0xff, 0xff, 0, 0});
  EXPECT_TRUE(AdvanceRevNumber(server_));
  EXPECT_EQ(Read().second, (std::vector<uint8_t>{0, 0, 1, 0}));
}

TEST_F(RevNumberTest, AnythingElseIsLeftAsItIsAndNothingIsCreated) {
  EXPECT_FALSE(AdvanceRevNumber(server_));
  EXPECT_EQ(Read().first, 0u) << "a missing counter is never created";
  // A DWORD is four bytes long as well, so here the type alone makes the call refuse.
  ASSERT_EQ(reg::SetDword(server_, "RevNumber", 7), reg::kSuccess);
  EXPECT_FALSE(AdvanceRevNumber(server_));
  EXPECT_EQ(Read().first, reg::REG_DWORD);
  uint32_t value = 0;
  ASSERT_EQ(reg::QueryDword(server_, "RevNumber", value), reg::kSuccess);
  EXPECT_EQ(value, 7u);
  // Binary values just short of and just over four bytes: the length must match exactly, and a
  // refused value keeps its bytes.
  for (std::vector<uint8_t> odd : {std::vector<uint8_t>{7, 0}, std::vector<uint8_t>{7, 0, 0, 0, 0}}) {
    SetBinary(odd);
    EXPECT_FALSE(AdvanceRevNumber(server_));
    EXPECT_EQ(Read().second, odd);
  }
}

}  // namespace
}  // namespace corvane::browser
