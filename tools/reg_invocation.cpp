/*
 * Takes a command from the key name the user typed to an open key, with one printed error and an
 * exit code when a step fails. OpenNamedKey parses the name, checks the local store's path,
 * connects the root and opens the key, in that order, and stops at the first failure. A key on
 * another machine skips the path check, since the local store plays no part in it.
 */
#include "tools/reg_invocation.h"

namespace corvane::tools {

std::string StatusMessage(uint32_t status) {
  if (status == reg::kFileNotFound) return "The system was unable to find the specified registry key or value.";
  return reg::StatusText(status);
}

std::string ShownName(std::string_view valueName) {
  return valueName.empty() ? std::string(kDefaultName) : std::string(valueName);
}

uint32_t ConnectRoot(const KeyName& name, reg::RegKey& root) {
  if (name.machine.empty()) {
    root = reg::LocalMachine();
    return reg::kSuccess;
  }
  return reg::RegConnectRegistry(name.machine, root);
}

int FailOnStorePath(const Invocation& inv, reg::Access access) {
  const std::string path = reg::DefaultStorePath();
  const std::string problem = reg::StorePathProblem(path, access);
  return problem.empty() ? kExitSuccess : inv.Fail("The store " + path + " " + problem + ".");
}

bool OpenNamedKey(const Invocation& inv, const std::string& text, reg::Access access, OpenedKey& opened, int& exit) {
  std::string problem;
  if (!ParseKeyName(text, opened.name, problem)) {
    exit = inv.Fail("Invalid key name: " + problem + ".");
    return false;
  }
  if (opened.name.machine.empty()) {
    exit = FailOnStorePath(inv, access);
    if (exit != kExitSuccess) return false;
  }
  if (uint32_t st = ConnectRoot(opened.name, opened.root); st != reg::kSuccess) {
    exit = inv.Fail(StatusMessage(st));
    return false;
  }
  // A reader (query, export) answers as one commit left the store, never
  // half of a rewrite that another writer makes meanwhile.
  if (access == reg::Access::Read) opened.oneState.emplace(opened.root);
  // Opened only after oneState is in place, so that finding the key already belongs to the one
  // state a reader sees.
  if (uint32_t st = reg::RegOpenKey(opened.root, opened.name.path, access, opened.key); st != reg::kSuccess) {
    exit = inv.Fail(StatusMessage(st));
    return false;
  }
  return true;
}

std::optional<std::string> ChosenValue(const Invocation& inv) {
  // The empty name stands for the default value; it differs from nullopt, which means that no
  // value was chosen.
  if (inv.Has("ve")) return std::string();
  if (inv.Has("v")) return inv.Value("v");
  return std::nullopt;
}

}  // namespace corvane::tools
