/*
 * Sorts a request by its value name and tests whether a list of numbers names an index, each in a
 * single call with no state kept between calls.
 */
#include "counters/value_name.h"

namespace corvane::counters {
namespace {

bool MatchesWord(const wchar_t* name, const wchar_t* word) {
  for (; *name != L'\0' && *word != L'\0'; ++name, ++word) {
    if (*name != *word) return false;
  }
  return true;
}

}  // namespace

RequestKind ClassifyValueName(const wchar_t* valueName) {
  // Null has to be caught here, before MatchesWord reads through the pointer.
  if (valueName == nullptr || *valueName == L'\0') return RequestKind::Global;
  if (MatchesWord(valueName, L"Global")) return RequestKind::Global;
  if (MatchesWord(valueName, L"Foreign")) return RequestKind::Foreign;
  if (MatchesWord(valueName, L"Costly")) return RequestKind::Costly;
  return RequestKind::Items;
}

bool ItemListNames(const wchar_t* items, uint32_t index) {
  constexpr uint32_t kLargestBeforeTimesTen = 0xFFFFFFFFu / 10;
  bool newItem = true;
  bool validNumber = false;
  uint32_t value = 0;
  for (const wchar_t* at = items;; ++at) {
    const wchar_t c = *at;
    if (c >= L'0' && c <= L'9') {
      if (newItem) {
        newItem = false;
        validNumber = true;
      }
      if (validNumber) {
        const uint32_t digit = static_cast<uint32_t>(c - L'0');
        // The first test keeps value * 10 from wrapping, the second leaves room for the digit:
        // after 429496729 a 5 still fits and a 6 does not.
        if (value > kLargestBeforeTimesTen || value * 10 > 0xFFFFFFFFu - digit) {
          validNumber = false;  // wrapping around could make it equal the index
        } else {
          value = value * 10 + digit;
        }
      }
    } else if (c == L' ' || c == L'\0') {
      // Compared only where an item ends, so "12" does not match 1; a double space has read no
      // digit and does not match 0.
      if (validNumber && value == index) return true;
      validNumber = false;
      if (c == L'\0') return false;
      newItem = true;
      value = 0;
    } else {
      validNumber = false;
    }
  }
}

}  // namespace corvane::counters
