// The test platform player: the platform side of a core player for tests, until the application shell's
// own player exists. It answers the application descriptor from a map of "initialWindow" elements, counts
// the depth-and-stencil requests, and runs the platform player's teardown (stop, mark as shutting down, then
// the core teardown inside the entry guard). `TestPlayerWorld` owns the page heap, the collector, the
// platform globals and the recording parts a test builds players with, or builds them over parts the test
// gives (the real ones).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/globals/ct_globals.h"
#include "player/core/player/core_player.h"
#include "player/movie/swf/sound_decompressor.h"
#include "tests/player/fakes/recording_parts.h"
#include "vm/gc/gc.h"
#include "vm/gc/page_heap.h"

namespace tarro::testing {

// The test's time of a player's clock, or none: set by the test's thread and read by the player's own
// threads too (the script watchdog asks the clock), so it is held in one atomic word.
class TestTime {
 public:
  TestTime& operator=(int32_t ms) {
    value_.store(ms, std::memory_order_relaxed);
    return *this;
  }
  void reset() { value_.store(kNone, std::memory_order_relaxed); }
  std::optional<int32_t> get() const {
    const int64_t v = value_.load(std::memory_order_relaxed);
    return v == kNone ? std::nullopt : std::optional<int32_t>(int32_t(v));
  }
  explicit operator bool() const { return get().has_value(); }
  int32_t operator*() const { return get().value_or(0); }
  int32_t value() const { return get().value(); }

