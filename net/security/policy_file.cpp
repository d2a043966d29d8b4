// The policy-file document: its grammar, the rules it makes, matching, coverage and the meta-policies.
#include "net/security/policy_file.h"

#include <strings.h>

#include <cstring>

#include "net/security/policy_file_manager.h"
#include "net/security/policy_socket.h"
#include "net/url/ip_address.h"
#include "net/url/url_resolution.h"
#include "net/url/url_text.h"
#include "player/core/util/c_string.h"
#include "player/core/util/xml_tokenizer.h"

namespace coreplayer {
namespace {

constexpr const char* kMetaPolicyNames[] = {"all", "by-content-type", "by-ftp-filename", "master-only",
                                            "none"};
constexpr const char kRoot[] = "cross-domain-policy";
constexpr const char kAccessElement[] = "allow-access-from";
constexpr const char kHeaderElement[] = "allow-http-request-headers-from";

// Canonical host text of the URL (an IP literal's canonical form); the URL otherwise unchanged.
std::string withCanonicalHost(const std::string& url) {
  VexilString text(url.c_str());
  UrlResolution::canonicalizeIpHost(&text);
  return text.c_str();
}

std::string decodedDotsAndSlashes(const std::string& url) {
  VexilString out;
  decodeDotAndSlashEscapes(url.c_str(), &out);
  return out.c_str();
}

bool isWhite(char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// A first text token that is only a byte-order mark and white space.
bool isByteOrderMarkText(const char* t) {
  const auto* u = reinterpret_cast<const unsigned char*>(t);
  size_t n;
  if (u[0] == 0xFF && u[1] == 0xFE)
    n = 2;
  else if (u[0] == 0xFE && u[1] == 0xFF)
    n = 2;
  else if (u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF)
    n = 3;
  else
    return false;
  for (const char* p = t + n; *p; p++)
    if (!isWhite(*p)) return false;
  return true;
}

// A host name: a letter or '-' somewhere, no ':', no brackets at its ends, no empty label.
bool isHostName(const std::string& s) {
  if (s.empty() || s.front() == '[' || s.back() == ']' || s.front() == '.' || s.back() == '.') return false;
  bool letter = false;
  for (size_t i = 0; i < s.size(); i++) {
    const char c = s[i];
    if (c == ':') return false;
    if (c == '.' && i + 1 < s.size() && s[i + 1] == '.') return false;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-') letter = true;
  }
  return letter;
}

bool isHeaderNameChar(char c) {
  return (c >= '!' && c <= ')') || c == '+' || (c >= '-' && c <= '9') || (c >= ';' && c <= '~');
}

bool parseHeaderPatterns(const char* text, std::vector<std::string>* out) {
  out->clear();
  if (std::strcmp(text, "*") == 0) {
    out->push_back("*");
    return true;
  }
  const char* p = text;
  for (;;) {
    std::string name;
    while (isHeaderNameChar(*p)) name += *p++;
    if (*p == '*') name += *p++;
    if (name.empty() || name == "*") return false;
    out->push_back(std::move(name));
    if (*p == 0) return true;
    if (*p != ',') return false;
    p++;
  }
}

bool headerGranted(const std::vector<std::string>& patterns, const std::string& name) {
  for (const std::string& pattern : patterns) {
    if (pattern == "*") return true;
    if (pattern.back() == '*') {
      const size_t n = pattern.size() - 1;
      if (name.size() >= n && strncasecmp(name.c_str(), pattern.c_str(), n) == 0) return true;
    } else if (equalsNoCase(pattern.c_str(), name.c_str())) {
      return true;
    }
  }
  return false;
}

bool domainGranted(const std::string& rule, const std::string& requester) {
  if (rule == "*") return true;
  if (requester == "*") return false;
  if (rule.size() > 2 && rule[0] == '*' && rule[1] == '.') {
    const std::string suffix = rule.substr(2);
    if (equalsNoCase(requester.c_str(), suffix.c_str())) return true;
    return requester.size() > suffix.size() + 1 && requester[requester.size() - suffix.size() - 1] == '.' &&
           equalsNoCase(requester.c_str() + requester.size() - suffix.size(), suffix.c_str());
  }
  return equalsNoCase(rule.c_str(), requester.c_str());
}

// A decimal number of at most 6 digits (more is out of range anyway); the digits read.
size_t readNumber(const char* p, int32_t* out) {
  size_t n = 0;
  int64_t v = 0;
  while (p[n] >= '0' && p[n] <= '9') {
    if (v < 1000000) v = v * 10 + (p[n] - '0');
    n++;
  }
  *out = static_cast<int32_t>(v);
  return n;
}

// The meta-policy named by `item` (1 … 5), 0 for none.
int32_t metaPolicyOf(const std::string& item, bool noCase) {
  for (int32_t i = 0; i < 5; i++)
    if (noCase ? equalsNoCase(item.c_str(), kMetaPolicyNames[i]) : item == kMetaPolicyNames[i]) return i + 1;
  return 0;
}

}  // namespace

const char* metaPolicyName(int32_t value) {
  return value >= 1 && value <= 5 ? kMetaPolicyNames[value - 1] : "";
}

std::string masterPolicyURL(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const size_t slash = url.find('/', scheme + 3);
  return (slash == std::string::npos ? url : url.substr(0, slash)) + "/crossdomain.xml";
}

std::string policyScopeDirectory(const std::string& urlText) {
  const std::string url = decodedDotsAndSlashes(urlText);
  const size_t scheme = url.find("://");
  const size_t from = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t stop = url.find_first_of("?#", from);
  const size_t limit = stop == std::string::npos ? url.size() : stop;
  const size_t slash = url.rfind('/', limit == 0 ? 0 : limit - 1);
  std::string scope;
  if (slash != std::string::npos && slash >= from && slash < limit)
    scope = url.substr(0, slash + 1);
  else
    scope = url.substr(0, limit) + "/";
  return withCanonicalHost(scope);
}

std::string normalisedPolicyUrl(const std::string& url) {
  VexilString stripped;
  stripDefaultPort(url.c_str(), &stripped);
  return withCanonicalHost(stripped.c_str());
}

bool isAcceptablePolicyContentType(const std::string& type) {
  return matchPrefixNoCase(type.c_str(), "text/") || equalsNoCase(type.c_str(), "application/xml") ||
         equalsNoCase(type.c_str(), "application/xhtml+xml");
}

bool isPolicyContentType(const std::string& type) {
  return equalsNoCase(type.c_str(), "text/x-cross-domain-policy") ||
         equalsNoCase(type.c_str(), "text/cross-domain-policy");
}

bool looksLikePolicyFile(const char* text) {
  XmlTokenizer tokenizer;
  tokenizer.collapseWhite = true;
  tokenizer.setSource(text ? text : "", 6, false, false, true);
  XmlToken token;
  bool first = true;
  for (;;) {
    const int32_t r = tokenizer.nextToken(&token, xmlEntityTable());
    if (r != kXmlOk) return true;
    if (first && token.kind == kXmlTokenText && isByteOrderMarkText(token.text())) {
      first = false;
      continue;
    }
    first = false;
    if (token.kind == kXmlTokenDeclaration || token.kind == kXmlTokenDoctype) continue;
    return token.kind == kXmlTokenElement && std::strcmp(token.text(), kRoot) == 0;
  }
}

PolicyFile::PolicyFile(PolicyFileManager* manager, HostPolicy* host, const std::string& url)
    : manager_(manager), host_(host), url_(withCanonicalHost(url)) {
  if (!host_) {
    ownHost_ = std::make_unique<HostPolicy>();
    host_ = ownHost_.get();
  }
  setURL(url_);
}

PolicyFile::~PolicyFile() {
  if (host_->master == this) host_->master = nullptr;
  // A connection still running ends without telling anyone about this file.
  if (connection) connection->detachFile();
  connection.reset();
}

void PolicyFile::makeSocketFile(const std::string& host, int32_t servedPort, bool master) {
  isSocket = true;
  socketHost = host;
  port = servedPort;
  isMaster_ = master;
  finalUrl = url_;
  scopeDirectory_ = "xmlsocket://" + host;
  secondScope_ = "tlssocket://" + host;
}

void PolicyFile::setURL(const std::string& urlText) {
  if (isSocket) return;
  const std::string url = withCanonicalHost(urlText);
  isMaster_ = url == masterPolicyURL(url);
  if (isMaster_)
    host_->master = this;
  else if (host_->master == this)
    host_->master = nullptr;
  scopeDirectory_ = policyScopeDirectory(url);
}

void PolicyFile::log(int32_t level, int32_t id, const char* a, const char* b, const char* c) const {
  if (manager_) manager_->log(level, id, a, b, c);
}

int32_t PolicyFile::schemeKind() const {
  if (isSocket) return 4;
  const std::string& u = finalUrl.empty() ? url_ : finalUrl;
  size_t at = 0;
  while (at < u.size() && u[at] == ' ') at++;
  const std::string s = u.substr(at);
  if (matchPrefixNoCase(s.c_str(), "http:")) return 1;
  if (matchPrefixNoCase(s.c_str(), "https:")) return 2;
  if (matchPrefixNoCase(s.c_str(), "ftp:")) return 3;
  return 0;
}

int32_t PolicyFile::servedPort() const {
  if (isSocket) return port;
  UrlResolution u;
  u.set((finalUrl.empty() ? url_ : finalUrl).c_str(), nullptr, false);
  return u.port;
}

bool PolicyFile::covers(const std::string& urlText) const {
  if (isSocket) {
    // The host must end where the scope does: a file of 10.0.0.1 does not cover 10.0.0.12.
    for (const std::string* scope : {&scopeDirectory_, &secondScope_}) {
      const char* rest = matchPrefixNoCase(urlText.c_str(), scope->c_str());
      if (rest && (*rest == ':' || *rest == '/' || *rest == '\0')) return true;
    }
    return false;
  }
  VexilString collapsed;
  if (!collapseDotDotSegments(decodedDotsAndSlashes(urlText).c_str(), &collapsed)) return false;
  VexilString stripped;
  stripDefaultPort(collapsed.c_str(), &stripped);
  const std::string candidate = withCanonicalHost(std::string(stripped.c_str()) + "/");
  return matchPrefixNoCase(candidate.c_str(), scopeDirectory_.c_str()) != nullptr;
}

bool PolicyFile::parsePorts(const char* text, std::vector<PolicyPortRange>* out) {
  out->clear();
  if (std::strcmp(text, "*") == 0) {
    out->push_back(PolicyPortRange{true, 0, 0});
    return true;
  }
  const bool highServer = servedPort() >= 1024;
  const char* p = text;
  for (;;) {
    const char* itemStart = p;
    int32_t low = 0;
    int32_t high = 0;
    size_t n = readNumber(p, &low);
    if (n == 0) return false;
    p += n;
    high = low;
    if (*p == '-') {
      p++;
      n = readNumber(p, &high);
      if (n == 0) return false;
      p += n;
    }
    if (*p != 0 && *p != ',') return false;
    bool refused = low < 1 || high > 65535 || low > high;
    if (!refused && highServer) {
      if (high < 1024)
        refused = true;
      else if (low < 1024)
        low = 1024;
    }
    if (refused) {
      const std::string item(itemStart, p);
      log(2, 85, item.c_str(), url_.c_str());
    } else {
      out->push_back(PolicyPortRange{false, low, high});
    }
    if (*p == 0) return true;
    p++;
  }
}

bool PolicyFile::makeRule(const char* element, const char* domain, const char* secure, const char* headers,
                          const char* toPorts, PolicyRule* out) {
  if (!domain) return false;
  const int32_t kind = schemeKind();
  bool secureApplies = true;
  if (secure) {
    if (isSocket) {
      IpAddress address;
      UrlResolution u;
      u.set(url_.c_str(), nullptr, false);
      const std::string host = u.getHost().c_str();
      const bool local = (address.parse(host, true) || address.parse(host, false)) &&
                         (address.isLoopback() || address.isLinkLocal());
      if (!local) log(2, 92, url_.c_str(), host.c_str());
    } else if (kind != 2) {
      log(2, 91, url_.c_str());
      secureApplies = false;
    }
  }
  if (secure && secureApplies) {
    if (strcasecmp(secure, "true") == 0)
      out->allowsInsecure = false;
    else if (strcasecmp(secure, "false") == 0)
      out->allowsInsecure = true;
    else if (strcasecmp(secure, "default") == 0)
      out->allowsInsecure = kind != 2;
    else
      return false;
  } else {
    out->allowsInsecure = kind != 2;
  }
  if (std::strcmp(element, kHeaderElement) == 0) {
    if (!headers || !parseHeaderPatterns(headers, &out->headerPatterns)) return false;
  }
  if (isSocket) {
    if (!toPorts || !parsePorts(toPorts, &out->portRanges)) return false;
  }
  const std::string d = domain;
  if (d == "*" || (d.size() > 2 && d[0] == '*' && d[1] == '.' && isHostName(d.substr(2))) || isHostName(d)) {
    out->domain = d;
    return true;
  }
  IpAddress address;
  if (address.parse(d, true) || address.parse(d, false)) {
    out->domain = address.toString().c_str();
    return true;
  }
  return false;
}

bool PolicyFile::parse(const char* text) {
  accessRules_.clear();
  headerRules_.clear();
  XmlTokenizer tokenizer;
  tokenizer.collapseWhite = true;
  tokenizer.setSource(text ? text : "", 6, false, false, true);
  XmlToken token;
  enum { kBefore, kInside, kClosed } root = kBefore;
  std::string openRule;  // a rule element written with a start tag, until its end tag
  bool siteControlSeen = false;
  bool first = true;
  const auto fail = [this] {
    accessRules_.clear();
    headerRules_.clear();
    return false;
  };
  // Skips an element whose start tag was just read, nested elements included; false when the text ends
  // or holds a declaration, a DOCTYPE or a foreign end tag first.
  const auto skipElement = [&](std::string name) {
    std::vector<std::string> open{std::move(name)};
    while (!open.empty()) {
      if (tokenizer.nextToken(&token, xmlEntityTable()) != kXmlOk) return false;
      if (token.kind == kXmlTokenDeclaration || token.kind == kXmlTokenDoctype) return false;
      if (token.kind != kXmlTokenElement) continue;
      const char* tag = token.text();
      if (tag[0] == '/') {
        if (open.back() != tag + 1) return false;
        open.pop_back();
      } else if (!token.emptyElement) {
        open.emplace_back(tag);
      }
    }
    return true;
  };

  for (;;) {
    const int32_t r = tokenizer.nextToken(&token, xmlEntityTable());
    if (r == kXmlEnd) return root == kClosed && openRule.empty() ? true : fail();
    if (r != kXmlOk) return fail();
    const bool wasFirst = first;
    first = false;
    switch (token.kind) {
      case kXmlTokenDeclaration:
      case kXmlTokenDoctype:
        if (root != kBefore) return fail();
        continue;
      case kXmlTokenText:
        if (wasFirst && isByteOrderMarkText(token.text())) {
          first = false;
          continue;
        }
        return fail();
      case kXmlTokenElement:
        break;
      default:
        return fail();
    }
    const std::string tag = token.text();
    const bool end = !tag.empty() && tag[0] == '/';
    if (root == kBefore) {
      if (end || tag != kRoot) return fail();
      root = token.emptyElement ? kClosed : kInside;
      continue;
    }
    if (root == kClosed) return fail();
    if (tag == kRoot) return fail();
    if (end) {
      const std::string name = tag.substr(1);
      if (name == kRoot) {
        if (!openRule.empty()) return fail();
        root = kClosed;
      } else if (!openRule.empty() && name == openRule) {
        openRule.clear();
      } else {
        return fail();
      }
      continue;
    }
    if (tag == "site-control") {
      if (!token.emptyElement || !openRule.empty() || siteControlSeen) return fail();
      siteControlSeen = true;
      applySiteControl(token.getAttribute("permitted-cross-domain-policies"));
      continue;
    }
    if (tag == kAccessElement || tag == kHeaderElement) {
      if (!openRule.empty()) return fail();
      PolicyRule rule;
      const char* domain = token.getAttribute("domain");
      if (makeRule(tag.c_str(), domain, token.getAttribute("secure"), token.getAttribute("headers"),
                   token.getAttribute("to-ports"), &rule)) {
        (tag == kAccessElement ? accessRules_ : headerRules_).push_back(std::move(rule));
      } else {
        log(2, 86, tag.c_str(), domain ? domain : "", url_.c_str());
      }
      if (!token.emptyElement) openRule = tag;
      continue;
    }
    if (tag == "tls-required" && isSocket && !matchPrefixNoCase(url_.c_str(), "tlssocket://")) {
      if (manager_) manager_->requireTls(this);
      return fail();
    }
    // Any other element (tls-required included where it means nothing) is skipped whole.
    if (!token.emptyElement && !skipElement(tag)) return fail();
  }
}

bool PolicyFile::matches(int32_t kind, const std::string& requesterDomain, bool requesterInsecure,
                         const std::vector<std::string>& headerNames, int32_t port) const {
  if (port > 0) {
    if (!isSocket) return false;
    if (servedPort() >= 1024 && port < 1024) return false;
  }
  for (const PolicyRule& rule : kind == kAccessRules ? accessRules_ : headerRules_) {
    if (requesterInsecure && !rule.allowsInsecure) continue;
    if (port > 0) {
      bool inRange = false;
      for (const PolicyPortRange& range : rule.portRanges)
        if (range.all || (range.low <= port && port <= range.high)) inRange = true;
      if (!inRange) continue;
    }
    if (kind == kHeaderRules) {
      bool all = true;
      for (const std::string& name : headerNames)
        if (!headerGranted(rule.headerPatterns, name)) all = false;
      if (!all) continue;
    }
    if (domainGranted(rule.domain, requesterDomain)) return true;
  }
  return false;
}

void PolicyFile::applySiteControl(const char* value) {
  if (!isMaster_) {
    log(2, 72, url_.c_str());
    return;
  }
  if (!value) return;
  const std::string v = value;
  const int32_t kind = schemeKind();
  int32_t policy = metaPolicyOf(v, false);
  if (v == "none-this-response") {
    log(3, 75, url_.c_str());
    return;
  }
  if (policy == 0) {
    log(3, 76, url_.c_str(), value);
    return;
  }
  if (policy == kMetaPolicyByContentType && kind != 1 && kind != 2) {
    log(3, 73, url_.c_str());
    return;
  }
  if (policy == kMetaPolicyByFtpFilename && kind != 3) {
    log(3, 74, url_.c_str());
    return;
  }
  int32_t& stored = isSocket ? host_->socketMetaPolicy : host_->urlMetaPolicy;
  int32_t& source = isSocket ? host_->socketMetaSource : host_->urlMetaSource;
  if (source == kMetaSourceNone) {
    stored = policy;
    source = kMetaSourceSiteControl;
  } else if (source == kMetaSourceHeader && stored != policy) {
    log(3, 77, value, url_.c_str(), metaPolicyName(stored));
  }
}

bool PolicyFile::applyMetaPolicyHeader(const std::string& value) {
  bool noneThisResponse = false;
  bool conflict = false;
  int32_t strictest = 0;
  size_t at = 0;
  while (at <= value.size()) {
    while (at < value.size() && value[at] == ' ') at++;
    size_t comma = value.find(',', at);
    if (comma == std::string::npos) comma = value.size();
    const std::string item = value.substr(at, comma - at);
    at = comma + 1;
    if (item.empty()) {
      if (comma == value.size()) break;
      continue;
    }
    if (equalsNoCase(item.c_str(), "none-this-response")) {
      noneThisResponse = true;
      continue;
    }
    const int32_t policy = metaPolicyOf(item, true);
    if (policy == kMetaPolicyByFtpFilename) {
      log(3, 68, url_.c_str());
    } else if (policy == 0) {
      log(3, 67, url_.c_str(), value.c_str());
    } else {
      if (strictest != 0 && strictest != policy) conflict = true;
      if (policy > strictest) strictest = policy;
    }
  }
  if (conflict) log(3, 69, url_.c_str(), value.c_str());
  if (strictest != 0) {
    int32_t& stored = isSocket ? host_->socketMetaPolicy : host_->urlMetaPolicy;
    int32_t& source = isSocket ? host_->socketMetaSource : host_->urlMetaSource;
    if (source != kMetaSourceNone && stored != strictest) {
      log(3, 70, value.c_str(), url_.c_str(), metaPolicyName(stored));
      if (source != kMetaSourceHeader || strictest >= stored) {
        stored = strictest;
        source = kMetaSourceHeader;
      }
    } else {
      stored = strictest;
      source = kMetaSourceHeader;
    }
  }
  return noneThisResponse;
}

}  // namespace coreplayer
