// Cross-domain policy files: the XML document a server publishes to let content of other domains read its
// data, send it request headers or open sockets to its ports. `PolicyFile` reads the document into its
// access and header rules, matches a requester against them, tells which URLs it covers, and applies the
// meta-policies of its host (the `site-control` element and the "X-Permitted-Cross-Domain-Policies"
// response header). The manager that loads files and answers access checks is policy_file_manager.h; a
// file made without one logs nothing and keeps its host's meta-policies to itself. Player thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace coreplayer {

class PolicyFileManager;
class SecurityCheckRequest;

// Meta-policy values, in the order of their names, and where a host's stored value came from.
enum MetaPolicy : int32_t {
  kMetaPolicyUnknown = 0,
  kMetaPolicyAll = 1,
  kMetaPolicyByContentType = 2,
  kMetaPolicyByFtpFilename = 3,
  kMetaPolicyMasterOnly = 4,
  kMetaPolicyNone = 5,
};
enum MetaPolicySource : int32_t {
  kMetaSourceNone = 0,
  kMetaSourceNoHeaders = 1,
  kMetaSourceDefault = 2,
  kMetaSourceContentType = 3,
  kMetaSourceHeader = 4,
  kMetaSourceSiteControl = 5,
};
// The name of a meta-policy value ("all" … "none"); empty for any other value.
const char* metaPolicyName(int32_t value);

// The policy facts of one host: its meta-policy and source for URL and for socket policy files, and its
// master URL policy file.
struct HostPolicy {
  std::string name;  // the host, lower case
  int32_t urlMetaPolicy = kMetaPolicyUnknown;
  int32_t urlMetaSource = kMetaSourceNone;
  int32_t socketMetaPolicy = kMetaPolicyUnknown;
  int32_t socketMetaSource = kMetaSourceNone;
  class PolicyFile* master = nullptr;
  std::string address;  // the numeric address a socket policy connection reached (empty: none yet)
};

struct PolicyPortRange {
  bool all = false;
  int32_t low = 0;
  int32_t high = 0;
};

struct PolicyRule {
  std::string domain;  // "*", "*." and a host, a host, or an IP literal's canonical text
  bool allowsInsecure = true;
  std::vector<std::string> headerPatterns;  // header rules only
  std::vector<PolicyPortRange> portRanges;  // socket policy files only
};

// The text up to the first "/" after "://", then "/crossdomain.xml".
std::string masterPolicyURL(const std::string& url);
// The directory a policy file at `url` governs, with its host in canonical form.
std::string policyScopeDirectory(const std::string& url);
// The Content-Type (cut at its first ';') a policy file may come with at all, and the two that the
// by-content-type meta-policy asks for.
bool isAcceptablePolicyContentType(const std::string& contentType);
bool isPolicyContentType(const std::string& contentType);
// The early test on a partial socket response: false only when the first tag is not the policy root.
bool looksLikePolicyFile(const char* text);
// A URL text in canonical form for policy comparisons: the default port dropped, an IP host canonical.
std::string normalisedPolicyUrl(const std::string& url);

class PolicyFile {
 public:
  // The states of a file's life (see the manager).
  enum State : int32_t {
    kNew = 0,
    kLoading = 1,
    kFailed = 2,
    kInvalid = 3,
    kDuplicate = 4,
    kSocketLoaded = 5,
    kValid = 6,
  };
  enum RuleKind : int32_t { kAccessRules = 0, kHeaderRules = 1 };

  // A URL policy file for `url` of the host `host` (the manager's record; null: a record of its own).
  PolicyFile(PolicyFileManager* manager, HostPolicy* host, const std::string& url);
  ~PolicyFile();
  PolicyFile(const PolicyFile&) = delete;
  PolicyFile& operator=(const PolicyFile&) = delete;

  // The file's master flag, its host's master link and its scope follow `url` (its final URL after a
  // redirect); the requested URL stays the file's url.
  void setURL(const std::string& url);
  // Makes this a socket policy file served by `host` at `port`: it covers socket targets of the host of
  // both kinds ("xmlsocket://" and "tlssocket://"), and `master` says whether it is the host's master.
  void makeSocketFile(const std::string& host, int32_t port, bool master);
  // Reads the document; false when it is not a valid policy file, which then keeps no rules.
  bool parse(const char* text);
  bool matches(int32_t kind, const std::string& requesterDomain, bool requesterInsecure,
               const std::vector<std::string>& headerNames, int32_t port) const;
  bool covers(const std::string& url) const;
  // 1 http, 2 https, 3 ftp, 4 socket, 0 anything else.
  int32_t schemeKind() const;
  void applySiteControl(const char* value);
  // The meta-policy response header; answers whether it said "none-this-response".
  bool applyMetaPolicyHeader(const std::string& value);

  const std::string& url() const { return url_; }
  const std::string& scopeDirectory() const { return scopeDirectory_; }
  bool isMaster() const { return isMaster_; }
  HostPolicy& host() { return *host_; }
  const std::vector<PolicyRule>& accessRules() const { return accessRules_; }
  const std::vector<PolicyRule>& headerRules() const { return headerRules_; }

  std::string finalUrl;
  std::string contentType;
  bool explicitlyLoaded = false;
  bool isSocket = false;
  int32_t port = 0;  // the port the file was served from (socket files; URL files take it from the URL)
  // Socket files: the host's name, the numeric address the connection reached (empty until known), the
  // exchange in progress, why it failed (0 connection, 1 response too big, 2 not a policy file), and the
  // time-out of a file that was not explicitly loaded.
  std::string socketHost;
  std::string address;
  std::unique_ptr<class PolicySocket> connection;
  int32_t failureReason = 0;
  bool timeoutApplies = false;
  bool timedOut = false;
  int32_t startTime = 0;
  int32_t state = kNew;
  int32_t failureTime = 0;
  // Checks waiting for this file, in arrival order, and URL files waiting for this master's meta-policy.
  std::vector<SecurityCheckRequest*> waitingRequests;
  std::vector<PolicyFile*> dependents;

 private:
  bool makeRule(const char* element, const char* domain, const char* secure, const char* headers,
                const char* toPorts, PolicyRule* out);
  bool parsePorts(const char* text, std::vector<PolicyPortRange>* out);
  int32_t servedPort() const;
  void log(int32_t level, int32_t id, const char* a = nullptr, const char* b = nullptr,
           const char* c = nullptr) const;

  PolicyFileManager* manager_;
  std::unique_ptr<HostPolicy> ownHost_;
  HostPolicy* host_;
  std::string url_;
  std::string scopeDirectory_;
  std::string secondScope_;  // socket files: the "tlssocket://" scope beside the "xmlsocket://" one
  bool isMaster_ = false;
  std::vector<PolicyRule> accessRules_;
  std::vector<PolicyRule> headerRules_;
};

}  // namespace coreplayer
