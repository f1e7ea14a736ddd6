#include "tools/text_codec.h"

#include <gtest/gtest.h>

namespace corvane::tools {
namespace {

using namespace std::string_literals;

TEST(TextCodec, EncodesAsciiBmpAndAstralCharacters) {
  EXPECT_EQ(EncodeUtf16Le("A"), "A\0"s);
  EXPECT_EQ(EncodeUtf16Le("\xC3\xA9"), "\xE9\x00"s);                  // U+00E9
  EXPECT_EQ(EncodeUtf16Le("\xE2\x82\xAC"), "\xAC\x20"s);              // U+20AC
  EXPECT_EQ(EncodeUtf16Le("\xF0\x9F\x98\x80"), "\x3D\xD8\x00\xDE"s);  // U+1F600, a surrogate pair
  EXPECT_EQ(EncodeUtf16Le("a\0b"s), "a\0\0\0b\0"s);                   // NULs are kept
}

TEST(TextCodec, TextsThatAreNotUtf8AreReadAsLatin1) {
  // A stray Latin-1 byte, a cut-off sequence, an overlong form, an encoded
  // surrogate: each byte of such a text becomes the Latin-1 character.
  struct Case {
    std::string bytes, utf8;
  } cases[] = {
      {"caf\xE9"s, "caf\xC3\xA9"s},
      {"x\xE2\x82"s, "x\xC3\xA2\xC2\x82"s},
      {"\xC0\xAF"s, "\xC3\x80\xC2\xAF"s},
      {"\xED\xA0\x80"s, "\xC3\xAD\xC2\xA0\xC2\x80"s},
      {"\xC3\xA9 \xE9"s, "\xC3\x83\xC2\xA9 \xC3\xA9"s},  // the whole text, not byte by byte
      {"plain \xE2\x82\xAC"s, "plain \xE2\x82\xAC"s},    // UTF-8 stays as it is
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8OrLatin1(c.bytes), c.utf8) << c.bytes;
    EXPECT_EQ(EncodeUtf16Le(c.bytes), EncodeUtf16Le(c.utf8)) << c.bytes;
    std::string back;
    ASSERT_TRUE(DecodeUtf16Le(EncodeUtf16Le(c.bytes), back)) << c.bytes;
    EXPECT_EQ(back, c.utf8);
  }
  EXPECT_EQ(EncodeUtf16Le("\xE9"), "\xE9\x00"s);
}

TEST(TextCodec, ByteEscapesOfEarlierFilesStillReadBack) {
  std::string back;
  ASSERT_TRUE(DecodeUtf16Le("c\0a\0f\0\xE9\xDC"s, back));
  EXPECT_EQ(back, "caf\xE9");
}

TEST(TextCodec, DecodeRefusesWhatNoEncoderWrites) {
  std::string out;
  EXPECT_FALSE(DecodeUtf16Le("A\0B"s, out));      // odd byte count
  EXPECT_EQ(out, "A");                            // what came before the fault
  EXPECT_FALSE(DecodeUtf16Le("\x3D\xD8"s, out));  // high surrogate at the end
  EXPECT_FALSE(
      DecodeUtf16Le("\x3D\xD8"s
                    "A\0"s,
                    out));                        // high surrogate without its low half
  EXPECT_FALSE(DecodeUtf16Le("\x00\xDE"s, out));  // lone low surrogate outside the byte escapes
  EXPECT_TRUE(DecodeUtf16Le("\x3D\xD8\x00\xDE"s, out));
  EXPECT_EQ(out, "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace corvane::tools
