// The command lines: the window's "-r" rule, and --make, --dump and --help.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "indexer/index_builder.h"
#include "indexer/index_reader.h"
#include "indexer/sorvik_cli.h"
#include "platform/command_line.h"
#include "platform/program_face.h"
#include "platform/testsupport/run_program.h"
#include "site_fixture.h"

namespace corvane::indexer {

using namespace corvane::sitemodel;

namespace {

using corvane::testing::ReadFile;

// Checks the indexer's command lines from argument parsing to the index file and back. Run passes
// a word list to RunCommandLineFace with string streams in place of the terminal, and the tests
// compare the status, both streams and the bytes of index.skein. The server root and document map
// must be in the fixture's store before --make can index, so tests call MakeSite first or set up
// their own site. The dump tests feed what --make wrote to --dump. The last two tests start the
// built program, to see its process exit status and the libraries it loads.
TEST(WindowedCommandLineTest, TakesTheMachineAfterTheLastSwitch) {
  struct Case {
    std::string line;
    std::string machine;
    // Checked apart from the machine because both can be set: "-r alpha -r" keeps alpha from the
    // first switch and still reports the last one as lacking its name.
    bool missing;
  } cases[] = {
      {"sorvik", "", false},
      {"sorvik -r alpha", "alpha", false},
      {"sorvik   /r   beta  ", "beta", false},
      {"sorvik -r alpha /r beta", "beta", false},  // a later switch wins
      {"sorvik -remote gamma", "gamma", false},    // a word that begins with -r
      {"sorvik -R delta /R x", "", false},         // case counts
      {"sorvik junk -r", "", true},
      {"sorvik -r alpha -r", "alpha", true},
      {"sorvik -r -r", "-r", false},  // the next word is the name, whatever it is
  };
  for (const Case& c : cases) {
    // Splitting comes first, so runs of spaces and trailing blanks leave no trace: "sorvik   /r
    // beta  " parses as three words.
    const WindowedCommandLine line = ParseWindowedCommandLine(SplitCommandLine(c.line));
    EXPECT_EQ(line.machine, c.machine) << c.line;
    EXPECT_EQ(line.machineMissing, c.missing) << c.line;
  }
}

// Adds the command line to SiteFixture, which supplies the folder files_, the store root_ and the
// helpers that fill them.
class CommandLineFaceTest : public testing::SiteFixture {
 protected:
  // Returns the status and leaves the output in out_ and err_. The arguments come by value because
  // the program name is put in front of them here.
  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), "sorvik");
    std::vector<const char*> argv;
    // These pointers lead into the strings of args, so the insertion above has to come first:
    // growing the vector later could move the strings and leave argv dangling.
    for (const std::string& a : args) argv.push_back(a.c_str());
    // Emptied on each call, so a test with several runs compares only the latest run's output.
    out_.str("");
    err_.str("");
    return RunCommandLineFace(static_cast<int>(argv.size()), argv.data(), out_, err_);
  }
  // Puts one file in the root and one in each of two folders. The names b and A sort differently
  // by byte value and without regard to case, which the order tests use. The text of index.html is
  // counted in the dump test, so changing it changes the expected ranks and size there.
  void MakeSite() {
    files_.Write("srv/htdocs/index.html", "<title>Home page</title>welcome");
    files_.Write("srv/htdocs/b/second.txt", "second");
    files_.Write("srv/htdocs/A/first.txt", "first");
    // The map entry "htdocs/" is relative to this root, so the web path /b means srv/htdocs/b.
    SetServer(Path("srv"));
    AddDocMap("/", "htdocs/");
  }
  std::string Index() { return ReadFile(files_ / "srv/index.skein"); }

  std::ostringstream out_, err_;
};

