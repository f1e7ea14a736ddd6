// The server's basic access control as the Access page reads and writes it,
// without a window: protected URL paths under `Access\Basic` of the server
// key, their order, allow and deny classes and realm users and groups as
// numbered values, and the realms under `Authentication\Basic` (read only).
//
// Every call works on the server key it is given (the machine the program
// works on) and reads the store afresh. A key that cannot be opened reads as
// empty and is never created, except by NewPath below an existing
// `Access\Basic`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace corvane::browser::access {

inline constexpr std::string_view kAccessKey = "Access\\Basic";
inline constexpr std::string_view kRealmsKey = "Authentication\\Basic";
inline constexpr std::string_view kAllowList = "*allow";
inline constexpr std::string_view kDenyList = "*deny";
inline constexpr std::string_view kOrderValue = "Order";
inline constexpr std::string_view kDefaultRealmValue = "DefaultRealm";
inline constexpr std::string_view kRootPath = "/";

enum Order : uint32_t { kDenyThenAllow = 0, kAllowThenDeny = 1 };

// A path that may name a key below `Access\Basic`: not empty and without the
// key separator, so it can never address `Access\Basic` itself or a key
// further down.
bool IsWritablePath(std::string_view path);

// The protected paths whose names, compared without regard to case over their
// own length, begin the directory path (by characters, not by components).
std::vector<std::string> ProtectedPathsAbove(const reg::RegKey& serverKey, std::string_view directoryPath);

struct PathSettings {
  std::string realm;              // the first subkey not beginning with "*"; empty when none
  std::optional<uint32_t> order;  // only from a 4-byte REG_BINARY "Order"
};
PathSettings LoadPath(const reg::RegKey& serverKey, std::string_view path);

// What the two class lists show for an order.
struct ClassLists {
  std::string_view upperCaption, upperList, lowerCaption, lowerList;
};
ClassLists ListsFor(uint32_t order);
// The kind named in dialog 141's caption for list 1 (upper) or 2 (lower).
std::string_view ClassKind(int list, uint32_t order);
inline std::string_view ListNameOfKind(std::string_view kind) { return kind == "Allow" ? kAllowList : kDenyList; }

// Entries as stored and as shown: a realm holds "user NAME" shown as NAME and
// "group NAME" shown as [NAME]; class lists hold the text as typed.
bool IsClassList(std::string_view listName);
std::string ShownText(std::string_view stored, std::string_view listName);
std::string StoredText(std::string_view shown, std::string_view listName);
// "%04d"
std::string EntryName(int number);

// The shown texts of a list, in the key's value order.
std::vector<std::string> ReadList(const reg::RegKey& serverKey, std::string_view path, std::string_view listName);

// The writes. Each answers the store's status; nothing is written where a
// key cannot be opened or the path is not writable.
uint32_t WriteOrder(const reg::RegKey& serverKey, std::string_view path, uint32_t order);
// A new path: "Order" 1, an empty "*deny", "*allow" with "0001" = "all",
// and an empty realm subkey when a realm is given; all or nothing.
uint32_t NewPath(const reg::RegKey& serverKey, std::string_view path, std::string_view realm);
// Removes the path's lists, its realm subkey and the path key.
uint32_t DeletePath(const reg::RegKey& serverKey, std::string_view path, std::string_view realm);
// Adds one shown text as the next numbered value.
uint32_t AppendEntry(const reg::RegKey& serverKey, std::string_view path, std::string_view listName,
                     std::string_view shown);
// Writes the list key anew from the shown texts, numbered from "0001", in one
// transaction: no reader ever sees it half written.
uint32_t RewriteList(const reg::RegKey& serverKey, std::string_view path, std::string_view listName,
                     const std::vector<std::string>& shown);

// The path "Delete" button's rule: not "/", and not a path of three or more
// characters with "~" second (a user's home such as /~alice).
bool CanDeletePath(std::string_view path);

// Dialog 142's path candidates for a directory path: cut repeatedly at the
// last "/", skipping texts the page already offers (without regard to case);
// the root's candidate is "/" rather than the empty name.
std::vector<std::string> NewPathCandidates(std::string_view directoryPath, const std::vector<std::string>& offered);

// The realms and their members, read only.
std::vector<std::string> Realms(const reg::RegKey& serverKey);
std::string DefaultRealm(const reg::RegKey& serverKey);
// Users (value names of Users) then groups as [name] (subkeys of Groups).
std::vector<std::string> AvailableUsers(const reg::RegKey& serverKey, std::string_view realm);

}  // namespace corvane::browser::access
