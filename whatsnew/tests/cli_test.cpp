// The command-line face (--list, --append, --help) and the program's exits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <vector>

#include "platform/program_face.h"
#include "platform/testsupport/run_program.h"
#include "platform/testsupport/store_values.h"
#include "platform/testsupport/test_support.h"
#include "sitemodel/server_config.h"
#include "whatsnew/kestrin_cli.h"
#include "whatsnew/page_reader.h"
#include "whatsnew/page_writer.h"
#include "whatsnew/wizard_settings.h"

namespace corvane::whatsnew {

using namespace corvane::sitemodel;

namespace {

using corvane::testing::BuiltProgram;
using corvane::testing::PrivateStore;
using corvane::testing::ProgramResult;
using corvane::testing::ReadFile;
using corvane::testing::RunProgram;
using corvane::testing::TempDir;

// Holds what one run in this process returned and wrote, with the two streams apart so that a
// message on the wrong one shows. Tests of options and messages go through RunFace, which calls
// the face directly; those that need the program's own exit, or another user, start the built
// program through RunKestrin.
struct FaceRun {
  int status;
  std::string out, err;
};

// The program's name goes in first, as main would get it. The pointers are taken only after that
// insert, which may move the strings. No null pointer closes the array, so its size is the only
// end the face is given.
FaceRun RunFace(std::vector<std::string> args) {
  args.insert(args.begin(), "kestrin");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  std::ostringstream out, err;
  const int status = RunCommandLineFace(static_cast<int>(argv.size()), argv.data(), out, err);
  return {status, out.str(), err.str()};
}

class CommandLineFace : public ::testing::Test {
 protected:
  std::string Page(const std::string& name = "news.html") { return (dir_ / name).string(); }
  PrivateStore store_;
  TempDir dir_;
};

TEST_F(CommandLineFace, ListPrintsOneTabSeparatedLinePerItem) {
  ASSERT_TRUE(
      WriteWhatsNewPage(Page(), {{"Mon", "First", "two\nlines", "/a.html"}, {"Tue", "tab\there", "", ""}}, "w@x"));
  const FaceRun run = RunFace({"--list", Page()});
  EXPECT_EQ(run.status, 0);
  // Items are given as date, text, description, HREF, but a line prints the HREF third and the
  // description last. Empty fields keep their tabs, so the Tue line ends in two of them and still
  // has four columns.
  EXPECT_EQ(run.out, "Mon\tFirst\t/a.html\ttwo\\nlines\nTue\ttab\\there\t\t\n");
  EXPECT_EQ(run.err, "");

  const FaceRun missing = RunFace({"--list", Page("absent.html")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("absent.html"), std::string::npos);
  EXPECT_EQ(RunFace({"--list"}).status, 1);
}

TEST_F(CommandLineFace, ListEscapesTheBackslashSoEveryFieldPrintsApart) {
  // A tab and the two characters "\t" must not print alike, nor "\" and "\\".
  ASSERT_TRUE(WriteWhatsNewPage(Page(), {{"tab\there", "slash\\t", "two\\\\", "C:\\dir\\"}}, "w@x"));
  const FaceRun run = RunFace({"--list", Page()});
  EXPECT_EQ(run.status, 0);
  // Each stored backslash prints as two: the title's backslash and t come out with the backslash
  // doubled, while the real tab in the date comes out as one backslash and t. The description's
  // two backslashes become four.
  EXPECT_EQ(run.out, "tab\\there\tslash\\\\t\tC:\\\\dir\\\\\ttwo\\\\\\\\\n");
  EXPECT_NE(RunFace({"--help"}).out.find("\\\\"), std::string::npos);
}

TEST_F(CommandLineFace, AppendAddsAtTheEndAndWritesAsBuildItDoes) {
  testing::SetStoreText(kKestrinToolKey, kWebmasterAddressValue, "news@example.org");

  EXPECT_EQ(RunFace({"--append", Page(), "--date", "Mon", "--title", "First", "--href", "/a.html", "--description",
                     "About it"})
                .status,
            0);
  EXPECT_EQ(RunFace({"--append", Page(), "--title", "Second"}).status, 0);
  // Without --date the second item gets TodayItemDate(), and its omitted description and HREF are
  // empty.
  const std::vector<WhatsNewItem> expected = {{"Mon", "First", "About it", "/a.html"},
                                              {TodayItemDate(), "Second", "", ""}};
  EXPECT_EQ(ReadFile(Page()), FormatPageBytes(expected, "news@example.org"));
}

TEST_F(CommandLineFace, AppendedFieldsKeepAtMost255Characters) {
  const std::string exact(255, 'a'), over(256, 'b');
  ASSERT_EQ(
      RunFace({"--append", Page(), "--date", exact, "--title", over, "--description", over, "--href", exact}).status,
      0);
  const std::vector<WhatsNewItem> items = ReadWhatsNewPage(Page()).items;
  ASSERT_EQ(items.size(), 1u);
  // The long fields lose just their last character and the run still ends with 0, so cutting is
  // not an error. The 255-character fields come back whole.
  EXPECT_EQ(items[0], (WhatsNewItem{exact, std::string(255, 'b'), std::string(255, 'b'), exact}));
}

TEST_F(CommandLineFace, BadRequestsAndFailedWritesChangeNothing) {
  ASSERT_TRUE(WriteWhatsNewPage(Page(), {{"Mon", "Kept", "", ""}}, "w@x"));
  const std::string before = ReadFile(Page());
  const std::vector<std::vector<std::string>> bad = {
      {"--append", Page()},                                   // no title
      {"--append", Page(), "--title"},                        // no text after it
      {"--append", Page(), "--title", "a", "--title", "b"},   // twice
      {"--append", Page(), "--title", "a", "--colour", "b"},  // unknown
      {"--append"},
  };
  // These requests fail on their arguments. None of them may touch the page, so one comparison
  // after the loop is enough.
  for (const auto& args : bad) {
    const FaceRun run = RunFace(args);
    EXPECT_EQ(run.status, 1) << args.size();
    EXPECT_FALSE(run.err.empty());
  }
  EXPECT_EQ(ReadFile(Page()), before);

  // The request itself is in order, so this failure comes from the write; the text is
  // kCannotCreateMessage and a line feed, without the program's name in front.
  const FaceRun unwritable = RunFace({"--append", (dir_ / "no/folder/news.html").string(), "--title", "x"});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.err, "Could not create What's New Page.\n");

  // A page that exists but cannot be read is not replaced by one without its items.
  const FaceRun folder = RunFace({"--append", dir_.path().string(), "--title", "x"});
  EXPECT_EQ(folder.status, 1);
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path()));
}

