// The three sandbox policies' answers.
#include "net/security/sandbox_policy.h"

#include <cstring>

#include "net/security/security_context.h"
#include "net/security/security_context_table.h"
#include "net/security/security_domain.h"

namespace coreplayer {

namespace {

constexpr int32_t kLocalSandboxMix = 2140;

const LocalSandboxPolicy kLocalPolicy;
const RuntimeSandboxPolicy kRuntimePolicy;
const ApplicationSandboxPolicy kApplicationPolicy;

// The settings of an application-sandbox context's table, null for any other context.
const SecuritySettings* applicationSettings(SecurityContext* context) {
  if (!context || context->getSandboxType() != 5 || !context->table()) return nullptr;
  return &context->table()->settings();
}

}  // namespace

const SandboxPolicy* SandboxPolicy::forSandboxType(int32_t type) {
  switch (type) {
    case 1:
    case 2:
    case 3:
      return &kLocalPolicy;
    case 4:
      return &kRuntimePolicy;
    case 5:
      return &kApplicationPolicy;
    default:
      return nullptr;
  }
}

int32_t LocalSandboxPolicy::checkLoadedBy(SecurityContext* loader, SecurityContext* loaded) const {
  if (!loader || !loaded) return 0;
  const int32_t a = loader->getSandboxType();
  const int32_t b = loaded->getSandboxType();
  return (a == 1 && b == 2) || (a == 2 && b == 1) ? kLocalSandboxMix : 0;
}

std::optional<std::string> RuntimeSandboxPolicy::localConnectionDomain(SecurityContext* context) const {
  if (!context || !context->table()) return std::nullopt;
  const SecuritySettings& s = context->table()->settings();
  if (s.applicationId.empty() && s.publisherId.empty()) return std::string("runtime##runtime");
  std::string text = "runtime#" + s.applicationId;
  if (!s.publisherId.empty()) text += "." + s.publisherId;
  return text;
}

int32_t ApplicationSandboxPolicy::checkLoadedBy(SecurityContext* loader, SecurityContext*) const {
  const int32_t type = loader ? loader->getSandboxType() : 0;
  return type == 4 || type == 5 ? 0 : kLocalSandboxMix;
}

int32_t ApplicationSandboxPolicy::grantsAsTarget(SecurityDomain* host, SecurityDomain*) const {
  const int32_t type = host ? host->sandboxType() : 0;
  return type == 4 || type == 5 ? 1 : 5;
}

int32_t ApplicationSandboxPolicy::matchesUrl(const SecurityDomain* domain, const UrlResolution& url,
                                             bool) const {
  if (!domain || domain->sandboxType() != 5) return 2;
  return std::strncmp(url.url.c_str(), "app:", 4) == 0 ? 1 : 0;
}

std::optional<std::string> ApplicationSandboxPolicy::localConnectionDomain(SecurityContext* context) const {
  const SecuritySettings* s = applicationSettings(context);
  if (!s) return std::nullopt;
  return s->connectionDomain;
}

std::optional<std::string> ApplicationSandboxPolicy::localStoreDirectory(SecurityContext* context) const {
  const SecuritySettings* s = applicationSettings(context);
  if (!s) return std::nullopt;
  return s->localStoreDirectory;
}

std::optional<std::string> ApplicationSandboxPolicy::sharedObjectFolderName(SecurityContext* context) const {
  if (!applicationSettings(context)) return std::nullopt;
  return std::string("#SharedObjects");
}

std::optional<std::string> ApplicationSandboxPolicy::sharedObjectAppPrefix(SecurityContext* context) const {
  const SecuritySettings* s = applicationSettings(context);
  if (!s) return std::nullopt;
  return s->sharedObjectPrefixWithAppId ? "#appid/" + s->applicationId : std::string("#appid/");
}

bool ApplicationSandboxPolicy::getPermission(SecurityContext* context, const char* name,
                                             PermissionValue* out) const {
  const SecuritySettings* s = applicationSettings(context);
  if (!s || s->permissionsBlocked() || !name) return false;
  static const char* const kAllowed[] = {"allow", "always", "defaultalways", "p2pallow", "p2palways"};
  *out = PermissionValue{};
  for (const char* n : kAllowed) {
    if (std::strcmp(name, n) == 0) {
      out->kind = PermissionValue::kBoolean;
      out->boolean = true;
      return true;
    }
  }
  if (std::strcmp(name, "klimit") == 0 || std::strcmp(name, "defaultklimit") == 0) {
    out->kind = PermissionValue::kInteger;
    out->integer = -2;
  } else if (std::strcmp(name, "windowlessDisable") == 0) {
    out->kind = PermissionValue::kBoolean;
    out->boolean = false;
  }
  return true;
}

}  // namespace coreplayer
