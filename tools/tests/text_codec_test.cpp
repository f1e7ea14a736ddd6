#include "tools/text_codec.h"

#include <gtest/gtest.h>

namespace corvane::regtool {
namespace {

using namespace std::string_literals;

TEST(TextCodec, EncodesAsciiBmpAndAstralCharacters) {
  EXPECT_EQ(EncodeUtf16Le("A"), "A\0"s);
  EXPECT_EQ(EncodeUtf16Le("\xC3\xA9"), "\xE9\x00"s);                  // U+00E9
  EXPECT_EQ(EncodeUtf16Le("\xE2\x82\xAC"), "\xAC\x20"s);              // U+20AC
  EXPECT_EQ(EncodeUtf16Le("\xF0\x9F\x98\x80"), "\x3D\xD8\x00\xDE"s);  // U+1F600, a surrogate pair
  EXPECT_EQ(EncodeUtf16Le("a\0b"s), "a\0\0\0b\0"s);                   // NULs are kept
}

TEST(TextCodec, BytesThatAreNotUtf8SurviveTheRoundTrip) {
  // A stray Latin-1 byte, a cut-off sequence, an overlong form and an encoded surrogate.
  for (const std::string& bytes : {"caf\xE9"s, "x\xE2\x82"s, "\xC0\xAF"s, "\xED\xA0\x80"s, "\xFF\xFE"s}) {
    std::string back;
    ASSERT_TRUE(DecodeUtf16Le(EncodeUtf16Le(bytes), back)) << bytes;
    EXPECT_EQ(back, bytes);
  }
  EXPECT_EQ(EncodeUtf16Le("\xE9"), "\xE9\xDC"s);
}

TEST(TextCodec, DecodeRefusesWhatNoEncoderWrites) {
  std::string out;
  EXPECT_FALSE(DecodeUtf16Le("A\0B"s, out));             // odd byte count
  EXPECT_EQ(out, "A");                                   // what came before the fault
  EXPECT_FALSE(DecodeUtf16Le("\x3D\xD8"s, out));         // high surrogate at the end
  EXPECT_FALSE(DecodeUtf16Le("\x3D\xD8"s "A\0"s, out));  // high surrogate without its low half
  EXPECT_FALSE(DecodeUtf16Le("\x00\xDE"s, out));         // lone low surrogate outside the byte escapes
  EXPECT_TRUE(DecodeUtf16Le("\x3D\xD8\x00\xDE"s, out));
  EXPECT_EQ(out, "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace corvane::regtool
