// tallon-publish: stands in for the web server's side of the shared counter
// block, for trying tallon-stat and monitoring set-ups without a server.
#include <iostream>

#include "counters/publish_program.h"
#include "platform/ending_signals.h"

int main(int argc, char** argv) {
  // Ctrl-C and SIGTERM end `run` between two additions, the block left whole.
  return corvane::counters::RunTallonPublish(argc, argv, std::cout, std::cerr, corvane::StopOnInterrupt);
}
