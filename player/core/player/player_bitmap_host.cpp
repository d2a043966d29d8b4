#include "player/core/player/player_bitmap_host.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "vm/gc/gc.h"

namespace coreplayer {

namespace {

constexpr int kBitmapMemoryKind = 1;

// The player is asked only while its code makes a core; the memory account goes to the collector.
class PlayerBitmapHost final : public BitmapCoreHost {
 public:
  PlayerBitmapHost(CorePlayer* player, QZgc::GC* gc) : player_(player), gc_(gc) {}
  int32_t contentVersion() const override { return player_->contentVersion(); }
  CanvasFactory* canvasFactory() override {
    auto* list = dynamic_cast<PlayerDisplayList*>(player_->mainDisplayList.get());
    return list ? list->surfaceCanvases() : nullptr;
  }
  void signalExternalAlloc(uint64_t bytes) override {
    if (gc_) gc_->signalExternalAlloc(size_t(bytes), kBitmapMemoryKind);
  }
  void signalExternalFree(uint64_t bytes) override {
    if (gc_) gc_->signalExternalFree(size_t(bytes), kBitmapMemoryKind);
  }

 private:
  CorePlayer* player_;
  QZgc::GC* gc_;
};

}  // namespace

BitmapCoreHost* playerBitmapHost(CorePlayer* player) {
  if (!player) return nullptr;
  static std::mutex lock;
  static std::map<std::pair<CorePlayer*, QZgc::GC*>, std::unique_ptr<PlayerBitmapHost>> hosts;
  std::lock_guard<std::mutex> guard(lock);
  std::unique_ptr<PlayerBitmapHost>& host = hosts[{player, player->gc}];
  if (!host) host = std::make_unique<PlayerBitmapHost>(player, player->gc);
  return host.get();
}

}  // namespace coreplayer
