// The player's memory metrics: where its memory goes (the collector's heap, managed objects, byte arrays,
// bitmaps by kind, script memory, network buffers, the process's other players, the telemetry machinery),
// each in kilobytes and sent only when it changed since it was last sent. Also the names of the bitmap
// memory categories.
#include <cstdint>

#include "diag/telemetry/player/player_telemetry.h"
#include "diag/telemetry/sampler/telemetry_sampler.h"
#include "media/codecs/bitmap_cache.h"
#include "net/rtmp/rtmp_message.h"
#include "platform/host/globals/ct_globals.h"
#include "player/core/player/core_player.h"
#include "player/core/util/chunked_byte_queue.h"
#include "vm/gc/gc.h"
#include "vm/gc/page_heap.h"

namespace diag {

namespace {

constexpr uint64_t kPageKB = 4;

uint64_t roundedKB(uint64_t bytes) {
  return (bytes + 512) / 1024;
}
uint64_t truncatedKB(uint64_t bytes) {
  return bytes / 1024;
}

// The kilobytes buffered by the player's NetStreams; none exist in this runtime yet.
uint64_t netStreamMemory(coreplayer::CorePlayer*) {
  return 0;
}

// The bytes of the process's RTMP output buffers; none exist in this runtime yet.
uint64_t rtmpOutputBytes() {
  return 0;
}

}  // namespace

const char* memoryCategoryName(int32_t category) {
  return category >= 1 ? coreplayer::BitmapCache::metricName(static_cast<uint32_t>(category)) : "";
}

void PlayerTelemetry::writeMemoryMetrics() {
  QZgc::GCHeap* heap = QZgc::GCHeap::instance();
  const QZgc::GCHeap::PageCounts counts = heap ? heap->pageCounts() : QZgc::GCHeap::PageCounts{};
  const uint64_t heapPages = counts.numBlocks;
  const uint64_t releasedPages = counts.numDecommitted;
  const uint64_t largePages = counts.largeRegionPages;
  const uint64_t usedPages = counts.numAlloc;
  QZgc::GC* gc = player_ ? player_->gc : nullptr;
  const uint64_t managedPages = gc ? gc->policy().pagesOwned() : 0;
  const uint64_t managedUsed = gc ? gc->getBytesInUse() : 0;
  const uint64_t byteArrayBytes = gc ? gc->externalBytes(0) : 0;

  uint32_t transportBytes = 0;
  const uint32_t overhead = session_ ? session_->memoryOverhead(&transportBytes) : 0;
  const TelemetrySampler* sampler = vmSampler();
  const uint64_t telemetryKB = roundedKB(overhead + (sampler ? sampler->memoryFootprint() : 0));

  // The bitmap memory account is the player's bitmap cache: its total and its categories.
  const coreplayer::BitmapCache* account = player_ ? player_->bitmapCache.get() : nullptr;
  auto bytesOf = [account](uint32_t category) -> uint64_t { return account ? account->bytes(category) : 0; };
  const uint64_t scriptBytes = bytesOf(15);
  const uint64_t totalBytes = bytesOf(0);
  const uint64_t bitmapKB = roundedKB(totalBytes >= scriptBytes ? totalBytes - scriptBytes : 0);
  uint64_t cache = 0, filter = 0, image = 0, data = 0, source = 0, display = 0, scriptKB = 0;
  if (bitmapKB != 0) {
    cache = roundedKB(bytesOf(12));
    filter = roundedKB(bytesOf(5) + bytesOf(6) + bytesOf(10));
    image = roundedKB(bytesOf(1) + bytesOf(2) + bytesOf(4));
    data = roundedKB(bytesOf(3));
    source = roundedKB(bytesOf(17));
    display = roundedKB(bytesOf(11));
    scriptKB = roundedKB(scriptBytes);
  }

  const uint64_t sharedKB = roundedKB(coreplayer::ChunkedByteQueue::totalChunkBytes() + rtmpOutputBytes());
  const uint64_t transportKB = roundedKB(transportBytes);
  uint64_t networkKB = netStreamMemory(player_);
  if (sharedKB >= transportKB) networkKB += sharedKB - transportKB;

  uint32_t othersKB = 0;
  host::CTGlobals::forEachPlayer([&](void* p) {
    auto* other = static_cast<coreplayer::CorePlayer*>(p);
    if (other == player_) return;
    uint64_t pages = other->gc ? other->gc->policy().pagesOwned() : 0;
    uint64_t bytes = other->gc ? other->gc->externalBytes(0) : 0;
    othersKB += static_cast<uint32_t>(pages * kPageKB + netStreamMemory(other) + truncatedKB(bytes) +
                                      truncatedKB(other->bitmapCache ? other->bitmapCache->bytes(0) : 0));
  });

  const uint64_t base = networkKB + bitmapKB + telemetryKB + scriptKB;
  const uint64_t used = base + usedPages * kPageKB;
  // The process's RTMP messages (payloads of every connection, queue and stream) count in the total only.
  const int64_t messageBytes = coreplayer::RtmpMessage::totalBytes();
  const uint64_t total = base + (heapPages + largePages - releasedPages) * kPageKB +
                         roundedKB(messageBytes > 0 ? uint64_t(messageBytes) : 0);

  // In the order the peer expects, each with its entry of the last values.
  const struct {
    uint32_t entry;
    const char* name;
    uint64_t value;
  } metrics[] = {{0, ".mem.total", total},
                 {1, ".mem.used", used},
                 {2, ".mem.managed", static_cast<uint32_t>(managedPages * kPageKB)},
                 {3, ".mem.managed.used", truncatedKB(managedUsed)},
                 {4, ".mem.bytearray", truncatedKB(byteArrayBytes)},
                 {5, ".mem.bitmap", bitmapKB},
                 {13, ".mem.bitmap.source", source},
                 {9, ".mem.bitmap.cache", cache},
                 {10, ".mem.bitmap.filter", filter},
                 {11, ".mem.bitmap.image", image},
                 {12, ".mem.bitmap.data", data},
                 {14, ".mem.bitmap.display", display},
                 {8, ".mem.script", scriptKB},
                 {6, ".mem.network", networkKB},
                 {7, ".mem.network.shared", sharedKB},
                 {16, ".mem.otherinstances", othersKB},
                 {18, ".mem.telemetry.overhead", telemetryKB}};
  for (const auto& m : metrics) writeIfChanged(m.entry, m.name, m.value);
}

}  // namespace diag
