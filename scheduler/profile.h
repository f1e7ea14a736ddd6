// The settings-file layer: the profile functions of the old platform over a
// plain INI file. Sections and keys match without regard to ASCII case, every
// call reads the file afresh, and a write changes only the line it concerns.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::scheduler {

// Buffer sizes the program has always read with: values in 255 bytes, the key
// list of a section in 2048 (each key with its terminating zero).
inline constexpr std::size_t kProfileValueBuffer = 255;
inline constexpr std::size_t kProfileKeyListBuffer = 2048;

class ProfileFile {
 public:
  explicit ProfileFile(std::filesystem::path path) : path_(std::move(path)) {}

  const std::filesystem::path& path() const { return path_; }

  // The value of `key` with surrounding blanks removed, cut to bufferSize - 1
  // characters; `fallback` (cut the same way) when the key is not there.
  std::string GetString(std::string_view section, std::string_view key, std::string_view fallback,
                        std::size_t bufferSize = kProfileValueBuffer) const;

  // The value read as the platform reads integers: leading blanks, an
  // optional sign and decimal digits up to the first other character; a value
  // without digits reads as 0; a missing key gives `fallback`.
  int GetInt(std::string_view section, std::string_view key, int fallback) const;

  // The section's keys in file order, as many whole keys (with their
  // terminating zeros, plus the list's final zero) as fit in bufferSize bytes.
  std::vector<std::string> GetKeys(std::string_view section, std::size_t bufferSize = kProfileKeyListBuffer) const;

  // Writes key=value, replacing the key's first line or adding a line at the
  // end of the section (and the section at the end of the file). A value of
  // nullopt is the delete form: the key's line is removed. False when the
  // file cannot be written, or for a line break anywhere or a key that could
  // not be read back ("=" in it, "[" or ";" first, blank); the old file then
  // stays as it was.
  bool WriteString(std::string_view section, std::string_view key, std::optional<std::string_view> value) const;

  bool WriteInt(std::string_view section, std::string_view key, int value) const;

 private:
  std::filesystem::path path_;
};

}  // namespace corvane::scheduler
