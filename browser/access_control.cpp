/*
 * Translates between the access settings shown to a user and the keys and numbered values that
 * hold them in the store. Calls take the server key, check the path or list name for the key
 * separator, and build the key name from it; no state is kept between calls. Reads turn a missing
 * key into an empty result, while writes return the first status that stops them. Entries pass
 * through ShownText on the way out and StoredText on the way in, and class lists skip both
 * conversions. Writes that must see or leave a list or path whole run inside one store
 * transaction.
 */
#include "browser/access_control.h"

#include <algorithm>
#include <cstdio>

#include "platform/ascii_case.h"

namespace corvane::browser::access {
namespace {

// Only the backslash separates keys, so the URL path "/docs/a" stays a single name:
// `Access\Basic\/docs/a`.
std::string PathKey(std::string_view path) { return std::string(kAccessKey) + "\\" + std::string(path); }

// A list name must be one name: the two class lists or a realm read from the store.
bool IsWritableName(std::string_view name) { return !name.empty() && name.find('\\') == std::string_view::npos; }

uint32_t SetText(const reg::RegKey& key, std::string_view name, std::string_view text) {
  return reg::SetString(key, name, text, reg::REG_SZ);  // with its terminating zero counted
}

// Stores the order lowest byte first whatever the host's byte order, so 1 becomes 01 00 00 00.
// LoadPath puts the bytes together the same way.
uint32_t SetOrder(const reg::RegKey& key, uint32_t order) {
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(order >> (8 * i));
  return reg::RegSetValue(key, kOrderValue, reg::REG_BINARY, bytes, sizeof bytes);
}

}  // namespace

bool IsWritablePath(std::string_view path) { return IsWritableName(path); }

// Matching by characters means that "/docs" is found for "/docs/a" and for "/docs2" alike. An
// empty name is left out because it would begin every directory path. The result keeps the order
// in which the store lists the names.
std::vector<std::string> ProtectedPathsAbove(const reg::RegKey& serverKey, std::string_view directoryPath) {
  std::vector<std::string> found;
  std::vector<std::string> names;
  if (reg::ListSubkeys(serverKey, kAccessKey, names) != reg::kSuccess) return found;
  for (std::string& name : names)
    if (!name.empty() && StartsWithNoCase(directoryPath, name)) found.push_back(std::move(name));
  return found;
}

PathSettings LoadPath(const reg::RegKey& serverKey, std::string_view path) {
  PathSettings settings;
  if (!IsWritablePath(path)) return settings;
  // The realm and the order as one writer left them.
  reg::ConsistentRead oneState(serverKey);
  reg::RegKey key;
  if (reg::RegOpenKey(serverKey, PathKey(path), reg::Access::Read, key) != reg::kSuccess) return settings;
  std::vector<std::string> subkeys;
  reg::ListSubkeys(key, subkeys);
  // Names beginning with "*" are the class lists, so the first other subkey is taken as the realm
  // and later ones are ignored.
  for (const std::string& name : subkeys)
    if (!name.starts_with('*')) {
      settings.realm = name;
      break;
    }
  uint8_t bytes[4] = {};
  uint32_t type = 0, size = sizeof bytes;
  // `size` goes in as the buffer's capacity and comes back as the value's length. Another type or
  // length leaves the order unset, which callers can tell apart from a stored 0.
  if (reg::RegQueryValue(key, kOrderValue, &type, bytes, &size) == reg::kSuccess && type == reg::REG_BINARY &&
      size == sizeof bytes)
    settings.order = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
  return settings;
}

// Only order 1 puts allow first; any other number, even one outside the enum, gets the deny-first
// layout. ClassKind makes the same choice and has to stay in step, or a caption would name the
// wrong list.
ClassLists ListsFor(uint32_t order) {
  if (order == kAllowThenDeny) return {"Allow classes:", kAllowList, "... then Deny classes:", kDenyList};
  return {"Deny classes:", kDenyList, "... then Allow classes:", kAllowList};
}

// With order 1, list 1 is "Allow" and list 2 is "Deny"; any other order swaps them. A list number
// other than 1 counts as the lower list.
std::string_view ClassKind(int list, uint32_t order) {
  bool allowFirst = order == kAllowThenDeny;
  if (list == 1) return allowFirst ? "Allow" : "Deny";
  return allowFirst ? "Deny" : "Allow";
}

bool IsClassList(std::string_view listName) { return listName == kAllowList || listName == kDenyList; }

// Drops five characters for a user and six for a group, so "user alice" shows as "alice" and
// "group staff" as "[staff]". The size tests keep substr from throwing on an entry shorter than
// its prefix, which then shows an empty name.
std::string ShownText(std::string_view stored, std::string_view listName) {
  if (IsClassList(listName)) return std::string(stored);
  if (stored.starts_with("user")) return std::string(stored.size() > 5 ? stored.substr(5) : std::string_view{});
  return "[" + std::string(stored.size() > 6 ? stored.substr(6) : std::string_view{}) + "]";
}

// The opening bracket alone decides that an entry is a group: "[staff]" loses its first and last
// character and becomes "group staff". The size test keeps a lone "[" from making the length wrap
// below zero.
std::string StoredText(std::string_view shown, std::string_view listName) {
  if (IsClassList(listName)) return std::string(shown);
  if (shown.starts_with('[')) {
    std::string_view inner = shown.size() >= 2 ? shown.substr(1, shown.size() - 2) : std::string_view{};
    return "group " + std::string(inner);
  }
  return "user " + std::string(shown);
}

// Four digits are a minimum, not a limit: 7 gives "0007" and 12345 gives "12345". Up to 9999 the
// padding makes text order and number order agree.
std::string EntryName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "%04d", number);
  return name;
}