TEST_F(CommandLineFace, AppendLeavesAFileThatIsNoWhatsNewPageUnlessForced) {
  // This page has no H3 heading, so the reader finds no item in it, and it is not empty either;
  // both together make --append refuse it.
  const std::string home = "<html><head><title>Home</title></head><body><h1>Welcome</h1></body></html>\n";
  const std::string page = dir_.Write("index.html", home).string();
  const FaceRun refused = RunFace({"--append", page, "--title", "x"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("not a What's New page"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadFile(page), home);

  ASSERT_EQ(RunFace({"--append", page, "--force", "--date", "Mon", "--title", "x"}).status, 0);
  EXPECT_EQ(ReadWhatsNewPage(page).items, (std::vector<WhatsNewItem>{{"Mon", "x", "", ""}}));

  // An empty file, or the wizard's page without items, is a page to add to.
  const std::string empty = dir_.Write("empty.html", "").string();
  EXPECT_EQ(RunFace({"--append", empty, "--title", "x"}).status, 0);
  ASSERT_TRUE(WriteWhatsNewPage(Page(), {}, "w@x"));
  EXPECT_EQ(RunFace({"--append", Page(), "--title", "x"}).status, 0);
  EXPECT_EQ(ReadWhatsNewPage(Page()).items.size(), 1u);
}

TEST_F(CommandLineFace, DevicesAndPipesAreRefusedWithAClearMessage) {
  const std::filesystem::path fifo = dir_ / "pipe.html";
  // Nobody writes to this pipe, so a plain open for reading would wait without end, and /dev/zero
  // would be read without end. The test finishes only if the kind of file is checked first.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/zero"), fifo.string()}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--list", path}, std::vector<std::string>{"--append", path, "--title", "x"}}) {
      const FaceRun run = RunFace(args);
      EXPECT_EQ(run.status, 1) << args[0] << " " << path;
      EXPECT_EQ(run.err, "kestrin: cannot read " + path + ": not a regular file\n");
    }
  }
  EXPECT_EQ(std::filesystem::status(fifo).type(), std::filesystem::file_type::fifo);
}

