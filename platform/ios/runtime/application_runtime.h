// TARRORuntime: the process-wide application runtime. There is one, in static storage, reached through
// `getApplicationRuntime`. It owns the collector the player lives on (with a root over the runtime object
// itself, so every collected object it points to stays alive), the platform player host `SWFPlayer` with the
// platform player, the player's script VM core, and the application object; the launch sequence
// calls `launch`, which makes the player and its core, and the root content start uses the identity, the
// root movie's version test, the root content's security and the initial window.
//
// Its life: created by the first `getApplicationRuntime`, launched, destroyed by the exit hook (an `atexit`
// handler registered once per process, or `runShutdownHookOnce` from the application's own termination,
// whichever comes first); a later `getApplicationRuntime` builds a fresh runtime without registering the
// handler again. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ios/runtime/application_object.h"

namespace QZgc {
class GC;
class GCRoot;
}  // namespace QZgc

namespace coreplayer {
class ApplicationDescriptor;
class LoadServices;
class ScriptPlayer;
class UrlSecurityContext;
class PlayerAvmCore;
class PlayerParts;
class PlayerToplevel;
}  // namespace coreplayer

namespace korvex {
class ScriptObject;
}

namespace runtime {

// Objects freed when the runtime goes away: constructing one registers it with the process-wide list, which
// the runtime's teardown deletes (each through its virtual destructor).
class Deleteable {
 public:
  Deleteable();
  virtual ~Deleteable() = default;
  Deleteable(const Deleteable&) = delete;
  Deleteable& operator=(const Deleteable&) = delete;
};

// Deletes every registered object, in registration order, and empties the list (the runtime's teardown).
void deleteRegisteredDeleteables();

}  // namespace runtime

namespace ios {

class ApplicationSecurity;
class CTPlayer;
class CTWindow;
class SWFPlayer;

// The launch's settings that are not the runtime's arguments: where the configuration files and the sandbox
// are, and the parts the player is built over.
struct RuntimeEnvironment {
  std::string bundlePath;                    // the application bundle (the "app:" root)
  std::string configurationDirectory;        // qz.cfg and friends; empty reads none
  std::string documentsDirectory;            // the sandbox home's Documents; empty = the default
  coreplayer::PlayerParts* parts = nullptr;  // null: the shell's own (the script VM's, with the
                                             // builtin library)
  // The host of the runtime's own URL (its security context's); the default names no real host.
  std::string runtimeHost;
};

// The application runtime's abstract base: the operations the rest of the shell calls on it.
class Runtime {
 public:
  virtual ~Runtime() = default;
  // Makes the player and its VM core. The directories are the application and content directories; the
  // debug host is nullopt when none is configured; the last word is ignored.
  virtual void launch(const std::string& applicationDirectory, const std::string& contentDirectory,
                      bool debug, bool debugBuiltin, const std::optional<std::string>& debugHost,
                      intptr_t reserved) = 0;
  virtual void loadRuntimeLibraries(bool debug, bool debugBuiltin) = 0;
  virtual void requestExit(int code) { exitWithCode(code); }
  virtual void requestTerminate(int code) { exitWithCode(code); }
  virtual void exitWithCode(int code) = 0;
  virtual void cancelExit() = 0;
};

// Who hears of the runtime's exit requests: the application delegate.
class RuntimeExitListener {
 public:
  virtual ~RuntimeExitListener() = default;
  virtual void setExitCode(int code) = 0;
  virtual void setInSystemInitiatedExitSequence(bool on) = 0;
};

class TARRORuntime final : public Runtime {
 public:
  // The highest root movie version until the descriptor says otherwise.
  static constexpr int kDefaultMaxSWFMajorVersion = 44;

  // The collector and its root, inside an entry of their own; an aborting heap leaves both null. The
  // moment of construction is kept (`constructionTime`).
  TARRORuntime();
  // The teardown: the player closed, references released, a last full collection, the registered
  // deletables freed, the player host and the collector deleted.
  ~TARRORuntime() override;

  void launch(const std::string& applicationDirectory, const std::string& contentDirectory, bool debug,
              bool debugBuiltin, const std::optional<std::string>& debugHost, intptr_t reserved) override;
  // The runtime has no script libraries of its own: only the test hook runs (setRuntimeLibrariesHook).
  void loadRuntimeLibraries(bool debug, bool debugBuiltin) override;
  void exitWithCode(int code) override;
  void cancelExit() override;

