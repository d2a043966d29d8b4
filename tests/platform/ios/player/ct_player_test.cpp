// The platform player: its entry guard (a pending close, an aborting heap, nested entries), the timer glue
// (play steps from the display tick, the network tick, killed timers, tick statistics, didLoad), the
// cross-thread wake-up both ways with the delegate's relay and the main-thread service, the input entries,
// and a movie loaded through CTPlayer::loadMovie and the load road, played by a display link on the virtual
// clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "media/sound/aac_decompressor.h"
#include "media/sound/sound_formats.h"
#include "natives/events/view/view.h"
#include "platform/host/clock.h"
#include "platform/host/runloop/display_link.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/ios/app/swf_player.h"
#include "platform/ios/player/async_message_relay.h"
#include "platform/ios/player/ct_player.h"
#include "player/core/player/async_messages.h"
#include "player/core/player/load_movie.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/player_pointer.h"
#include "player/movie/stream/load_state.h"
#include "player/movie/timeline/script_player.h"
#include "render/soft/surface_canvas.h"
#include "render/soft/window.h"
#include "tests/player/core/playing_movie.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/page_heap.h"

namespace ios {
namespace {

using coreplayer::CorePlayer;
using coreplayer::PlatformGlobals;
using coreplayer::SwfWriter;
using namespace tarro::testing::movie_tags;

constexpr int64_t kMs = host::kNanosPerMilli;

class RecordingStageView : public PlayerStageView {
 public:
  void didLoad() override {
    didLoads++;
    if (onDidLoad) onDidLoad();
  }
  void setContentSize(int32_t width, int32_t height) override { contentSizes.push_back({width, height}); }
  int didLoads = 0;
  std::vector<std::pair<int32_t, int32_t>> contentSizes;
  std::function<void()> onDidLoad;
};

// The application delegate with the real relay; counts the wake-ups it is asked for and the drains that ran.
class RelayDelegate : public PlayerAppDelegate {
 public:
  explicit RelayDelegate(CTPlayer* player)
      : relay(
            [this, player]() -> CorePlayer* {
              drains++;
              return player;
            },
            host::RunLoop::current()) {
    PlayerAppDelegate::setShared(this);
  }
  ~RelayDelegate() override { PlayerAppDelegate::setShared(nullptr); }
  void notifyASyncMessages() override {
    notifications++;
    relay.notifyASyncMessages();
  }
  void checkProximityState() override { proximityChecks++; }
  AsyncMessageRelay relay;
  int notifications = 0;
  int drains = 0;
  int proximityChecks = 0;
};

// A request whose messages, when delivered, record themselves and take `costMs` of virtual time.
class Request : public coreplayer::NetworkASync {
 public:
  using NetworkASync::NetworkASync;
};
class TimedMessage : public coreplayer::NetworkASyncMessageImpl {
 public:
  TimedMessage(std::vector<int>& delivered, int tag, int64_t costMs)
      : delivered_(delivered), tag_(tag), costMs_(costMs) {}
  void handle(coreplayer::NetworkASync*) override {
    delivered_.push_back(tag_);
    host::VirtualClock::advanceBy(costMs_ * kMs);
  }

 private:
  std::vector<int>& delivered_;
  int tag_;
  int64_t costMs_;
};

// The "app:" loader of a test: the movie's bytes reach the root movie through the load road in chunks, one
// chunk per later turn of the main run loop, as the shell's file loader delivers them.
class ChunkedLoader : public coreplayer::StreamLoader {
 public:
  ChunkedLoader(CTPlayer* player, std::vector<uint8_t> bytes, size_t chunk)
      : player_(player), bytes_(std::move(bytes)), chunk_(chunk) {}
  bool start() override {
    load_ = std::make_unique<coreplayer::MovieLoad>(player_->rootMovie(), player_->loadHost());
    load_->responseStarted();
    load_->setContentLength(int32_t(bytes_.size()));
    postNext();
    return true;
  }

