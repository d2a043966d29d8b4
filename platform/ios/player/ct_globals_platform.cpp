#include "platform/ios/player/ct_globals_platform.h"

#include <atomic>

#include "platform/host/time_base.h"

namespace ios {

namespace {

std::atomic<CTGlobalsPlatform*> gCurrent{nullptr};
thread_local void* tSlots[2] = {nullptr, nullptr};

}  // namespace

CTGlobalsPlatform::CTGlobalsPlatform(host::CTGlobals& globals) : globals_(globals) {}

CTGlobalsPlatform::~CTGlobalsPlatform() {
  shutdownPlatform();
}

bool CTGlobalsPlatform::initPlatform() {
  if (initialised_) return true;
  gCurrent.store(this);
  host::initTimeBase();
  globals_.acquire();
  initialised_ = true;
  return first_.init() == 0 && second_.init() == 0;
}

void CTGlobalsPlatform::shutdownPlatform() {
  if (!initialised_) return;
  initialised_ = false;
  CTGlobalsPlatform* self = this;
  gCurrent.compare_exchange_strong(self, nullptr);
  first_.destroy();
  second_.destroy();
  globals_.release();
}

CTGlobalsPlatform* CTGlobalsPlatform::current() {
  return gCurrent.load();
}

void*& CTGlobalsPlatform::threadSlot(int index) {
  return tSlots[index & 1];
}

}  // namespace ios
