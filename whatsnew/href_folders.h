// What the Choose Local HREF dialog lists: the folders the server publishes
// (every DocMap entry's folder tree) and the files of a chosen folder, and
// the HREF made from a choice.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace corvane::whatsnew {

struct DocMapEntry {
  std::string urlPrefix;        // the DocMap value's name
  std::string folderAsWritten;  // its data
  std::string fullPath;         // where the folder lies on this machine
};

// One line of the folder list: its text (URL prefix and the path below the
// entry's folder, with slashes) and the folder's full path.
struct FolderLine {
  std::string text;
  std::string folder;
};

// The DocMap entries of the server key on `root`, in the store's order.
// Data that begins with "/" or "\" or has ":" as its second character is a
// full path; the "/" entry's other data lies below ServerRoot, every other
// entry's below ServerRoot and the "/" entry's data, joined as written.
// Entries that would lie below a missing ServerRoot are left out, as are
// names or data of 260 characters or more.
std::vector<DocMapEntry> ReadDocMapEntries(const reg::RegKey& root);

// Each entry's folder and every folder below it whose name does not begin
// with "." (entries' trees in order, each folder before its subfolders); a
// folder that cannot be listed is left out with everything below it.
std::vector<FolderLine> ListFolderLines(const std::vector<DocMapEntry>& entries);

// Names of the entries of `folder` that are not folders and do not begin
// with "." (directory order; the combo box sorts them).
std::vector<std::string> ListFileNames(const std::string& folder);

// The chosen HREF: the folder line's text, "/" unless it already ends with
// one, and the file name.
std::string ComposeHref(std::string_view folderLineText, std::string_view fileName);

}  // namespace corvane::whatsnew
