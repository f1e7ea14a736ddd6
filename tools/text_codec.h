// Store texts are 8-bit (UTF-8 here); version 5 .reg files carry text as
// UTF-16LE. Bytes that are not UTF-8 travel as the lone surrogates
// U+DC80..U+DCFF, so a value that goes out to a file and back in keeps every byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::regtool {

// True when every byte of `text` belongs to a well-formed UTF-8 sequence.
bool IsUtf8(std::string_view text);

// UTF-16LE bytes of `text` (no BOM).
std::string EncodeUtf16Le(std::string_view text);

// The 8-bit text of UTF-16LE `bytes`. Answers false for an odd byte count or
// a lone surrogate outside U+DC80..U+DCFF; `out` then holds the text decoded
// before the fault.
bool DecodeUtf16Le(std::string_view bytes, std::string& out);

}  // namespace corvane::regtool
