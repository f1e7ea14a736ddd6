/*
 * Reads fields one after another from a text, with pos_ marking where the next one starts. Calls
 * must follow the order of the format, and a field that fails returns nothing or false. Decimal
 * and Hex share Number, which skips leading blanks even when no number follows.
 */
#include "scheduler/field_scanner.h"

#include <cctype>
#include <climits>

namespace corvane::scheduler {

namespace {
int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v >= 0 && v < base ? v : -1;
}
}  // namespace

std::optional<long> FieldScanner::Number(int base) {
  while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  std::size_t p = pos_;
  bool negative = false;
  if (p < text_.size() && (text_[p] == '-' || text_[p] == '+')) negative = text_[p++] == '-';
  // Skips "0x" only if a hexadecimal digit follows. "0xg" therefore reads as 0 and leaves "xg" for
  // the next field.
  if (base == 16 && p + 1 < text_.size() && text_[p] == '0' && (text_[p + 1] == 'x' || text_[p + 1] == 'X') &&
      p + 2 < text_.size() && DigitValue(text_[p + 2], 16) >= 0)
    p += 2;
  long value = 0;
  std::size_t first = p;
  while (p < text_.size()) {
    int d = DigitValue(text_[p], base);
    if (d < 0) break;
    if (value <= (LONG_MAX - d) / base) value = value * base + d;  // saturates
    ++p;
  }
  if (p == first) return std::nullopt;
  pos_ = p;
  return negative ? -value : value;
}

std::optional<long> FieldScanner::Decimal() { return Number(10); }
std::optional<long> FieldScanner::Hex() { return Number(16); }

bool FieldScanner::Literal(char c) {
  if (pos_ < text_.size() && text_[pos_] == c) {
    ++pos_;
    return true;
  }
  return false;
}

std::optional<std::string> FieldScanner::Chars(std::size_t width) {
  if (pos_ >= text_.size() || width == 0) return std::nullopt;
  // substr stops at the end of the text, so the field may be shorter than width.
  std::string out(text_.substr(pos_, width));
  pos_ += out.size();
  return out;
}

}  // namespace corvane::scheduler
