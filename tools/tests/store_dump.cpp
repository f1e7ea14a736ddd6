#include "tools/tests/store_dump.h"

#include <vector>

#include "tools/key_name.h"
#include "tools/value_format.h"

namespace corvane::tools::testing {

std::string DumpTree(const reg::RegKey& key, const std::string& path, bool subtree) {
  std::string out = "[" + path + "]\n";
  std::vector<reg::ValueEntry> values;
  std::vector<std::string> subkeys;
  if (reg::ListValues(key, values) != reg::kSuccess) return out + "<values unreadable>\n";
  for (const reg::ValueEntry& v : values) out += v.name + "|" + std::to_string(v.type) + "|" + HexDigits(v.data) + "\n";
  if (!subtree) return out;
  if (reg::ListSubkeys(key, subkeys) != reg::kSuccess) return out + "<subkeys unreadable>\n";
  for (const std::string& name : subkeys) {
    reg::RegKey sub;
    if (reg::RegOpenKey(key, name, reg::Access::Read, sub) != reg::kSuccess) return out + "<" + name + " unreadable>\n";
    out += DumpTree(sub, JoinKeyPath(path, name));
  }
  return out;
}

}  // namespace corvane::tools::testing
