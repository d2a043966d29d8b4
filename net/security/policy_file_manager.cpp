// The policy-file manager: the access check over the judged files, the loads and their judgement.
#include "net/security/policy_file_manager.h"

#include <strings.h>

#include <algorithm>

#include "net/loader/http_headers.h"
#include "net/loader/url_stream_provider.h"
#include "net/security/security_check_request.h"
#include "net/security/security_context.h"
#include "net/url/ip_address.h"
#include "net/url/url_resolution.h"
#include "net/url/url_text.h"
#include "player/core/net/console_messages.h"
#include "player/core/util/c_string.h"

namespace coreplayer {
namespace {

constexpr int32_t kRetryAfterMs = 9999;
// A socket policy file that was not explicitly loaded fails after this long without an answer.
constexpr uint32_t kSocketTimeoutMs = 3000;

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

// A socket target: "xmlsocket://" or "tlssocket://", a host (an IP literal, bracketed or not, in canonical
// form; else a host name), ":" and a port from 1 to 65535, and nothing after.
bool parseSocketTarget(const std::string& target, std::string* host, int32_t* port, bool* tls) {
  const char* rest = matchPrefixNoCase(target.c_str(), "xmlsocket://");
  *tls = false;
  if (!rest) {
    rest = matchPrefixNoCase(target.c_str(), "tlssocket://");
    *tls = rest != nullptr;
  }
  if (!rest) return false;
  VexilString hostText;
  int32_t p = -1;
  const char* end = UrlResolution::splitHostPort(rest, &hostText, &p);
  if (!end || *end != 0 || hostText.length() == 0 || p < 1 || p > 65535) return false;
  std::string h = hostText.c_str();
  IpAddress address;
  if (address.parse(h, true) || address.parse(h, false)) {
    h = address.toString().c_str();
  } else {
    for (char c : h)
      if (!isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
  }
  *host = lowerCase(h);
  *port = p;
  return true;
}

std::string socketUrl(bool tls, const std::string& host, int32_t port) {
  return std::string(tls ? "tlssocket://" : "xmlsocket://") + host + ":" + std::to_string(port);
}

}  // namespace

PolicyFileManager::~PolicyFileManager() {
  clear();
  retired_.clear();
}

void PolicyFileManager::clear() {
  // Newest first; each file leaves the list before it is destroyed, so nothing its destructor reaches
  // finds it there.
  while (!files_.empty()) {
    std::unique_ptr<PolicyFile> file = std::move(files_.front());
    files_.erase(files_.begin());
    for (SecurityCheckRequest* request : file->waitingRequests) delete request;
    file->waitingRequests.clear();
  }
  locations_.clear();
}

void PolicyFileManager::retire(std::unique_ptr<PolicySocket> socket) {
  if (socket) retired_.push_back(std::move(socket));
}

PolicyFile* PolicyFileManager::makeSocketFile(const std::string& host, int32_t port, bool tls,
                                              const std::string& address, bool explicitlyLoaded) {
  if (host_->closing()) return nullptr;
  const std::string url = socketUrl(tls, host, port);
  auto file = std::make_unique<PolicyFile>(this, &hostPolicy(host), url);
  file->makeSocketFile(host, port, port == host_->masterSocketPolicyPort());
  file->address = address;
  file->explicitlyLoaded = explicitlyLoaded;
  file->timeoutApplies = !explicitlyLoaded;
  PolicyFile* made = file.get();
  files_.insert(files_.begin(), std::move(file));
  return made;
}

PolicyFile* PolicyFileManager::getMasterSocketPolicy(const std::string& host, const std::string& address,
                                                     bool tls) {
  const int32_t masterPort = host_->masterSocketPolicyPort();
  for (auto& file : files_)
    if (file->isSocket && file->socketHost == host && file->port == masterPort &&
        file->state != PolicyFile::kDuplicate && (file->address.empty() || file->address == address))
      return file.get();
  bool registered = false;
  for (const SocketPolicyLocation& location : locations_)
    registered |= location.host == host && location.port == masterPort;
  return makeSocketFile(host, masterPort, tls, address, registered);
}

void PolicyFileManager::registerSocketPolicyLocation(const std::string& host, int32_t port, bool tls) {
  for (const SocketPolicyLocation& location : locations_)
    if (equalsNoCase(location.host.c_str(), host.c_str())) return;
  locations_.insert(locations_.begin(), SocketPolicyLocation{socketUrl(tls, host, port), host, port});
}

void PolicyFileManager::loadRegisteredSocketPolicies(const std::string& host, const std::string& address,
                                                     PolicyFile* master) {
  for (const SocketPolicyLocation& location : locations_) {
    if (location.host != host) continue;
    bool exists = false;
    for (auto& file : files_)
      exists |= file->isSocket && file->socketHost == host && file->address == address &&
                file->port == location.port;
    if (exists) continue;
    PolicyFile* file = makeSocketFile(host, location.port,
                                      matchPrefixNoCase(location.url.c_str(), "tlssocket://"), address, true);
    if (!file) continue;
    const int32_t meta = master->host().socketMetaPolicy;
    if (meta != kMetaPolicyAll) {
      file->state = PolicyFile::kInvalid;
      log(3, 82, location.url.c_str(), metaPolicyName(meta));
    }
  }
}

void PolicyFileManager::startSocketFile(PolicyFile* file) {
  if (socketConnections_ >= 2) {
    file->state = PolicyFile::kNew;
    return;
  }
  socketConnections_++;
  file->connection = std::make_unique<PolicySocket>(this, file);
  if (file->timeoutApplies) file->startTime = host_->elapsedMs();
  PolicySocket* exchange = file->connection.get();
  exchange->start(host_->makePolicySocket(*exchange), file->socketHost, file->address, file->port);
}

void PolicyFileManager::onSocketConnected(PolicyFile* file) {
  if (!file->isSocket || file->state != PolicyFile::kLoading || !file->connection || !file->address.empty())
    return;
  PolicySocketTransport* transport = file->connection->transport();
  file->address = transport ? transport->peerAddress() : std::string();
  if (file->address.empty()) return;
  for (SecurityCheckRequest* request : file->waitingRequests) {
    request->address = file->address;
    request->addressState = 3;
  }
  HostPolicy& host = file->host();
  if (host.address != file->address) {
    host.address = file->address;
    host.socketMetaPolicy = kMetaPolicyUnknown;
    host.socketMetaSource = kMetaSourceNone;
  }
  for (auto& other : files_)
    if (other.get() != file && other->isSocket && other->socketHost == file->socketHost &&
        other->port == file->port && other->address == file->address)
      file->state = PolicyFile::kDuplicate;
}

void PolicyFileManager::onSocketPolicyDone(PolicyFile* file, bool success, const char* text) {
  if (host_->closing() || !listed(file)) return;
  if (socketConnections_ > 0) socketConnections_--;
  HostPolicy& host = file->host();
  const std::string& url = file->url();
  const int32_t level = file->explicitlyLoaded ? 3 : 2;
  if (file->state == PolicyFile::kDuplicate) {
    flushWaiting(file);
    return;
  }
  if (success) {
    const bool valid = file->parse(text);
    if (host.socketMetaSource == kMetaSourceNone) {
      host.socketMetaPolicy = kMetaPolicyAll;
      host.socketMetaSource = kMetaSourceDefault;
    }
    if (file->isMaster() && host.socketMetaPolicy == kMetaPolicyNone) {
      file->state = PolicyFile::kInvalid;
      if (!file->accessRules().empty()) log(3, 84, url.c_str());
    } else if (valid) {
      file->state = PolicyFile::kSocketLoaded;
      log(0, 60, url.c_str());
    } else {
      file->state = PolicyFile::kInvalid;
      log(level, 56, url.c_str());
    }
  } else if (file->timedOut || file->failureReason == 0) {
    if (!file->timedOut && file->explicitlyLoaded) log(3, 55, url.c_str());
    file->state = PolicyFile::kFailed;
    file->failureTime = host_->elapsedMs();
  } else if (file->failureReason == 2) {
    log(level, 56, url.c_str());
    file->state = PolicyFile::kInvalid;
  } else {
    log(3, 83, url.c_str());
    file->state = PolicyFile::kInvalid;
  }
  if (host.socketMetaSource == kMetaSourceNone) {
    host.socketMetaPolicy = kMetaPolicyAll;
    host.socketMetaSource = kMetaSourceDefault;
  }
  // A valid file is consulted from the next service pass on; any other answers its requests now.
  if (file->state != PolicyFile::kSocketLoaded) flushWaiting(file);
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
  const bool socket = request->kind() == SecurityCheckRequest::kSocket;
  std::string socketHost;
  int32_t socketPort = 0;
  bool tls = false;
  std::string needed;
  if (socket) {
    if (!parseSocketTarget(target, &socketHost, &socketPort, &tls)) {
      request->complete(false);
      return;
    }
    request->tlsSocket = tls;
    if (!prepareSocketCheck(request, socketHost, tls, firstAttempt, &needed)) return;
  } else {
    if (!hasPolicyDomain(target)) {
      request->complete(false);
      return;
    }
    needed = masterPolicyURL(normalisedPolicyUrl(target));
  }

  bool known = false;
  bool consulted = false;
  bool grantedData = !dataAsked;
  bool grantedHeaders = !headersAsked;
  PolicyFile* pending = nullptr;
  for (size_t i = 0; i < files_.size(); i++) {
    PolicyFile* file = files_[i].get();
    // A socket request consults socket files of its own address only.
    if (socket && file->isSocket && !file->address.empty() && file->address != request->address) continue;
    if (equalsNoCase(file->url().c_str(), needed.c_str()) ||
        equalsNoCase(file->finalUrl.c_str(), needed.c_str()))
      known = true;
    if (!file->covers(target)) continue;
    if (waits(*file)) {
      pending = file;
      continue;
    }
    if (file->state != PolicyFile::kValid) continue;
    if (socket && file->isSocket) {
      grantedData = file->matches(PolicyFile::kAccessRules, requesterDomain, insecure, {}, socketPort);
    } else {
      if (!grantedData)
        grantedData = file->matches(PolicyFile::kAccessRules, requesterDomain, insecure, {}, 0);
      if (!grantedHeaders)
        grantedHeaders =
            file->matches(PolicyFile::kHeaderRules, requesterDomain, insecure, request->headerNames, 0);
    }
    if (grantedData && grantedHeaders) {
      const std::string& from = file->finalUrl.empty() ? file->url() : file->finalUrl;
      if (socket && tls && !matchPrefixNoCase(from.c_str(), "tlssocket://")) {
        refuse(request, true);
        return;
      }
      if (!request->redirectCheck) log(0, 87, target.c_str(), requester.c_str(), from.c_str());
      request->complete(true);
      return;
    }
    consulted = true;
  }
  if (pending) {
    pending->waitingRequests.push_back(request);
    return;
  }
  if (socket) {
    if (!known && hostPolicy(socketHost).socketMetaPolicy == kMetaPolicyAll) {
      if (PolicyFile* file = makeSocketFile(socketHost, socketPort, tls, request->address, false)) {
        file->waitingRequests.push_back(request);
        return;
      }
    }
    refuseSocket(request, requesterDomain, socketHost, socketPort);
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

bool PolicyFileManager::prepareSocketCheck(SecurityCheckRequest* request, const std::string& host, bool tls,
                                           bool firstAttempt, std::string* needed) {
  HostPolicy& record = hostPolicy(host);
  if (request->addressState == 0 && !record.address.empty()) {
    request->address = record.address;
    request->addressState = 2;
  }
  if (firstAttempt && request->addressState == 1) {
    // A connection to the remembered address failed: the host's failed files without an address go.
    files_.erase(std::remove_if(files_.begin(), files_.end(),
                                [&](const std::unique_ptr<PolicyFile>& f) {
                                  return f->isSocket && f->socketHost == host && f->address.empty() &&
                                         f->state == PolicyFile::kFailed;
                                }),
                 files_.end());
  }
  PolicyFile* master = getMasterSocketPolicy(host, request->address, tls);
  if (!master) {
    request->complete(false);
    return false;
  }
  if (waits(*master)) {
    master->waitingRequests.push_back(request);
    return false;
  }
  *needed = normalisedPolicyUrl(request->targetUrl().url.c_str());
  loadRegisteredSocketPolicies(host, request->address, master);
  return true;
}

void PolicyFileManager::refuseSocket(SecurityCheckRequest* request, const std::string& requesterDomain,
                                     const std::string& host, int32_t port) {
  if (request->address.empty()) {
    log(3, 89, request->targetUrl().url.c_str(), request->requesterUrl().url.c_str());
    request->complete(false);
    return;
  }
  if (port >= 1024 && requesterDomain == host) {
    log(3, 79, request->targetUrlText().c_str());
    request->complete(false);
    return;
  }
  // Whether or not a file was consulted, the player's fallback grants no socket.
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
  retired_.clear();
  if (host_->closing()) return;
  std::vector<PolicyFile*> starting;
  std::vector<PolicyFile*> loaded;
  std::vector<PolicyFile*> late;
  const int32_t now = host_->elapsedMs();
  for (auto& file : files_) {
    if (file->isSocket && file->state == PolicyFile::kLoading && file->timeoutApplies && file->connection &&
        ((((uint32_t(now) - uint32_t(file->startTime)) & 0x7FFFFFFFu) & ~7u) >= kSocketTimeoutMs))
      late.push_back(file.get());
    if (file->state == PolicyFile::kSocketLoaded) {
      file->state = PolicyFile::kValid;
      loaded.push_back(file.get());
    } else if (file->state == PolicyFile::kNew) {
      file->state = PolicyFile::kLoading;
      starting.push_back(file.get());
    }
  }
  for (PolicyFile* file : late) {
    if (!listed(file) || file->state != PolicyFile::kLoading || !file->connection) continue;
    // No answer in time: the exchange fails as its socket's error would.
    file->timedOut = true;
    log(2, 80, file->url().c_str());
    file->connection->dataReceived(true, nullptr, 0);
  }
  for (PolicyFile* file : loaded)
    if (listed(file)) flushWaiting(file);
  for (PolicyFile* file : starting) {
    if (!listed(file) || file->state != PolicyFile::kLoading) continue;
    if (file->isSocket) {
      startSocketFile(file);
      continue;
    }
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
  std::string host;
  int32_t port = 0;
  bool tls = false;
  if (parseSocketTarget(urlText, &host, &port, &tls)) {
    registerSocketPolicyLocation(host, port, tls);
    return true;
  }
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
