// The [Options] section of HORLO.INI: read once at start, each key written
// back by the command that changes it.
#pragma once

#include <string>

#include "scheduler/profile.h"

namespace corvane::scheduler {

inline constexpr char kOptionsSection[] = "Options";
inline constexpr std::size_t kMaxLogFileNameChars = 254;

enum class ErrorLevel { Loud = 0, Soft = 1, Off = 2 };

// Window states of the log window and of started programs.
inline constexpr int kShowNormal = 1;
inline constexpr int kShowMaximized = 3;
inline constexpr int kShowNoActivate = 4;
inline constexpr int kShowMinNoActive = 7;

struct WindowRect {
  int left = 10;
  int top = 10;
  int right = 610;
  int bottom = 210;
  bool operator==(const WindowRect&) const = default;
};

struct Options {
  bool logging = true;
  std::string logFileName = "horlo.log";
  int errorLevel = 1;
  int defPeriod = 1;
  bool warning = true;
  bool sysLogging = false;
  bool enable = true;
  bool showLogWindow = false;
  int logWindowStyle = kShowNormal;
  WindowRect windowPos;

  static Options Load(const ProfileFile& ini);

  // Writers of single keys, named after the key they write.
  static bool WriteFlag(const ProfileFile& ini, const char* key, bool value);
  static bool WriteNumber(const ProfileFile& ini, const char* key, int value);
  static bool WriteLogFileName(const ProfileFile& ini, const std::string& name);
  static bool WriteWindowPos(const ProfileFile& ini, const WindowRect& rect);
};

// "%d,%d,%d,%d" read the way sscanf reads it; fields not found keep the
// defaults of WindowRect.
WindowRect ParseWindowPos(const std::string& text);

}  // namespace corvane::scheduler
