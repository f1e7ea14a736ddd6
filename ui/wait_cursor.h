// The wait cursor for a scope of work that does not return to the event
// loop; nested scopes stack, the arrow comes back when the outermost ends.
//
//   { ui::WaitCursor wait; Examine(root); }
#pragma once

namespace corvane::ui {

class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

  // Scopes open now (for tests).
  static int Depth();
};

}  // namespace corvane::ui
