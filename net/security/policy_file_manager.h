// PolicyFileManager: decides, from cross-domain policy files, whether code of one domain may read data of
// a URL of another domain or send it request headers. The player's access check hands it the requests its
// own rules leave open; the manager answers at once from the files it has judged, or keeps a request
// waiting on the file it loads ("/crossdomain.xml" of the target's host, or a file that
// `Security.loadPolicyFile` named). Files are fetched through the player's URL loading (the host's
// `startPolicyLoad`), judged by their content type, redirects and their host's meta-policy, and kept for
// the player's life; a failed load is tried again only after 10 seconds. A socket request waits on its
// host's master socket policy file (port 843), then on the file of its own port or a location that
// `Security.loadPolicyFile` registered; socket files come over the manager's own connections
// (policy_socket.h), at most two at a time, and one not explicitly loaded that gives no answer within
// 3 seconds fails. Every step is written to the policy log. Player thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/security/policy_file.h"
#include "net/security/policy_socket.h"

namespace coreplayer {

class ConsoleMessageHost;
class HttpHeaders;
class SecurityCheckRequest;
class SecurityContext;

class PolicyFileManager {
 public:
  // What the manager asks of its player.
  class Host {
   public:
    virtual ~Host() = default;
    // The player's millisecond clock.
    virtual int32_t elapsedMs() = 0;
    virtual bool closing() { return false; }
    // Starts the load of a policy file; its end comes back through onPolicyFileLoaded. False: it could
    // not start (the manager then takes it as failed).
    virtual bool startPolicyLoad(const std::string& url) = 0;
    // The player's URL check of a policy-file load for `context` (Security.loadPolicyFile).
    virtual bool mayLoadPolicyUrl(const std::string& url, SecurityContext* context) { return true; }
    // Where the policy log goes (null: nowhere), and whether it is also written to "policyfiles.txt".
    virtual ConsoleMessageHost* console() { return nullptr; }
    virtual bool logToFile() { return false; }
    // The connection of a socket policy file's exchange (null: the player has no sockets, and the load
    // fails as a connection failure).
    virtual std::unique_ptr<PolicySocketTransport> makePolicySocket(PolicySocket& exchange) {
      return nullptr;
    }
    // The port of every host's master socket policy file.
    virtual int32_t masterSocketPolicyPort() { return 843; }
  };

  explicit PolicyFileManager(Host* host) : host_(host) {}
  // Clears the lists.
  ~PolicyFileManager();
  PolicyFileManager(const PolicyFileManager&) = delete;
  PolicyFileManager& operator=(const PolicyFileManager&) = delete;

  // Destroys every file (requests still waiting on one go with it) and forgets the registered socket policy
  // locations; the count of socket connections stays. A file is off the list before its destructor runs.
  void clear();
  // Takes a request that the player's own rules left open and completes it, now or once the policy files
  // it needs are judged.
  void checkAccess(SecurityCheckRequest* request);
  // The answer from the files already judged, without loading any: whether `requesterUrl` (of a context
  // of sandbox type `sandboxType`) may read data of `targetUrl`.
  bool grantsData(const std::string& requesterUrl, int32_t sandboxType, const std::string& targetUrl);
  // Once per frame: new files start loading.
  void service();
  // A policy-file load ended; `headers` is null when the response had none (a local file).
  void onPolicyFileLoaded(const std::string& requestedUrl, const std::string& finalUrl, bool success,
                          const char* text, const HttpHeaders* headers);
  // Security.loadPolicyFile of code of `context`.
  bool loadPolicyFile(const std::string& url, SecurityContext* context);

  // One line of the policy log: level 0 good, 2 warning, 3 error; the event's id and its texts.
  void log(int32_t level, int32_t id, const char* a = nullptr, const char* b = nullptr,
           const char* c = nullptr);
  // A socket policy file asked for TLS (its plain file then grants nothing, as parse refused it).
  void requireTls(PolicyFile* file) {}

  // The socket side. The master socket file of `host` for a request of `address` (empty: not known), made
  // when there is none; registered locations of the host, fetched once its master is judged; a location
  // that Security.loadPolicyFile named ("xmlsocket://" or "tlssocket://", host, ":" and port; the first
  // one of a host stays).
  PolicyFile* getMasterSocketPolicy(const std::string& host, const std::string& address, bool tls);
  void loadRegisteredSocketPolicies(const std::string& host, const std::string& address, PolicyFile* master);
  void registerSocketPolicyLocation(const std::string& host, int32_t port, bool tls);
  // What a file's exchange reports: connected (its peer address becomes the file's), and its outcome.
  void onSocketConnected(PolicyFile* file);
  void onSocketPolicyDone(PolicyFile* file, bool success, const char* text);
  // An exchange that ended; destroyed in the next service pass (its transport may still be reporting).
  void retire(std::unique_ptr<PolicySocket> socket);
  int32_t socketConnections() const { return socketConnections_; }

  // The files, newest first (tests and the service).
  const std::vector<std::unique_ptr<PolicyFile>>& files() const { return files_; }
  HostPolicy& hostPolicy(const std::string& host);

 private:
  // A registered socket policy location.
  struct SocketPolicyLocation {
    std::string url;
    std::string host;
    int32_t port;
  };

  PolicyFile* makeFile(const std::string& url, bool explicitlyLoaded);
  PolicyFile* makeSocketFile(const std::string& host, int32_t port, bool tls, const std::string& address,
                             bool explicitlyLoaded);
  void startSocketFile(PolicyFile* file);
  // The socket steps of checkAccess: false when the request was answered or waits.
  bool prepareSocketCheck(SecurityCheckRequest* request, const std::string& host, bool tls, bool firstAttempt,
                          std::string* needed);
  // A socket request nothing granted: refused with the event of its case.
  void refuseSocket(SecurityCheckRequest* request, const std::string& requesterDomain,
                    const std::string& host, int32_t port);
  PolicyFile* findFile(const std::string& url);
  bool listed(const PolicyFile* file) const;
  void purgeFailed();
  void applyMetaPolicy(PolicyFile* file);
  void flushWaiting(PolicyFile* file);
  void refuse(SecurityCheckRequest* request, bool report);

  Host* host_;
  // Before the files, which unlink themselves from their host's record.
  std::map<std::string, std::unique_ptr<HostPolicy>> hosts_;
  std::vector<std::unique_ptr<PolicyFile>> files_;
  std::vector<SocketPolicyLocation> locations_;  // newest first
  int32_t socketConnections_ = 0;
  std::vector<std::unique_ptr<PolicySocket>> retired_;
  bool missingHeadersReported_ = false;
};

}  // namespace coreplayer
