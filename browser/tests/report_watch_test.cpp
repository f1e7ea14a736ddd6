/*
 * Tests the watch report at two levels. The first tests call the functions that decide whether a
 * row changed and how its line reads, with no program running. The later ones start the real
 * program on a small site on disk and poll the files that take its output. They touch the site
 * only after the first walk has ended and its three rows are out, then wait for a new row after an
 * edit.
 */
#include "browser/report_watch.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "browser/report.h"
#include "platform/testsupport/run_program.h"
#include "platform/testsupport/server_store.h"
#include "platform/testsupport/store_values.h"
#include "platform/testsupport/test_support.h"
#include "sitemodel/server_config.h"

namespace corvane::browser {
namespace {

using namespace std::chrono_literals;

struct ChangeCase {
  const char* name;
  std::optional<WatchedRow> before;  // none: the row is new
  WatchedRow now;
  // Passed straight to ChangeOf; when set, a row that is no problem now and was none before yields
  // no change.
  bool onlyProblems;
  // Empty when nothing is to be printed for the row.
  std::optional<RowChange> change;
};

TEST(WatchChanges, OnlyRowsWhoseStateOrReasonChangedArePrinted) {
  const WatchedRow sound{"", false, ""};
  const WatchedRow broken{" Broken (no file b)", true, "b"};
  // Differs from the broken row in its text alone, so the "another reason" case shows that a
  // problem which stays a problem is still reported when its wording changes.
  const WatchedRow elsewhere{" Broken (b is outside /d)", true, "b"};
  const WatchedRow virtualRow{" Virtual", false, ""};
  const std::vector<ChangeCase> cases = {
      {"nothing changed", broken, broken, false, std::nullopt},
      {"a new link", std::nullopt, broken, false, RowChange::New},
      {"a new sound link", std::nullopt, sound, false, RowChange::New},
      {"a problem mended", broken, sound, false, RowChange::Fixed},
      {"a sound link broken", sound, broken, false, RowChange::Changed},
      {"another reason", broken, elsewhere, false, RowChange::Changed},
      {"only problems: a new sound link is not one", std::nullopt, sound, true, std::nullopt},
      {"only problems: a new broken one is", std::nullopt, broken, true, RowChange::New},
      {"only problems: a sound link sound otherwise", sound, virtualRow, true, std::nullopt},
      {"only problems: a problem mended", broken, sound, true, RowChange::Fixed},
  };
  for (const ChangeCase& c : cases) {
    // A null pointer stands for a row not seen before. Otherwise the pointer refers into the case
    // itself, which outlives the call.
    EXPECT_EQ(ChangeOf(c.before ? &*c.before : nullptr, c.now, c.onlyProblems), c.change) << c.name;
  }
}

TEST(WatchChanges, ARowSaysItsChangeFirst) {
  const std::string json = R"({"depth":1,"hyperlink":"c.html"})";
  // Compared as exact text, so "change" must be the first member and the others must keep their
  // order.
  EXPECT_EQ(ChangeLine(RowChange::New, json, ReportFormat::Json), R"({"change":"new","depth":1,"hyperlink":"c.html"})");
  EXPECT_EQ(ChangeLine(RowChange::Fixed, json, ReportFormat::Json),
            R"({"change":"fixed","depth":1,"hyperlink":"c.html"})");
  // The row keeps its own two leading spaces after "changed: ", which makes three in the result.
  EXPECT_EQ(ChangeLine(RowChange::Changed, "  c.html [HTML] Broken", ReportFormat::Text),
            "changed:   c.html [HTML] Broken");
}

// lumetra --report --watch on a small site, its output in files the test
// reads while it runs.
class WatchedSite : public ::testing::Test {
 protected:
  void SetUp() override {
    corvane::testing::CreateStoreKey(sitemodel::kLumetraToolKey);
    config_.SetNumber("", "TCP Port", 80);
    // The trailing slash matches the one in "/", so /index.html maps to docs/index.html.
    config_.SetText("DocMap", "/", (site_ / "docs").string() + "/");
    config_.SetText("TypeMap", ".html", "text/html");
    site_.Write("docs/index.html", "<a href='a.html'>A</a><a href='b.html'>B</a>");
    site_.Write("docs/a.html", "<title>A</title>");
    site_.Write("docs/b.html", "<title>B</title>");
  }

  std::unique_ptr<corvane::testing::StartedProgram> StartWatch(const std::string& format) {
    corvane::testing::ProgramSetup setup;
    setup.env = {"CORVANE_REGISTRY=" + config_.file().string(), "TMPDIR=" + temp_.path().string()};
    // With exec the program takes the shell's place and its process id, so Signal and Wait act on
    // the program and not on a shell around it. The single quotes keep paths with spaces whole.
    const std::string command = std::string("exec '") + LUMETRA_PROGRAM + "' --report --watch --no-remote --format " +
                                format + " http://localhost/index.html >'" + out_.string() + "' 2>'" + err_.string() +
                                "'";
    return std::make_unique<corvane::testing::StartedProgram>("/bin/sh", std::vector<std::string>{"-c", command},
                                                              setup);
  }

