// The sender's scheduling half: registration and removal of outgoing chunk streams, the two control queues
// and the weighted fair pick. Every chunk is a pick of its own; a stream's score is its share of the last 100
// picks over its share of the total weight, so a stream that has not sent lately wins over every one that
// has, and beyond that the link is shared by weight, chunk by chunk.
#include <algorithm>

#include "net/rtmp/rtmp_sender.h"

namespace coreplayer {

std::unique_ptr<RtmpMessage> RtmpSender::ControlSource::pullMessage(int32_t, uint32_t* streamId,
                                                                    uint32_t* timestamp) {
  host::CriticalSectionLock hold(sender_.lock_);
  std::unique_ptr<RtmpMessage> next = sender_.controlQueue_.takeFirst();
  if (!next) next = sender_.userControlQueue_.takeFirst();
  if (next) {
    *streamId = next->streamId();
    *timestamp = next->timestamp();
  }
  return next;
}

RtmpChunkStream* RtmpSender::addChunkStream(std::unique_ptr<RtmpChunkStream> stream, int32_t weight,
                                            int32_t sourceClass) {
  if (!stream) return nullptr;
  host::CriticalSectionLock hold(lock_);
  stream->weight = weight;
  stream->sourceClass = sourceClass;
  RtmpChunkStream* added = stream.get();
  if (stream->id == rtmp::kControlChunkStream) {
    chunkStreams_.insert(chunkStreams_.begin(), std::move(stream));
  } else {
    // The list is in ascending id order: the first gap at 3 or above is the smallest free id.
    int32_t id = rtmp::kFirstFreeChunkStream;
    auto at = chunkStreams_.begin();
    for (; at != chunkStreams_.end(); ++at) {
      if ((*at)->id < id) continue;
      if ((*at)->id > id) break;
      id++;
    }
    stream->id = id;
    chunkStreams_.insert(at, std::move(stream));
  }
  totalWeight_ += weight;
  resetCounts();
  return added;
}

void RtmpSender::markClosing(RtmpChunkStream* stream) {
  host::CriticalSectionLock hold(lock_);
  if (stream) stream->closing = true;
}

void RtmpSender::queueControl(std::unique_ptr<RtmpMessage> message) {
  host::CriticalSectionLock hold(lock_);
  controlQueue_.append(std::move(message));
}

void RtmpSender::queueUserControl(const uint8_t* bytes, uint32_t n) {
  std::unique_ptr<RtmpMessage> message = RtmpMessage::create(n);
  if (!message || !message->append(bytes, n)) return;
  message->setType(rtmp::kUserControl);
  host::CriticalSectionLock hold(lock_);
  userControlQueue_.append(std::move(message));
}

void RtmpSender::clearQueues() {
  host::CriticalSectionLock hold(lock_);
  current_ = nullptr;
  controlQueue_.clear();
  userControlQueue_.clear();
  resetCounts();
}

void RtmpSender::resetCounts() {
  for (auto& s : chunkStreams_) s->count = 0;
  std::fill(std::begin(ring_), std::end(ring_), 0);
  ringPos_ = 0;
}

void RtmpSender::removeClosedStreams() {
  bool removed = false;
  for (auto it = chunkStreams_.begin(); it != chunkStreams_.end();) {
    RtmpChunkStream& s = **it;
    if (!s.closing) {
      ++it;
      continue;
    }
    // The peer holds the first chunks of that message: tell it to drop them before this id is used again.
    if (s.message) queueU32Control(rtmp::kAbortMessage, uint32_t(s.id));
    totalWeight_ -= s.weight;
    if (current_ == &s) current_ = nullptr;
    it = chunkStreams_.erase(it);
    removed = true;
  }
  if (removed) resetCounts();
}

RtmpChunkStream* RtmpSender::pickChunkStream(bool* fresh) {
  host::CriticalSectionLock hold(lock_);
  bool pulled = false;
  removeClosedStreams();
  for (auto& s : chunkStreams_) s->skip = false;
  // The pick of 100 picks ago leaves the window as this one enters it, so the counts the choice reads are
  // those of the window the chosen chunk will be part of: a stream of weight 10 beside one of 1000 then sends
  // one chunk in every run of 100, not one in 101.
  RtmpChunkStream* expiring = nullptr;
  if (const int32_t expired = ring_[ringPos_]) {
    for (auto& s : chunkStreams_) {
      if (s->id == expired) {
        expiring = s.get();
        break;
      }
    }
  }
  if (expiring) expiring->count--;
  RtmpChunkStream* taken = nullptr;
  while (!taken) {
    RtmpChunkStream* best = nullptr;
    float bestScore = 0;
    for (auto& s : chunkStreams_) {
      if (s->skip) continue;
      const float score = float(s->count) / (float(s->weight) / float(totalWeight_));
      if (!best || score < bestScore) {
        best = s.get();
        bestScore = score;
      }
    }
    if (!best) break;
    if (best->message) {
      taken = best;
      break;
    }
    if (!best->closing) {
      best->message = best->pull();
      if (best->message) {
        pulled = true;
        best->pulledTimestamp -= baseTime_;
        taken = best;
        break;
      }
    }
    best->skip = true;
  }
  if (fresh) *fresh = pulled;
  if (!taken) {
    // No pick: the window did not move.
    if (expiring) expiring->count++;
    return nullptr;
  }
  taken->count++;
  ring_[ringPos_] = taken->id;
  ringPos_ = (ringPos_ + 1) % rtmp::kPickRingSize;
  return taken;
}

std::unique_ptr<RtmpMessage> RtmpSender::takeWholeMessage(void** flowContext) {
  host::CriticalSectionLock hold(lock_);
  if (flowContext) *flowContext = nullptr;
  bool fresh = false;
  RtmpChunkStream* s = pickChunkStream(&fresh);
  if (!s || !fresh) return nullptr;
  current_ = nullptr;
  if (flowContext && s->source()) *flowContext = s->source()->flowContext();
  return std::move(s->message);
}

}  // namespace coreplayer
