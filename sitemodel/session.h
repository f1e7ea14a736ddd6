// What one user of the engine works in, handed to the engine's operations
// instead of held program-wide: the report walk has its own, and the windows
// one for the program, given to each tree document; a test makes its own.
// Two trees of two sessions in one process never disturb each other.
#pragma once

namespace corvane::sitemodel {

struct Session {
  // On at start; Yes to a "give up" question about the network turns it off
  // for the rest of the session.
  bool remoteChecking = true;
};

}  // namespace corvane::sitemodel
