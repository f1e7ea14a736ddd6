// Store texts are 8-bit, UTF-8 here; version 5 .reg files carry text as
// UTF-16LE. A text that is not UTF-8 (an 8-bit REGEDIT4 file brings such
// texts) is read as Latin-1, the code page those files were written in, so
// every file written is valid UTF-16LE. Files of earlier versions carried
// such bytes as the lone surrogates U+DC80..U+DCFF: they still read back to
// those bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::tools {

// True when every byte of `text` belongs to a well-formed UTF-8 sequence.
bool IsUtf8(std::string_view text);

// `text` itself when it is UTF-8, else its bytes read as Latin-1, in UTF-8.
std::string Utf8OrLatin1(std::string_view text);

// UTF-16LE bytes of `text` (no BOM), of Utf8OrLatin1(text).
std::string EncodeUtf16Le(std::string_view text);

// The 8-bit text of UTF-16LE `bytes`. Answers false for an odd byte count or
// a lone surrogate outside U+DC80..U+DCFF; `out` then holds the text decoded
// before the fault.
bool DecodeUtf16Le(std::string_view bytes, std::string& out);

}  // namespace corvane::tools
