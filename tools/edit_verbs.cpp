// corvane-reg add and delete.
#include "tools/key_tree.h"
#include "tools/reg_invocation.h"
#include "tools/value_format.h"

namespace corvane::tools {

int RunAdd(const Invocation& inv) {
  KeyName name;
  std::string problem;
  if (!ParseKeyName(inv.words[0], name, problem)) return inv.Fail("Invalid key name: " + problem + ".");

  std::optional<std::string> valueName = ChosenValue(inv);
  if (!valueName && (inv.Has("t") || inv.Has("d"))) valueName = std::string();  // data alone sets the default value
  uint32_t type = reg::REG_SZ;
  if (inv.Has("t")) {
    std::optional<uint32_t> t = TypeFromName(inv.Value("t"));
    if (!t)
      return inv.Fail("Invalid type \"" + inv.Value("t") +
                      "\" for /t: use REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD, REG_BINARY or "
                      "REG_NONE.");
    type = *t;
  }
  // Without /d a text is empty and a number 0.
  const bool number = type == reg::REG_DWORD || type == kRegQword;
  const std::string text = inv.Has("d") ? inv.Value("d") : std::string(number ? "0" : "");
  if (inv.Has("s") && type != reg::REG_MULTI_SZ) return inv.Fail("/s is only for REG_MULTI_SZ data.");
  std::vector<uint8_t> data;
  if (valueName && !ParseData(type, text, data, problem, inv.Has("s") ? inv.Value("s") : kMultiSeparator))
    return inv.Fail("Invalid data for /d: " + problem + ".");

  if (name.machine.empty())
    if (int exit = FailOnStorePath(inv, reg::Access::Full); exit != kExitSuccess) return exit;
  reg::RegKey root;
  if (uint32_t st = ConnectRoot(name, root); st != reg::kSuccess) return inv.Fail(StatusMessage(st));

  if (valueName && !inv.Has("f")) {
    reg::RegKey existing;
    uint32_t existingType = 0, size = 0;
    if (reg::RegOpenKey(root, name.path, reg::Access::Read, existing) == reg::kSuccess &&
        reg::RegQueryValue(existing, *valueName, &existingType, nullptr, &size) == reg::kSuccess) {
      int exit = kExitFailure;
      if (!inv.Confirm("Value " + ShownName(*valueName) + " exists, overwrite(Yes/No)? ",
                       "Value " + ShownName(*valueName) + " exists; add /f to overwrite it.", exit))
        return exit;
    }
  }

  reg::RegKey key;
  if (uint32_t st = reg::RegCreateKey(root, name.path, key); st != reg::kSuccess) return inv.Fail(StatusMessage(st));
  if (valueName) {
    uint32_t st = reg::RegSetValue(key, *valueName, type, data.data(), static_cast<uint32_t>(data.size()));
    if (st != reg::kSuccess) return inv.Fail(StatusMessage(st));
  }
  return inv.Done();
}

int RunDelete(const Invocation& inv) {
  OpenedKey opened;
  int exit = kExitFailure;
  if (!OpenNamedKey(inv, inv.words[0], reg::Access::Full, opened, exit)) return exit;
  const std::string full = FullKeyName(opened.name.path);
  const std::optional<std::string> valueName = ChosenValue(inv);
  const bool force = inv.Has("f");
  constexpr std::string_view kUseF = "; add /f to delete without asking.";

  if (valueName) {
    uint32_t type = 0, size = 0;
    if (uint32_t st = reg::RegQueryValue(opened.key, *valueName, &type, nullptr, &size); st != reg::kSuccess)
      return inv.Fail(StatusMessage(st));
    if (!force &&
        !inv.Confirm("Delete the registry value " + ShownName(*valueName) + " (Yes/No)? ",
                     "Deleting the value " + ShownName(*valueName) + " needs confirmation" + std::string(kUseF), exit))
      return exit;
    if (uint32_t st = reg::RegDeleteValue(opened.key, *valueName); st != reg::kSuccess)
      return inv.Fail(StatusMessage(st));
    return inv.Done();
  }

  if (inv.Has("va")) {
    if (!force && !inv.Confirm("Delete all values under the registry key " + full + " (Yes/No)? ",
                               "Deleting all values of " + full + " needs confirmation" + std::string(kUseF), exit))
      return exit;
    uint32_t st = reg::WithTransaction(opened.key, [&]() -> uint32_t {
      std::vector<reg::ValueEntry> values;
      if (uint32_t s = reg::ListValues(opened.key, values); s != reg::kSuccess) return s;
      for (const reg::ValueEntry& v : values)
        if (uint32_t s = reg::RegDeleteValue(opened.key, v.name); s != reg::kSuccess) return s;
      return reg::kSuccess;
    });
    return st == reg::kSuccess ? inv.Done() : inv.Fail(StatusMessage(st));
  }

  if (opened.name.path.empty()) return inv.Fail("HKEY_LOCAL_MACHINE itself cannot be deleted.");
  if (!force && !inv.Confirm("Permanently delete the registry key " + full + " (Yes/No)? ",
                             "Deleting the key " + full + " needs confirmation" + std::string(kUseF), exit))
    return exit;
  opened.key.Close();
  uint32_t st = reg::WithTransaction(opened.root, [&] { return DeleteKeyTree(opened.root, opened.name.path); });
  return st == reg::kSuccess ? inv.Done() : inv.Fail(StatusMessage(st));
}

}  // namespace corvane::tools
