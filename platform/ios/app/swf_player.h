// SWFPlayer: the process-wide platform player host. It owns the platform globals (the host's settings record
// and the core player's view of it) and the platform player, and lives from the runtime's launch until the
// runtime's teardown deletes it.
#pragma once

#include <memory>

#include "platform/host/globals/ct_globals.h"
#include "player/core/player/player_globals.h"
#include "player/core/player/player_parts.h"

namespace QZgc {
class GC;
}

namespace ios {

class CTPlayer;
class CTGlobalsPlatform;

// What the runtime hands the host at creation.
struct SWFPlayerSetup {
  // The runtime's collector (not owned); null makes the host own a collector of its own.
  QZgc::GC* gc = nullptr;
  // The players' parts (the VM's, not owned); null gives the core player's own.
  coreplayer::PlayerParts* parts = nullptr;
  // The platform globals' options (the configuration directory, the hooks); the debug flag is the one
  // given to `instance`.
  host::GlobalsOptions options;
};

class SWFPlayer {
 public:
  // The host, created on first use with the globals' debug flag (the flag that makes the movie loader show
  // the uncompiled-script alert); later calls return it and ignore their arguments. Null when the platform
  // player could not be made.
  static SWFPlayer* instance(bool debug, SWFPlayerSetup setup = {});
  // The host if it exists.
  static SWFPlayer* current();
  // The runtime's teardown: deletes the host (the platform player first) and forgets it.
  static void destroyInstance();

  virtual ~SWFPlayer();
  SWFPlayer(const SWFPlayer&) = delete;
  SWFPlayer& operator=(const SWFPlayer&) = delete;

  virtual CTPlayer* player() { return player_; }
  virtual coreplayer::PlatformGlobals* globals() { return globals_.get(); }
  host::CTGlobals& hostGlobals() { return *hostGlobals_; }
  CTGlobalsPlatform* platformGlobals() { return platformGlobals_.get(); }
  // Closes and destroys the platform player (`CTPlayer::close`, then its destruction in its own entry).
  virtual void closePlayer();
  // The runtime's teardown: only `CTPlayer::close`; the player itself goes with the host.
  void closePlatformPlayer();
  bool debug() const { return debug_; }

 private:
  SWFPlayer() = default;
  bool create(bool debug, SWFPlayerSetup& setup);

  std::unique_ptr<coreplayer::PlayerParts> ownParts_;
  std::unique_ptr<host::CTGlobals> hostGlobals_;
  std::unique_ptr<CTGlobalsPlatform> platformGlobals_;
  std::unique_ptr<coreplayer::PlatformGlobals> globals_;
  std::unique_ptr<QZgc::GC> ownGc_;
  QZgc::GC* gc_ = nullptr;
  CTPlayer* player_ = nullptr;
  // Closing takes the player out of the live players; it is still there to be destroyed.
  bool closedHere_ = false;
  bool debug_ = false;
};

}  // namespace ios
