// Movie admission: once the frame header and the first tag of a movie are known, whether it may run and in
// which security context. The script-VM flag of the movie tree, the refusals (legacy content where it is
// disabled, a reload the platform does not support, mixing the two local sandboxes, an access the loading
// movie's domain forbids) and the binding of the movie to its context. The contexts, their table and their
// sandbox types belong to the security service; the Loader and LoaderInfo objects to the display natives:
// both are reached through `AdmissionHost`.
#pragma once

#include <cstdint>
#include <string>

#include "player/movie/stream/sandbox_type.h"

namespace coreplayer {

class ScriptPlayer;
class SecurityContext;  // the security service's, opaque here

enum AdmissionError : int32_t {
  kErrorLegacyLoadingDisabled = 2111,
  kErrorLocalSandboxMix = 2140,
  kErrorReloadUnsupported = 3764,
};

// What admission reads of the movie, its tree, its loader and the player.
struct AdmissionFacts {
  int32_t level = 0;
  // 0 default, 1 the Loader asked for its own current domain, 2 bytes loaded from memory by a Loader.
  int32_t securityDomainMode = 0;
  bool localFile = false;
  bool mainMovie = false;
  bool hasLoader = false;
  bool loaderRepeatedLoad = false;  // the Loader loads again
  bool loaderInSyncLoad = false;    // inside the Loader's synchronous load call
  SecurityContext* loaderContext = nullptr;
  bool treeRootActionScript3 = false;
  bool treeRootLoadedByLoader = false;  // the tree's root was loaded by a Loader into script-VM content
  SecurityContext* treeContext = nullptr;
  ScriptPlayer* requester = nullptr;  // the movie whose request loaded this one
  SecurityContext* requesterContext = nullptr;
  bool topLevelPlayer = true;
  int32_t legacyLoadingPolicy = 0;  // 0, 1 or 2
  bool disableLegacyLoading = false;
  bool localSandboxSwitch = false;
  // For the script-VM switch of the tree.
  bool levelOutsideReserved = false;  // a movie after the main one sits at a non-reserved level
  bool hasApplicationDomain = false;
  bool requestFlag08 = false;
  bool loadedAsChild = false;
};

class AdmissionHost {
 public:
  virtual ~AdmissionHost() = default;
  virtual AdmissionFacts facts(ScriptPlayer* movie) = 0;
  virtual void setTreeActionScript3(ScriptPlayer* movie) {}
  // Loader side.
  virtual void closeLoader(ScriptPlayer* movie) {}
  virtual void detachMovie(ScriptPlayer* movie) {}
  virtual void clearRootLoaderLink(ScriptPlayer* movie) {}
  virtual void dispatchIOError(ScriptPlayer* movie, int32_t error) {}
  virtual void throwSecurityError(ScriptPlayer* movie, int32_t error) {}
  virtual void loaderError(ScriptPlayer* movie, int32_t error, const std::string& first,
                           const std::string& second) {}
  virtual void bindLoaderInfo(ScriptPlayer* movie) {}
  // Security side.
  virtual SecurityContext* findOrCreateContext(ScriptPlayer* movie, int32_t localChoice,
                                               bool withRequesterRoot) {
    return nullptr;
  }
  virtual SecurityContext* contextForLoaderDomain(SecurityContext* loader, ScriptPlayer* movie) {
    return nullptr;
  }
  virtual SecurityContext* createDynamicContext(SecurityContext* base, ScriptPlayer* movie) {
    return nullptr;
  }
  virtual SecurityContext* creatorContext(SecurityContext* context) { return context; }
  virtual int32_t contextVersion(SecurityContext* context) { return 0; }
  // Domain kinds: 0 exact, 2 the domain compared for a Loader's own domain.
  virtual bool sameDomain(SecurityContext* a, SecurityContext* b, int kind) { return a == b; }
  virtual bool isApplicationOrTrusted(SecurityContext* context) { return false; }
  virtual int32_t sandboxType(SecurityContext* context) { return 0; }
  virtual bool exemptFromLocalRule(SecurityContext* context) { return false; }
  // The two access policies of the domain, in order: an error number or 0.
  virtual int32_t accessError(SecurityContext* requesting, SecurityContext* target) { return 0; }
  virtual void reportSecurityError(int32_t error, const std::string& first, const std::string& second) {}
  virtual void requestErrorHook(ScriptPlayer* movie, int32_t error) {}
  virtual void storeContext(ScriptPlayer* movie, SecurityContext* context) {}
  virtual void enterMovieDomain(ScriptPlayer* movie) {}
  // Pending display node, requester's node and window, main-window link.
  virtual void bindContext(ScriptPlayer* movie, SecurityContext* context) {}
};

struct AdmissionResult {
  bool proceed = true;  // false ends the reader's call
  bool stop = false;    // the caller's stop flag
};

// True when the movie may not switch its tree to script-VM content.
bool blocksActionScript3(const AdmissionFacts& facts);

AdmissionResult admitMovie(ScriptPlayer* movie, AdmissionHost& host);

}  // namespace coreplayer
