/*
 * Builds the list of URL directory paths from the server's DocMap and reads and writes which of
 * them were chosen. ListUrlDirectories gives the paths in walk order, a sort by UrlListLess puts
 * them in list order, and RestoreChoice then moves the saved names from the excluded to the
 * included list. The sort must come before the restore, because a saved name takes the first entry
 * that begins with it. SavedChoice holds its keys open for a later rewrite, while
 * ReadSavedChoiceNames only reads.
 */
#include "indexer/url_directories.h"

#include <algorithm>
#include <utility>

#include "indexer/server_settings.h"
#include "platform/ascii_case.h"
#include "platform/folder_walk.h"
#include "sitemodel/server_config.h"

namespace corvane::indexer {

using namespace corvane::sitemodel;

namespace {

constexpr std::string_view kIndexedDirsKey = "IndexedDirs";
// The data is the same for each path and is not read back here: a path counts as chosen because a
// value of its name exists.
constexpr std::string_view kSavedData = "i";

}  // namespace

std::vector<std::string> ListUrlDirectories(const reg::RegKey& root) {
  const IndexServerSettings settings = ReadIndexServerSettings(root);
  const std::vector<DocMapValue> docMap = ReadDocMap(root);
  const std::string rootFolder = RootDocumentFolder(docMap);
  std::vector<std::string> paths;
  for (const DocMapValue& value : docMap) {
    // A relative folder goes below the root document folder, except that of "/" itself, which must
    // not be put below its own folder.
    std::string folder = (!IsAbsoluteFolder(value.data) && value.name != "/") ? rootFolder + value.data : value.data;
    // Still relative, either for "/" or because the root document folder is relative too. The
    // parts are joined as they stand, with no separator added.
    if (!IsAbsoluteFolder(folder)) folder = settings.serverRoot + folder;
    // Each folder's URL path: the mapped name and the part below the mapped folder.
    WalkFolderTree(folder, [&](const std::string& found) {
      // With "/" mapped to /s/htdocs/, the folder /s/htdocs/images gives "/" + "images". The min
      // keeps substr from throwing should `found` be shorter than `folder`, for instance by a
      // trailing slash.
      paths.push_back(value.name + found.substr(std::min(folder.size(), found.size())));
    });
  }
  return paths;
}

bool UrlListLess(std::string_view a, std::string_view b) {
  // /A and /a tie in both of these tests, so the byte order decides and puts /A first. Only
  // identical texts compare as equal.
  if (LowerLess(a, b)) return true;
  if (LowerLess(b, a)) return false;
  return a < b;
}

std::size_t SortedInsertPosition(const std::vector<std::string>& list, std::string_view text) {
  // `list` must already be in UrlListLess order. A text equal to an entry goes after it.
  return static_cast<std::size_t>(
      std::upper_bound(list.begin(), list.end(), text,
                       [](std::string_view t, const std::string& e) { return UrlListLess(t, e); }) -
      list.begin());
}

void RestoreChoice(const std::vector<std::string>& savedNames, std::vector<std::string>& excluded,
                   std::vector<std::string>& included) {
  for (const std::string& name : savedNames) {
    auto it = std::find_if(excluded.begin(), excluded.end(),
                           [&](const std::string& entry) { return StartsWithNoCase(entry, name); });
    if (it == excluded.end()) continue;
    // The text is taken out first, because erase invalidates `it`.
    std::string moved = std::move(*it);
    excluded.erase(it);
    // std::move is only a cast, so SortedInsertPosition still sees the full text, whichever
    // argument is evaluated first.
    included.insert(included.begin() + static_cast<std::ptrdiff_t>(SortedInsertPosition(included, moved)),
                    std::move(moved));
  }
}

SavedChoice::SavedChoice(const reg::RegKey& root) {
  if (reg::RegOpenKey(root, kSorvikToolKey, reg::Access::Full, toolKey_) != reg::kSuccess) return;
  // Closing the first key again leaves either both keys open or neither, so IsOpen can judge by
  // indexedDirs_ alone.
  if (reg::RegOpenKey(toolKey_, kIndexedDirsKey, reg::Access::Full, indexedDirs_) != reg::kSuccess) toolKey_.Close();
}

std::vector<std::string> SavedChoice::Names() const {
  std::vector<std::string> names;
  std::vector<reg::ValueEntry> values;
  if (IsOpen() && reg::ListValues(indexedDirs_, values) == reg::kSuccess)
    for (const reg::ValueEntry& value : values) names.push_back(value.name);
  return names;
}

bool SavedChoice::Save(const std::vector<std::string>& includedPaths) {
  if (!IsOpen()) return false;
  // One transaction: the old choice stays whole if the new one cannot be written.
  const uint32_t status = reg::WithTransaction(indexedDirs_, [&]() -> uint32_t {
    // The names are collected before the first delete, so no enumeration runs over values that are
    // being removed.
    std::vector<reg::ValueEntry> values;
    if (uint32_t s = reg::ListValues(indexedDirs_, values); s != reg::kSuccess) return s;
    for (const reg::ValueEntry& value : values)
      if (uint32_t s = reg::RegDeleteValue(indexedDirs_, value.name); s != reg::kSuccess) return s;
    for (const std::string& path : includedPaths)
      if (uint32_t s = reg::SetString(indexedDirs_, path, kSavedData); s != reg::kSuccess) return s;
    return reg::kSuccess;
  });
  return status == reg::kSuccess;
}

void SavedChoice::Close() {
  indexedDirs_.Close();
  toolKey_.Close();
}

std::vector<std::string> ReadSavedChoiceNames(const reg::RegKey& root) {
  std::vector<std::string> names;
  std::string path = std::string(kSorvikToolKey) + "\\" + std::string(kIndexedDirsKey);
  std::vector<reg::ValueEntry> values;
  if (reg::ListValues(root, path, values) == reg::kSuccess)
    for (const reg::ValueEntry& value : values) names.push_back(value.name);
  return names;
}

std::vector<std::string> SavedIncludedList(const reg::RegKey& root) {
  // Every path starts as excluded. What RestoreChoice leaves there is dropped with this local
  // list.
  std::vector<std::string> excluded = ListUrlDirectories(root);
  std::stable_sort(excluded.begin(), excluded.end(),
                   [](const std::string& a, const std::string& b) { return UrlListLess(a, b); });
  std::vector<std::string> included;
  RestoreChoice(ReadSavedChoiceNames(root), excluded, included);
  return included;
}

}  // namespace corvane::indexer
