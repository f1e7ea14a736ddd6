#include "browser/report.h"

int main(int argc, char** argv) { return corvane::LumetraMain(argc, argv); }
