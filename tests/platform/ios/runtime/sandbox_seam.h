// The sandbox of the calling code, fixed for a test: the event natives' security seam answers one sandbox
// type for every security context while a SandboxScope lives (the runtime's own sandbox has no URL of the
// security-context table to make a context from).
#pragma once

#include <cstdint>

#include "natives/events/event_hooks.h"
#include "net/security/security_access.h"

namespace ios::testing {

class FixedSandbox : public coreplayer::SecurityAccess {
 public:
  explicit FixedSandbox(int32_t type) : type_(type) {}
  int32_t getSandboxType(const QZgc::GCObject*) const override { return type_; }

 private:
  int32_t type_;
};

class SandboxScope {
 public:
  SandboxScope(coreplayer::PlayerAvmCore* core, int32_t type)
      : hooks_(coreplayer::eventHooksOf(core)), before_(hooks_.security), fixed_(type) {
    hooks_.security = &fixed_;
  }
  ~SandboxScope() { hooks_.security = before_; }
  SandboxScope(const SandboxScope&) = delete;
  SandboxScope& operator=(const SandboxScope&) = delete;

 private:
  coreplayer::EventHooks& hooks_;
  coreplayer::SecurityAccess* before_;
  FixedSandbox fixed_;
};

}  // namespace ios::testing
