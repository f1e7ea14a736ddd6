/*
 * Checks how the head of an HTTP reply is read and understood. A scripted byte source feeds a
 * BufferedReader in pieces of random size, ReadAll gathers head lines and body from it, and the
 * tests compare the result with fixed text or with a run split differently. HttpHead is fed
 * separately, line by line, because it keeps the status between calls. ParseHttpDate is checked on
 * its own against a table.
 */
#include "sitemodel/http_head.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace corvane::sitemodel {
namespace {

// Hands out a fixed text in reads of varying size, then nothing.
class TextSource : public ByteSource {
 public:
  // The seed fixes how the text is split, so a failing run can be repeated exactly.
  TextSource(std::string text, unsigned seed) : text_(std::move(text)), random_(seed) {}
  // Gives between 1 byte and as many as fit or remain, so a return of 0 means the text is used up.
  // That last read still reports Done and is not counted in reads_.
  std::size_t Read(char* buffer, std::size_t size, WaitStatus& status) override {
    status = WaitStatus::Done;
    std::size_t most = std::min(size, text_.size() - at_);
    // The distribution below needs its lower bound of 1 to be no greater than most, so zero must
    // be handled first.
    if (most == 0) return 0;
    std::size_t count = std::uniform_int_distribution<std::size_t>(1, most)(random_);
    text_.copy(buffer, count, at_);
    at_ += count;
    ++reads_;
    return count;
  }
  std::size_t reads() const { return reads_; }

