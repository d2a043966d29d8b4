// MediaSampleQueue: the compressed samples of one stream waiting for decoding, oldest first, with their byte
// total; seeking takes the key frame to start from for a time and drops what lies before it. Every
// operation holds the queue's recursive lock, so the engine's threads and the player may share a queue.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/threads/critical_section.h"

namespace VexilVideo {

class MediaSample;

class MediaSampleQueue {
 public:
  MediaSampleQueue();
  ~MediaSampleQueue();
  MediaSampleQueue(const MediaSampleQueue&) = delete;
  MediaSampleQueue& operator=(const MediaSampleQueue&) = delete;

  // Takes over the caller's reference.
  void append(MediaSample* sample);
  // The oldest sample with its reference, or null.
  MediaSample* takeFirst();
  // The key frame from which decoding must start to show `time`; every sample before it is released and
  // counted in `dropped`. Null when empty.
  MediaSample* takeForTime(int64_t time, int32_t* dropped);
  // Time of the newest sample less that of the oldest; 0 when empty.
  int64_t span();
  // Releases every sample; with keepControl the first control sample (kind 11 or 12) stays as the only one.
  void clear(bool keepControl);

  int64_t totalBytes();
  bool empty();
  MediaSample* head();
  MediaSample* tail();

 private:
  struct Node {
    MediaSample* sample;
    Node* prev;
    Node* next;
  };
  Node* takeNode();
  void poolNode(Node* node);
  void unlink(Node* node);
  // Unlinks, subtracts and pools the node; answers its sample.
  MediaSample* remove(Node* node);

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  int64_t totalBytes_ = 0;
  std::vector<Node*> pool_;
  host::TMutex lock_;
};

}  // namespace VexilVideo
