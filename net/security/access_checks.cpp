// The access checks between security contexts: the context-level check with its sandbox-pair rules, the
// domain-level check with the policies' grants and the allow lists, the access result codes, the
// violation reports to an attached debugger and the one-time local-security prompt.
#include <strings.h>

#include <cstring>

#include "net/security/sandbox_policy.h"
#include "net/security/security_context.h"
#include "net/security/security_context_table.h"
#include "net/security/security_domain.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {
namespace {

bool startsWithNoCase(const char* text, const char* prefix) {
  return text && strncasecmp(text, prefix, strlen(prefix)) == 0;
}

bool reportsOn(SecurityContextTable* table, bool report) {
  return report && table && table->settings().reportViolations;
}

void report(SecurityContextTable* table, bool asked, int32_t code, const char* accessor, const char* target) {
  if (reportsOn(table, asked)) table->reportViolation(code, accessor, target);
}

// "False with a prompt": report 7, then the prompt, which does not depend on the report switch.
bool refuseWithPrompt(SecurityContext* accessor, SecurityContext* target, bool asked) {
  SecurityContextTable* table = accessor->table();
  report(table, asked, SecurityContextTable::kReportRefused, accessor->getUrlText(), target->getUrlText());
  if (table) table->promptLocalAccess(accessor, target);
  return false;
}

}  // namespace

int32_t SecurityContext::getAccessResult(SecurityContext* accessor, SecurityContext* target, bool report) {
  if (!target) return 2;
  if (target->cachedAccess != 0) return static_cast<int32_t>(target->cachedAccess);
  if (!target->isResourceContext()) return checkDomainAccess(accessor, target, report) ? 1 : 2;
  SecurityDomain* from = accessor ? accessor->getSecurityDomain(0) : nullptr;
  SecurityDomain* to = target->getSecurityDomain(0);
  if (from && from->sandboxType() == 2 && to && to->sandboxType() != 0) return 5;
  SecurityContextTable* table = target->table();
  return table ? table->host().checkResourceAccess(accessor, target->url()) : 2;
}

bool SecurityContext::checkDomainAccess(SecurityContext* accessor, SecurityContext* target, bool asked) {
  if (accessor == target) return true;
  if (!target) return false;
  if (target->cachedAccess != 0) return target->cachedAccess == 1;
  if (!accessor) return false;

  const bool exact = accessor->isSettingsManagerContext() || target->isSettingsManagerContext() ||
                     accessor->version() >= 7 || target->version() >= 7;
  SecurityDomain* a = accessor->getSecurityDomain(exact ? 2 : 1);
  SecurityDomain* b = target->getSecurityDomain(exact ? 2 : 1);
  if (!a || !b) return false;
  SecurityContextTable* table = accessor->table();

  if (b->sandboxType() == 5 && table) {
    const std::string& prefix = table->settings().applicationDirectoryPrefix;
    if (!prefix.empty() && strncmp(accessor->getUrlText(), prefix.c_str(), prefix.size()) == 0) return true;
  }
  if (a == b) {
    if (a->sandboxType() == 1 && accessor->isPageContext() && !accessor->pageAccessFlag)
      return refuseWithPrompt(accessor, target, asked);
    return true;
  }
  if (accessor->isSettingsManagerContext()) return true;
  if (target->isSettingsManagerContext()) {
    report(table, asked, SecurityContextTable::kReportSettingsManager, accessor->getUrlText(),
           target->getUrlText());
    return false;
  }
  if (target->isResourceContext()) return true;

  const std::vector<AllowEntry>* lists[2] = {&target->allowList, &b->allowList()};
  const size_t listCount = target->version() <= 7 ? 2 : 1;
  const int32_t s = a->sandboxType();
  const int32_t t = b->sandboxType();
  if (s == 3) {
    if (t != 5 || accessor->trustedForApplication) return true;
    report(table, asked, SecurityContextTable::kReportRefused, accessor->getUrlText(), target->getUrlText());
    return false;
  }
  if (s == 1 && t == 0) return refuseWithPrompt(accessor, target, asked);
  if (s == 0 && t == 1) {
    // Remote content never reaches local-with-file content; when the target meant to admit it, the
    // target's side is the one that is told (and prompted).
    if (SecurityDomain::canAccess(a, b, lists, listCount, false)) {
      report(table, asked, SecurityContextTable::kReportRefused, target->getUrlText(),
             accessor->getUrlText());
      if (table) table->promptLocalAccess(target, accessor);
    }
    return false;
  }
  if ((s == 1 && t == 2) || (s == 2 && t == 1)) {
    report(table, asked, SecurityContextTable::kReportRefused, accessor->getUrlText(), target->getUrlText());
    return false;
  }
  return SecurityDomain::canAccess(a, b, lists, listCount, asked);
}

bool SecurityContext::canAccess(SecurityContext* a, SecurityContext* b) {
  const bool newer =
      (a && (a->isActionScript3() || a->version() > 8)) || (b && (b->isActionScript3() || b->version() > 8));
  return newer ? checkDomainAccess(a, b, true) : true;
}

bool SecurityContext::canAccessRoot(SecurityContext* context) {
  SecurityContextTable* table = context ? context->table() : nullptr;
  return canAccess(context, table ? table->host().rootContext() : nullptr);
}