// /b is given before /A, against list order, so sorted paths would fail. The saved choice "/"
// serves as a decoy: index.html would appear if it were used, and it must still be saved
// afterwards.
TEST_F(CommandLineFaceTest, MakeIndexesThePathsInTheOrderGiven) {
  MakeSite();
  SaveChoice({"/"});
  ASSERT_EQ(Run({"--make", "/b", "/A"}), 0) << err_.str();
  EXPECT_EQ(err_.str(), "");
  const std::string index = Index();
  EXPECT_LT(index.find("/b/second.txt"), index.find("/A/first.txt"));
  EXPECT_EQ(index.find("index.html"), std::string::npos);
  EXPECT_EQ(SavedChoiceNames(), std::vector<std::string>{"/"});  // untouched
}

TEST_F(CommandLineFaceTest, MakeWithoutPathsIndexesTheSavedChoiceInListOrder) {
  MakeSite();
  // The saved "/a" finds the folder A, so the match ignores case, while the index carries the
  // folder's own spelling. The run must leave the saved names in their old order and spelling.
  SaveChoice({"/b", "/a"});  // the list shows /A before /b
  ASSERT_EQ(Run({"--make"}), 0) << err_.str();
  const std::string index = Index();
  ASSERT_NE(index.find("/A/first.txt"), std::string::npos);
  EXPECT_LT(index.find("/A/first.txt"), index.find("/b/second.txt"));
  EXPECT_EQ(SavedChoiceNames(), (std::vector<std::string>{"/b", "/a"}));
}

// Status 255 marks a run that failed while indexing, and 1 a command line refused beforehand. In
// the first case "/" is valid, yet one bad path beside it stops the whole run. An empty word after
// -r counts as no machine name, just like a -r at the end.
TEST_F(CommandLineFaceTest, FailuresPrintTheIndexErrorAndWriteNothing) {
  MakeSite();
  struct Case {
    std::vector<std::string> args;
    int status;
    // The whole of the error output, compared exactly, so an additional line fails the case.
    std::string err;
  } cases[] = {
      {{"--make", "/", "/missing"}, 255, "Index Error: The argument to -i must be a directory.\n"},
      {{"--make"}, 255, "Index Error: Couldn't write the index file.\n"},  // nothing saved: nothing indexed
      {{"--make", "/", "-r"}, 1, "No remote server registry supplied for -r switch\n"},
      {{"--make", "-r", "", "/"}, 1, "No remote server registry supplied for -r switch\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), c.status) << c.args.back();
    EXPECT_EQ(err_.str(), c.err);
    // The cases share one site, so an index left by one of them would also show up in those that
    // follow.
    EXPECT_FALSE(std::filesystem::exists(files_ / "srv/index.skein"));
  }
}

TEST_F(CommandLineFaceTest, MakeOnAStoreWithoutTheServersConfigurationSaysSo) {
  files_.Write("srv/htdocs/index.html", "<title>Home page</title>welcome");  // no server key at all
  // The first element names its type so that the braced list has one; the second is converted to
  // it. Giving a path must not change the outcome, since the missing configuration is reported
  // either way.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--make"}, {"--make", "/"}}) {
    EXPECT_EQ(Run(args), 1) << args.size();
    EXPECT_EQ(err_.str(),
              "sorvik: no server configuration: the store has no ServerRoot in "
              "HKLM\\SOFTWARE\\Tobrin\\WebServer\\CurrentVersion (import one with corvane-reg import)\n");
  }
}

TEST_F(CommandLineFaceTest, AnUnreachableMachineEndsSilentlyWithStatusOne) {
  MakeSite();
  // The command ends at once without serving a store, so the connection fails. MakeSite has set up
  // a complete local site, so a run that fell back to the local store would write an index and
  // fail the last check.
  corvane::testing::ScopedEnv remote("CORVANE_REMOTE_REGISTRY", "/bin/false %s");
  EXPECT_EQ(Run({"--make", "-r", "faraway", "/"}), 1);
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(out_.str(), "");
  EXPECT_FALSE(std::filesystem::exists(files_ / "srv/index.skein"));
}

