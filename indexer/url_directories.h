// The URL directory paths the server publishes (every folder below each
// DocMap folder), their list order, and the choice saved under IndexedDirs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace corvane::indexer {

// Every URL directory path of the DocMap folder trees, in walk order:
// folders only, names beginning with "." skipped with all below them.
std::vector<std::string> ListUrlDirectories(const reg::RegKey& root);

// The lists' order: letter case ignored (ties in byte order, so it is total).
bool UrlListLess(std::string_view a, std::string_view b);
// Where `text` goes in a list kept in that order.
std::size_t SortedInsertPosition(const std::vector<std::string>& list, std::string_view text);

// Applies the saved choice: for each saved name in order, the first entry of
// `excluded` that begins with it (case ignored) moves to `included`. Both
// lists stay in list order.
void RestoreChoice(const std::vector<std::string>& savedNames, std::vector<std::string>& excluded,
                   std::vector<std::string>& included);

// The Sorvik tool key and its IndexedDirs, both held open with full access
// while the dialog runs; never created.
class SavedChoice {
 public:
  // Opens both keys; when either fails, the choice is neither restored nor saved.
  explicit SavedChoice(const reg::RegKey& root);
  bool IsOpen() const { return indexedDirs_.IsOpen(); }
  // The saved names in enumeration order; empty when closed.
  std::vector<std::string> Names() const;
  // Replaces every saved value with one REG_SZ "i" per path, in order.
  bool Save(const std::vector<std::string>& includedPaths);
  void Close();

 private:
  reg::RegKey toolKey_;
  reg::RegKey indexedDirs_;
};

// The saved names read once with read access, for `sorvik --make` without paths.
std::vector<std::string> ReadSavedChoiceNames(const reg::RegKey& root);

// The included list a dialog would show for the saved choice.
std::vector<std::string> SavedIncludedList(const reg::RegKey& root);

}  // namespace corvane::indexer
