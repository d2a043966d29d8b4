#include "platform/ios/player/player_faces.h"

#include <atomic>
#include <utility>

namespace ios {

namespace {
std::atomic<PlayerAppDelegate*> sharedDelegate{nullptr};
ViewAttachment& attachmentSlot() {
  static ViewAttachment attachment;
  return attachment;
}
}  // namespace

PlayerAppDelegate* PlayerAppDelegate::shared() {
  return sharedDelegate.load(std::memory_order_acquire);
}

void PlayerAppDelegate::setShared(PlayerAppDelegate* delegate) {
  sharedDelegate.store(delegate, std::memory_order_release);
}

void setViewAttachment(ViewAttachment attachment) {
  attachmentSlot() = std::move(attachment);
}

const ViewAttachment& viewAttachment() {
  return attachmentSlot();
}

}  // namespace ios
