/*
 * Finds the desktop's default program for a file's type through GIO and starts it on a file or
 * URL. When a file is opened, its type is guessed from its name and first bytes, GIO gives the
 * program for that type, and an Association keeps the GAppInfo for the launch. The lookup also
 * works for a path where nothing exists yet, by means of an empty file that lives only as long as
 * the lookup.
 */
#include "browser/desktop_association.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace corvane::browser {

namespace {

// As much of a file as the type guess looks at.
constexpr std::size_t kSniffBytes = 4096;

std::shared_ptr<void> Own(GAppInfo* info) {
  return std::shared_ptr<void>(info, [](void* object) { g_object_unref(object); });
}

std::string Text(const char* text) { return text != nullptr ? text : ""; }

// Deletes the empty file made for a lookup, and only that one: a file put
// in its place meanwhile stays.
class LookupFile {
 public:
  explicit LookupFile(const std::string& path) : path_(path) {
    // O_EXCL makes the open fail when the name exists, even as a dangling link, so a valid fd_
    // means this object made the file.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0 && ::fstat(fd_, &made_) != 0) {
      ::close(fd_);
      ::unlink(path.c_str());
      fd_ = -1;
    }
  }
  // The descriptor stays open until after the comparison, so the inode number cannot pass to
  // another file and a match means the same file.
  ~LookupFile() {
    if (fd_ < 0) return;
    struct stat now {};
    if (::lstat(path_.c_str(), &now) == 0 && now.st_dev == made_.st_dev && now.st_ino == made_.st_ino)
      ::unlink(path_.c_str());
    ::close(fd_);
  }
  LookupFile(const LookupFile&) = delete;
  LookupFile& operator=(const LookupFile&) = delete;
  bool made() const { return fd_ >= 0; }

 private:
  std::string path_;
  int fd_ = -1;
  struct stat made_ {};
};

GAppInfo* DefaultFor(const std::string& path) {
  const std::string type = DesktopContentType(path);
  return type.empty() ? nullptr : g_app_info_get_default_for_type(type.c_str(), FALSE);
}

bool Launch(GAppInfo* info, GList* files, bool uris) {
  GError* error = nullptr;
  const gboolean started =
      uris ? g_app_info_launch_uris(info, files, nullptr, &error) : g_app_info_launch(info, files, nullptr, &error);
  g_clear_error(&error);
  return started != FALSE;
}

}  // namespace

std::string DesktopContentType(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "inode/directory";
  std::array<unsigned char, kSniffBytes> head{};
  ssize_t got = 0;
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the fstat then
  // lets only regular files be read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) got = ::read(fd, head.data(), head.size());
    ::close(fd);
  }
  // An empty file says nothing: its name decides.
  gchar* type = g_content_type_guess(path.c_str(), got > 0 ? head.data() : nullptr, got > 0 ? got : 0, nullptr);
  gchar* mime = type != nullptr ? g_content_type_get_mime_type(type) : nullptr;
  std::string answer = Text(mime != nullptr ? mime : type);
  g_free(mime);
  g_free(type);
  return answer;
}

// info_ is declared first, so it owns the reference before the strings are copied and releases it
// should a copy throw. Copies of an Association share that reference.
Association::Association(void* appInfo)
    : info_(Own(static_cast<GAppInfo*>(appInfo))),
      id_(Text(g_app_info_get_id(static_cast<GAppInfo*>(appInfo)))),
      executable_(Text(g_app_info_get_executable(static_cast<GAppInfo*>(appInfo)))) {}

bool OpenWithAssociation(const std::string& path) {
  struct stat st {};
  // Checked before the lookup, since FindAssociation would make an empty file for a missing one.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  std::optional<Association> program = FindAssociation(path);
  return program && LaunchAssociation(*program, path);
}

std::optional<Association> FindAssociation(const std::string& path) {
  if (path.empty()) return std::nullopt;
  struct stat st {};
  // Destroyed at each return, so the empty file outlasts DefaultFor but is gone before the caller
  // has the answer.
  std::optional<LookupFile> made;
  if (::lstat(path.c_str(), &st) != 0) {
    made.emplace(path);
    if (!made->made()) return std::nullopt;
  }
  GAppInfo* info = DefaultFor(path);
  if (info == nullptr) return std::nullopt;
  return Association(info);
}

bool LaunchAssociation(const Association& program, const std::string& path) {
  if (!program.info_) return false;
  GFile* file = g_file_new_for_path(path.c_str());
  GList files{file, nullptr, nullptr};
  const bool started = Launch(static_cast<GAppInfo*>(program.info_.get()), &files, false);
  g_object_unref(file);
  return started;
}

std::optional<Association> DefaultBrowser() {
  GAppInfo* info = g_app_info_get_default_for_uri_scheme("http");
  if (info == nullptr) return std::nullopt;
  return Association(info);
}

bool LaunchAssociationOnUri(const Association& program, const std::string& uri) {
  if (!program.info_) return false;
  GList uris{const_cast<char*>(uri.c_str()), nullptr, nullptr};
  return Launch(static_cast<GAppInfo*>(program.info_.get()), &uris, true);
}

}  // namespace corvane::browser
