// Tidy descends the call stack once per level of element nesting, and its
// time grows with the square of the depth (a 100,000-level page takes many
// seconds). The parse therefore runs on a thread with a stack sized from a
// cheap estimate of the page's nesting, with ample room for the elements tidy
// adds itself, and pages nested beyond a fixed depth are refused. Real pages
// stay far below it.
#pragma once

#include <cstddef>
#include <functional>

namespace corvane::parser {

// Pages nested deeper than this (by the estimate) are not parsed.
inline constexpr std::size_t kMaxNestingDepth = 10000;
// Pages nested no deeper than this (by the estimate) are parsed on the
// caller's own stack: tidy needs well under a megabyte for them, and handing
// every small page to another thread would cost more than it saves.
inline constexpr std::size_t kCallerStackDepth = 1000;
// Pages larger than this are never parsed (tidy's buffers count in 32 bits);
// the limit in force is a setting below it (MaxDocumentBytes in html_parser.h).
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{256} << 20;

// Memory one parse may take: tidy's tree and the block tree copied from it
// are both held at the peak, at about kParseBytesPerNode for each element or
// text, beside about kParseBytesPerInputByte for the page's text (the page
// itself, tidy's lexer buffer and the texts of both trees). A page whose estimate is beyond the
// budget is not parsed, so that no page drives a program past a gigabyte.
inline constexpr std::size_t kParseMemoryBudget = std::size_t{896} << 20;
inline constexpr std::size_t kParseBytesPerNode = 200;
inline constexpr std::size_t kParseBytesPerInputByte = 5;

// Elements and texts the page will give, from its start tags and the runs of
// text between tags (blank runs included, so it errs high).
std::size_t EstimateNodeCount(const char* data, std::size_t length);

// The memory a parse of the page is expected to take at its peak.
std::size_t EstimateParseBytes(const char* data, std::size_t length);

// Start tags minus end tags at the deepest point, skipping comments, the
// bodies of script and style, empty elements and the elements that close
// themselves when their next sibling starts (p, li, td, ...). Tidy's own
// depth is within a small factor of it (tables add body, row and cell).
std::size_t EstimateNestingDepth(const char* data, std::size_t length);

// Stack bytes to reserve for parsing a page of the estimated depth.
std::size_t ParseStackBytes(std::size_t estimatedDepth);

// Runs the work on a new thread with the given stack size and waits for it.
// Returns false (work not run) when no such thread can be started.
bool RunWithStack(std::size_t stackBytes, const std::function<void()>& work);

// Runs the work on the calling thread's parse thread, whose stack holds the
// deepest page accepted, and waits for it. Each calling thread has its own,
// made on first use and kept until the caller ends: making one per page would
// cost more than parsing a small page.
bool RunOnParseStack(const std::function<void()>& work);

}  // namespace corvane::parser