 private:
  void next() {
    if (!PlatformGlobals::isLivePlayer(player_)) return;
    player_->enter([this] {
      const size_t n = std::min(chunk_, bytes_.size() - at_);
      load_->receiveData(bytes_.data() + at_, int32_t(n));
      at_ += n;
      if (at_ == bytes_.size()) {
        load_->endOfContent();
        load_->streamDone(true, uint32_t(player_->contentVersion()));
      }
    });
    if (at_ < bytes_.size()) postNext();
  }
  // A turn that comes after the loader went does nothing.
  void postNext() {
    host::RunLoop::current().post([this, alive = std::weak_ptr<int>(alive_)] {
      if (alive.lock()) next();
    });
  }
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  CTPlayer* player_;
  std::vector<uint8_t> bytes_;
  size_t chunk_;
  size_t at_ = 0;
  std::unique_ptr<coreplayer::MovieLoad> load_;
};

class TestLoadServices : public coreplayer::LoadServices {
 public:
  coreplayer::StreamLoader* createLoader(const coreplayer::StreamLoadRequest& request) override {
    urls.push_back(request.url.url.c_str());
    if (!player || movie.empty()) return nullptr;
    loaders.push_back(std::make_unique<ChunkedLoader>(player, movie, 64));
    return loaders.back().get();
  }
  CTPlayer* player = nullptr;
  std::vector<uint8_t> movie;
  std::vector<std::string> urls;
  std::vector<std::unique_ptr<ChunkedLoader>> loaders;
};

// A 200 x 150 pixel stage at `fps` with a 20 x 20 pixel red square that moves 10 pixels right each frame
// over `frames` frames, on white.
std::vector<uint8_t> movingSquare(uint32_t fps, uint16_t frames) {
  SwfWriter w = header(10, 4000, 3000, fps, frames);
  w.beginTag(9, false);  // SetBackgroundColor
  w.writeByte(0xff);
  w.writeByte(0xff);
  w.writeByte(0xff);
  w.endTag();
  square(w, 1, 400, 0xff0000);
  place(w, 1, 1, 0, 0);
  showFrame(w);
  for (int f = 1; f < frames; f++) {
    place(w, 0, 1, 200 * f, 0);
    showFrame(w);
  }
  return finish(w);
}

// The view layer's part of attaching a stage view: the core View on the player's main display list.
struct ViewBinding : StageViewBinding {
  explicit ViewBinding(CTPlayer& player)
      : view(&player, dynamic_cast<coreplayer::PlayerDisplayList*>(player.mainDisplayList.get())) {}
  coreplayer::View view;
};

class CTPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setViewAttachment([](CTPlayer& p, PlayerStageView&) { return std::make_unique<ViewBinding>(p); });
    host_ = SWFPlayer::instance(false);
    ASSERT_NE(host_, nullptr);
    player = host_->player();
    ASSERT_NE(player, nullptr);
    services.player = player;
    player->setLoadServices(&services);
  }
  void TearDown() override {
    services.loaders.clear();
    SWFPlayer::destroyInstance();
    setViewAttachment(nullptr);
  }

  bool alive() const { return PlatformGlobals::isLivePlayer(player); }
  void runFor(int64_t ms) { host::RunLoop::current().runFor(ms * kMs); }
  // The root movie loaded through loadMovie and the run loop; the player then plays.
  void loadAndPlay(uint32_t fps = 60, uint16_t frames = 10) {
    services.movie = movingSquare(fps, frames);
    ASSERT_TRUE(player->loadMovie("app:/movie.swf"));
    runFor(50);
    ASSERT_TRUE(player->playing);
  }
  void playStep(int64_t afterMs = 0) {
    host::VirtualClock::advanceBy(afterMs * kMs);
    player->timerGlue->doPlay();
  }

  host::ScopedVirtualClock clock_{1000 * kMs};
  SWFPlayer* host_ = nullptr;
  CTPlayer* player = nullptr;
  TestLoadServices services;
};

// ---- the entry guard

