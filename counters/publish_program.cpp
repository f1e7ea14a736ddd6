/*
 * Turns one command line into one operation on the shared counter block and an exit status.
 * Publisher::Run deals with the commands that need no numbers first, then checks the numbers, and
 * only then opens or creates the block and stores into it. Results go to one stream and complaints
 * to the other, both supplied by the caller.
 */
#include "counters/publish_program.h"

#include <time.h>

#include <charconv>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "counters/block_publisher.h"
#include "counters/counter_block.h"
#include "platform/program_version.h"

namespace corvane::counters {

namespace {

constexpr const char* kUsage =
    "Usage: tallon-publish set COUNT BYTES   create the counter block if needed and store both counts\n"
    "       tallon-publish add COUNT BYTES   add to both counts\n"
    "       tallon-publish run COUNT BYTES   add COUNT and BYTES every second until interrupted\n"
    "       tallon-publish show              print both counts\n"
    "       tallon-publish remove            remove the counter block\n"
    "       tallon-publish --help | -h       print this text\n"
    "       tallon-publish --version         print the program's name and version\n"
    "\n"
    "The block is the POSIX shared memory object /WWW_COUNTER_BLOCK: the first count at offset 0\n"
    "and a byte count at offset 4, each a 32-bit number. libtallon.so reports the first count and\n"
    "the byte count in kilobytes.\n";

// How often `run` adds its numbers.
constexpr timespec kRunInterval{1, 0};

// The end check refuses trailing text: \"12x\" stops after 12 and fails, though out already holds
// 12. An empty text, a sign, a leading space or 4294967296 fails as well.
bool ParseU32(const char* text, uint32_t& out) {
  const std::string_view s(text);
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

std::string NotANumber(const char* what, const char* text) {
  return std::string(what) + " must be a whole number from 0 to 4294967295, not '" + text + "'";
}

// A block too short for both counts has no byte count to show or store.
constexpr const char* kShortBlockError = "the existing counter block is shorter than 8 bytes; remove it first";
// Needed after Create as well as Attach, because an existing block keeps its size whatever size
// Create asks for.
bool HoldsBothCounts(const PublishedBlock& block) { return block.size() >= kCounterBlockMinBytes; }

class Publisher {
 public:
  Publisher(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  int Run(int argc, const char* const* argv, StopFlag stopFlag) {
    // Without arguments the command is empty, which matches no name below and ends in the usage
    // text on err with status 1.
    const std::string_view command = argc >= 2 ? argv[1] : "";
    if (command == "--help" || command == "-h") {
      out_ << kUsage;
      return 0;
    }
    // The minimum skips the program's name, yet gives an empty range instead of one starting past
    // its end when argc is 0.
    if (IsVersionRequest(std::vector<std::string>(argv + std::min(argc, 1), argv + argc)))
      return PrintVersion("tallon-publish", out_);
    std::string error;
    if (command == "remove" && argc == 2) return PublishedBlock::Remove(error) ? 0 : Fail(error);

    PublishedBlock block;
    if (command == "show" && argc == 2) {
      // Attach, unlike Create, does not make a missing block, so showing the counts never leaves a
      // new one behind.
      if (!block.Attach(error)) return Fail(error);
      if (!HoldsBothCounts(block)) return Fail(kShortBlockError);
      out_ << "count " << block.Count() << "\nbytes " << block.Bytes() << "\n";
      return 0;
    }
    if (command.empty()) {
      err_ << kUsage;
      return 1;
    }
    // With the right argument count both commands have returned above, so only surplus arguments
    // lead here.
    if (command == "show" || command == "remove") return UsageError(std::string(command) + " takes no arguments");
    if (command != "set" && command != "add" && command != "run")
      return UsageError("unknown command '" + std::string(command) + "'");
    // Four entries: the program's name, the command, COUNT and BYTES.
    if (argc != 4) return UsageError(std::string(command) + " takes two numbers, COUNT and BYTES");
    uint32_t count = 0;
    uint32_t bytes = 0;
    if (!ParseU32(argv[2], count)) return UsageError(NotANumber("COUNT", argv[2]));
    if (!ParseU32(argv[3], bytes)) return UsageError(NotANumber("BYTES", argv[3]));
    // Comes after every check of the arguments, so a mistyped number does not create a block.
    if (!block.Create(error)) return Fail(error);
    if (!HoldsBothCounts(block)) return Fail(kShortBlockError);
    if (command == "set") {
      block.Set(count, bytes);
    } else if (command == "add") {
      block.Add(count, bytes);
    } else {
      // The flag is asked for only by this command, so the others never call stopFlag.
      const std::atomic<bool>& stop = stopFlag();
      while (!stop) {
        // Adding comes before the wait, so the first numbers appear at once; a flag already set
        // adds nothing. A handled signal cuts nanosleep short and the flag is tested right away,
        // otherwise a stop is noticed within about a second.
        block.Add(count, bytes);
        nanosleep(&kRunInterval, nullptr);
      }
    }
    return 0;
  }

 private:
  int Fail(const std::string& error) {
    err_ << "tallon-publish: " << error << "\n";
    return 1;
  }

  // A mistake on the command line: what is wrong, and where the usage is.
  int UsageError(const std::string& problem) {
    err_ << "tallon-publish: " << problem << "\nTry 'tallon-publish --help'.\n";
    return 1;
  }

  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace

int RunTallonPublish(int argc, const char* const* argv, std::ostream& out, std::ostream& err, StopFlag stopFlag) {
  return Publisher(out, err).Run(argc, argv, stopFlag);
}

}  // namespace corvane::counters
