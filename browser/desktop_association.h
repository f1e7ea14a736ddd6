// The desktop's own associations of file types with programs, as the file
// manager reads them (mimeapps.list, .desktop files), through GIO:
//
//   if (!OpenWithAssociation("/srv/www/index.html")) ...      // "open" on a file
//   if (auto editor = FindAssociation("/srv/www/new.html"))   // the program for its type
//     LaunchAssociation(*editor, "/srv/www/new.html");
//
// Programs are started by GIO without a shell; the file is one argument.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::browser {

// The program the desktop associates with a type.
class Association {
 public:
  // The .desktop file's id ("org.example.Editor.desktop") and command.
  const std::string& id() const { return id_; }
  const std::string& executable() const { return executable_; }

 private:
  friend std::optional<Association> FindAssociation(const std::string&);
  friend std::optional<Association> DefaultBrowser();
  friend bool LaunchAssociation(const Association&, const std::string&);
  friend bool LaunchAssociationOnUri(const Association&, const std::string&);
  // Takes over a reference to a GAppInfo and reads its id and command.
  explicit Association(void* appInfo);
  std::shared_ptr<void> info_;  // the GAppInfo
  std::string id_;
  std::string executable_;
};

// The file's type as the desktop sees it: by its name and its first bytes;
// "inode/directory" for a folder.
std::string DesktopContentType(const std::string& path);

// Opens the file with the program associated with its type. False when the
// file is missing, nothing is associated or the program cannot be started.
bool OpenWithAssociation(const std::string& path);

// The program associated with the type of the file at `path`. The lookup
// looks at the file, so a missing one is made empty for it (never through an
// existing name) and removed right after; none when the path is empty, its
// folder does not exist or nothing is associated.
std::optional<Association> FindAssociation(const std::string& path);

// Starts `program` on the file; false when it cannot be started.
bool LaunchAssociation(const Association& program, const std::string& path);

// The desktop's default web browser (the program for http: addresses).
std::optional<Association> DefaultBrowser();
// Starts `program` on a URL; false when it cannot be started.
bool LaunchAssociationOnUri(const Association& program, const std::string& uri);

}  // namespace corvane::browser
