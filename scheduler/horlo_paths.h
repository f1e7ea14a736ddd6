// Where Horlo keeps its files: its own directory stands in for the Windows
// directory, holding HORLO.INI and WIN.INI.
#pragma once

#include <filesystem>
#include <string>

namespace corvane::scheduler {

inline constexpr char kHorloIniName[] = "HORLO.INI";
inline constexpr char kWinIniName[] = "WIN.INI";

// $HORLO_HOME, else ${XDG_CONFIG_HOME:-$HOME/.config}/horlo.
std::filesystem::path HorloDirectory();

// Where a log named without a folder (the default "horlo.log") is kept:
// $HORLO_HOME when it is set (one folder for everything), else
// ${XDG_STATE_HOME:-$HOME/.local/state}/horlo, the user's place for logs.
std::filesystem::path HorloLogDirectory();

// $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp: where the one-copy lock lives.
std::filesystem::path RuntimeDirectory();

// A path written the old way (backslashes) as a path of this system.
std::filesystem::path NativePath(const std::string& text);

}  // namespace corvane::scheduler
