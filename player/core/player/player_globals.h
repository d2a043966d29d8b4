// PlatformGlobals: what the core player uses of the platform globals — the configuration files' settings
// (the process-wide `host::CTGlobals`, acquired once per player so that the first player reads them), the
// process-wide list of live players and the activity state computed over it, the platform lifecycle
// registration, the asynchronous request registry, and the factory of the player's neighbours. The platform
// player makes one and hands it to every core player it constructs.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host/globals/ct_globals.h"
#include "player/core/player/player_parts.h"

namespace coreplayer {

class CorePlayer;

class PlatformGlobals {
 public:
  PlatformGlobals(host::CTGlobals& globals, PlayerParts& parts) : globals_(globals), parts_(parts) {}
  virtual ~PlatformGlobals() = default;
  PlatformGlobals(const PlatformGlobals&) = delete;
  PlatformGlobals& operator=(const PlatformGlobals&) = delete;

  host::CTGlobals& host() { return globals_; }
  PlayerParts& parts() { return parts_; }

  // Counts a new player (the first acquisition reads the configuration files) and lets one go.
  void addPlayer(CorePlayer* player) { globals_.acquire(); }
  void removePlayer(CorePlayer* player) { globals_.release(); }

  // The live players of the process.
  static void addLivePlayer(CorePlayer* player);
  static void removeLivePlayer(CorePlayer* player);
  static bool isLivePlayer(CorePlayer* player);
  // Over all live players that are not paused: 1 when one has active video, else 2 when one has active
  // sound, else 0; the level goes to the platform hook.
  void updateActivityState();

  // Platform lifecycle notifications (pause, resume, background, foreground) reach registered players.
  void registerLifecycle(CorePlayer* player);
  void unregisterLifecycle(CorePlayer* player);
  bool isLifecycleRegistered(CorePlayer* player);

  // The asynchronous request registry: every request of a player leaves it at the player's teardown, and
  // the registry then drops what was left for removal.
  virtual void removeAsyncRequests(CorePlayer* player);
  virtual void purgeAsyncRequests(CorePlayer* player);

  bool limitFramerate() const { return globals_.admin().limitFramerate; }
  // The script-actions worker runs on a thread of its own.
  bool actionsWorkerThreaded = false;
  // The sound mixer (borrowed; null without sound) and the sound option that turns the synchronisation of
  // frames to streaming sound on.
  SoundMixer* soundMixer = nullptr;
  bool soundSynchronisation = true;
  // `soundMixer`, or when none is set the process's mixer, made for the first sound (player_sound.cpp).
  SoundMixer* ensureSoundMixer();
  // A heap abort was reported: every player stops.
  std::atomic<bool> memoryAbort{false};
  // A player ran its low-memory cleanup: once no live player has one pending, the collector heap checks
  // whether it can leave its low-memory state.
  virtual void lowMemoryCleanupDone(CorePlayer* player);
  // Paths handed to each new player.
  std::vector<std::string> pathList;
  // The platform service factory's sensor slots, which the sensor natives make on first use (their type is
  // theirs); they go with the globals.
  std::unique_ptr<PlayerPart> sensorServices;

 private:
  host::CTGlobals& globals_;
  PlayerParts& parts_;
  std::mutex lifecycleLock_;
  std::unique_ptr<SoundMixer> ownSoundMixer_;
  std::vector<CorePlayer*> lifecyclePlayers_;
};

using PlatformGlobalsPtr = PlatformGlobals*;

}  // namespace coreplayer
