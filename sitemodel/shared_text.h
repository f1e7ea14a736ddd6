// Immutable 8-bit texts shared by every holder of the same content. A site
// tree repeats the same scheme, host, path, MIME type and URL text across
// thousands of nodes; each holder still behaves as if it owned a copy.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::sitemodel {

class SharedText {
 public:
  SharedText() = default;                                                      // absent
  SharedText(const char* text);                                                // NOLINT: null means absent
  SharedText(std::string_view text);                                           // NOLINT
  SharedText(const std::string& text) : SharedText(std::string_view(text)) {}  // NOLINT
  SharedText(const SharedText& other);
  SharedText(SharedText&& other) noexcept : entry_(other.entry_) { other.entry_ = nullptr; }
  SharedText& operator=(const SharedText& other);
  SharedText& operator=(SharedText&& other) noexcept;
  ~SharedText();

  bool present() const { return entry_ != nullptr; }
  // The text, or null when absent.
  const char* c_str() const;
  // The text, or "" when absent.
  std::string_view view() const;

  // Distinct texts alive (for the memory benchmark and leak tests).
  static std::size_t PoolSize();

  struct Entry;  // defined with the pool

 private:
  void Release();
  Entry* entry_ = nullptr;
};

}  // namespace corvane::sitemodel
