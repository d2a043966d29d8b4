// SandboxPolicy: the questions on which the application, the runtime and the local sandboxes differ, asked
// of a security domain's policy object. Remote domains (sandbox type 0) have none. The three variants are
// stateless and shared by every domain of their types; what the application answers depends on comes from
// the security settings of the context's table (security_settings.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace coreplayer {

class SecurityContext;
class SecurityDomain;
class UrlResolution;

// The answer of getPermission: nothing (null), a boolean or an integer.
struct PermissionValue {
  enum Kind : uint8_t { kNull, kBoolean, kInteger };
  Kind kind = kNull;
  bool boolean = false;
  int32_t integer = 0;
};

class SandboxPolicy {
 public:
  virtual ~SandboxPolicy() = default;

  // 0 no opinion, 1 allow, 5 refuse and report.
  virtual int32_t checkNavigation(const UrlResolution& request, SecurityContext* context, const char* target,
                                  int32_t kind) const = 0;
  // 0 no opinion, 1 allow, other values refuse.
  virtual int32_t checkRequest(const UrlResolution& request) const = 0;
  // Asked of the loader's policy when the loaded content's policy had no objection: 0 or an error code.
  virtual int32_t checkLoads(SecurityContext* loader, SecurityContext* loaded) const { return 0; }
  // Asked of the loaded content's policy: 0 or an error code (2140 for local sandboxes that may not mix).
  virtual int32_t checkLoadedBy(SecurityContext* loader, SecurityContext* loaded) const = 0;
  // The platform URL stream sends the page as the referrer.
  virtual bool addsReferer() const = 0;
  // Asked of the host's policy: 1 grants.
  virtual int32_t grantsAsAccessor(SecurityDomain* host, SecurityDomain* target) const = 0;
  // Asked of the target's policy: 0 no opinion, 1 grant, 5 refuse.
  virtual int32_t grantsAsTarget(SecurityDomain* host, SecurityDomain* target) const = 0;
  virtual int32_t reservedCheck() const = 0;
  // 1 grants access to display content of another context.
  virtual int32_t allowsContentAccess(SecurityContext* context, const void* object) const = 0;
  // 0 no, 1 yes, 2 no opinion.
  virtual int32_t matchesUrl(const SecurityDomain* domain, const UrlResolution& url, bool exact) const {
    return 2;
  }
  // No value: null.
  virtual std::optional<std::string> localConnectionDomain(SecurityContext* context) const {
    return std::nullopt;
  }
  virtual std::optional<std::string> localStoreDirectory(SecurityContext* context) const {
    return std::nullopt;
  }
  virtual std::optional<std::string> sharedObjectFolderName(SecurityContext* context) const {
    return std::nullopt;
  }
  virtual std::optional<std::string> sharedObjectAppPrefix(SecurityContext* context) const {
    return std::nullopt;
  }
  // False: no answer, the stored settings decide.
  virtual bool getPermission(SecurityContext* context, const char* name, PermissionValue* out) const {
    return false;
  }
  virtual bool setPermission(SecurityContext* context, const char* name, const PermissionValue& value,
                             bool flag) const {
    return false;
  }

  // The shared policy of a sandbox type, null for remote content (type 0) and unknown types.
  static const SandboxPolicy* forSandboxType(int32_t type);
};

// Sandbox types 1 to 3.
class LocalSandboxPolicy final : public SandboxPolicy {
 public:
  int32_t checkNavigation(const UrlResolution&, SecurityContext*, const char*, int32_t) const override {
    return 0;
  }
  int32_t checkRequest(const UrlResolution&) const override { return 0; }
  int32_t checkLoadedBy(SecurityContext* loader, SecurityContext* loaded) const override;
  bool addsReferer() const override { return false; }
  int32_t grantsAsAccessor(SecurityDomain*, SecurityDomain*) const override { return 0; }
  int32_t grantsAsTarget(SecurityDomain*, SecurityDomain*) const override { return 0; }
  int32_t reservedCheck() const override { return 5; }
  int32_t allowsContentAccess(SecurityContext*, const void*) const override { return 0; }
};

// Sandbox type 4: the runtime's own content.
class RuntimeSandboxPolicy final : public SandboxPolicy {
 public:
  int32_t checkNavigation(const UrlResolution&, SecurityContext*, const char*, int32_t) const override {
    return 1;
  }
  int32_t checkRequest(const UrlResolution&) const override { return 1; }
  int32_t checkLoadedBy(SecurityContext*, SecurityContext*) const override { return 0; }
  bool addsReferer() const override { return true; }
  int32_t grantsAsAccessor(SecurityDomain*, SecurityDomain*) const override { return 1; }
  int32_t grantsAsTarget(SecurityDomain*, SecurityDomain*) const override { return 5; }
  int32_t reservedCheck() const override { return 1; }
  int32_t allowsContentAccess(SecurityContext*, const void*) const override { return 1; }
  std::optional<std::string> localConnectionDomain(SecurityContext* context) const override;
};

// Sandbox type 5: the application's own content.
class ApplicationSandboxPolicy final : public SandboxPolicy {
 public:
  int32_t checkNavigation(const UrlResolution&, SecurityContext*, const char*, int32_t) const override {
    return 1;
  }
  int32_t checkRequest(const UrlResolution&) const override { return 1; }
  int32_t checkLoadedBy(SecurityContext* loader, SecurityContext* loaded) const override;
  bool addsReferer() const override { return true; }
  int32_t grantsAsAccessor(SecurityDomain*, SecurityDomain*) const override { return 1; }
  int32_t grantsAsTarget(SecurityDomain* host, SecurityDomain* target) const override;
  int32_t reservedCheck() const override { return 1; }
  int32_t allowsContentAccess(SecurityContext*, const void*) const override { return 1; }
  int32_t matchesUrl(const SecurityDomain* domain, const UrlResolution& url, bool exact) const override;
  std::optional<std::string> localConnectionDomain(SecurityContext* context) const override;
  std::optional<std::string> localStoreDirectory(SecurityContext* context) const override;
  std::optional<std::string> sharedObjectFolderName(SecurityContext* context) const override;
  std::optional<std::string> sharedObjectAppPrefix(SecurityContext* context) const override;
  bool getPermission(SecurityContext* context, const char* name, PermissionValue* out) const override;
  bool setPermission(SecurityContext*, const char*, const PermissionValue&, bool) const override {
    return true;  // accepted and ignored
  }
};

}  // namespace coreplayer