TEST_F(CTPlayerTest, APendingCloseClosesThePlayerInPlaceOfTheWork) {
  // Each entry of the platform player, with a close requested first.
  const std::vector<std::pair<const char*, std::function<bool(CTPlayer*)>>> entries = {
      {"loadMovie", [](CTPlayer* p) { return p->loadMovie("app:/movie.swf"); }},
      {"play step",
       [](CTPlayer* p) {
         p->timerGlue->doPlay();
         return true;
       }},
      {"emulateMouse",
       [](CTPlayer* p) {
         p->emulateMouse(0, 5, 5);
         return true;
       }},
  };
  for (const auto& [name, entry] : entries) {
    SCOPED_TRACE(name);
    if (!player) SetUp();
    RecordingStageView view;
    player->attachStageView(&view);
    player->requestClose();
    entry(player);
    EXPECT_FALSE(alive());
    EXPECT_TRUE(services.urls.empty());  // loadMovie's work did not run
    SWFPlayer::destroyInstance();
    player = nullptr;
  }
}

TEST_F(CTPlayerTest, AnAbortingHeapSkipsTheWorkAndLoadMovieAnswersFalse) {
  QZgc::GCHeap* heap = QZgc::GCHeap::instance();
  heap->addHolder();  // the aborted heap stays for the rest of the test
  RecordingStageView view;
  player->attachStageView(&view);
  // An out-of-memory abort inside an entry unwinds to it; the work after the failing allocation never runs.
  bool pastAbort = false;
  EXPECT_FALSE(player->enter([&] {
    heap->config().heapLimit = heap->heapSizePages() + 1;
    heap->addExternalPressure(uint64_t(1) << 30);
    pastAbort = true;
  }));
  EXPECT_FALSE(pastAbort);
  ASSERT_EQ(heap->status(), QZgc::kMemoryAborting);
  ASSERT_TRUE(QZgc::GCHeap::isAbortPendingForThread());

  // The relay's drain is refused, and its flag is clear afterwards, so later wake-ups are not lost.
  int drains = 0;
  {
    AsyncMessageRelay relay(
        [&]() -> CorePlayer* {
          drains++;
          return player;
        },
        host::RunLoop::current());
    relay.notifyASyncMessages();
    EXPECT_TRUE(relay.pending());
    runFor(1);
    EXPECT_FALSE(relay.pending());
  }
  // A later entry does no work and the player, closing, goes: loadMovie answers false.
  EXPECT_FALSE(player->loadMovie("app:/movie.swf"));
  EXPECT_TRUE(services.urls.empty());
  EXPECT_EQ(view.contentSizes.size(), 0u);
  EXPECT_FALSE(alive());
  SWFPlayer::destroyInstance();
  heap->removeHolder();
  QZgc::GCHeap::destroy();
}

TEST_F(CTPlayerTest, ANestedEntryRunsItsWork) {
  loadAndPlay();
  RecordingStageView view;
  player->attachStageView(&view);
  // didLoad comes inside the play step's entry; the stage view enters the player again from it.
  bool nestedLoad = false;
  bool nestedRan = false;
  view.onDidLoad = [&] {
    nestedRan = player->enter([&] { player->emulateMouse(0, 30.9f, 40.2f); });
    nestedLoad = player->loadMovie("app:/other.swf");
  };
  services.movie.clear();  // the second load only asks for its loader
  playStep();
  EXPECT_TRUE(nestedRan);
  EXPECT_TRUE(nestedLoad);
  EXPECT_EQ(player->pointerPosition.x, 30);
  EXPECT_EQ(player->pointerPosition.y, 40);
  EXPECT_TRUE(player->mouseButtonDown);
  ASSERT_EQ(services.urls.size(), 2u);
  EXPECT_EQ(services.urls[1], "app:/other.swf");
}

// ---- the timer glue