  // Reads the file from its start on each call. A file that does not exist yet gives an empty
  // string, so polling may begin before the shell has created it.
  static std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Waits, at most a while, for the output to hold `count` lines; all of them.
  std::vector<std::string> WaitForLines(std::size_t count) const {
    const auto until = std::chrono::steady_clock::now() + 20s;
    std::vector<std::string> lines;
    while (std::chrono::steady_clock::now() < until) {
      lines = LinesOf(Read(out_));
      // More lines than asked for also end the wait, and a timeout returns what there is. Callers
      // therefore compare the size exactly, which catches both a missing row and a surplus one.
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(10ms);
    }
    return lines;
  }

  // Waits for the walk's summary, which says that the watch has begun.
  bool WaitUntilWatching() const {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
      // The summary goes to the error output, so it never counts among the rows.
      if (Read(err_).find("documents read") != std::string::npos) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // An editor's save: the new text in a file beside, renamed into place.
  void SaveAsAnEditorDoes(const std::string& name, const std::string& text) const {
    const std::filesystem::path saved = site_ / "docs" / name;
    // For c.html this is .c.html.swp in the same directory, which keeps the rename within one file
    // system.
    const std::filesystem::path aside = saved.parent_path() / ("." + name + ".swp");
    // The unnamed stream closes at the end of this statement, so the text is complete in the file
    // before the rename.
    std::ofstream(aside) << text;
    std::filesystem::rename(aside, saved);
  }

  corvane::testing::ServerStore config_{sitemodel::kServerKey};
  corvane::testing::TempDir site_;
  corvane::testing::TempDir temp_;
  // Kept apart from the site, so that the program's own output does not change the directories it
  // watches.
  corvane::testing::TempDir outputs_;
  // Must be declared after outputs_, since members are initialized in order of declaration.
  std::filesystem::path out_ = outputs_ / "out";
  std::filesystem::path err_ = outputs_ / "err";
};

// Each edit waits for the row of the one before. Without that, two edits could fall into one
// batch, and a page deleted and restored might show no change at all.
TEST_F(WatchedSite, EditsRenamesDeletionsAndRestoresPrintWhatTheyChanged) {
  auto lumetra = StartWatch("json");
  ASSERT_TRUE(WaitUntilWatching()) << Read(err_);
  ASSERT_EQ(WaitForLines(3).size(), 3u) << Read(out_);

  // Edited in place: a link to a page that is not there.
  std::ofstream(site_ / "docs/index.html") << "<a href='a.html'>A</a><a href='b.html'>B</a><a href='c.html'>C</a>";
  ASSERT_EQ(WaitForLines(4).size(), 4u);
  // Saved as an editor saves it: the missing page.
  SaveAsAnEditorDoes("c.html", "<title>C</title>");
  ASSERT_EQ(WaitForLines(5).size(), 5u);
  // A page deleted, then put back.
  std::filesystem::remove(site_ / "docs/b.html");
  ASSERT_EQ(WaitForLines(6).size(), 6u);
  site_.Write("docs/b.html", "<title>B again</title>");
  ASSERT_EQ(WaitForLines(7).size(), 7u);
  // A broken link taken out of its page is fixed too.
  std::filesystem::remove(site_ / "docs/a.html");
  ASSERT_EQ(WaitForLines(8).size(), 8u);
  // The page a.html is still missing here; only the link to it goes.
  SaveAsAnEditorDoes("index.html", "<a href='b.html'>B</a><a href='c.html'>C</a>");
  ASSERT_EQ(WaitForLines(9).size(), 9u);

  lumetra->Signal(SIGINT);
  // The program must have ended before the output is read for the last time, so that rows printed
  // late are compared too.
  corvane::testing::ProgramResult run = lumetra->Wait(20s);
  // 130 is 128 plus 2, the number of SIGINT.
  EXPECT_EQ(run.exitStatus, 130) << Read(err_);

  const std::vector<std::string> lines = LinesOf(Read(out_));
  std::vector<std::string> changes;
  // Skips the three rows of the first walk.
  for (std::size_t i = 3; i < lines.size(); ++i) {
    const QJsonObject row = QJsonDocument::fromJson(QByteArray::fromStdString(lines[i])).object();
    // A broken row has flags 16 and a mended one 0. The link taken out of its page is "fixed" yet
    // keeps 16, the flags it last had. A line that is not JSON gives empty fields and fails the
    // comparison.
    changes.push_back(row["change"].toString().toStdString() + " " + row["hyperlink"].toString().toStdString() + " " +
                      std::to_string(row["flags"].toInt()));
  }
  // One batch for each change, the editor's save included, and nothing else.
  const std::vector<std::string> expected = {"new c.html 16",  "fixed c.html 0",    "changed b.html 16",
                                             "fixed b.html 0", "changed a.html 16", "fixed a.html 16"};
  EXPECT_EQ(changes, expected) << Read(out_);
}

TEST_F(WatchedSite, TextRowsSayTheirChangeBeforeThem) {
  auto lumetra = StartWatch("text");
  ASSERT_TRUE(WaitUntilWatching()) << Read(err_);
  ASSERT_EQ(WaitForLines(3).size(), 3u) << Read(out_);
  std::filesystem::remove(site_ / "docs/a.html");
  const std::vector<std::string> lines = WaitForLines(4);
  lumetra->Signal(SIGINT);
  EXPECT_EQ(lumetra->Wait(20s).exitStatus, 130);
  // Stops the test before lines[3] is read from a shorter list.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3], "changed:   a.html [HTML] Broken (no file " + (site_ / "docs/a.html").string() + ")");
}

}  // namespace
}  // namespace corvane::browser
