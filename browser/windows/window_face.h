// Lumetra's windows: the main frame and the first tree. The program loads
// them as a module of their own (window_entry.cpp) only when they are wanted.
#pragma once

namespace corvane::browser {

int RunWindowFace(int argc, char** argv);

}  // namespace corvane::browser
