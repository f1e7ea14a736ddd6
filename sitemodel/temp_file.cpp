#include "sitemodel/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace corvane {
namespace {

int g_counter = 0;

constexpr std::string_view kPrefix = "lm";

bool SafeExtension(std::string_view extension) {
  if (extension.size() > 32) return false;
  for (char c : extension) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '/' || byte < 0x20 || byte == 0x7F) return false;
  }
  return extension.find("..") == std::string_view::npos;
}

}  // namespace

std::string TempDirectory() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = dir != nullptr && *dir != '\0' ? dir : "/tmp";
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool CreateTempFile(std::string_view extension, TempFile& out) {
  if (!SafeExtension(extension)) extension = {};
  std::string dir = TempDirectory();
  for (int tries = 0; tries < kMaxTempNameTries; ++tries) {
    std::string path = dir + "/" + std::string(kPrefix) + std::to_string(g_counter++) + std::string(extension);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      out.path = std::move(path);
      out.fd = fd;
      return true;
    }
    if (errno != EEXIST) return false;  // no directory, no right to write: no name will do
  }
  return false;
}

void ResetTempFileCounter() { g_counter = 0; }

}  // namespace corvane
