/*
 * Converts between 8-bit store text and UTF-16LE. One strict UTF-8 reader serves both the validity
 * check and the encoder, so text is judged as a whole first and then encoded without a failure
 * path. Decoding goes unit by unit, joins surrogate pairs, and turns a reserved range of lone low
 * surrogates back into single raw bytes.
 */
#include "tools/text_codec.h"

#include <cstdint>

namespace corvane::tools {

namespace {

constexpr char32_t kEscapeBase = 0xDC00;  // + the byte, for bytes 0x80..0xFF

// Shifts and masks fix the low byte first whatever the byte order of the machine.
void PutUnit(std::string& out, uint16_t unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>(unit >> 8);
}

void PutUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Length of the well-formed UTF-8 sequence at `i` with its code point, or 0.
std::size_t ReadUtf8(std::string_view s, std::size_t i, char32_t& c) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char lead = b(i);
  std::size_t len;
  char32_t min;
  if (lead < 0x80) {
    c = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    len = 2, c = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    len = 3, c = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    len = 4, c = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // Checked before the loop so that a sequence cut off by the end of the text is not read past it.
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b(i + k) & 0x3F);
  }
  // The minimum rejects overlong forms: C0 AF decodes to 0x2F, below the 0x80 a two-byte sequence
  // must reach. ED A0 80 gives 0xD800, a surrogate, and is refused too.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t len = ReadUtf8(text, i, c);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string Utf8OrLatin1(std::string_view text) {
  if (IsUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) PutUtf8(out, static_cast<unsigned char>(c));
  return out;
}

std::string EncodeUtf16Le(std::string_view text) {
  // Recurses once at most, since the Latin-1 reading yields valid UTF-8. From here on ReadUtf8
  // cannot return 0, which would keep the loop below from advancing.
  if (!IsUtf8(text)) return EncodeUtf16Le(Utf8OrLatin1(text));
  std::string out;
  out.reserve(text.size() * 2);
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    std::size_t len = ReadUtf8(text, i, c);
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600: the upper ten bits 0x3D give D83D, the lower ten 0x200 give DE00.
      c -= 0x10000;
      PutUnit(out, static_cast<uint16_t>(0xD800 + (c >> 10)));
      PutUnit(out, static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      PutUnit(out, static_cast<uint16_t>(c));
    }
    i += len;
  }
  return out;
}

bool DecodeUtf16Le(std::string_view bytes, std::string& out) {
  out.clear();
  out.reserve(bytes.size() / 2);
  auto unit = [&](std::size_t k) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[k]) |
                                 (static_cast<unsigned char>(bytes[k + 1]) << 8));
  };
  // Rounds down to whole units, so an odd last byte is left out of the loop and only makes the
  // final result false.
  const std::size_t n = bytes.size() & ~std::size_t{1};
  for (std::size_t i = 0; i < n; i += 2) {
    uint16_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 2 < n) {
        uint16_t low = unit(i + 2);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          PutUtf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (low - 0xDC00));
          i += 2;
          continue;
        }
      }
      return false;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) {
      if (u < kEscapeBase + 0x80 || u > kEscapeBase + 0xFF) return false;
      // Appended as a raw byte, not as UTF-8: DCE9 becomes the single byte E9, so the decoded text
      // need not be valid UTF-8.
      out += static_cast<char>(u - kEscapeBase);
      continue;
    }
    PutUtf8(out, u);
  }
  return n == bytes.size();
}

}  // namespace corvane::tools
