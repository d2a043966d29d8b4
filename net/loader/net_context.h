// NetContext: the player's network work that the URL stream providers do not hold: access checks that
// platform components ask for, and results that platform components fetched (policy files among them) that
// must reach the player on its own thread. It is a service of the player's service list, polled once per
// frame: new checks are submitted there, and at most one finished result is handed to the policy-file
// manager per poll. Player thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/platform/socket_request.h"
#include "player/core/player/player_service_list.h"

namespace coreplayer {

class PlatformRequest;
class PolicyFileManager;
class SecurityCheckRequest;
class SecurityContext;

// Whoever asked for an access check; held counted while the check is open.
class NetAccessListener {
 public:
  virtual ~NetAccessListener() = default;
  virtual void accessAnswered(bool allowed) = 0;
};

// The object whose security context the context's checks are made for (the platform component's owner).
class NetSecurityHolder {
 public:
  virtual ~NetSecurityHolder() = default;
  virtual SecurityContext* securityContext() const = 0;
};

// A result that a platform component fetched; the component fills it and sets `done` last.
struct NetFetchResult {
  bool done = false;
  bool success = false;
  bool hasBody = false;
  std::string body;
  std::string requestedUrl;
  std::string finalUrl;
  std::string contentType;
  int32_t status = 0;
};

class NetContext final : public PlayerService {
 public:
  // Registers itself in `services`; `closing` tells whether the player is gone or shutting down. The
  // manager takes the fetched results (null: they are dropped).
  NetContext(PlayerServiceList* services, PolicyFileManager* policyFiles, std::function<bool()> closing);
  // Unregisters, then drops the results and every check: an open check's later answer reaches nobody.
  ~NetContext() override;
  NetContext(const NetContext&) = delete;
  NetContext& operator=(const NetContext&) = delete;

  const char* name() const { return ""; }
  int32_t query() const { return 0; }
  void setSecurityHolder(NetSecurityHolder* holder) { holder_ = holder; }

  // A data check of `url` for the holder's context, submitted at the next poll; the listener hears the
  // answer once. Refused at once while the player shuts down and when there is no holder.
  void requestAccess(const std::string& url, std::shared_ptr<NetAccessListener> listener);
  // Drops the listener's checks of both lists and their references to it.
  void cancelListener(const NetAccessListener* listener);
  // A result for the platform component to fill; the context keeps it until a poll takes it.
  NetFetchResult* addResult();
  // Submits the new checks (last first), then hands over at most one done result. Connections retired
  // since the last poll are destroyed first.
  bool pollNetwork();
  // A script socket's connection that was let go, possibly from inside its own poll: closed and without a
  // client already, it is destroyed at the next poll of this context (the frame pass, where no connection
  // is being polled), or with the context.
  void retireSocket(std::unique_ptr<SocketRequest> socket);
  size_t retiredSockets() const { return retired_.size(); }

  // PlayerService.
  bool poll() override { return pollNetwork(); }

  size_t waitingChecks() const { return waiting_.size(); }
  size_t newChecks() const { return new_.size(); }
  size_t results() const { return results_.size(); }

 private:
  // One check and the listener it answers; the request's answer finds the context through it.
  struct Check {
    SecurityCheckRequest* request = nullptr;
    std::shared_ptr<NetAccessListener> listener;
    NetContext* context = nullptr;
  };
  void answer(const std::shared_ptr<Check>& check, bool allowed);
  static void drop(std::vector<std::shared_ptr<Check>>* list, const NetAccessListener* listener,
                   bool deleteRequests);

  PlayerServiceList* services_;
  PolicyFileManager* policyFiles_;
  std::function<bool()> closing_;
  NetSecurityHolder* holder_ = nullptr;
  std::vector<std::unique_ptr<NetFetchResult>> results_;
  std::vector<std::shared_ptr<Check>> waiting_;
  std::vector<std::shared_ptr<Check>> new_;
  bool answered_ = false;
  std::vector<std::unique_ptr<SocketRequest>> retired_;
};

// The platform network component's request before a load: with `reset` properties 46 and 42 become empty,
// then every header of `headerText` with a value is added, last property 27 takes `property27`.
void applyHeadersToComponent(PlatformRequest* component, const char* headerText, bool reset,
                             const std::string& property27);

}  // namespace coreplayer