// Another machine's store, served by corvane-reg on this machine: its
// configuration and its saved choice are the ones used, the files are local.
TEST_F(CommandLineFaceTest, MakeWorksOnTheChosenMachinesConfiguration) {
  const std::filesystem::path tool = corvane::testing::BuiltProgram("corvane-reg");
  // The test needs the real corvane-reg program and is skipped, not failed, where that has not
  // been built.
  if (!std::filesystem::exists(tool)) GTEST_SKIP() << "needs " << tool << " (build the tools)";
  files_.Write("far/htdocs/docs/page.txt", "remote words");
  files_.Write("far/htdocs/other/skip.txt", "not chosen");
  {
    // Both key handles go out of scope at the end of this block, before Run has corvane-reg open
    // the same file.
    reg::RegKey remote = reg::OpenStoreFile(Path("www1.db")), key;
    ASSERT_EQ(reg::RegCreateKey(remote, std::string(kServerKey), key), reg::kSuccess);
    reg::SetString(key, "ServerRoot", Path("far"));
    // This name must come back as the host in the indexed URL, which shows that the remote
    // configuration was read.
    reg::SetString(key, "ServerName", "www1.example.com");
    ASSERT_EQ(reg::RegCreateKey(remote, std::string(kServerDocMapKey), key), reg::kSuccess);
    reg::SetString(key, "/", "htdocs/");
    // The saved choice of the remote store. The value's name is the chosen path, so /docs is
    // indexed and /other, which is never entered, stays out.
    ASSERT_EQ(reg::RegCreateKey(remote, std::string(kSorvikToolKey) + "\\IndexedDirs", key), reg::kSuccess);
    reg::SetString(key, "/docs", "i");
  }
  // The machine name takes the place of %s, so "-r www1" serves www1.db. The quotes keep a path
  // with spaces in one piece.
  corvane::testing::ScopedEnv serve("CORVANE_REMOTE_REGISTRY",
                                    "\"" + tool.string() + "\" serve --store \"" + Path("%s.db") + "\"");
  ASSERT_EQ(Run({"--make", "-r", "www1"}), 0) << err_.str();
  // The index lands under the ServerRoot that the remote store names, here a folder on this
  // machine.
  const std::string index = ReadFile(files_ / "far/index.skein");
  EXPECT_NE(index.find("http://www1.example.com/docs/page.txt"), std::string::npos) << index;
  EXPECT_EQ(index.find("skip.txt"), std::string::npos);
  reg::RegKey local;
  // The local store had no server key before the run and must have none after it, so nothing was
  // copied across.
  EXPECT_NE(reg::RegOpenKey(root_, std::string(kServerKey), reg::Access::Read, local), reg::kSuccess);
}

// Indexing "/" takes just the files directly in that folder: second.txt and first.txt lie in
// subfolders and do not appear. Each word line gives file number and rank, and the file line ends
// with the size in bytes: 7 + 9 + 8 + 7 = 31 for the two tags, the title and welcome.
TEST_F(CommandLineFaceTest, DumpPrintsWhatTheSearchWillFind) {
  MakeSite();
  ASSERT_EQ(Run({"--make", "/"}), 0);
  ASSERT_EQ(Run({"--dump", Path("srv/index.skein")}), 0) << err_.str();
  // One file of three words: home with emphasis (in the title tag), page
  // (ends at the closing tag, after its '/'), welcome.
  // (ln 5 + 10) / 3 * 10000 = 38698; with emphasis 193490.
  EXPECT_EQ(out_.str(),
            "letters a=0 b=0 c=0 d=0 e=0 f=0 g=0 h=1 i=0 j=0 k=0 l=0 m=0 n=0 o=0 p=1 q=0 r=0 s=0 t=0 u=0 v=0 w=1 "
            "x=0 y=0 z=0\n"
            "word home 1:193490\n"
            "word page 1:38698\n"
            "word welcome 1:38698\n"
            "file 1 http://www.example.com/index.html \"Home page\" 31\n");
}

