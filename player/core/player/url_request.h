// URL requests of the first script engine: the `URLRequest` record, the player's request queue (requests
// made during a frame wait there and run after the frame's scripts, so several loads for one target collapse
// into the last), the processing that runs "asfunction:" script URLs, refuses or hands requests to the
// loader, and the getURL navigation that opens a window or starts a load.
//
// The neighbours the queue needs (clip targets, script calls, the loader, window navigation, the debugger)
// are seen through `UrlRequestServices`; the player's network part implements it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/core/player/url_access.h"

namespace coreplayer {

class CorePlayer;
class StreamLoader;
struct StreamLoadRequest;

// The object a request names directly: a LoadVars or XML data object, a remoting receiver, or a clip.
class UrlTargetObject {
 public:
  virtual ~UrlTargetObject() = default;
  virtual bool isDataObject() const { return false; }
  // The security context of the object's movie.
  virtual UrlSecurityContext* movieContext() const { return nullptr; }
  // The loader of an allowed load into the object, for a target that loads for itself; null otherwise.
  virtual StreamLoader* createLoader(CorePlayer& player, const StreamLoadRequest& request) { return nullptr; }
  // The player's checks refused the load (a data object's onData).
  virtual void refused() {}
};
// The target of a request that loads into no window and names no target (a data object's send without a
// window name): the request goes out and its answer is read and dropped.
class DroppedAnswerTarget final : public UrlTargetObject {};
// The listener of a load (a movie clip loader's): owned by its request, which releases it when it goes,
// unless the load took it over.
class UrlLoadListener {
 public:
  virtual ~UrlLoadListener() = default;
  virtual void release() { delete this; }
};

// Request flag bits the queue reads.
constexpr uint32_t kRequestFixedTarget = 0x80;
constexpr uint32_t kRequestLoadKinds = 0x7884;
constexpr uint32_t kRequestNoWindowKinds = 0x60;
constexpr uint32_t kRequestRemoting = 0x200;
// Loaded into a target, not shown in a window; without a target its answer is dropped.
constexpr uint32_t kRequestIntoTarget = 0x40;

struct URLRequest {
  // `privileged` is the maker's: isPrivilegedContext for the player's current context.
  URLRequest() = default;
  ~URLRequest();
  URLRequest(const URLRequest&) = delete;
  URLRequest& operator=(const URLRequest&) = delete;

  URLRequest* next = nullptr;
  std::optional<std::string> url;
  std::optional<std::string> target;
  // The body travels with its own length: binary bodies may hold zero bytes.
  std::optional<std::vector<uint8_t>> postData;
  std::string headers;
  uint32_t requestFlags = 0;
  std::shared_ptr<UrlTargetObject> targetObject;
  // The clip on whose script object a script URL is called (its target path).
  std::optional<std::string> scriptTarget;
  UrlLoadListener* loadListener = nullptr;
  std::shared_ptr<UrlSecurityContext> requestContext;
  const char* contextName = nullptr;  // not owned
  bool userInitiated = false;
  bool privileged = false;
  std::shared_ptr<UrlSecurityContext> callerContext;

  void releaseListener();
};

// A target value of a load: a level number, a target path or an object.
struct LoadTarget {
  int32_t level = -1;
  std::optional<std::string> path;
  std::shared_ptr<UrlTargetObject> object;
  bool isLevel() const { return level >= 0 && !path && !object; }
};

class UrlRequestServices {
 public:
  virtual ~UrlRequestServices() = default;
  virtual UrlAccessHost accessHost() { return {}; }
  virtual int32_t contentVersion() { return 0; }
  virtual bool hasBaseUrl() { return true; }
  // The clip a target path names (its movie's context), or nothing.
  virtual bool findTarget(const std::string& path, const UrlSecurityContext* context,
                          std::shared_ptr<UrlSecurityContext>* clipContext) {
    return false;
  }
  // Calls the named function with `self` (the script target) and one optional argument; true when the
  // queued actions should run afterwards.
  virtual bool callMethodByName(const std::optional<std::string>& self, const std::string& name,
                                const std::optional<std::string>& argument, bool privileged) {
    return false;
  }
  virtual void processActions() {}
  // Refusals the script sees.
  virtual void callOnData(UrlTargetObject* object) {}
  virtual void broadcastLoadError(UrlLoadListener* listener, const std::optional<std::string>& target) {}
  // A refusal for the debugger.
  virtual void reportUrlRefusal(const std::string& url, const std::string& contextUrl, int32_t reason) {}
  // The data-access decision for a fixed-target request; takes ownership of the request.
  virtual void checkDataAccessLater(URLRequest* request, const UrlSecurityContext* context) {
    delete request;
  }
  // Runs an allowed request (the getURL of `navigation.h`).
  virtual void performUrlRequest(URLRequest* request, bool fixedTarget, const UrlSecurityContext* context) {}
};

// Queues a request: 1 when queued (possibly replacing an earlier one), 0 when dropped (and deleted).
int32_t queueUrlRequest(CorePlayer& player, UrlRequestServices& services, URLRequest* request);
// Processes and empties the queue; `cancelAll` drops every request without running it.
void processUrlRequests(CorePlayer& player, UrlRequestServices& services, bool cancelAll);

}  // namespace coreplayer
