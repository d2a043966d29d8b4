// RtmpMessageList: a singly linked list of RtmpMessages through their `next` links, oldest first, that owns
// what it holds. It keeps its tail and its length, so appends and the limit checks of the message queues take
// constant time. Not locked: its owner guards it.
#pragma once

#include <cstdint>
#include <memory>

#include "net/rtmp/rtmp_message.h"

namespace coreplayer {

class RtmpMessageList {
 public:
  RtmpMessageList() = default;
  ~RtmpMessageList() { clear(); }
  RtmpMessageList(const RtmpMessageList&) = delete;
  RtmpMessageList& operator=(const RtmpMessageList&) = delete;

  void append(std::unique_ptr<RtmpMessage> message);
  std::unique_ptr<RtmpMessage> takeFirst();
  // The first message that `match` accepts, unlinked; null when there is none.
  template <typename Match>
  std::unique_ptr<RtmpMessage> takeFirstWhere(Match&& match) {
    RtmpMessage* previous = nullptr;
    for (RtmpMessage* m = head_; m; previous = m, m = m->next) {
      if (match(*m)) return unlink(previous, m);
    }
    return nullptr;
  }
  template <typename Visit>
  void forEach(Visit&& visit) {
    for (RtmpMessage* m = head_; m; m = m->next) visit(*m);
  }
  // Releases every message.
  void clear();

  bool empty() const { return head_ == nullptr; }
  int32_t size() const { return size_; }
  // The payload lengths of the messages held, together (a message's length does not change while listed).
  uint64_t bytes() const { return bytes_; }
  const RtmpMessage* first() const { return head_; }

 private:
  std::unique_ptr<RtmpMessage> unlink(RtmpMessage* previous, RtmpMessage* message);

  RtmpMessage* head_ = nullptr;
  RtmpMessage* tail_ = nullptr;
  int32_t size_ = 0;
  uint64_t bytes_ = 0;
};

}  // namespace coreplayer
