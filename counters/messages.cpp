/*
 * Keeps the texts and types of the library's events in one constant table, which FindMessage
 * searches by id.
 */
#include "counters/messages.h"

namespace corvane::counters {
namespace {

// Rows are found by id and not by position, so their order is free, but two rows with one id would
// hide the second. A new event needs its constant in the header and a row here. The texts hold
// their line ends and \"%0\" marks as stored, so a writer of single lines has to strip the line
// ends itself.
constexpr Message kMessageTable[] = {
    {kMsgEventLogOpened, EventType::Information, "An extensible counter has opened the Event Log for TALLON.DLL\r\n"},
    {kMsgEventLogClosed, EventType::Information, "An extensible counter has closed the Event Log for TALLON.DLL\r\n"},
    {kMsgCannotOpenBlock, EventType::Error,
     "Unable to open mapped file containing Web Server performance data, therefore the WWW class is not "
     "available for monitoring. Most often, this is a result of a missing persistent counters data file. "
     "You can create one by starting the Web Server.\r\n"},
    {kMsgCannotMapBlock, EventType::Error,
     "Unable to map to shared memory file containing Web Server performance data.\r\n"},
    {kMsgCannotOpenPerfKey, EventType::Error,
     "Unable open the \"Performance\" key of the Web Server in the registy. Status code is returned in data. "
     "This is most often caused by an incomplete installation of the Web Server. %0\r\n"
     "Use the supplied \"fenwick.exe\" utility to install the Web Server's system-level registry data.\r\n"},
    {kMsgCannotReadFirstCounter, EventType::Error,
     "Unable to read the \"First Counter\" value under the WebServer\\Performance Key. Status codes are "
     "returned in data. This is most often caused by an incomplete installation of the Web Server. %0\r\n"
     "Use the \"lodctr.exe\" utility to install the Web Server's performance counters.\r\n"},
    {kMsgCannotReadFirstHelp, EventType::Error,
     "Unable to read the \"First Help\" value under the WebServer\\Performance Key. Status codes returned "
     "in data. This is most often caused by an incomplete installation of the Web Server. %0\r\n"
     "Use the \"lodctr.exe\" utility to install the Web Server's performance counters.\r\n"},
};

}  // namespace

// Compares the whole 32-bit id: 0x4FED07D0 is found, its short number 2000 is not. The pointer
// leads into the static table, so it stays valid and must not be freed.
const Message* FindMessage(uint32_t id) {
  for (const Message& m : kMessageTable) {
    if (m.id == id) return &m;
  }
  return nullptr;
}

}  // namespace corvane::counters
