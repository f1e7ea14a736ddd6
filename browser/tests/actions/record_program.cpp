// A stand-in for the programs Lumetra starts: writes where it runs, which
// descriptors it has and its words into $CORVANE_RECORD_DIR/<pid>.rec
// (fields separated by NUL), then stays $CORVANE_RECORD_LINGER seconds (at
// most 30) so a test can see it running.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* dir = std::getenv("CORVANE_RECORD_DIR");
  if (dir == nullptr) return 2;
  std::string record;
  char cwd[4096];
  record += getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?";
  record += '\0';
  std::string fds;
  if (DIR* d = opendir("/proc/self/fd")) {
    const int own = dirfd(d);
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      const int fd = std::atoi(e->d_name);
      if (fd > 2 && fd != own) fds += std::string(fds.empty() ? "" : " ") + e->d_name;
    }
    closedir(d);
  }
  record += fds;
  record += '\0';
  for (int i = 0; i < argc; ++i) {
    record += argv[i];
    record += '\0';
  }
  const std::string name = std::string(dir) + "/" + std::to_string(getpid());
  if (FILE* f = std::fopen((name + ".tmp").c_str(), "wb")) {
    std::fwrite(record.data(), 1, record.size(), f);
    std::fclose(f);
    std::rename((name + ".tmp").c_str(), (name + ".rec").c_str());
  }
  if (const char* linger = std::getenv("CORVANE_RECORD_LINGER")) {
    int seconds = std::atoi(linger);
    if (seconds > 30) seconds = 30;
    for (int i = 0; i < seconds * 10; ++i) usleep(100000);
  }
  return 0;
}
