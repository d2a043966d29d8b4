#include "media/video/stream/direct_queue.h"

#include <algorithm>

#include "media/video/stream/net_stream_core.h"

namespace coreplayer {

void DirectQueue::push(std::unique_ptr<RtmpMessage> tag) {
  if (!tag) return;
  host::CriticalSectionLock hold(lock);
  if (owner_.serverCommandOutstanding && !owner_.playStarted) return;
  lastArrival_ = owner_.now();
  const uint8_t type = tag->type();
  const int32_t kind =
      (type == 15 || type == 18 || type == 50) ? int32_t(PlaybackBuffer::kData) : streamKindOf(type);
  TagQueue& list = lists_[kind];
  // Timestamps that go back (a live source that started over) void what is queued of that kind.
  if (!list.empty() && tag->timestamp() < list.back()->timestamp()) list.clear();
  tag->next = nullptr;
  list.push_back(std::move(tag));
}

std::unique_ptr<RtmpMessage> DirectQueue::popDue(int32_t kind, uint32_t t) {
  host::CriticalSectionLock hold(lock);
  TagQueue& list = lists_[kind];
  std::unique_ptr<RtmpMessage> taken;
  while (!list.empty() && list.front()->timestamp() <= t) {
    taken = std::move(list.front());
    list.pop_front();
    if (kind != PlaybackBuffer::kVideo) break;
    const bool disposable = taken->length() && (taken->payload()[0] >> 4) == 3;
    if (!disposable || list.empty()) break;
  }
  return taken;
}

std::unique_ptr<RtmpMessage> DirectQueue::pop(int32_t kind) {
  host::CriticalSectionLock hold(lock);
  if (lists_[kind].empty()) return nullptr;
  std::unique_ptr<RtmpMessage> t = std::move(lists_[kind].front());
  lists_[kind].pop_front();
  return t;
}

void DirectQueue::clear() {
  host::CriticalSectionLock hold(lock);
  for (TagQueue& list : lists_) list.clear();
  lastArrival_ = 0;
}

uint32_t DirectQueue::bufferLength() {
  host::CriticalSectionLock hold(lock);
  return tagSpan(lists_, PlaybackBuffer::kKinds);
}

uint32_t DirectQueue::queueDuration(int32_t kind) {
  host::CriticalSectionLock hold(lock);
  return tagSpan(&lists_[kind], 1);
}

uint64_t DirectQueue::queuedBytes(int32_t kind) {
  host::CriticalSectionLock hold(lock);
  return tagBytes(lists_[kind]);
}

uint32_t DirectQueue::timeSinceArrival() {
  host::CriticalSectionLock hold(lock);
  return lastArrival_ ? owner_.now() - lastArrival_ : 0;
}

}  // namespace coreplayer
