// Every native member of the platform library against the natives the running system links: a member
// still on its generated "not implemented" fallback is a member nobody has written, unless its class (or
// the member itself) waits for a subsystem that is not built yet. The waiting list names that subsystem
// for each entry; the test prints what is still on a fallback, fails on any member outside the list, and
// fails on a list entry all of whose members are written (take it off the list).
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "scripts_platform/scripts_platform_fallbacks.h"

namespace {

// A class ("Class.") or one member ("Class.get name") and the subsystem it waits for.
struct Waiting {
  const char* prefix;
  const char* subsystem;
};

// Entries of subsystems 11 and 12 are members of this system's own natives that no issue has written yet;
// the others wait for the subsystem they name.
const Waiting kWaiting[] = {
    {"Graphics.beginShaderFill", "11 (display natives: shader fills)"},
    {"Graphics.lineShaderStyle", "11 (display natives: shader fills)"},
    {"Configuration.", "12 (event and utility natives: small classes)"},
    {"FileFilter.", "21 (networking and security)"},
    {"FileReference.", "21 (networking and security)"},
    {"FileReferenceList.", "21 (networking and security)"},
    {"EncryptedLocalStore.", "22 (local storage)"},
    {"File.", "22 (local storage)"},
    {"FileStream.", "22 (local storage)"},
    {"SQLConnection.", "22 (local storage)"},
    {"SQLStatement.", "22 (local storage)"},
};

bool matches(const std::string& member, const std::string& prefix) {
  return member.compare(0, prefix.size(), prefix) == 0;
}

TEST(DeclaredNatives, TheMembersStillOnTheirFallbackAreTheWaitingOnes) {
  std::map<std::string, std::vector<std::string>> bySubsystem;
  std::vector<std::string> unexpected;
  std::vector<bool> used(std::size(kWaiting), false);
  uint32_t onFallback = 0;
  for (uint32_t i = 0; i < scripts_platform::kNativeAddressCount; i++) {
    const scripts_platform::NativeAddress& n = scripts_platform::nativeAddresses[i];
    if (!scripts_platform::isNativeFallback(n.address)) continue;
    onFallback++;
    const std::string member = n.member;
    size_t found = std::size(kWaiting);
    for (size_t k = 0; k < std::size(kWaiting) && found == std::size(kWaiting); k++)
      if (matches(member, kWaiting[k].prefix)) found = k;
    if (found == std::size(kWaiting)) {
      unexpected.push_back(member);
      continue;
    }
    used[found] = true;
    bySubsystem[kWaiting[found].subsystem].push_back(member);
  }
  std::cout << "natives still on their fallback: " << onFallback << " of "
            << scripts_platform::kNativeAddressCount << "\n";
  for (const auto& [subsystem, members] : bySubsystem) {
    std::cout << "  waiting for " << subsystem << " (" << members.size() << "):";
    for (const std::string& m : members) std::cout << " " << m << ";";
    std::cout << "\n";
  }
  std::string list;
  for (const std::string& m : unexpected) list += "  " + m + "\n";
  EXPECT_TRUE(unexpected.empty()) << unexpected.size() << " members on their fallback wait for nothing:\n"
                                  << list;
  std::string written;
  for (size_t k = 0; k < std::size(kWaiting); k++)
    if (!used[k]) written += std::string("  ") + kWaiting[k].prefix + "\n";
  EXPECT_TRUE(written.empty()) << "waiting entries now written (take them off the list):\n" << written;
}

}  // namespace