std::vector<std::string> ReadList(const reg::RegKey& serverKey, std::string_view path, std::string_view listName) {
  std::vector<std::string> shown;
  if (!IsWritablePath(path) || !IsWritableName(listName)) return shown;
  std::vector<reg::ValueEntry> values;
  reg::ListValues(serverKey, PathKey(path) + "\\" + std::string(listName), values);
  for (const reg::ValueEntry& v : values) shown.push_back(ShownText(v.text(), listName));
  return shown;
}

uint32_t WriteOrder(const reg::RegKey& serverKey, std::string_view path, uint32_t order) {
  if (!IsWritablePath(path)) return reg::kInvalidParameter;
  reg::RegKey key;
  if (uint32_t st = reg::RegOpenKey(serverKey, PathKey(path), reg::Access::Full, key); st != reg::kSuccess) return st;
  return SetOrder(key, order);
}

uint32_t NewPath(const reg::RegKey& serverKey, std::string_view path, std::string_view realm) {
  // An empty realm is allowed here and means that no realm subkey is made, so only the separator
  // is refused.
  if (!IsWritablePath(path) || realm.find('\\') != std::string_view::npos) return reg::kInvalidParameter;
  reg::RegKey access;
  // `Access\Basic` is opened, never created: without it no path can be added.
  if (uint32_t st = reg::RegOpenKey(serverKey, kAccessKey, reg::Access::Full, access); st != reg::kSuccess) return st;
  // Any status other than success returned from the lambda gives up the whole path, which is why
  // each step returns at once on failure.
  return reg::WithTransaction(access, [&]() -> uint32_t {
    reg::RegKey key, deny, allow, realmKey;
    if (uint32_t st = reg::RegCreateKey(access, path, key); st != reg::kSuccess) return st;
    if (uint32_t st = SetOrder(key, kAllowThenDeny); st != reg::kSuccess) return st;
    if (uint32_t st = reg::RegCreateKey(key, kDenyList, deny); st != reg::kSuccess) return st;
    if (uint32_t st = reg::RegCreateKey(key, kAllowList, allow); st != reg::kSuccess) return st;
    if (uint32_t st = SetText(allow, EntryName(1), "all"); st != reg::kSuccess) return st;
    if (!realm.empty())
      if (uint32_t st = reg::RegCreateKey(key, realm, realmKey); st != reg::kSuccess) return st;
    return reg::kSuccess;
  });
}

uint32_t DeletePath(const reg::RegKey& serverKey, std::string_view path, std::string_view realm) {
  if (!IsWritablePath(path)) return reg::kInvalidParameter;
  reg::RegKey access, key;
  if (uint32_t st = reg::RegOpenKey(serverKey, kAccessKey, reg::Access::Full, access); st != reg::kSuccess) return st;
  if (uint32_t st = reg::RegOpenKey(access, path, reg::Access::Full, key); st != reg::kSuccess) return st;
  // The subkeys go first because the path key can only be deleted once it has none. A list that is
  // already missing does not stop the work; the answer is the status of the last deletion.
  reg::RegDeleteKey(key, kAllowList);
  reg::RegDeleteKey(key, kDenyList);
  if (IsWritableName(realm)) reg::RegDeleteKey(key, realm);
  // Releases this handle before the key it refers to is deleted through its parent.
  key.Close();
  // Fails, and leaves the path, while it still has other subkeys.
  return reg::RegDeleteKey(access, path);
}

