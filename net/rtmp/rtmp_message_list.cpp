// The owning message list's links.
#include "net/rtmp/rtmp_message_list.h"

namespace coreplayer {

void RtmpMessageList::append(std::unique_ptr<RtmpMessage> message) {
  if (!message) return;
  RtmpMessage* m = message.release();
  m->next = nullptr;
  if (tail_)
    tail_->next = m;
  else
    head_ = m;
  tail_ = m;
  size_++;
  bytes_ += m->length();
}

std::unique_ptr<RtmpMessage> RtmpMessageList::takeFirst() {
  return head_ ? unlink(nullptr, head_) : nullptr;
}

std::unique_ptr<RtmpMessage> RtmpMessageList::unlink(RtmpMessage* previous, RtmpMessage* message) {
  if (previous)
    previous->next = message->next;
  else
    head_ = message->next;
  if (tail_ == message) tail_ = previous;
  message->next = nullptr;
  size_--;
  bytes_ -= message->length();
  return std::unique_ptr<RtmpMessage>(message);
}

void RtmpMessageList::clear() {
  while (head_) takeFirst();
}

}  // namespace coreplayer
