// The URL checks' view (player/core/player/url_access.h) of a security table's context: its sandbox kind
// and its URL.
#pragma once

#include <string>

#include "net/security/security_context.h"
#include "player/core/player/url_access.h"

namespace coreplayer {

class ContextUrlView final : public UrlSecurityContext {
 public:
  explicit ContextUrlView(SecurityContext* context) : context_(context) {}
  int32_t sandboxType() const override { return context_->getSandboxType(); }
  std::string url() const override { return context_->getUrlText(); }

 private:
  SecurityContext* context_;
};

}  // namespace coreplayer