uint32_t AppendEntry(const reg::RegKey& serverKey, std::string_view path, std::string_view listName,
                     std::string_view shown) {
  if (!IsWritablePath(path) || !IsWritableName(listName)) return reg::kInvalidParameter;
  reg::RegKey key;
  std::string keyName = PathKey(path) + "\\" + std::string(listName);
  if (uint32_t st = reg::RegOpenKey(serverKey, keyName, reg::Access::Full, key); st != reg::kSuccess) return st;
  // Counting and writing share one transaction, so the number found free is still free when it is
  // used.
  return reg::WithTransaction(key, [&]() -> uint32_t {
    std::vector<reg::ValueEntry> values;
    if (uint32_t st = reg::ListValues(key, values); st != reg::kSuccess) return st;
    // The next number after the count; should another tool have left a gap,
    // the first free number after it, so that no entry is overwritten.
    int number = static_cast<int>(values.size()) + 1;
    // With "0001" and "0003" present the count gives 3, which is taken, so the new entry becomes
    // "0004"; the gap at 2 stays.
    auto taken = [&values](const std::string& name) {
      for (const reg::ValueEntry& v : values)
        if (EqualsNoCase(v.name, name)) return true;
      return false;
    };
    while (taken(EntryName(number))) ++number;
    return SetText(key, EntryName(number), StoredText(shown, listName));
  });
}

uint32_t RewriteList(const reg::RegKey& serverKey, std::string_view path, std::string_view listName,
                     const std::vector<std::string>& shown) {
  if (!IsWritablePath(path) || !IsWritableName(listName)) return reg::kInvalidParameter;
  reg::RegKey key;
  if (uint32_t st = reg::RegOpenKey(serverKey, PathKey(path), reg::Access::Full, key); st != reg::kSuccess) return st;
  return reg::WithTransaction(key, [&]() -> uint32_t {
    // Deleting the key first clears old numbers: going from three entries to two leaves no "0003"
    // behind. A list that does not exist yet is not an error and is simply created.
    if (uint32_t st = reg::RegDeleteKey(key, listName); st != reg::kSuccess && st != reg::kFileNotFound) return st;
    reg::RegKey list;
    if (uint32_t st = reg::RegCreateKey(key, listName, list); st != reg::kSuccess) return st;
    for (std::size_t i = 0; i < shown.size(); ++i)
      if (uint32_t st = SetText(list, EntryName(static_cast<int>(i + 1)), StoredText(shown[i], listName));
          st != reg::kSuccess)
        return st;
    return reg::kSuccess;
  });
}

// The length is tested before the second character is read. "/~a" is refused, while "/~" has only
// two characters and may be deleted.
bool CanDeletePath(std::string_view path) {
  if (path.empty() || path == kRootPath) return false;
  return !(path.size() >= 3 && path[1] == '~');
}

// "/srv/www/docs" gives "/srv/www", "/srv" and "/", nearest first. The full path itself is not a
// candidate unless it ends in a slash, as "/docs/" gives "/docs".
std::vector<std::string> NewPathCandidates(std::string_view directoryPath, const std::vector<std::string>& offered) {
  constexpr std::size_t kCopyChars = 255;
  std::string copy(directoryPath.substr(0, kCopyChars));
  std::vector<std::string> candidates;
  auto isOffered = [&offered](std::string_view text) {
    for (const std::string& o : offered)
      if (EqualsNoCase(o, text)) return true;
    return false;
  };
  // Each pass cuts the text at the slash it found, so the text gets shorter every time and the
  // loop ends when no slash is left.
  for (std::size_t slash = copy.rfind('/'); slash != std::string::npos; slash = copy.rfind('/')) {
    copy.resize(slash);
    // The root directory is offered as "/": an empty name would address
    // `Access\Basic` itself.
    std::string candidate = copy.empty() ? std::string(kRootPath) : copy;
    // Two cuts can give the same text: "//a" is cut to "/" and then to the empty name, which also
    // becomes "/". The second is dropped.
    if (!isOffered(candidate) && std::find(candidates.begin(), candidates.end(), candidate) == candidates.end())
      candidates.push_back(candidate);
  }
  return candidates;
}

std::vector<std::string> Realms(const reg::RegKey& serverKey) {
  std::vector<std::string> names;
  reg::ListSubkeys(serverKey, kRealmsKey, names);
  return names;
}

std::string DefaultRealm(const reg::RegKey& serverKey) {
  std::string realm;
  reg::RegKey key;
  if (reg::RegOpenKey(serverKey, kRealmsKey, reg::Access::Read, key) == reg::kSuccess)
    reg::QueryString(key, kDefaultRealmValue, realm, 256);
  return realm;
}

// Groups get the same brackets as in ShownText, so an entry picked here can be handed to
// AppendEntry, where StoredText tells users and groups apart.
std::vector<std::string> AvailableUsers(const reg::RegKey& serverKey, std::string_view realm) {
  std::vector<std::string> entries;
  if (!IsWritableName(realm)) return entries;
  std::string base = std::string(kRealmsKey) + "\\" + std::string(realm);
  std::vector<reg::ValueEntry> values;
  reg::ListValues(serverKey, base + "\\Users", values);
  for (const reg::ValueEntry& v : values) entries.push_back(v.name);
  std::vector<std::string> names;
  reg::ListSubkeys(serverKey, base + "\\Groups", names);
  for (const std::string& g : names) entries.push_back("[" + g + "]");
  return entries;
}

}  // namespace corvane::browser::access
