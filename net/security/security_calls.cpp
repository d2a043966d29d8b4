// allowDomain, allowInsecureDomain and loadPolicyFile over the table's effective context.
#include "net/security/security_calls.h"

#include "net/security/security_context.h"
#include "net/security/security_context_scope.h"
#include "net/security/security_context_table.h"

namespace coreplayer {
namespace {

UrlResolution httpUrlOfHost(const std::string& host) {
  const VexilString text = UrlResolution::hostToHttpUrl(host.c_str());
  UrlResolution url;
  url.set(text.c_str(), nullptr, false);
  return url;
}

}  // namespace

void applySecurityCall(SecurityCall& call) {
  call.result = false;
  SecurityContext* context = call.table ? call.table->effectiveContext() : nullptr;
  if (!context) return;
  if (call.type == SecurityCall::kLoadPolicyFile) {
    if (call.arguments.empty() || call.arguments[0].empty()) return;
    call.result = call.table->host().loadPolicyFile(httpUrlOfHost(call.arguments[0]), context);
    return;
  }
  // Content that compares superdomains cannot tell http from https, so its grants admit both.
  const bool insecure = call.type == SecurityCall::kAllowInsecureDomain || !context->usesExactDomain();
  for (const std::string& argument : call.arguments) {
    if (argument == "*") {
      context->allowList.push_back(AllowEntry{true, UrlResolution(), insecure});
      call.result = true;
      continue;
    }
    if (argument.empty()) continue;
    const UrlResolution url = httpUrlOfHost(argument);
    if (context->version() <= 7) {
      if (SecurityDomain* exact = context->getSecurityDomain(2)) exact->addAllowEntry(false, url, insecure);
      if (SecurityDomain* super = context->getSecurityDomain(1)) super->addAllowEntry(false, url, insecure);
    } else {
      context->allowList.push_back(AllowEntry{false, url, insecure});
    }
    call.result = true;
  }
}

void applySecurityCallFor(SecurityContext* context, SecurityCall& call) {
  SecurityContextScope scope(*context->table(), context);
  call.table = context->table();
  applySecurityCall(call);
}

}  // namespace coreplayer
