// The bytes of "index.skein": number encoding, ranks and the text-mode
// translation. The server's search reads this file, so every byte counts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::indexer {

inline constexpr std::string_view kIndexFileName = "index.skein";
inline constexpr std::string_view kFormatLine = "# SKEIN format 1.0";
inline constexpr std::string_view kFilesLine = "# SKEIN files";
inline constexpr int kLetterCount = 26;
inline constexpr std::size_t kMaxUrlChars = 999;

// The rank of one occurrence: count (raised to 5), the word's file count and
// the file's word total; emphasis multiplies it by 5.
int32_t RankOf(int32_t count, int32_t fileCount, int32_t fileWords, bool emphasis);

// The integer part of v printed with six decimals ("%.6f"): the rounding can
// carry into the integer part.
int64_t IntegerPartAtSixDecimals(double v);

// Appends a positive number that is not a multiple of 128: base-128 digits,
// most significant first, all but the last with the high bit set, then 0x80.
void AppendEncodedNumber(std::string& out, uint32_t number);

// Appends `bytes` as the platform's text-mode stream wrote them: every 0x0A
// becomes 0x0D 0x0A.
void AppendTextMode(std::string& out, std::string_view bytes);
void AppendTextMode(std::string& out, char byte);

}  // namespace corvane::indexer