// Names with quotes, spaces, tabs, carriage returns and backslashes stand in
// the file lines unescaped; --dump reads every one back as --make wrote it.
TEST_F(CommandLineFaceTest, DumpReadsBackEveryIndexMakeWrites) {
  // The first letters run from a to f, so the files are numbered in the order of this vector and
  // the g file below comes last.
  const std::vector<std::string> names = {"a \"quoted\" name.txt", "b\ttab.txt", "c\rreturn.txt",
                                          "d\\back.txt",           "e \"",       "f \"x\" \"y.html"};
  for (const std::string& name : names) files_.Write("srv/htdocs/" + name, "word");
  const std::string titled = "<title>say \"hi\" \"there</title>";
  files_.Write("srv/htdocs/g\"t.html", titled);
  files_.Write("srv/htdocs/line\nfeed.txt", "lost");
  SetServer(Path("srv"));
  AddDocMap("/", "htdocs/");
  ASSERT_EQ(Run({"--make", "/"}), 0) << err_.str();
  // Leaving out a file is a warning and the run still returns 0. The message writes the line feed
  // as \n, which keeps the name on one line.
  EXPECT_EQ(err_.str(), "sorvik: Left out of the index, since a line feed in the name would break it:\n" +
                            Path("srv/htdocs/line\\nfeed.txt") + "\n");
  ASSERT_EQ(Run({"--dump", Path("srv/index.skein")}), 0) << err_.str();
  std::string expected;
  int number = 0;
  DecodedIndex index;
  std::string error;
  ASSERT_TRUE(DecodeIndexFile(ReadFile(files_ / "srv/index.skein"), index, error)) << error;
  // Six names and the titled page make 7; the file with the line feed is not counted.
  ASSERT_EQ(index.files.size(), names.size() + 1);
  for (const std::string& name : names) {
    std::string url = "http://www.example.com/" + name;  // a backslash in a path is a separator in its URL
    // Only the URL changes: d\back.txt is listed under d/back.txt, while its title keeps the
    // backslash. The page f has no title tag, so its file name serves as the title.
    std::replace(url.begin(), url.end(), '\\', '/');
    EXPECT_EQ(index.files[static_cast<std::size_t>(number)].url, url);
    EXPECT_EQ(index.files[static_cast<std::size_t>(number)].title, name);
    // The increment happens here, after number was used as an index above, so files[0] is printed
    // as file 1.
    expected += "file " + std::to_string(++number) + " " + url + " \"" + name + "\" 4\n";
  }
  EXPECT_EQ(index.files.back().url, "http://www.example.com/g\"t.html");
  EXPECT_EQ(index.files.back().title, "say \"hi\" \"there");
  expected += "file 7 http://www.example.com/g\"t.html \"say \"hi\" \"there\" " + std::to_string(titled.size()) + "\n";
  const std::string dump = out_.str();
  // Compares from the first file line to the end of the output, so the letter and word lines are
  // passed over but a surplus file line fails.
  EXPECT_EQ(dump.substr(dump.find("file 1 ")), expected);
}

TEST_F(CommandLineFaceTest, DumpRejectsDamagedFiles) {
  MakeSite();
  ASSERT_EQ(Run({"--make", "/"}), 0);
  const std::string whole = Index();
  // Nine bytes are the 7 letters of welcome, the colon and one byte of the first number, so the
  // cut falls inside a number.
  files_.Write("cut.skein", whole.substr(0, whole.find("welcome") + 9));
  EXPECT_EQ(Run({"--dump", Path("cut.skein")}), 1);
  EXPECT_NE(err_.str().find("cut.skein: truncated"), std::string::npos) << err_.str();
  // The words before the cut are whole, yet none is printed: output starts only once the entire
  // file has decoded.
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(Run({"--dump", Path("absent.skein")}), 1);
  EXPECT_NE(err_.str().find("cannot open"), std::string::npos) << err_.str();
  // A folder opens but cannot be read.
  EXPECT_EQ(Run({"--dump", Path("srv")}), 1);
  EXPECT_EQ(err_.str(), "sorvik: cannot read " + Path("srv") + ": Is a directory\n");
  // A device never ends: refused before a byte is read.
  EXPECT_EQ(Run({"--dump", "/dev/zero"}), 1);
  EXPECT_EQ(err_.str(), "sorvik: cannot read /dev/zero: not a regular file\n");
  EXPECT_EQ(Run({"--dump"}), 1);
}

