// Walking a folder tree the way the site tools list a site's folders.
#pragma once

#include <functional>
#include <string>

namespace corvane {

// `folder` and `name` joined by a "/", unless the folder already ends with one.
std::string JoinFolderEntry(const std::string& folder, const char* name);

// True when `path` names a folder (through a link, what it leads to).
bool IsFolderPath(const std::string& path);

// Calls `visit` for `top` and every folder below it, depth first, each folder
// before the ones inside it, in the order the folder lists them. Names that
// start with "." are skipped; a folder reached a second time (a link back up
// the tree) is not walked again; a folder that cannot be read is left out with
// everything below it.
void WalkFolderTree(const std::string& top, const std::function<void(const std::string& folder)>& visit);

}  // namespace corvane
