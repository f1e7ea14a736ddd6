/*
 * Passes the arguments to LumetraMain and returns its result as exit status.
 */
#include "browser/windows/lumetra_main.h"

int main(int argc, char** argv) { return corvane::browser::LumetraMain(argc, argv); }
