// What a collection is asked for, read from the value name the performance
// library passes.
#pragma once

#include <cstdint>

namespace corvane::counters {

enum class RequestKind { Global, Foreign, Costly, Items };

// Missing or empty names are global. The words are tested in the order
// Global, Foreign, Costly, each by comparing until either string ends, so a
// prefix of a word (or the word followed by more) matches it.
RequestKind ClassifyValueName(const wchar_t* valueName);

// Whether `index` is one of the space-separated decimal numbers of `items`.
// An item holding anything but digits is ignored, as is a number too large
// for 32 bits (it could name no index).
bool ItemListNames(const wchar_t* items, uint32_t index);

}  // namespace corvane::counters
