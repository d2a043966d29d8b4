#include "platform/ios/app/swf_player.h"

#include <utility>

#include "platform/ios/player/ct_globals_platform.h"
#include "platform/ios/player/ct_player.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"
#include "vm/gc/page_heap.h"

namespace ios {

namespace {
SWFPlayer* theHost = nullptr;
}  // namespace

SWFPlayer* SWFPlayer::current() {
  return theHost;
}

SWFPlayer* SWFPlayer::instance(bool debug, SWFPlayerSetup setup) {
  if (theHost) return theHost;
  std::unique_ptr<SWFPlayer> host(new SWFPlayer());
  if (!host->create(debug, setup)) return nullptr;
  theHost = host.release();
  return theHost;
}

void SWFPlayer::destroyInstance() {
  delete theHost;
  theHost = nullptr;
}

bool SWFPlayer::create(bool debug, SWFPlayerSetup& setup) {
  debug_ = debug;
  QZgc::initEntryLock();
  if (!QZgc::GCHeap::instance()) QZgc::GCHeap::create(QZgc::HeapConfig{});
  setup.options.debug = debug;
  hostGlobals_ = std::make_unique<host::CTGlobals>(std::move(setup.options));
  platformGlobals_ = std::make_unique<CTGlobalsPlatform>(*hostGlobals_);
  platformGlobals_->initPlatform();
  if (!setup.parts) ownParts_ = std::make_unique<coreplayer::PlayerParts>();
  globals_ =
      std::make_unique<coreplayer::PlatformGlobals>(*hostGlobals_, setup.parts ? *setup.parts : *ownParts_);
  gc_ = setup.gc;
  if (!gc_) {
    ownGc_ = std::make_unique<QZgc::GC>(QZgc::GCHeap::instance(), QZgc::CollectorConfig{});
    gc_ = ownGc_.get();
  }
  player_ = coreplayer::CorePlayer::make<CTPlayer>(globals_.get(), gc_);
  return player_ != nullptr;
}

void SWFPlayer::closePlatformPlayer() {
  if (!player_ || closedHere_ || !coreplayer::PlatformGlobals::isLivePlayer(player_)) return;
  closedHere_ = true;
  player_->close();
}

void SWFPlayer::closePlayer() {
  CTPlayer* player = player_;
  player_ = nullptr;
  if (!player) return;
  // An entry that found a close request pending has destroyed the player already.
  if (!closedHere_ && !coreplayer::PlatformGlobals::isLivePlayer(player)) return;
  // A pending close is the destruction itself; otherwise the platform close runs first.
  if (!closedHere_ && !player->isCloseRequested()) player->close();
  player->closeProtected();
}

SWFPlayer::~SWFPlayer() {
  closePlayer();
  ownGc_.reset();
  globals_.reset();
  platformGlobals_.reset();
  hostGlobals_.reset();
  ownParts_.reset();
}

}  // namespace ios
