/*
 * Turns an open registry key and the tree below it into the bytes of a .reg file. ExportRegFile
 * starts a text with the header, and AppendKey adds one section for each key, depth first, handing
 * the values to AppendValue, which picks the quoted, dword or hex form. They all append to one
 * shared string, and the first failure fills `problem` and stops the walk. Only a complete text is
 * converted to UTF-16LE, so a failed export leaves the caller's `bytes` as they were.
 */
#include <cstdio>
#include <cstring>

#include "tools/key_name.h"
#include "tools/reg_file.h"
#include "tools/text_codec.h"
#include "tools/value_format.h"

namespace corvane::tools {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kHexLineWidth = 80;  // a continued hex line never runs past this
constexpr std::string_view kHexIndent = "  ";

// Escapes only backslashes and quotes, so C:\a becomes "C:\\a". A line break passes through
// unchanged, which is why data and names are tested with HasLineBreak before they go into the
// file.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + '"';
}

// A text's strings (split at its NULs) each as Utf8OrLatin1 gives them, so
// that one string read as Latin-1 leaves its UTF-8 neighbours alone.
std::string FileText(std::string_view raw) {
  std::string out;
  for (std::size_t start = 0;;) {
    const std::size_t nul = raw.find('\0', start);
    // A count of npos takes the rest. After a final NUL `start` equals raw.size(), which substr
    // still accepts, so that NUL is kept.
    out += Utf8OrLatin1(raw.substr(start, nul == std::string_view::npos ? nul : nul - start));
    if (nul == std::string_view::npos) return out;
    out += '\0';
    start = nul + 1;
  }
}

// A key path with each name as Utf8OrLatin1 gives it.
std::string FileKeyPath(std::string_view path) {
  std::string out;
  for (std::size_t start = 0;;) {
    const std::size_t sep = path.find('\\', start);
    out += Utf8OrLatin1(path.substr(start, sep == std::string_view::npos ? sep : sep - start));
    if (sep == std::string_view::npos) return out;
    out += '\\';
    start = sep + 1;
  }
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// A text value that a quoted text gives back exactly: one final NUL, no
// other NUL or line break.
bool IsPlainText(std::string_view data) {
  // Data without its final NUL goes out as hex instead, because a quoted text gains a NUL when it
  // is read back.
  if (data.empty() || data.back() != 0) return false;
  std::string_view text = data.substr(0, data.size() - 1);
  return text.find('\0') == std::string_view::npos && !HasLineBreak(text);
}

// "hex:" or "hex(N):" and the bytes, wrapped with "\" the way the files are usually laid out.
void AppendHex(std::string& out, std::size_t lineStart, std::string_view prefix, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += prefix;
  std::size_t column = out.size() - lineStart;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const bool last = i + 1 == bytes.size();
    // Room for "xx," and the continuation backslash.
    if (column + 4 > kHexLineWidth && i > 0) {
      // Reached from column 77 on, since 76 + 4 just fits in 80; a full continuation line thus
      // holds 25 bytes. Because of i > 0 the first byte stays beside the prefix, however long the
      // name is.
      out += '\\';
      out += kLineEnd;
      out += kHexIndent;
      column = kHexIndent.size();
    }
    // A plain char may be negative, and the shift would then give an index outside kDigits.
    const auto b = static_cast<unsigned char>(bytes[i]);
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
    column += 2;
    if (!last) {
      out += ',';
      ++column;
    }
  }
}

void AppendValue(std::string& out, const reg::ValueEntry& value) {
  const std::size_t lineStart = out.size();
  out += value.name.empty() ? std::string("@") : Quoted(Utf8OrLatin1(value.name));
  out += '=';
  std::string_view raw(reinterpret_cast<const char*>(value.data.data()), value.data.size());
  const bool text = value.type == reg::REG_SZ || value.type == reg::REG_EXPAND_SZ || value.type == reg::REG_MULTI_SZ;
  const std::string textData = text ? FileText(raw) : std::string();
  // A REG_SZ that fails this test falls through to hex(1):, and a REG_DWORD that is not four bytes
  // long to hex(4):, so odd data keeps both its type and its bytes.
  if (value.type == reg::REG_SZ && IsPlainText(textData)) {
    out += Quoted(std::string_view(textData).substr(0, textData.size() - 1));
  } else if (value.type == reg::REG_DWORD && value.data.size() == sizeof(uint32_t)) {
    uint32_t n;
    std::memcpy(&n, value.data.data(), sizeof n);
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", n);
    out += buf;
  } else if (value.type == reg::REG_BINARY) {
    AppendHex(out, lineStart, "hex:", raw);
  } else {
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
    // Text is widened here because a version 5 file holds UTF-16LE in its hex strings: "a" with
    // its NUL becomes 61,00,00,00.
    AppendHex(out, lineStart, prefix, text ? EncodeUtf16Le(textData) : std::string(raw));
  }
  out += kLineEnd;
}

bool AppendKey(std::string& out, const reg::RegKey& key, const std::string& path, std::string& problem) {
  if (HasLineBreak(path)) {
    problem = "the key name " + FullKeyName(path) + " holds a line break and cannot be written to a .reg file";
    return false;
  }
  std::vector<reg::ValueEntry> values;
  std::vector<std::string> subkeys;
  if (uint32_t st = reg::ListValues(key, values); st != reg::kSuccess) {
    problem = FullKeyName(path) + ": " + reg::StatusText(st);
    return false;
  }
  out += '[' + FullKeyName(path) + ']';
  out += kLineEnd;
  for (const reg::ValueEntry& value : values) {
    if (HasLineBreak(value.name)) {
      problem = "the value name " + Quoted(value.name) + " of " + FullKeyName(path) +
                " holds a line break and cannot be written to a .reg file";
      return false;
    }
    AppendValue(out, value);
  }
  out += kLineEnd;
  if (uint32_t st = reg::ListSubkeys(key, subkeys); st != reg::kSuccess) {
    problem = FullKeyName(path) + ": " + reg::StatusText(st);
    return false;
  }
  for (const std::string& name : subkeys) {
    reg::RegKey sub;
    if (uint32_t st = reg::RegOpenKey(key, name, reg::Access::Read, sub); st != reg::kSuccess) {
      problem = FullKeyName(JoinKeyPath(path, name)) + ": " + reg::StatusText(st);
      return false;
    }
    // The key was opened by its stored name; only the path that is written uses the converted one.
    // `sub` stays open until its whole subtree is done.
    if (!AppendKey(out, sub, JoinKeyPath(path, Utf8OrLatin1(name)), problem)) return false;
  }
  return true;
}

}  // namespace

bool ExportRegFile(const reg::RegKey& key, std::string_view path, std::string& bytes, std::string& problem) {
  std::string text(kVersion5Header);
  text += kLineEnd;
  text += kLineEnd;
  if (!AppendKey(text, key, FileKeyPath(path), problem)) return false;
  bytes = "\xFF\xFE" + EncodeUtf16Le(text);
  return true;
}

}  // namespace corvane::tools
