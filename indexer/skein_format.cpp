/*
 * Computes ranks and writes numbers and text in the byte form of the index file. Number digits go
 * through the same LF translation as text, because a digit can have the value 10, so a reader must
 * undo the translation before it decodes numbers.
 */
#include "indexer/skein_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace corvane::indexer {

namespace {
constexpr int32_t kMinCount = 5;
constexpr int32_t kEmphasisFactor = 5;
constexpr int32_t kNumberBase = 128;
}  // namespace

int64_t IntegerPartAtSixDecimals(double v) {
  // Printing only changes the integer part when the fraction rounds up to 1;
  // everywhere else the floor is the answer and the printing can be skipped.
  if (v >= 0 && v < 1e15) {
    const double whole = std::floor(v);
    // 2.9999996 prints as "3.000000", so it takes the slow path and gives 3; 2.5 gives 2 right
    // here.
    if (v - whole < 0.999999) return static_cast<int64_t>(whole);
  }
  char text[400];
  std::snprintf(text, sizeof text, "%.6f", v);
  return std::strtoll(text, nullptr, 10);
}

int32_t RankOf(int32_t count, int32_t fileCount, int32_t fileWords, bool emphasis) {
  const int32_t c = count < kMinCount ? kMinCount : count;
  // A count of 1 is raised to 5: (ln 5 + 10) / 2 files / 100 words * 10000 is about 580.5, so the
  // rank is 580, or 2900 with emphasis.
  const double v = (std::log(static_cast<double>(c)) + 10.0) * (1.0 / fileCount) / fileWords * 10000.0;
  int64_t r = IntegerPartAtSixDecimals(v);
  if (r < 1) r = 1;
  if (emphasis) r *= kEmphasisFactor;
  // Must follow the emphasis step, which can itself produce a multiple of 128: 128 * 5 = 640
  // becomes 641.
  if (r % kNumberBase == 0) ++r;
  return static_cast<int32_t>(r);
}

void AppendEncodedNumber(std::string& out, uint32_t number) {
  // Filled from the lowest digit and written out backwards; 32 bits need at most five digits.
  char digits[8];
  int n = 0;
  do {
    digits[n++] = static_cast<char>(number % kNumberBase);
    number /= kNumberBase;
  } while (number != 0);
  while (n > 1) AppendTextMode(out, static_cast<char>(digits[--n] | 0x80));
  AppendTextMode(out, digits[0]);
  out += static_cast<char>(0x80);
}

void AppendTextMode(std::string& out, char byte) {
  if (byte == '\n') out += '\r';
  out += byte;
}

void AppendTextMode(std::string& out, std::string_view bytes) {
  while (!bytes.empty()) {
    const void* lf = std::memchr(bytes.data(), '\n', bytes.size());
    if (lf == nullptr) {
      out.append(bytes);
      return;
    }
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data());
    out.append(bytes.substr(0, at));
    out += "\r\n";
    bytes.remove_prefix(at + 1);
  }
}

}  // namespace corvane::indexer
