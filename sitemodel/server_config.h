// Where the server and the tools keep their configuration in the store, and
// the connection step that Lumetra, Sorvik and Kestrin share.
#pragma once

#include <string>
#include <string_view>

#include "platform/registry.h"

namespace corvane::sitemodel {

inline constexpr std::string_view kServerKey = "SOFTWARE\\Tobrin\\WebServer\\CurrentVersion";
inline constexpr std::string_view kServerDocMapKey = "SOFTWARE\\Tobrin\\WebServer\\CurrentVersion\\DocMap";
inline constexpr std::string_view kLumetraToolKey = "SOFTWARE\\Quennell\\Lumetra\\CurrentVersion";
inline constexpr std::string_view kSorvikToolKey = "SOFTWARE\\Quennell\\Sorvik\\CurrentVersion";
inline constexpr std::string_view kKestrinToolKey = "SOFTWARE\\Quennell\\Kestrin\\CurrentVersion";
inline constexpr std::string_view kPerformanceKey = "SYSTEM\\CurrentControlSet\\Services\\WebServer\\Performance";
inline constexpr std::string_view kPerflibKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Perflib";

// Buffer sizes the tools read texts into, terminating NUL included.
inline constexpr uint32_t kRegTextChars = 260;
inline constexpr uint32_t kServerNameChars = 1024;

// Lumetra's two keys, held for its whole run.
struct ServerRegistry {
  reg::RegKey root;       // HKEY_LOCAL_MACHINE of the chosen machine
  reg::RegKey serverKey;  // full access, chosen machine
  reg::RegKey toolKey;    // full access, local machine
};

enum class OpenServerResult { Opened = 0, NotInstalled = 1, NoConnection = 2 };

// Connects to the chosen machine (machine empty: the local one) and opens the
// server key there and Lumetra's tool key locally, both with full access.
OpenServerResult OpenServerRegistry(std::string_view machine, ServerRegistry& out);

// Step 1 of the above alone, for Sorvik and Kestrin: the chosen machine's root.
bool ConnectChosenMachine(std::string_view machine, reg::RegKey& root);

// The largest page any tool reads: `MaxDocumentSize` (REG_DWORD, bytes) in
// Lumetra's key, 64 MiB when it is missing or 0.
inline constexpr std::string_view kMaxDocumentSizeValue = "MaxDocumentSize";
inline constexpr uint32_t kDefaultMaxDocumentSize = uint32_t{64} << 20;
uint32_t ReadMaxDocumentSize(const reg::RegKey& lumetraKey);
// The same through the local machine's Lumetra key, for the tools that do not hold it.
uint32_t ReadLocalMaxDocumentSize();

}  // namespace corvane::sitemodel