  // Called by `launch` with the host's player, inside the player's entry guard: the highest root movie
  // version (44), the runtime's own movie (content version 35), the VM core over the builtin library, the
  // runtime's security context, the application directory, then the runtime libraries and, for a debug
  // launch, the debugger keys (a debug host is the debugger's machine; without one the debugger stays
  // hidden). A script error thrown meanwhile is written to the console, with its stack trace when the core
  // has a debugger, unless the debugger saw it already; the launch goes on.
  void createPlayer(const std::string& applicationDirectory, const std::string& contentDirectory, bool debug,
                    bool debugBuiltin, const std::optional<std::string>& debugHost, CTPlayer* player);
  // Makes the application object (inside the player's entry) with the application and publisher ids, the
  // runtime version and patch level.
  void initApplicationIdentity(const std::string& applicationID, const std::string& publisherID);
  // The SWF version of the root movie an "app:" URL names (nothing for other URLs and files without a
  // movie header; the file must lie inside the bundle).
  std::optional<int> readRootSwfVersion(const std::string& url) const;
  // Records the descriptor's API version, tests the root movie's version against `maxSWFMajorVersion` and
  // lowers the player's API version to the movie's level; false when the movie is too new.
  bool checkRootSwfVersion(const std::string& url, int descriptorApiVersion);
  // The root content's security context, made for its URL.
  void setRootContentSecurity(const std::string& url);

  CTPlayer* player() const { return player_; }
  coreplayer::PlayerAvmCore* avmCore() const { return avmCore_; }
  coreplayer::PlayerToplevel* toplevel() const;
  QZgc::GC* gc() const { return gc_; }
  SWFPlayer* swfPlayer() const { return swfPlayer_; }
  // The runtime's own movie record (no movie is loaded into it), on the runtime's collector.
  coreplayer::ScriptPlayer* runtimeMovie() const { return runtimeMovie_; }
  const coreplayer::UrlSecurityContext* runtimeSecurityContext() const {
    return runtimeSecurityContext_.get();
  }
  const coreplayer::UrlSecurityContext* contentSecurityContext() const {
    return contentSecurityContext_.get();
  }
  // The application object (made by `initApplicationIdentity`; null before and without a VM core).
  ApplicationObject* application() const { return application_; }
  // The application's policy, installed in the VM core by `createPlayer`.
  ApplicationSecurity* applicationSecurity() const { return applicationSecurity_.get(); }
  // When the runtime was made, in milliseconds of the wall clock (the launch time's clock); a root player's
  // window logs it as the second start-up time.
  uint64_t constructionTime() const { return constructionTime_; }

  // The process's launch environment (setRuntimeEnvironment).
  const RuntimeEnvironment& environment() const;
  void setExitListener(RuntimeExitListener* listener) { exitListener_ = listener; }
  // The player's load services (the root content's loader), kept until the teardown.
  void setLoadServices(std::unique_ptr<coreplayer::LoadServices> services);
  // The application descriptor the player reads its settings from (its render mode, its name), handed to
  // the player and kept until the player host is gone.
  void setPlayerDescriptor(std::unique_ptr<coreplayer::ApplicationDescriptor> descriptor);
  // The window-closed hook: called with each window of the runtime's player that closes (the root
  // content's start installs it).
  std::function<void(CTWindow*)> windowClosedHook;

  int maxSWFMajorVersion = 0;
  int descriptorApiVersion = 0;
  // The player's API version: what the platform code compares against thresholds.
  int apiVersion;
  bool debug = false;
  std::string applicationDirectory;

 private:
  QZgc::GC* gc_ = nullptr;
  QZgc::GCRoot* root_ = nullptr;
  SWFPlayer* swfPlayer_ = nullptr;
  CTPlayer* player_ = nullptr;
  coreplayer::PlayerAvmCore* avmCore_ = nullptr;
  coreplayer::ScriptPlayer* runtimeMovie_ = nullptr;  // kept by the root over this object
  std::shared_ptr<coreplayer::UrlSecurityContext> runtimeSecurityContext_;
  std::shared_ptr<coreplayer::UrlSecurityContext> contentSecurityContext_;
  std::unique_ptr<coreplayer::PlayerParts> ownParts_;
  std::unique_ptr<coreplayer::LoadServices> loadServices_;
  std::unique_ptr<coreplayer::ApplicationDescriptor> playerDescriptor_;
  std::unique_ptr<ApplicationSecurity> applicationSecurity_;
  RuntimeExitListener* exitListener_ = nullptr;
  ApplicationObject* application_ = nullptr;  // counted, and kept by the root over this object
  uint64_t constructionTime_ = 0;
};

// The launch's environment, set by the program's entry before the launch makes the runtime (the runtime
// itself is made only once the page heap exists, so that its collector and root can be).
void setRuntimeEnvironment(RuntimeEnvironment environment);

// The live runtime, made on the first call (and again after the exit hook destroyed it).
TARRORuntime* getApplicationRuntime();
// The live runtime without making one (null before the first call and after the exit hook).
TARRORuntime* liveApplicationRuntime();
// The exit hook: destroys the runtime once, whoever asks first (the atexit handler or the application's
// termination); later calls do nothing until a new runtime is made.
void runShutdownHookOnce();
// How many times the exit handler was registered with atexit (at most once per process).
int exitHandlerRegistrations();
// Tests: work that `loadRuntimeLibraries` runs (a script error thrown from it shows the launch's report).
void setRuntimeLibrariesHook(std::function<void(TARRORuntime&)> hook);

}  // namespace ios