// A link planted in the site by another user: made, then given to that user.
TEST_F(CommandLineFace, AppendFollowsALinkOnlyWhenItsOwnerIsTheCallerOrOwnsTheTarget) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  constexpr uid_t kOther = 65534;
  ASSERT_TRUE(WriteWhatsNewPage(Page("passwd"), {{"Mon", "root's", "", ""}}, "w@x"));
  const std::string before = ReadFile(Page("passwd"));
  const std::filesystem::path planted = dir_ / "new.html";
  std::filesystem::create_symlink(Page("passwd"), planted);
  // lchown changes the link itself; chown would follow it and give away the page instead.
  ASSERT_EQ(::lchown(planted.c_str(), kOther, kOther), 0);
  // The caller and the page's owner are both root and the link belongs to kOther, so neither
  // condition for following it holds.
  const FaceRun refused = RunFace({"--append", planted.string(), "--title", "x"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("another user"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadFile(Page("passwd")), before);

  // The same link to a page of its own owner is followed, and stays a link.
  ASSERT_EQ(::chown(Page("passwd").c_str(), kOther, kOther), 0);
  // Root still does not own the link, but now the link and the page have the same owner.
  EXPECT_EQ(RunFace({"--append", planted.string(), "--title", "x"}).status, 0);
  EXPECT_EQ(ReadWhatsNewPage(Page("passwd")).items.size(), 2u);
  // The new page must land on the path the link names, since a rename onto the link's own path
  // would replace the link with a regular file.
  EXPECT_TRUE(std::filesystem::is_symlink(planted));
}

TEST_F(CommandLineFace, HelpAndFaceSelection) {
  const FaceRun help = RunFace({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("kestrin --append PAGE"), std::string::npos);
  // The first argument decides in these cases: an option there chooses the command line, while a
  // page there means a window, even with --list after it.
  const char* list[] = {"kestrin", "--list", "x"};
  const char* page[] = {"kestrin", "news.html", "--list"};
  const char* bare[] = {"kestrin"};
  EXPECT_TRUE(WantsCommandLineFace(3, list));
  EXPECT_FALSE(WantsCommandLineFace(3, page));
  EXPECT_FALSE(WantsCommandLineFace(1, bare));

  // A mistyped option is refused, not taken for the page of a wizard window.
  const char* typo[] = {"kestrin", "--lsit", "news.html"};
  EXPECT_TRUE(WantsCommandLineFace(3, typo));
  const FaceRun mistyped = RunFace({"--lsit", Page()});
  EXPECT_EQ(mistyped.status, 1);
  EXPECT_EQ(mistyped.err, "kestrin: unknown option --lsit\nTry 'kestrin --help'.\n");
  EXPECT_EQ(mistyped.out, "");
  EXPECT_FALSE(std::filesystem::exists(Page()));
}

// Runs the program itself (through `runner` when given, such as setpriv and its
// options); stopped after a few seconds should it wait for a window.
ProgramResult RunKestrin(const std::vector<std::string>& args, const std::vector<std::string>& runner = {}) {
  const std::filesystem::path kestrin = BuiltProgram("kestrin");
  if (runner.empty()) return RunProgram(kestrin, args);
  // The runner's first element is the program to start; its options come next, then kestrin's
  // path, then kestrin's own arguments, so setpriv sees its options before the command it is to
  // run.
  std::vector<std::string> rest(runner.begin() + 1, runner.end());
  rest.push_back(kestrin.string());
  rest.insert(rest.end(), args.begin(), args.end());
  return RunProgram(runner.front(), rest);
}

TEST_F(CommandLineFace, AnUnreachableMachineEndsTheProgramSilentlyWithStatusOne) {
  // /bin/false fails at once, which makes the remote machine unreachable without any network. The
  // setting lasts to the end of the test, so the --append below runs under it too, and succeeds
  // because it names no machine.
  corvane::testing::ScopedEnv remote("CORVANE_REMOTE_REGISTRY", "/bin/false %s");
  // A box would wait for an answer until the program is stopped (-1).
  EXPECT_EQ(RunKestrin({"-r", "nowhere", Page()}).exitStatus, 1);
  EXPECT_FALSE(std::filesystem::exists(Page()));
  ASSERT_EQ(RunKestrin({"--append", Page(), "--title", "From a script"}).exitStatus, 0);
  EXPECT_EQ(ReadWhatsNewPage(Page()).items.at(0).text, "From a script");
}

// The other side of a planted link: a user who is not root runs --append on a
// link that a third user made in the site.
TEST_F(CommandLineFace, AnotherUserFollowsOnlyLinksOfTheirOwnOrOfTheTargetsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root to switch to";
  if (!std::filesystem::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv";
  constexpr uid_t kCaller = 65534, kThird = 1;  // nobody; daemon
  // The group list is cleared as well, or the program would keep root's supplementary groups and
  // the rights they give.
  const std::vector<std::string> asCaller = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::all);  // the caller's site folder
  ASSERT_TRUE(WriteWhatsNewPage(Page("page.html"), {{"Mon", "theirs", "", ""}}, "w@x"));
  ASSERT_EQ(::chown(Page("page.html").c_str(), kCaller, kCaller), 0);
  const std::string before = ReadFile(Page("page.html"));
  auto plant = [&](const std::string& name, uid_t owner) {
    const std::filesystem::path link = dir_ / name;
    std::filesystem::create_symlink(Page("page.html"), link);
    EXPECT_EQ(::lchown(link.c_str(), owner, owner), 0);
    return link.string();
  };
  // The program runs in its own process under another user, so its store is put in the folder that
  // this user may write to.
  corvane::testing::ScopedEnv store("CORVANE_REGISTRY", (dir_ / "store.db").string());

  // The caller owns the page and could write it directly, yet the link belongs to kThird, who is
  // neither the caller nor the page's owner, so the run is refused.
  const ProgramResult planted = RunKestrin({"--append", plant("planted.html", kThird), "--title", "x"}, asCaller);
  EXPECT_EQ(planted.exitStatus, 1);
  EXPECT_NE(planted.err.find("another user"), std::string::npos) << planted.err;
  EXPECT_EQ(ReadFile(Page("page.html")), before);

  const ProgramResult own = RunKestrin({"--append", plant("own.html", kCaller), "--title", "x"}, asCaller);
  EXPECT_EQ(own.exitStatus, 0) << own.err;
  // Two items, the first and the one from this run, also show that the refused run added nothing.
  EXPECT_EQ(ReadWhatsNewPage(Page("page.html")).items.size(), 2u);
}

}  // namespace
}  // namespace corvane::whatsnew
