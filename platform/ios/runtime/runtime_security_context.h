// The runtime's own security context: the context of the runtime URL, in the "runtime" sandbox (4) with the
// allow-all policy, so code the runtime runs for itself may reach everything. It belongs to that sandbox
// because it is assigned, not because of its URL: the URL's host is a launch setting whose default lies under
// the reserved ".invalid" domain, so no network peer can answer for it. The security context table it would
// come from is part of the networking layer; until that exists the runtime keeps this record itself.
#pragma once

#include <string>

#include "player/core/player/url_access.h"

namespace ios {

// The host of the runtime URL unless the launch names another.
constexpr const char* kDefaultRuntimeHost = "runtime.invalid";
// The runtime URL's path, and the content version its context is made for.
constexpr const char* kRuntimeUrlPath = "/merrow";
constexpr int kRuntimeContextSwfVersion = 33;

class RuntimeSecurityContext final : public coreplayer::UrlSecurityContext {
 public:
  explicit RuntimeSecurityContext(const std::string& host) : url_("https://" + host + kRuntimeUrlPath) {}

  int32_t sandboxType() const override { return coreplayer::kSandboxRuntime; }
  bool trusted() const override { return true; }
  bool runtimeDomain() const override { return true; }
  std::string url() const override { return url_; }
  // The allow-all policy.
  bool checkDomainAccess(const coreplayer::UrlSecurityContext*, int32_t) const override { return true; }
  int swfVersion() const { return kRuntimeContextSwfVersion; }

 private:
  std::string url_;
};

}  // namespace ios
