// Tidy descends the call stack once per level of element nesting, so a
// deeply nested page could overflow the caller's stack. The parse therefore
// runs on a thread whose stack is sized from a cheap upper estimate of the
// page's nesting, and pages beyond a fixed depth are refused.
#pragma once

#include <cstddef>
#include <functional>

namespace corvane {

// Pages nested deeper than this (by the estimate) are not parsed.
inline constexpr std::size_t kMaxNestingDepth = 200000;
// Pages larger than this are not parsed (tidy's buffers count in 32 bits).
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{1} << 30;

// Start tags minus end tags at the deepest point, skipping comments, the
// bodies of script and style, empty elements and the elements that close
// themselves when their next sibling starts (p, li, td, ...). Never below
// the real depth of plain nested markup, usually far above it for real pages.
std::size_t EstimateNestingDepth(const char* data, std::size_t length);

// Stack bytes to reserve for parsing a page of the estimated depth.
std::size_t ParseStackBytes(std::size_t estimatedDepth);

// Runs the work on a thread with the given stack size and waits for it.
// Returns false (work not run) when no such thread can be started.
bool RunWithStack(std::size_t stackBytes, const std::function<void()>& work);

}  // namespace corvane