 private:
  static constexpr int64_t kNone = INT64_MIN;
  std::atomic<int64_t> value_{kNone};
};

class MapDescriptor : public coreplayer::ApplicationDescriptor {
 public:
  std::optional<std::string> initialWindowElement(const char* name) const override {
    auto it = elements.find(name);
    if (it == elements.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::string> applicationElement(const char* name) const override {
    auto it = applicationElements.find(name);
    if (it == applicationElements.end()) return std::nullopt;
    return it->second;
  }
  std::map<std::string, std::string> elements;  // inside "initialWindow"
  std::map<std::string, std::string> applicationElements;
};

class TestPlayer : public coreplayer::CorePlayer {
 public:
  TestPlayer(coreplayer::PlatformGlobals* globals, QZgc::GC* gc, CorePlayer* root = nullptr)
      : CorePlayer(globals, gc, root) {}
  ~TestPlayer() override;

  const coreplayer::ApplicationDescriptor* applicationDescriptor() override {
    return hasDescriptor ? &descriptor : nullptr;
  }
  bool requestDepthAndStencil(bool wanted) override {
    depthAndStencilRequests++;
    return wanted;
  }
  // The platform's 3D devices: what `stage3DDevices` makes (none without it), for the Stage3D's render mode
  // and profile; it may set the try-again answer.
  std::function<coreplayer::Device3D*(int32_t renderMode, int32_t profile, bool* retry)> stage3DDevices;
  coreplayer::Device3D* createStage3DDevice(void*, int32_t renderMode, int32_t profile, int32_t,
                                            bool* retry) override {
    stage3DDeviceRequests++;
    return stage3DDevices ? stage3DDevices(renderMode, profile, retry) : nullptr;
  }
  int32_t stage3DDeviceRequests = 0;
  int32_t handleDeferredRequest(const char* text1, const char* text2, bool flag) override {
    deferredRequests.push_back(std::string(text1 ? text1 : "") + "|" + (text2 ? text2 : ""));
    return deferredAnswer;
  }
  // The platform's display decoders of embedded video streams: what `embeddedVideo` binds (none without it).
  std::function<void(coreplayer::SObject* node)> embeddedVideo;
  void createEmbeddedVideo(coreplayer::SObject* node) override {
    if (embeddedVideo) embeddedVideo(node);
  }
  // The platform's sound decoders: what `platformSoundDecoders` makes for a format (none without it).
  std::function<std::unique_ptr<coreplayer::SoundDecompressor>(uint32_t format)> platformSoundDecoders;
  std::unique_ptr<coreplayer::SoundDecompressor> platformSoundDecompressor(uint32_t format) override {
    return platformSoundDecoders ? platformSoundDecoders(format) : nullptr;
  }
  // The platform's camera (0) and microphone (1) permissions; none is granted unless a test grants it.
  bool platformDeviceAccess(int32_t device) override {
    return device >= 0 && device < 2 && deviceAccess[device];
  }
  bool deviceAccess[2] = {false, false};
  bool askStoragePermission(QZgc::GCObject*) override {
    storageQuestions++;
    return storageAnswer;
  }
  // The platform clock: the test's time when one is set.
  int32_t currentTimeMs() override {
    const std::optional<int32_t> t = now.get();
    return t ? *t : CorePlayer::currentTimeMs();
  }
  void writeLog(const std::string& line) override { logLines.push_back(line); }
  // The host commands of scripts' fscommand, as they arrived.
  bool handleFSCommand(const char* command, const char* arguments) override {
    fsCommands.emplace_back(command, arguments);
    return true;
  }
  std::vector<std::pair<std::string, std::string>> fsCommands;
  // The platform's host prompt and waiting alert of the debugger: none and -1 unless a test answers them.
  std::optional<std::string> promptForDebuggerHost() override {
    return debuggerHostPrompt ? debuggerHostPrompt() : std::nullopt;
  }
  int32_t acceptDebuggerConnection(const std::string& address, int32_t port) override {
    return debuggerConnectionAccept ? debuggerConnectionAccept(address, port) : -1;
  }
  std::function<std::optional<std::string>()> debuggerHostPrompt;
  std::function<int32_t(const std::string&, int32_t)> debuggerConnectionAccept;
  // The platform player's teardown: shutting down, then the core's teardown inside the entry guard.
  void teardown() override;
  // While `platformInputMode` holds a mode the player keeps its own input mode as a platform player does,
  // taking every request (each recorded); otherwise the mode is the core's.
  int32_t getInputMode() const override {
    return platformInputMode ? *platformInputMode : CorePlayer::getInputMode();
  }
  bool setInputMode(int32_t mode) override {
    if (!platformInputMode) return CorePlayer::setInputMode(mode);
    inputModeRequests.push_back(mode);
    platformInputMode = mode;
    return true;
  }
  std::optional<int32_t> platformInputMode;
  std::vector<int32_t> inputModeRequests;
  // The hosting page the platform reports: none while unset.
  std::shared_ptr<coreplayer::UrlSecurityContext> page;
  int32_t pageSecurityContext(int32_t, std::shared_ptr<coreplayer::UrlSecurityContext>* out) override {
    if (!page) return CorePlayer::pageSecurityContext(0, out);
    *out = page;
    return 0;
  }
  // When set, each legacy broadcast is noted here before it runs: "clip <flag in hex>" for an input event
  // sent to the timelines, "<object> <event>" for an event of a global object's listeners.
  std::vector<std::string>* legacyLog = nullptr;
  bool broadcastClipEvent(uint32_t event, uint32_t update) override {
    if (legacyLog) {
      char flag[16];
      std::snprintf(flag, sizeof flag, "clip 0x%02x", event);
      legacyLog->push_back(flag);
    }
    return CorePlayer::broadcastClipEvent(event, update);
  }
  // Counts the queued action blocks the frame pass hands to the player's consumer, which runs none.
  void runActionBlock(const coreplayer::ActionEntry& entry, coreplayer::ActionContext* context) override {
    if (actionBlocks) ++*actionBlocks;
    CorePlayer::runActionBlock(entry, context);
  }
  int* actionBlocks = nullptr;
  void broadcastLegacyEvent(const char* object, const char* event, int argc, coreplayer::SObject* const* args,
                            coreplayer::DisplayListPart* window) override {
    if (legacyLog) legacyLog->push_back(std::string(object) + " " + event);
    CorePlayer::broadcastLegacyEvent(object, event, argc, args, window);
  }

  // The security errors the player reported, as "root URL|URL".
  void reportSecurityError(const std::string& rootUrl, const std::string& url) override {
    securityErrors.push_back(rootUrl + "|" + url);
  }
  std::vector<std::string> securityErrors;

  MapDescriptor descriptor;
  bool hasDescriptor = true;
  int depthAndStencilRequests = 0;
  int storageQuestions = 0;
  bool storageAnswer = false;
  // A pointer that takes a script's cursor.
  bool supportsCursor() const override { return cursorSupport; }
  bool cursorSupport = false;
  int* destroyedCounter = nullptr;
  TestTime now;
  std::vector<std::string> logLines;
  std::vector<std::string> deferredRequests;
  int32_t deferredAnswer = 1;
};

class TestPlayerWorld {
 public:
  // `configurationDirectory` holds the configuration files the platform globals read (none when empty); a
  // debugging player's globals read the user configuration file too.
  // Players are built with the recording parts, or with `playerParts` (the real parts, `PlayerParts` or a
  // class derived from it; not owned), which the world's platform globals then hand every player.
  explicit TestPlayerWorld(const std::string& configurationDirectory = "", bool debugging = false);
  explicit TestPlayerWorld(coreplayer::PlayerParts& playerParts,
                           const std::string& configurationDirectory = "", bool debugging = false);
  ~TestPlayerWorld();
  TestPlayerWorld(const TestPlayerWorld&) = delete;
  TestPlayerWorld& operator=(const TestPlayerWorld&) = delete;

  // A player built as the platform builds it (construction runs inside its own entry).
  TestPlayer* makePlayer(coreplayer::CorePlayer* root = nullptr) {
    return coreplayer::CorePlayer::make<TestPlayer>(globals.get(), gc.get(), root);
  }
  // The platform player's path out: teardown, then delete, inside an entry.
  static void destroyPlayer(TestPlayer* player);

  EventLog log;
  // The parts of the world's players unless it was given others.
  RecordingParts parts{log};
  std::unique_ptr<host::CTGlobals> hostGlobals;
  std::unique_ptr<coreplayer::PlatformGlobals> globals;
  std::unique_ptr<QZgc::GC> gc;

 private:
  void build(coreplayer::PlayerParts& playerParts, const std::string& configurationDirectory,
             bool debugging = false);
  bool ownsHeap_ = false;
};

// Lets the player deliver its posted messages until `done` holds (bounded, so that a fault fails instead of
// hanging): false after about 5 seconds.
inline bool deliverMessagesUntil(coreplayer::CorePlayer* player, const std::function<bool()>& done) {
  for (int i = 0; i < 5000; ++i) {
    player->drainAsyncMessages(1000);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace tarro::testing