 private:
  std::string text_;
  std::size_t at_ = 0;
  std::size_t reads_ = 0;
  std::mt19937 random_;
};

struct Reading {
  std::vector<std::string> lines;
  std::string body;
  bool operator==(const Reading&) const = default;
};

// Reads head lines up to the empty one, then the body to the end.
Reading ReadAll(const std::string& text, std::size_t bufferBytes, unsigned seed) {
  TextSource source(text, seed);
  BufferedReader reader(source, bufferBytes);
  Reading reading;
  // An empty line and the end of the text both stop this loop; at the end of the text the body
  // then comes out empty.
  for (;;) {
    WaitStatus status;
    std::string line = reader.ReadLine(status);
    if (line.empty()) break;
    reading.lines.push_back(line);
  }
  char piece[kBodyPieceBytes];
  WaitStatus status;
  while (std::size_t got = reader.Read(piece, sizeof piece, status)) reading.body.append(piece, got);
  return reading;
}

TEST(BufferedReader, LinesFollowTheHeadRules) {
  std::string longLine(5000, 'x');
  Reading reading = ReadAll("HTTP/1.0 200 OK\r\nA: b\r\r\n" + longLine + "\nlast\r\n\r\nbody\r\nbytes", 2048, 1);
  // The 5000 characters are cut as 2047 + 2047 + 906. "\r\r\n" counts as one line end; were it
  // two, an empty line would end the head after "A: b". Line ends inside the body stay as they
  // are.
  std::vector<std::string> expected = {"HTTP/1.0 200 OK",     "A: b", std::string(2047, 'x'), std::string(2047, 'x'),
                                       std::string(906, 'x'), "last"};
  EXPECT_EQ(reading.lines, expected);
  EXPECT_EQ(reading.body, "body\r\nbytes");
}

TEST(BufferedReader, ALineEndsWhenAReadGivesNothing) {
  TextSource source("HTTP/1.0 200", 3);
  BufferedReader reader(source, 2048);
  WaitStatus status;
  // The text has no line end, so the unfinished line is handed over once, and the following call
  // gives an empty one.
  EXPECT_EQ(reader.ReadLine(status), "HTTP/1.0 200");
  EXPECT_EQ(status, WaitStatus::Done);
  EXPECT_EQ(reader.ReadLine(status), "");
}

TEST(BufferedReader, BufferedReadsGiveTheSameLinesAndBodyAsOneByteReads) {
  std::mt19937 random(7);
  const std::string alphabet = "ab:\r\n \t";
  for (unsigned round = 0; round < 200; ++round) {
    std::string text;
    std::size_t length = std::uniform_int_distribution<std::size_t>(0, 6000)(random);
    for (std::size_t i = 0; i < length; ++i) {
      // Mostly short lines; now and then a run long enough to be cut.
      char c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
      // In one round of five no newline is left, so the text is a single run that can pass the
      // 2047-character cut.
      text.push_back(round % 5 == 0 && c == '\n' ? 'a' : c);
    }
    SCOPED_TRACE(round);
    Reading oneByte = ReadAll(text, 1, round);
    // The seeds differ as well as the buffer sizes, so neither the splitting of reads nor the size
    // of the buffer may show in the lines, the cuts or the body.
    EXPECT_EQ(ReadAll(text, 2048, round + 1000), oneByte);
    EXPECT_EQ(ReadAll(text, 7, round + 2000), oneByte);
  }
}

TEST(BufferedReader, AHeadIsReadInFarFewerReadsThanBytes) {
  std::string head = "HTTP/1.0 200 OK\r\n" + std::string(100, 'h') + "\r\n\r\n";
  TextSource source(head, 5);
  BufferedReader reader(source, 2048);
  WaitStatus status;
  while (!reader.ReadLine(status).empty()) {
  }
  // The head is 17 + 100 + 4 = 121 bytes, so fewer than 30 reads are allowed. A reader that asked
  // its source for one byte at a time would need 121.
  EXPECT_LT(source.reads(), head.size() / 4);
}

TEST(HttpHead, StatusLinesAndHeaders) {
  struct Case {
    std::vector<std::string> lines;
    // Empty when no status line was understood. A number too large for the type is held at
    // INT32_MAX instead of wrapping round.
    std::optional<int32_t> status;
    std::vector<std::pair<HeadField, std::string>> fields;  // one per line
  };
  const std::vector<Case> cases = {
      {{"HTTP/1.0 200 OK", "Content-Type:   text/html; charset=x", "content-LENGTH: 12", "Last-modified: d",
        "X-Other: y", "no colon here", "Content-type:", ""},
       200,
       {{HeadField::None, ""},
        {HeadField::ContentType, "text/html; charset=x"},
        {HeadField::ContentLength, "12"},
        {HeadField::LastModified, "d"},
        {HeadField::None, ""},
        {HeadField::None, ""},
        {HeadField::None, ""},
        {HeadField::EndOfHead, ""}}},
      {{"HTTP/1.0 302 Found", "Location: http://a/b", "URI: /c", "Redirect: http://d/"},
       302,
       {{HeadField::None, ""},
        {HeadField::Location, "http://a/b"},
        {HeadField::Location, "/c"},
        {HeadField::Redirect, "http://d/"}}},
      // No digits: the next line is a status line again.
      {{"HTTP/1.0 OK", "HTTP/1.0   404 Not Found"}, 404, {{HeadField::None, ""}, {HeadField::None, ""}}},
      // A first line without a blank ends the head at once.
      {{"HTTP/1.0", "Content-type: text/html"}, std::nullopt, {{HeadField::EndOfHead, ""}, {HeadField::None, ""}}},
      {{"HTTP/1.0 99999999999999999999"}, INT32_MAX, {{HeadField::None, ""}}},
  };
  for (const Case& c : cases) {
    HttpHead head;
    SCOPED_TRACE(c.lines.front());
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      HeadLine line = head.Take(c.lines[i]);
      EXPECT_EQ(line.field, c.fields[i].first) << c.lines[i];
      EXPECT_EQ(std::string(line.value), c.fields[i].second) << c.lines[i];
      // Lines after the end of the head are not fed in, so the status is checked as it stood at
      // that point.
      if (line.field == HeadField::EndOfHead) break;
    }
    EXPECT_EQ(head.statusCode(), c.status);
  }
}

TEST(ParseHttpDate, TheFormsServersSend) {
  struct Case {
    const char* text;
    uint32_t seconds;
  };
  // The first three rows write the same moment in three forms. Zero stands both for text that
  // cannot be read and for the first second of 1970. Two-digit years from 70 up belong to the
  // 1900s, as 94 does here.
  const Case cases[] = {
      {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777u},
      {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777u},
      {"Sun Nov  6 08:49:37 1994", 784111777u},
      {"Thursday, 29-Feb-24 23:59:59 GMT", 1709251199u},  // two digits below 70: this century
      {"Mon, 01-Jan-70 00:00:00 GMT", 0u},
      {"Sunday, 06-nov-94 08:49:37 GMT", 0u},  // month letters keep their case
      {"Sunday, 06-Xyz-94 08:49:37 GMT", 0u},
      {"yesterday", 0u},
      {"", 0u},
      {"Sunday, 06-Nov-94 25:00:00 GMT", 0u},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseHttpDate(c.text), c.seconds) << c.text;
}

}  // namespace
}  // namespace corvane::sitemodel
