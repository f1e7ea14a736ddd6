// The whole of Lumetra, for the thin main and for tests: the report face when
// the command line asks for it, else the windows.
#pragma once

namespace corvane::browser {

int LumetraMain(int argc, char** argv);

}  // namespace corvane::browser
