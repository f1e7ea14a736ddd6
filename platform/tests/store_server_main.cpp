// A stand-in for `corvane-reg serve --store PATH` in the transport tests,
// plus servers that misbehave in the ways a broken remote side can.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/registry_protocol.h"
#include "platform/registry_serve.h"

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--store" && argc == 3) return corvane::reg::ServeStore(argv[2], STDIN_FILENO, STDOUT_FILENO);
  if (mode == "--store-version-1" && argc == 3)
    return corvane::reg::ServeStore(argv[2], STDIN_FILENO, STDOUT_FILENO, corvane::reg::protocol::kHello);
  if (mode == "--store-version-2" && argc == 3)
    return corvane::reg::ServeStore(argv[2], STDIN_FILENO, STDOUT_FILENO, corvane::reg::protocol::kHelloLists);
  if (mode == "--exit") return 0;
  if (mode == "--garbage") {
    const char junk[] = "Welcome to the machine!\nLast login: yesterday\n";
    (void)!write(STDOUT_FILENO, junk, sizeof(junk) - 1);
    // Keep reading so that only the answer, not a closed pipe, is wrong.
    char buf[256];
    while (read(STDIN_FILENO, buf, sizeof(buf)) > 0) {
    }
    return 0;
  }
  if (mode == "--silent") {
    // Never answers, never exits on its own until its input closes.
    char buf[256];
    while (read(STDIN_FILENO, buf, sizeof(buf)) > 0) {
    }
    return 0;
  }
  if (mode == "--one-answer") {
    // Greets properly, answers one more request, then goes away.
    namespace p = corvane::reg::protocol;
    std::string payload;
    bool eof = false;
    for (int i = 0; i < 2 && p::ReadFrame(STDIN_FILENO, payload, eof); ++i) {
      p::Writer out;
      out.U32(0);
      if (i == 0) out.Bytes(p::kHello);
      p::WriteAll(STDOUT_FILENO, out.Frame());
    }
    return 0;
  }
  if (mode == "--hang") {
    // Ignores the closed input too: only a kill ends it.
    for (;;) pause();
  }
  std::fprintf(stderr,
               "usage: store_server --store PATH | --store-version-1 PATH | --store-version-2 PATH | --exit | "
               "--garbage | --silent | "
               "--one-answer | --hang\n");
  return 2;
}
