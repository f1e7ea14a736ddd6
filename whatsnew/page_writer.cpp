#include "whatsnew/page_writer.h"

#include "platform/file_io.h"
#include "whatsnew/page_layout.h"

namespace corvane::whatsnew {

namespace {

// A replaced page keeps what the webmaster gave the old one: its permissions,
// its group, the link it is reached through. A new page gets the usual
// permissions for a new file.
constexpr ReplaceOptions kPageWrite{.mode = 0666,
                                    .modeRule = ReplacedFileMode::kKeepOld,
                                    .keepGroup = true,
                                    .followLinks = true,
                                    .onlyWritableFiles = true,
                                    .writeInPlaceInClosedFolder = true};

}  // namespace

std::string FormatPageBytes(const std::vector<WhatsNewItem>& items, std::string_view webmasterAddress) {
  const std::string text = FormatPageText(items, webmasterAddress);
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') bytes.push_back('\r');
    bytes.push_back(c);
  }
  return bytes;
}

bool WriteWhatsNewPage(const std::string& path, const std::vector<WhatsNewItem>& items,
                       std::string_view webmasterAddress) {
  return ReplaceFile(path, FormatPageBytes(items, webmasterAddress), kPageWrite) == 0;
}

}  // namespace corvane::whatsnew
