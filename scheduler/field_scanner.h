// Reads fields the way the C library's scanf reads "%d", "%x" and "%Nc", so
// that settings written by hand read as they always have, without handing
// the text to scanf itself.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::scheduler {

class FieldScanner {
 public:
  explicit FieldScanner(std::string_view text) : text_(text) {}

  // "%d": blanks, optional sign, decimal digits.
  std::optional<long> Decimal();
  // "%x": blanks, optional sign, optional 0x, hexadecimal digits.
  std::optional<long> Hex();
  // A literal character of the format.
  bool Literal(char c);
  // "%Nc": up to `width` characters, blanks included; none left is a failure.
  std::optional<std::string> Chars(std::size_t width);

 private:
  std::optional<long> Number(int base);
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace corvane::scheduler