TEST_F(CTPlayerTest, DisplayTicksStepOnlyWhilePlayingAndNeverOnceKilled) {
  RecordingStageView view;
  player->attachStageView(&view);
  player->displayTick();  // not playing
  EXPECT_EQ(player->timerGlue->lastTickTime(), 0);
  EXPECT_EQ(view.didLoads, 0);

  loadAndPlay();
  host::VirtualClock::advanceBy(16 * kMs);
  player->displayTick();
  const int32_t first = player->timerGlue->lastTickTime();
  EXPECT_NE(first, 0);
  EXPECT_EQ(view.didLoads, 1);

  player->timerGlue->killTimers();
  EXPECT_TRUE(player->timerGlue->killed());
  EXPECT_FALSE(player->timerGlue->hasNetworkTimer());
  const int32_t frame = player->rootMovie()->currentFrame;
  for (int i = 0; i < 5; i++) {
    host::VirtualClock::advanceBy(17 * kMs);
    player->displayTick();
  }
  EXPECT_EQ(player->timerGlue->lastTickTime(), first);
  EXPECT_EQ(player->timerGlue->tickCount(), 0);
  EXPECT_EQ(player->rootMovie()->currentFrame, frame);
}

TEST_F(CTPlayerTest, TheNetworkTickRunsOnlyWhileItsTimerDoes) {
  // A network tick that enters the player would find the close request and close it.
  CTPlayerTimerGlue* glue = player->timerGlue.get();
  host::RunLoop& loop = host::RunLoop::current();
  const size_t timers = loop.timerCount();
  player->requestClose();
  glue->doNetwork();  // before startNetworkTimer
  EXPECT_TRUE(alive());
  EXPECT_TRUE(glue->startNetworkTimer());
  EXPECT_EQ(loop.timerCount(), timers + 1);
  glue->stopNetworkTimer();
  EXPECT_EQ(loop.timerCount(), timers);
  glue->doNetwork();  // after stopNetworkTimer
  EXPECT_TRUE(alive());
  // The timer itself: its first tick, 10 ms on, enters the player.
  glue->startNetworkTimer();
  runFor(9);
  EXPECT_TRUE(alive());
  runFor(2);
  EXPECT_FALSE(alive());
}

TEST_F(CTPlayerTest, APlayTimerStepsAtItsIntervalAndAStartReplacesTheLastOne) {
  loadAndPlay();
  CTPlayerTimerGlue* glue = player->timerGlue.get();
  host::RunLoop& loop = host::RunLoop::current();
  const size_t timers = loop.timerCount();
  glue->startPlayTimerWithMilliseconds(50);
  glue->startPlayTimerWithMilliseconds(20);
  EXPECT_EQ(loop.timerCount(), timers + 1);
  runFor(100);  // steps at 20, 40, 60, 80 and 100 ms
  EXPECT_EQ(glue->tickCount(), 4);
  EXPECT_EQ(glue->totalTickInterval(), 80);
  glue->stopPlayTimer();
  EXPECT_FALSE(glue->hasPlayTimer());
  runFor(100);
  EXPECT_EQ(glue->tickCount(), 4);
}

TEST_F(CTPlayerTest, LoadMovieStartsTheNetworkTimerAndUnloadStopsIt) {
  RecordingStageView view;
  player->attachStageView(&view);
  services.movie = movingSquare(60, 10);
  EXPECT_TRUE(player->loadMovie("app:/movie.swf"));
  EXPECT_TRUE(player->timerGlue->hasNetworkTimer());
  const size_t atLoad = view.contentSizes.size();
  runFor(50);
  // The movie's header came in after the load: its frame size went to the stage view then.
  ASSERT_GT(view.contentSizes.size(), atLoad);
  EXPECT_EQ(view.contentSizes.back(), (std::pair<int32_t, int32_t>{200, 150}));
  player->unloadMovie();
  EXPECT_FALSE(player->timerGlue->hasNetworkTimer());
  EXPECT_FALSE(player->timerGlue->hasPlayTimer());
}

TEST_F(CTPlayerTest, TheFirstPlayStepCountsNoIntervalAndTheSecondOne) {
  loadAndPlay();
  CTPlayerTimerGlue* glue = player->timerGlue.get();
  playStep();
  EXPECT_EQ(glue->tickCount(), 0);
  EXPECT_EQ(glue->totalTickInterval(), 0);
  EXPECT_EQ(glue->lastTickTime(), player->currentTimeMs());
  playStep(16);
  EXPECT_EQ(glue->tickCount(), 1);
  EXPECT_EQ(glue->totalTickInterval(), 16);
  playStep(17);
  EXPECT_EQ(glue->tickCount(), 2);
  EXPECT_EQ(glue->totalTickInterval(), 33);
}

