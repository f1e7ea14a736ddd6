// Horlo's command-line faces: checking a schedule without waiting for it.
#pragma once

#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace corvane::scheduler {

// Runs --check, --due or --help and gives the exit status; nullopt when the
// arguments ask for the program itself (no arguments).
std::optional<int> RunCommandLineFace(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// "YYYY-MM-DD HH:MM" as local time, with the weekday filled in; nullopt when
// it is not a real date and time.
std::optional<std::tm> ParseLocalMinute(const std::string& text);

}  // namespace corvane::scheduler
