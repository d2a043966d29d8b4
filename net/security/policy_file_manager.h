// PolicyFileManager: decides, from cross-domain policy files, whether code of one domain may read data of
// a URL of another domain or send it request headers. The player's access check hands it the requests its
// own rules leave open; the manager answers at once from the files it has judged, or keeps a request
// waiting on the file it loads ("/crossdomain.xml" of the target's host, or a file that
// `Security.loadPolicyFile` named). Files are fetched through the player's URL loading (the host's
// `startPolicyLoad`), judged by their content type, redirects and their host's meta-policy, and kept for
// the player's life; a failed load is tried again only after 10 seconds. Every step is written to the
// policy log. Socket policy files are not fetched: a socket request is refused. Player thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/security/policy_file.h"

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
  };

  explicit PolicyFileManager(Host* host) : host_(host) {}
  ~PolicyFileManager();
  PolicyFileManager(const PolicyFileManager&) = delete;
  PolicyFileManager& operator=(const PolicyFileManager&) = delete;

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
  // A socket policy file asked for TLS (nothing to do while socket policy files are not fetched).
  void requireTls(PolicyFile* file) {}

  // The files, newest first (tests and the service).
  const std::vector<std::unique_ptr<PolicyFile>>& files() const { return files_; }
  HostPolicy& hostPolicy(const std::string& host);

 private:
  PolicyFile* makeFile(const std::string& url, bool explicitlyLoaded);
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
  bool missingHeadersReported_ = false;
};

}  // namespace coreplayer
