// The shared worker of the script methods allowDomain, allowInsecureDomain and loadPolicyFile of
// vexil.system::Security: the allow entries they add to the effective context (or, for content of version 7
// and earlier, to its domains), and the policy file handed to the player. The natives check their callers
// and argument types before they call it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace coreplayer {

class SecurityContext;
class SecurityContextTable;

struct SecurityCall {
  enum Type : int32_t { kAllowDomain = 0, kAllowInsecureDomain = 1, kLoadPolicyFile = 2 };
  SecurityContextTable* table = nullptr;
  std::vector<std::string> arguments;
  int32_t type = kAllowDomain;
  bool result = false;
};

void applySecurityCall(SecurityCall& call);
// applySecurityCall for code of `context`: inside a SecurityContextScope of it on its table, which becomes
// the call's.
void applySecurityCallFor(SecurityContext* context, SecurityCall& call);

}  // namespace coreplayer
