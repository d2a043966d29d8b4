// The process's installed feeds.
#include "platform/host/devices/sensor_feeds.h"

#include <atomic>

namespace host {

namespace {
std::atomic<MotionFeed*> installedMotion{nullptr};
std::atomic<LocationFeed*> installedLocation{nullptr};
}  // namespace

MotionFeed* motionFeed() {
  return installedMotion.load(std::memory_order_acquire);
}

void setMotionFeed(MotionFeed* feed) {
  installedMotion.store(feed, std::memory_order_release);
}

LocationFeed* locationFeed() {
  return installedLocation.load(std::memory_order_acquire);
}

void setLocationFeed(LocationFeed* feed) {
  installedLocation.store(feed, std::memory_order_release);
}

}  // namespace host
