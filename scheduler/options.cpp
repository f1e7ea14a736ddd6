/*
 * Moves the program's settings between the INI file and an Options value. Load fills every field,
 * with a default for each missing key, while the writers store one key at a time and leave any
 * Options already loaded unchanged.
 */
#include "scheduler/options.h"

#include <cstdio>

#include "scheduler/field_scanner.h"

namespace corvane::scheduler {

namespace {
constexpr char kDefaultWindowPos[] = "10,10,610,210";
}

WindowRect ParseWindowPos(const std::string& text) {
  WindowRect rect;
  FieldScanner scan(text);
  // Fields are filled in order up to the first one missing: "20,30" gives 20, 30, 610, 210.
  int* fields[] = {&rect.left, &rect.top, &rect.right, &rect.bottom};
  for (int i = 0; i < 4; ++i) {
    if (i > 0 && !scan.Literal(',')) break;
    auto v = scan.Decimal();
    if (!v) break;
    *fields[i] = static_cast<int>(*v);
  }
  return rect;
}

Options Options::Load(const ProfileFile& ini) {
  Options o;
  // A key that is present but has no digits reads as 0, not as the default, so "Logging=yes" turns
  // logging off.
  o.logging = ini.GetInt(kOptionsSection, "Logging", 1) != 0;
  o.logFileName = ini.GetString(kOptionsSection, "LogFileName", "horlo.log");
  o.errorLevel = ini.GetInt(kOptionsSection, "ErrorLevel", 1);
  o.defPeriod = ini.GetInt(kOptionsSection, "DefPeriod", 1);
  o.warning = ini.GetInt(kOptionsSection, "Warning", 1) != 0;
  o.sysLogging = ini.GetInt(kOptionsSection, "SysLogging", 0) != 0;
  o.enable = ini.GetInt(kOptionsSection, "Enable", 1) != 0;
  o.showLogWindow = ini.GetInt(kOptionsSection, "ShowLogWindow", 0) != 0;
  o.logWindowStyle = ini.GetInt(kOptionsSection, "LogWindowStyle", kShowNormal);
  o.windowPos = ParseWindowPos(ini.GetString(kOptionsSection, "WindowPos", kDefaultWindowPos));
  return o;
}

bool Options::WriteFlag(const ProfileFile& ini, const char* key, bool value) {
  return ini.WriteInt(kOptionsSection, key, value ? 1 : 0);
}

bool Options::WriteNumber(const ProfileFile& ini, const char* key, int value) {
  return ini.WriteInt(kOptionsSection, key, value);
}

bool Options::WriteLogFileName(const ProfileFile& ini, const std::string& name) {
  // Cut to 254 characters, the most that GetString returns from its default buffer of 255.
  return ini.WriteString(kOptionsSection, "LogFileName", name.substr(0, kMaxLogFileNameChars));
}

bool Options::WriteWindowPos(const ProfileFile& ini, const WindowRect& rect) {
  // Four ints of at most 11 characters, three commas and the zero need 48 bytes.
  char text[64];
  std::snprintf(text, sizeof text, "%d,%d,%d,%d", rect.left, rect.top, rect.right, rect.bottom);
  return ini.WriteString(kOptionsSection, "WindowPos", text);
}

}  // namespace corvane::scheduler
