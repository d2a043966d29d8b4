#include "media/video/decode/media_sample_queue.h"

#include "media/video/decode/media_sample.h"

namespace VexilVideo {

MediaSampleQueue::MediaSampleQueue() {
  pool_.reserve(8);
}

MediaSampleQueue::~MediaSampleQueue() {
  clear(false);
  for (Node* node : pool_) delete node;
}

MediaSampleQueue::Node* MediaSampleQueue::takeNode() {
  if (pool_.empty()) return new Node{};
  Node* node = pool_.back();
  pool_.pop_back();
  return node;
}

void MediaSampleQueue::poolNode(Node* node) {
  *node = Node{};
  pool_.push_back(node);
}

void MediaSampleQueue::unlink(Node* node) {
  (node->prev ? node->prev->next : head_) = node->next;
  (node->next ? node->next->prev : tail_) = node->prev;
}

MediaSample* MediaSampleQueue::remove(Node* node) {
  MediaSample* sample = node->sample;
  unlink(node);
  totalBytes_ -= sample->size;
  poolNode(node);
  return sample;
}

void MediaSampleQueue::append(MediaSample* sample) {
  if (!sample) return;
  host::CriticalSectionLock hold(lock_);
  Node* node = takeNode();
  node->sample = sample;
  node->prev = tail_;
  (tail_ ? tail_->next : head_) = node;
  tail_ = node;
  totalBytes_ += sample->size;
}

MediaSample* MediaSampleQueue::takeFirst() {
  host::CriticalSectionLock hold(lock_);
  return head_ ? remove(head_) : nullptr;
}

MediaSample* MediaSampleQueue::takeForTime(int64_t time, int32_t* dropped) {
  host::CriticalSectionLock hold(lock_);
  if (dropped) *dropped = 0;
  if (!head_) return nullptr;
  Node* chosen = head_;
  while (chosen->sample->frameType != MediaSample::kFrameGeneratedKey &&
         chosen->sample->presentationTime() < time && chosen->next)
    chosen = chosen->next;
  if (chosen->sample->presentationTime() > time && chosen->prev) chosen = chosen->prev;
  if (chosen->sample->frameType != MediaSample::kFrameGeneratedKey)
    while (chosen->prev && chosen->sample->frameType != MediaSample::kFrameKey) chosen = chosen->prev;
  while (head_ != chosen) {
    remove(head_)->release();
    if (dropped) ++*dropped;
  }
  return remove(chosen);
}

int64_t MediaSampleQueue::span() {
  host::CriticalSectionLock hold(lock_);
  return head_ ? tail_->sample->time - head_->sample->time : 0;
}

void MediaSampleQueue::clear(bool keepControl) {
  host::CriticalSectionLock hold(lock_);
  Node* kept = nullptr;
  for (Node* node = head_; node;) {
    Node* next = node->next;
    const int32_t kind = node->sample->kind;
    if (keepControl && !kept &&
        (kind == MediaSample::kKindAudioFormat || kind == MediaSample::kKindVideoCodec))
      kept = node;
    else
      remove(node)->release();
    node = next;
  }
}

int64_t MediaSampleQueue::totalBytes() {
  host::CriticalSectionLock hold(lock_);
  return totalBytes_;
}

bool MediaSampleQueue::empty() {
  host::CriticalSectionLock hold(lock_);
  return head_ == nullptr;
}

MediaSample* MediaSampleQueue::head() {
  host::CriticalSectionLock hold(lock_);
  return head_ ? head_->sample : nullptr;
}

MediaSample* MediaSampleQueue::tail() {
  host::CriticalSectionLock hold(lock_);
  return tail_ ? tail_->sample : nullptr;
}

}  // namespace VexilVideo
