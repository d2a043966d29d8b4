// Security domains: their creation with the policy of their sandbox type, the URL match, the allow lists and
// the queued requests.
#include "net/security/security_domain.h"

#include <strings.h>

#include <new>

#include "net/security/sandbox_policy.h"
#include "net/security/security_context_table.h"
#include "player/core/player/url_access.h"

namespace coreplayer {

namespace {
constexpr uint32_t kCollectedFlags =
    QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;
}  // namespace

SecurityDomain* SecurityDomain::create(QZgc::GC* gc, SecurityContextTable* table, const UrlResolution& url,
                                       int32_t sandboxType, bool exact) {
  return new (gc->alloc(sizeof(SecurityDomain), kCollectedFlags))
      SecurityDomain(table, url, sandboxType, exact);
}

SecurityDomain::SecurityDomain(SecurityContextTable* table, const UrlResolution& url, int32_t sandboxType,
                               bool exact)
    : sandboxType_(sandboxType),
      url_(url),
      isExact_(exact ? 1 : 0),
      policy_(SandboxPolicy::forSandboxType(sandboxType)),
      table_(table) {
  exactSettings = isExact_;
}

SecurityDomain::~SecurityDomain() {
  if (listed_ && table_) table_->unlinkDomain(listElement_);
  listed_ = false;
}

bool SecurityDomain::gcTrace(QZgc::GC* gc, size_t) {
  legacyGlobal_.trace(gc);
  domainTable_.trace(gc);
  toplevel_.trace(gc);
  domainEnvironment_.trace(gc);
  scriptDomain_.trace(gc);
  loaderToken_.trace(gc);
  return false;
}

const char* SecurityDomain::getSandboxTypeName() const {
  return sandboxType_ >= 0 && sandboxType_ <= 5 ? sandboxTypeName(sandboxType_) : nullptr;
}

bool SecurityDomain::matchesUrl(const UrlResolution& url, bool exact) const {
  const std::string& manager = table_ ? table_->settings().settingsManagerUrl : std::string();
  const bool isManagerUrl = !manager.empty() && manager == url.url.c_str();
  if (isManagerUrl || isSettingsManager_) return isManagerUrl && isSettingsManager_;
  if (policy_) {
    const int32_t opinion = policy_->matchesUrl(this, url, exact);
    if (opinion == 0 || opinion == 1) return opinion == 1;
  }
  if (url_.kind != UrlResolution::kLocalFile) {
    if (url.kind == UrlResolution::kLocalFile) return false;
    VexilString mine, theirs;
    url_.getDomainName(&mine, exact);
    url.getDomainName(&theirs, exact);
    return strcasecmp(mine.c_str(), theirs.c_str()) == 0;
  }
  return url.kind == UrlResolution::kLocalFile;
}

void SecurityDomain::addAllowEntry(bool wildcard, const UrlResolution& domain, bool insecure) {
  allowList_.push_back(AllowEntry{wildcard, domain, insecure});
}

void SecurityDomain::queueRequest(std::unique_ptr<QueuedSecurityRequest> request) {
  queuedRequests_.push_back(std::move(request));
}

}  // namespace coreplayer