TEST_F(CommandLineFaceTest, HelpNamesEveryFace) {
  EXPECT_EQ(Run({"--help"}), 0);
  // The help text has to mention the failure status 255 as well as the switches.
  for (const char* word : {"--make", "--dump", "-r MACHINE", "255"})
    EXPECT_NE(out_.str().find(word), std::string::npos) << word;
  const char* make[] = {"sorvik", "--make"};
  const char* window[] = {"sorvik", "-r", "host"};
  EXPECT_TRUE(WantsCommandLineFace(2, make));
  EXPECT_FALSE(WantsCommandLineFace(3, window));
  // With a count of 1 only the program name is seen, so a bare start opens the window.
  EXPECT_FALSE(WantsCommandLineFace(1, window));

  // A mistyped option in a cron line is refused rather than opening the window.
  const char* typo[] = {"sorvik", "--mkae"};
  EXPECT_TRUE(WantsCommandLineFace(2, typo));
  EXPECT_EQ(Run({"--mkae"}), 1);
  EXPECT_EQ(err_.str(), "sorvik: unknown option --mkae\nTry 'sorvik --help'.\n");
  EXPECT_EQ(out_.str(), "");
}

// The installed program itself: the exit status a cron job sees.
TEST_F(CommandLineFaceTest, TheProgramExitsWith255OnAFailedRun) {
  MakeSite();
  // The site is valid, so the missing directory is what fails, with 255; a store without a
  // configuration would give 1.
  const corvane::testing::ProgramResult run =
      corvane::testing::RunProgram(corvane::testing::BuiltProgram("sorvik"), {"--make", "/missing"});
  EXPECT_EQ(run.exitStatus, 255);
  EXPECT_EQ(run.err, "Index Error: The argument to -i must be a directory.\n");
}

// A cron line's --make loads no window library; the window comes in its
// own module only when it is wanted.
TEST_F(CommandLineFaceTest, OnlyTheWindowLoadsTheWindowLibraries) {
  MakeSite();  // a run that gets as far as indexing
  struct Case {
    std::vector<std::string> args;
    int exitStatus;
    // Whether this run should have loaded both Qt and the window module.
    bool window;
  };
  const Case cases[] = {
      {{"--help"}, 0, false},
      {{"--make", "/missing"}, 255, false},
      {{"-r"}, 1, true},  // no display: the window is loaded, finds none and ends
  };
  for (const Case& c : cases) {
    const std::string line = ::testing::PrintToString(c.args);
    corvane::testing::ProgramSetup setup;
    // The first entry has the loader write the libraries it loads to the error stream, parsed
    // below. The emptied display variables make the window fail even when the tests run on a
    // desktop.
    setup.env = {corvane::testing::kTraceLoadedLibraries, "QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY="};
    const corvane::testing::ProgramResult run =
        corvane::testing::RunProgram(corvane::testing::BuiltProgram("sorvik"), c.args, setup);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << line;
    const std::vector<std::string> libraries = corvane::testing::LoadedLibraries(run.err);
    // Every traced run loads the C library. Without this check an empty trace would pass the cases
    // that expect no window libraries.
    ASSERT_TRUE(corvane::testing::LoadsLibrary(libraries, "libc.so")) << line << ": the loader named no libraries";
    EXPECT_EQ(corvane::testing::LoadsLibrary(libraries, "libQt"), c.window) << line;
    EXPECT_EQ(corvane::testing::LoadsLibrary(libraries, "libcorvane_sorvik_window"), c.window) << line;
  }
}

}  // namespace
}  // namespace corvane::indexer
