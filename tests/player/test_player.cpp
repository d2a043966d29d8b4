#include "tests/player/test_player.h"

#include "vm/gc/enter_frame.h"
#include "vm/gc/gc_enter.h"

namespace tarro::testing {

TestPlayer::~TestPlayer() {
  if (destroyedCounter) (*destroyedCounter)++;
}

void TestPlayer::teardown() {
  shuttingDown = true;
  enter([this] { CorePlayer::teardown(); });
}

void TestPlayerWorld::destroyPlayer(TestPlayer* player) {
  // A player whose close was requested is closed instead.
  if (!player->isCloseRequested()) player->teardown();
  player->closeProtected();
}

TestPlayerWorld::TestPlayerWorld(const std::string& configurationDirectory, bool debugging) {
  build(parts, configurationDirectory, debugging);
}

TestPlayerWorld::TestPlayerWorld(coreplayer::PlayerParts& playerParts,
                                 const std::string& configurationDirectory, bool debugging) {
  build(playerParts, configurationDirectory, debugging);
}

void TestPlayerWorld::build(coreplayer::PlayerParts& playerParts, const std::string& configurationDirectory,
                            bool debugging) {
  QZgc::initEntryLock();
  if (!QZgc::GCHeap::instance()) {
    QZgc::HeapConfig config;
    config.heapLimit = UINT64_MAX;
    config.heapSoftLimit = 0;
    QZgc::GCHeap::create(config);
    ownsHeap_ = true;
  }
  host::GlobalsOptions options;
  options.configurationDirectory = configurationDirectory;
  options.debug = debugging;
  // The platform hook of the activity state writes "activity <level>".
  struct ActivityHooks : host::VirtualGlobals {
    explicit ActivityHooks(EventLog& log) : log(log) {}
    void activityChanged(int state) override { log.push_back("activity " + std::to_string(state)); }
    EventLog& log;
  };
  options.makeVirtualGlobals = [this] { return std::make_unique<ActivityHooks>(log); };
  hostGlobals = std::make_unique<host::CTGlobals>(options);
  globals = std::make_unique<coreplayer::PlatformGlobals>(*hostGlobals, playerParts);
  gc = std::make_unique<QZgc::GC>(QZgc::GCHeap::instance(), QZgc::CollectorConfig{});
}

TestPlayerWorld::~TestPlayerWorld() {
  gc.reset();
  globals.reset();
  hostGlobals.reset();
  if (ownsHeap_) QZgc::GCHeap::destroy();
}

}  // namespace tarro::testing