bool SecurityContext::canAccessRootFromScript(SecurityContext* context) {
  SecurityContextTable* table = context ? context->table() : nullptr;
  SecurityContext* root = table ? table->host().rootContext() : nullptr;
  if (root && root->isActionScript3() && !(context && context->isActionScript3())) return false;
  return canAccessRoot(context);
}

bool SecurityDomain::canAccess(SecurityDomain* a, SecurityDomain* b,
                               const std::vector<AllowEntry>* const* lists, size_t listCount, bool asked) {
  if (a == b) return true;
  SecurityContextTable* table = a ? a->table() : (b ? b->table() : nullptr);
  const char* aUrl = a ? a->url().url.c_str() : "";
  if (!a || !b) {
    report(table, asked, SecurityContextTable::kReportNoTargetDomain, aUrl, b ? b->url().url.c_str() : "");
    return false;
  }
  const char* bUrl = b->url().url.c_str();
  if (a->isSettingsManager()) return true;
  if (b->isSettingsManager()) {
    report(table, asked, SecurityContextTable::kReportSettingsManager, aUrl, bUrl);
    return false;
  }

  const int32_t asTarget = b->policy() ? b->policy()->grantsAsTarget(a, b) : 0;
  const int32_t asAccessor = a->policy() ? a->policy()->grantsAsAccessor(a, b) : 0;
  // The target's answer 0 or 1 lets the accessor's decide; two answers of 0 leave it to the URLs and lists.
  if (asTarget != 0 && asTarget != 1) {
    report(table, asked, SecurityContextTable::kReportRefused, aUrl, bUrl);
    return false;
  }
  if (asAccessor == 1 || (asAccessor == 0 && asTarget == 1)) return true;
  if (asAccessor != 0) {
    report(table, asked, SecurityContextTable::kReportRefused, aUrl, bUrl);
    return false;
  }

  const bool ha = a->isExact() && startsWithNoCase(aUrl, "https:");
  const bool hb = a->isExact() && startsWithNoCase(bUrl, "https:");
  if (ha && a->matchesUrl(b->url(), a->isExact())) return true;
  if (a->matchesUrl(b->url(), true) && ha == hb) return true;

  for (size_t i = 0; i < listCount; ++i) {
    for (const AllowEntry& entry : *lists[i]) {
      const bool applies = !hb || !a->isExact() || ha || entry.insecure;
      if (!applies) continue;
      if (entry.wildcard || (a->sandboxType() == 0 && a->matchesUrl(entry.domain, a->isExact()))) return true;
    }
  }
  report(table, asked, SecurityContextTable::kReportRefused, aUrl, bUrl);
  return false;
}

void SecurityContextTable::reportViolation(int32_t code, const char* accessorUrl, const char* targetUrl) {
  if (!settings_.reportViolations || !host_->debuggerConnected()) return;
  host_->sendDebuggerMessage(2, nullptr, nullptr);
  host_->sendDebuggerMessage(code, accessorUrl ? accessorUrl : "", targetUrl ? targetUrl : "");
}

void SecurityContextTable::promptLocalAccess(SecurityContext* accessor, SecurityContext* target) {
  if (!accessor || !target) return;
  const UrlResolution& targetRoot = target->getRootUrl();
  const bool targetIsLocal = target->getSandboxType() != 0;
  const VexilString& text = targetIsLocal ? targetRoot.path : targetRoot.getHost();
  showLocalSecurityPrompt(accessor->getRootUrlText(), text.c_str(), targetIsLocal, accessor->version(),
                          target->version());
}

void SecurityContextTable::showLocalSecurityPrompt(const char* accessorUrl, const char* targetText,
                                                   bool targetIsLocal, int32_t accessorVersion,
                                                   int32_t targetVersion) {
  if (localSecurityPromptState != 0 || !settings_.localSecurityPrompt) return;
  if (accessorVersion <= 7 && targetVersion < 8) {
    if (settings_.defaultLocalSandbox == 2) {
      localSecurityPromptState = 2;
      return;
    }
  } else if (!settings_.localSecurityDialogAllowed) {
    return;
  }
  if (!host_->offersLocalSecurityDialog()) return;
  if (!host_->isRootPlayer()) {
    localSecurityPromptState = 2;
    return;
  }
  VexilString path;
  std::string accessor = UrlResolution::toLocalPath(accessorUrl, &path, false, false)
                             ? std::string(path.c_str())
                             : std::string(accessorUrl ? accessorUrl : "");
  std::string target;
  const char* given = targetText ? targetText : "";
  if (strcasecmp(given, "<unknown>") == 0) {
    target = given;
  } else if (targetIsLocal) {
    VexilString local;
    target = UrlResolution::toLocalPath(given, &local, false, true) ? local.c_str() : given;
  } else if (char* escaped = escapeUtf8Text(VexilString(given), true)) {
    target = escaped;
    QZgc::systemFree(escaped);
  }
  localSecurityPromptState = 1;
  if (host_->showLocalSecurityDialog(accessor, target, targetIsLocal) == 2)
    openLocalSecuritySettings(accessor);
  localSecurityPromptState = 2;
}

void SecurityContextTable::openLocalSecuritySettings(const std::string& path) {
  host_->storeSettingString("localSecPath", path);
  host_->storeSettingNumber("localSecPathTime", host_->currentTimeMs());
  std::string url = settings_.settingsBaseUrl + "/go/settmgr_locsecy_" + "en" +
                    (settings_.localSecurityDialogAllowed ? "_author" : "_user");
  host_->openWindow(url, "_blank");
}

}  // namespace coreplayer