TEST_F(CTPlayerTest, DidLoadReachesTheStageViewOnceOnTheFirstStepAfterAttachment) {
  loadAndPlay();
  playStep(16);  // no stage view yet
  EXPECT_FALSE(player->didLoadSent);
  RecordingStageView view;
  player->attachStageView(&view);
  EXPECT_EQ(view.didLoads, 0);
  for (int i = 0; i < 3; i++) playStep(16);
  EXPECT_EQ(view.didLoads, 1);
  EXPECT_TRUE(player->didLoadSent);
}

TEST_F(CTPlayerTest, ThePlayStepAsksTheDelegateForTheProximityState) {
  RelayDelegate delegate(player);
  loadAndPlay();
  playStep();
  playStep(16);
  EXPECT_EQ(delegate.proximityChecks, 2);
}

// ---- waking the main thread

TEST_F(CTPlayerTest, WhilePlayingAWakeUpGoesThroughTheDelegatesRelayOneDrainForTwoCalls) {
  RelayDelegate delegate(player);
  loadAndPlay();  // 60 frames a second: the relay's budget is 50 ms
  playStep();
  EXPECT_EQ(AsyncMessageRelay::drainBudgetMs(*player), 50);
  player->wakeMainThread();
  player->wakeMainThread();
  EXPECT_EQ(delegate.notifications, 2);
  EXPECT_TRUE(delegate.relay.pending());
  runFor(1);
  EXPECT_EQ(delegate.drains, 1);
  EXPECT_FALSE(delegate.relay.pending());

  // Messages from a worker thread: the first post wakes the main thread; each drain stops once its
  // budget is spent (a message takes 40 ms here) and asks for the next.
  std::vector<int> delivered;
  auto* request = new Request(player);
  std::thread worker([&] {
    for (int tag = 1; tag <= 3; tag++) request->postMessage(new TimedMessage(delivered, tag, 40));
  });
  worker.join();
  EXPECT_EQ(delegate.notifications, 3);
  runFor(0);
  EXPECT_EQ(delivered, (std::vector<int>{1, 2}));
  EXPECT_EQ(delegate.notifications, 4);
  runFor(1);
  EXPECT_EQ(delivered, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(delegate.drains, 3);
  request->cancelAndRelease();
}

TEST_F(CTPlayerTest, WhenNotPlayingAWakeUpIsServicedOnTheMainThreadWithTheLongBudget) {
  RelayDelegate delegate(player);
  ASSERT_FALSE(player->playing);
  std::vector<int> delivered;
  auto* request = new Request(player);
  std::thread worker([&] {
    for (int tag = 1; tag <= 4; tag++) request->postMessage(new TimedMessage(delivered, tag, 1000));
  });
  worker.join();
  EXPECT_EQ(delegate.notifications, 0);
  EXPECT_TRUE(delivered.empty());  // not inside the caller
  runFor(0);
  // One drain of 3600000 ms takes every message, however long each one takes.
  EXPECT_EQ(delivered, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(delegate.drains, 0);
  request->cancelAndRelease();
}

TEST_F(CTPlayerTest, TheMainThreadServiceNeedsAPlayerAndOutlivesNone) {
  EXPECT_EQ(ServiceASyncOnMainThread::initWithCorePlayer(nullptr, host::RunLoop::current()), nullptr);
  auto service = ServiceASyncOnMainThread::initWithCorePlayer(player, host::RunLoop::current());
  ASSERT_NE(service, nullptr);
  service->service();
  SWFPlayer::destroyInstance();  // the player goes before the main thread's turn
  runFor(1);                     // and the service does not touch it
}

TEST(AsyncMessageRelayBudget, IsTheFrameIntervalOverAThirdTruncated) {
  host::ScopedVirtualClock clock(1000 * kMs);
  SWFPlayer* host = SWFPlayer::instance(false);
  ASSERT_NE(host, nullptr);
  CTPlayer* player = host->player();
  // Without a movie the interval is 1 ms.
  EXPECT_EQ(AsyncMessageRelay::drainBudgetMs(*player), 3);
  const std::vector<std::pair<double, int32_t>> cases = {{1000.0 / 30, 101}, {1000.0 / 60, 50}, {1.0, 3}};
  for (const auto& [interval, budget] : cases) {
    player->rootMovie()->frameInterval = interval;
    EXPECT_EQ(AsyncMessageRelay::drainBudgetMs(*player), budget) << interval;
  }
  SWFPlayer::destroyInstance();
}

// ---- input entries

TEST_F(CTPlayerTest, EmulatedMouseFollowsThePhasesAndTheEmulationSwitch) {
  loadAndPlay();
  player->emulateMouse(0, 40.0f, 40.0f);  // no View yet: nothing reaches the player
  EXPECT_FALSE(player->mouseButtonDown);
  RecordingStageView view;
  player->attachStageView(&view);
  ASSERT_NE(player->installedView(), nullptr);
  player->emulateMouse(0, 12.8f, 7.5f);
  EXPECT_TRUE(player->mouseButtonDown);
  EXPECT_EQ(player->pointerPosition.x, 12);
  EXPECT_EQ(player->pointerPosition.y, 7);
  player->emulateMouse(2, 20.0f, 9.0f);  // a plain move keeps the button
  EXPECT_TRUE(player->mouseButtonDown);
  EXPECT_EQ(player->pointerPosition.x, 20);
  player->emulateMouse(1, 21.0f, 9.0f);
  EXPECT_FALSE(player->mouseButtonDown);
  player->emulateMouse(3, 50.0f, 50.0f);  // no such phase
  EXPECT_EQ(player->pointerPosition.x, 21);
  // Multitouch.mapTouchToMouse off: no emulation.
  dynamic_cast<coreplayer::PlayerPointer&>(*player->pointerInput).dispatcher().mapTouchToMouse = false;
  player->emulateMouse(0, 60.0f, 60.0f);
  EXPECT_FALSE(player->mouseButtonDown);
  EXPECT_EQ(player->pointerPosition.x, 21);
}

TEST_F(CTPlayerTest, KeyboardKeysReachTheViewAsTheirCharactersOrSpecialKeys) {
  loadAndPlay();
  player->keyEvent(true, 0x04);  // no View yet: nothing reaches the player
  EXPECT_EQ(player->lastKey.key, 0);
  RecordingStageView view;
  player->attachStageView(&view);
  coreplayer::View* core = player->installedView();
  ASSERT_NE(core, nullptr);
  struct Case {
    int32_t usage;
    int32_t key;
    bool special;
  };
  for (const Case& k : {Case{0x04, 'a', false}, Case{0x1e, '1', false}, Case{0x27, '0', false},
                        Case{0x28, 13, true}, Case{0x2b, 18, true}, Case{0x50, 1, true}}) {
    SCOPED_TRACE(k.usage);
    player->keyEvent(true, k.usage);
    EXPECT_EQ(player->lastKey.key, k.key);
    EXPECT_EQ(player->lastKey.special != 0, k.special);
    EXPECT_EQ(player->lastKey.extra1, 1) << "down";
    EXPECT_EQ(core->keysDown(), 1);
    player->keyEvent(false, k.usage);
    EXPECT_EQ(player->lastKey.extra1, 0) << "up";
    EXPECT_EQ(core->keysDown(), 0);
  }
  player->keyEvent(true, 0xe0);  // a modifier alone has no key
  EXPECT_EQ(core->keysDown(), 0);
}

TEST_F(CTPlayerTest, TouchesReachTheViewOnlyInTouchPointMode) {
  loadAndPlay();
  RecordingStageView view;
  player->attachStageView(&view);
  auto* pointer = dynamic_cast<coreplayer::PlayerPointer*>(player->pointerInput.get());
  ASSERT_NE(pointer, nullptr);
  coreplayer::TouchEventData touch;
  touch.id = 7;
  touch.stage = coreplayer::kTouchBegin | coreplayer::kTouchMove;
  touch.x = 50;
  touch.y = 60;
  player->dispatchTouch(touch);  // gesture mode, as constructed
  EXPECT_EQ(pointer->dispatcher().touchPointCount(), 0u);
  ASSERT_TRUE(player->setInputMode(1));
  // In touch-point mode the View gets the touch, and drops it: nothing in this movie listens for touches
  // (the View's own tests follow touches to their listeners).
  player->dispatchTouch(touch);
  EXPECT_EQ(pointer->dispatcher().touchPointCount(), 0u);
}

TEST_F(CTPlayerTest, InputModesAreStoredUnlessTheyShareNoSupportedBit) {
  EXPECT_EQ(player->getInputMode(), 2);  // gestures from construction
  EXPECT_EQ(player->supportedInputModes(), 3);
  const std::vector<std::pair<int32_t, bool>> cases = {
      {1, true}, {0, true}, {3, true}, {4, false}, {6, true}};
  for (const auto& [mode, stored] : cases) {
    player->setInputMode(2);
    EXPECT_EQ(player->setInputMode(mode), stored) << mode;
    EXPECT_EQ(player->getInputMode(), stored ? mode : 2) << mode;
  }
}

// ---- the real road

TEST_F(CTPlayerTest, AMovieLoadedThroughTheLoadRoadPlaysFromTheDisplayLink) {
  RecordingStageView view;
  player->attachStageView(&view);
  auto* stage = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
  ASSERT_NE(stage, nullptr);
  tarro::testing::FixedView fixedView(200, 150);
  coreplayer::MemoryCanvas canvas(200, 150, coreplayer::kPixelArgb32);
  stage->setView(&fixedView);
  stage->window()->mainList().setCanvas(&canvas);

  host::DisplayLink link(host::RunLoop::current(), [this](host::DisplayLink&) { player->displayTick(); });
  link.setPreferredFramesPerSecond(60);
  link.start();
  services.movie = movingSquare(60, 10);
  ASSERT_TRUE(player->loadMovie("app:/movie.swf"));
  EXPECT_EQ(view.contentSizes.size(), 1u);
  runFor(1000);
  link.invalidate();

  EXPECT_GT(link.ticks(), 59u);
  EXPECT_TRUE(player->playing);
  EXPECT_EQ(view.didLoads, 1);
  // Every display tick after the first counted its interval, and they add up to the time between them.
  CTPlayerTimerGlue* glue = player->timerGlue.get();
  EXPECT_GT(glue->tickCount(), 50);
  EXPECT_LT(glue->tickCount(), int32_t(link.ticks()));
  EXPECT_NEAR(glue->totalTickInterval() / glue->tickCount(), 1000.0 / 60, 1.0);
  // The square is where the current frame puts it: 10 pixels right a frame, on white.
  const int32_t frame = player->rootMovie()->currentFrame;
  ASSERT_GE(frame, 0);
  const int32_t left = 10 * frame;
  EXPECT_EQ(*canvas.pixel32(left + 10, 10) & 0xffffff, 0xff0000u) << "frame " << frame;
  EXPECT_EQ(*canvas.pixel32(left + 30, 10) & 0xffffff, 0xffffffu) << "frame " << frame;
}

TEST_F(CTPlayerTest, AacIsTheOnlySoundCodeThePlatformDecodes) {
  auto aac = player->createSoundDecompressor(coreplayer::kCodecAac << 4);
  EXPECT_NE(dynamic_cast<coreplayer::AacDecompressor*>(aac.get()), nullptr);
  EXPECT_EQ(player->platformSoundDecompressor(coreplayer::kCodecMp3 << 4), nullptr);
  EXPECT_EQ(player->platformSoundDecompressor(coreplayer::kCodecSpeex << 4), nullptr);
  // The core's own decoders are still the core's.
  EXPECT_NE(player->createSoundDecompressor(coreplayer::kCodecMp3 << 4), nullptr);
}

}  // namespace
}  // namespace ios
