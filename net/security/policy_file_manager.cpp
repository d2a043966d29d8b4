// The policy-file manager: the access check over the judged files, the loads and their judgement.
#include "net/security/policy_file_manager.h"

#include <strings.h>

#include <algorithm>

#include "net/loader/http_headers.h"
#include "net/loader/url_stream_provider.h"
#include "net/security/security_check_request.h"
#include "net/security/security_context.h"
#include "net/url/url_resolution.h"
#include "net/url/url_text.h"
#include "player/core/net/console_messages.h"
#include "player/core/util/c_string.h"

namespace coreplayer {
namespace {

constexpr int32_t kRetryAfterMs = 9999;

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string hostKey(const std::string& url) {
  return lowerCase(domainOfUrl(url.c_str(), true).c_str());
}

bool waits(const PolicyFile& file) {
  return file.state == PolicyFile::kNew || file.state == PolicyFile::kLoading ||
         file.state == PolicyFile::kSocketLoaded;
}

// What a requester is matched as: "*" for the local-with-network sandbox, else its exact host.
std::string requesterDomainOf(const std::string& requesterUrl, int32_t sandboxType) {
  return sandboxType == 2 ? "*" : domainOfUrl(requesterUrl.c_str(), true).c_str();
}

// Whether the target may have policy files at all (a server of its own).
bool hasPolicyDomain(const std::string& url) {
  UrlResolution u;
  u.set(url.c_str(), nullptr, false);
  return (u.kind == UrlResolution::kHttp || u.kind == UrlResolution::kFtp) && u.getHost().length() > 0;
}

}  // namespace

PolicyFileManager::~PolicyFileManager() {
  for (auto& file : files_)
    for (SecurityCheckRequest* request : file->waitingRequests) delete request;
  files_.clear();
}

HostPolicy& PolicyFileManager::hostPolicy(const std::string& host) {
  std::unique_ptr<HostPolicy>& record = hosts_[lowerCase(host)];
  if (!record) {
    record = std::make_unique<HostPolicy>();
    record->name = lowerCase(host);
  }
  return *record;
}

void PolicyFileManager::log(int32_t level, int32_t id, const char* a, const char* b, const char* c) {
  ConsoleMessageHost* console = host_->console();
  if (!console) return;
  reportPolicyMessage(*console, level, id, host_->logToFile() ? 1 : 0, a ? a : "", b ? b : "", c ? c : "");
}

PolicyFile* PolicyFileManager::makeFile(const std::string& url, bool explicitlyLoaded) {
  auto file = std::make_unique<PolicyFile>(this, &hostPolicy(hostKey(url)), url);
  file->explicitlyLoaded = explicitlyLoaded;
  PolicyFile* made = file.get();
  files_.insert(files_.begin(), std::move(file));
  return made;
}

PolicyFile* PolicyFileManager::findFile(const std::string& url) {
  for (auto& file : files_)
    if (equalsNoCase(file->url().c_str(), url.c_str()) || equalsNoCase(file->finalUrl.c_str(), url.c_str()))
      return file.get();
  return nullptr;
}

bool PolicyFileManager::listed(const PolicyFile* file) const {
  return std::any_of(files_.begin(), files_.end(), [file](const auto& f) { return f.get() == file; });
}

void PolicyFileManager::purgeFailed() {
  const int32_t now = host_->elapsedMs();
  files_.erase(std::remove_if(files_.begin(), files_.end(),
                              [now](const std::unique_ptr<PolicyFile>& file) {
                                const uint32_t age =
                                    (uint32_t(now) - uint32_t(file->failureTime)) & 0x7FFFFFFFu;
                                return file->state == PolicyFile::kFailed && age > uint32_t(kRetryAfterMs);
                              }),
               files_.end());
}

void PolicyFileManager::refuse(SecurityCheckRequest* request, bool report) {
  if (report) log(3, 88, request->targetUrl().url.c_str(), request->requesterUrl().url.c_str());
  request->complete(false);
}

void PolicyFileManager::checkAccess(SecurityCheckRequest* request) {
  const bool firstAttempt = request->firstAttempt;
  request->firstAttempt = false;
  const std::string target = request->targetUrl().url.c_str();
  const std::string requester = request->requesterUrl().url.c_str();
  const bool announce = firstAttempt && !request->redirectCheck;
  if (hasNonAsciiBeforeQuery(target.c_str())) {
    log(3, 104, target.c_str());
    request->complete(false);
    return;
  }
  const bool dataAsked = request->dataAsked;
  const bool headersAsked = !request->headerNames.empty();
  if (dataAsked && announce) log(0, 93, target.c_str(), requester.c_str());
  if (headersAsked) {
    if (request->headerNames.front().empty()) {
      request->complete(false);
      return;
    }
    if (announce) log(0, 94, target.c_str(), requester.c_str());
  }
  purgeFailed();
  SecurityContext* context = request->context();
  const std::string requesterDomain = requesterDomainOf(requester, context ? context->getSandboxType() : 0);
  const bool insecure = !matchPrefixNoCase(requester.c_str(), "https:");
  if (request->kind() == SecurityCheckRequest::kSocket) {
    // Socket policy files are not fetched: nothing can grant a socket of another domain.
    log(3, 89, target.c_str(), requester.c_str());
    request->complete(false);
    return;
  }
  if (!hasPolicyDomain(target)) {
    request->complete(false);
    return;
  }
  const std::string needed = masterPolicyURL(normalisedPolicyUrl(target));

  bool known = false;
  bool consulted = false;
  bool grantedData = !dataAsked;
  bool grantedHeaders = !headersAsked;
  PolicyFile* pending = nullptr;
  for (size_t i = 0; i < files_.size(); i++) {
    PolicyFile* file = files_[i].get();
    if (equalsNoCase(file->url().c_str(), needed.c_str()) ||
        equalsNoCase(file->finalUrl.c_str(), needed.c_str()))
      known = true;
    if (!file->covers(target)) continue;
    if (waits(*file)) {
      pending = file;
      continue;
    }
    if (file->state != PolicyFile::kValid) continue;
    if (!grantedData) grantedData = file->matches(PolicyFile::kAccessRules, requesterDomain, insecure, {}, 0);
    if (!grantedHeaders)
      grantedHeaders =
          file->matches(PolicyFile::kHeaderRules, requesterDomain, insecure, request->headerNames, 0);
    if (grantedData && grantedHeaders) {
      if (!request->redirectCheck)
        log(0, 87, target.c_str(), requester.c_str(),
            (file->finalUrl.empty() ? file->url() : file->finalUrl).c_str());
      request->complete(true);
      return;
    }
    consulted = true;
  }
  if (pending) {
    pending->waitingRequests.push_back(request);
    return;
  }
  if (!known && hostPolicy(hostKey(target)).urlMetaPolicy != kMetaPolicyNone && !host_->closing()) {
    makeFile(needed, false)->waitingRequests.push_back(request);
    return;
  }
  // Nothing grants it. The player's fallback allows only legacy sockets of the requester's own domain,
  // which never come here: refused.
  (void)consulted;
  refuse(request, true);
}

bool PolicyFileManager::grantsData(const std::string& requesterUrl, int32_t sandboxType,
                                   const std::string& targetUrl) {
  const std::string target = normalisedPolicyUrl(targetUrl);
  const std::string requester = normalisedPolicyUrl(requesterUrl);
  const std::string domain = requesterDomainOf(requester, sandboxType);
  const bool insecure = !matchPrefixNoCase(requester.c_str(), "https:");
  for (auto& file : files_)
    if (file->state == PolicyFile::kValid && file->covers(target) &&
        file->matches(PolicyFile::kAccessRules, domain, insecure, {}, 0))
      return true;
  return false;
}

void PolicyFileManager::service() {
  if (host_->closing()) return;
  std::vector<PolicyFile*> starting;
  std::vector<PolicyFile*> loaded;
  for (auto& file : files_) {
    if (file->state == PolicyFile::kSocketLoaded) {
      file->state = PolicyFile::kValid;
      loaded.push_back(file.get());
    } else if (file->state == PolicyFile::kNew) {
      file->state = PolicyFile::kLoading;
      starting.push_back(file.get());
    }
  }
  for (PolicyFile* file : loaded)
    if (listed(file)) flushWaiting(file);
  for (PolicyFile* file : starting) {
    if (!listed(file) || file->state != PolicyFile::kLoading) continue;
    const std::string url = file->url();
    if (!host_->startPolicyLoad(url)) onPolicyFileLoaded(url, url, false, nullptr, nullptr);
  }
}

void PolicyFileManager::flushWaiting(PolicyFile* file) {
  std::vector<SecurityCheckRequest*> waiting = std::move(file->waitingRequests);
  file->waitingRequests.clear();
  for (SecurityCheckRequest* request : waiting) checkAccess(request);
}

void PolicyFileManager::onPolicyFileLoaded(const std::string& requestedUrl, const std::string& finalUrl,
                                           bool success, const char* text, const HttpHeaders* headers) {
  if (host_->closing()) return;
  const std::string requested = normalisedPolicyUrl(requestedUrl);
  const std::string final = normalisedPolicyUrl(finalUrl.empty() ? requestedUrl : finalUrl);
  PolicyFile* file = nullptr;
  for (auto& f : files_)
    if (f->state == PolicyFile::kLoading && !f->isSocket && equalsNoCase(f->url().c_str(), requested.c_str()))
      file = f.get();
  if (!file) return;

  if (!success) {
    if (!file->waitingRequests.empty()) log(file->explicitlyLoaded ? 3 : 2, 55, file->url().c_str());
    file->state = PolicyFile::kFailed;
    file->failureTime = host_->elapsedMs();
    applyMetaPolicy(file);
    return;
  }

  const std::string oldScope = file->scopeDirectory();
  file->finalUrl = final;
  file->setURL(final);
  const bool sameScope = equalsNoCase(oldScope.c_str(), file->scopeDirectory().c_str());
  const bool redirectAllowed = isSameDomain(final.c_str(), requested.c_str());
  bool duplicate = false;
  for (auto& other : files_) {
    if (other.get() == file || other->state == PolicyFile::kDuplicate) continue;
    for (const std::string* u : {&requested, &final})
      if (equalsNoCase(other->url().c_str(), u->c_str()) || equalsNoCase(other->finalUrl.c_str(), u->c_str()))
        duplicate = true;
  }

  HostPolicy& host = file->host();
  const int32_t kind = file->schemeKind();
  bool typeAcceptable = true;
  bool noneThisResponse = false;
  if (kind == 1 || kind == 2) {
    if (headers && headers->hasHeaders()) {
      std::string type;
      headers->getValue("Content-Type", &type);
      type = type.substr(0, type.find(';'));
      while (!type.empty() && type.back() == ' ') type.pop_back();
      file->contentType = type;
      typeAcceptable = isAcceptablePolicyContentType(type);
      std::string meta;
      if (headers->getValue("X-Permitted-Cross-Domain-Policies", &meta) ||
          headers->getValue("Permitted-Cross-Domain-Policies", &meta))
        noneThisResponse = file->applyMetaPolicyHeader(meta);
    } else {
      if (!missingHeadersReported_) log(2, 63);
      missingHeadersReported_ = true;
      host.urlMetaPolicy = kMetaPolicyAll;
      host.urlMetaSource = kMetaSourceNoHeaders;
    }
  }
  if (redirectAllowed && !sameScope) log(2, 64, requested.c_str(), final.c_str());

  if (hasNonAsciiBeforeQuery(final.c_str())) {
    log(3, 103, final.c_str());
    file->state = PolicyFile::kInvalid;
  } else if (!redirectAllowed) {
    log(3, 65, requested.c_str(), final.c_str());
    file->state = PolicyFile::kInvalid;
  } else if (duplicate) {
    file->state = PolicyFile::kDuplicate;
  } else if (noneThisResponse) {
    log(3, 71, final.c_str());
    file->state = PolicyFile::kInvalid;
  } else if (typeAcceptable) {
    if (file->parse(text)) {
      file->state = PolicyFile::kValid;
      if (!file->isMaster() && host.urlMetaSource == kMetaSourceNone) {
        PolicyFile* master = host.master;
        if (!master) master = makeFile(masterPolicyURL(final), false);
        if (waits(*master)) {
          file->state = PolicyFile::kLoading;
          master->dependents.push_back(file);
          return;
        }
      }
    } else {
      file->state = PolicyFile::kInvalid;
      log(3, 56, final.c_str());
    }
  } else {
    if (file->contentType.empty())
      log(3, 62, final.c_str());
    else
      log(3, 61, final.c_str(), file->contentType.c_str());
    file->state = PolicyFile::kInvalid;
  }
  applyMetaPolicy(file);
}

void PolicyFileManager::applyMetaPolicy(PolicyFile* file) {
  HostPolicy& host = file->host();
  if (file->state == PolicyFile::kValid) {
    if (host.urlMetaSource == kMetaSourceNone) {
      if (isPolicyContentType(file->contentType)) {
        host.urlMetaPolicy = kMetaPolicyByContentType;
        host.urlMetaSource = kMetaSourceContentType;
        log(2, 81, host.name.c_str(), file->url().c_str());
      } else {
        host.urlMetaPolicy = kMetaPolicyMasterOnly;
        host.urlMetaSource = kMetaSourceDefault;
        log(2, 78, host.name.c_str());
      }
    }
    bool accepted = false;
    const std::string& final = file->finalUrl.empty() ? file->url() : file->finalUrl;
    switch (host.urlMetaPolicy) {
      case kMetaPolicyAll:
        accepted = true;
        break;
      case kMetaPolicyByContentType:
        accepted = isPolicyContentType(file->contentType);
        break;
      case kMetaPolicyByFtpFilename: {
        const size_t slash = final.rfind('/');
        accepted = slash != std::string::npos && equalsNoCase(final.c_str() + slash, "/crossdomain.xml");
        break;
      }
      case kMetaPolicyMasterOnly:
        accepted = file->isMaster();
        break;
      default:
        break;
    }
    if (accepted) {
      log(0, 60, final.c_str());
    } else {
      file->state = PolicyFile::kInvalid;
      const bool hasRules = !file->accessRules().empty() || !file->headerRules().empty();
      if (file->isMaster() && host.urlMetaPolicy == kMetaPolicyNone) {
        if (host.urlMetaSource != kMetaSourceSiteControl)
          log(3, 82, file->url().c_str(), "none");
        else if (hasRules)
          log(3, 84, file->url().c_str());
      } else {
        log(3, 82, file->url().c_str(), metaPolicyName(host.urlMetaPolicy));
      }
    }
  }
  flushWaiting(file);
  std::vector<PolicyFile*> dependents = std::move(file->dependents);
  file->dependents.clear();
  for (PolicyFile* dependent : dependents) {
    if (!listed(dependent)) continue;
    dependent->state = PolicyFile::kValid;
    applyMetaPolicy(dependent);
  }
}

bool PolicyFileManager::loadPolicyFile(const std::string& urlText, SecurityContext* context) {
  // Socket policy locations are not fetched.
  if (matchPrefixNoCase(urlText.c_str(), "xmlsocket://") ||
      matchPrefixNoCase(urlText.c_str(), "tlssocket://"))
    return false;
  const std::string url = normalisedPolicyUrl(urlText);
  if (findFile(url)) return true;
  if (!matchPrefixNoCase(url.c_str(), "http://") && !matchPrefixNoCase(url.c_str(), "https://") &&
      !matchPrefixNoCase(url.c_str(), "ftp://") && !matchPrefixNoCase(url.c_str(), "rtmp://"))
    return false;
  if (!host_->mayLoadPolicyUrl(url, context)) return false;
  if (hostKey(url).empty()) return false;
  makeFile(url, true);
  return true;
}

}  // namespace coreplayer
