#include "extensions/gamecenter/native/event_data.h"

#include <atomic>
#include <cstdio>

namespace gamecenter {

namespace {

// The registry, and the lock that guards creating and destroying it against producers on other threads.
std::mutex gRegistryLock;
EventData* s_pEventData = nullptr;

const char* text(const uint8_t* s) {
  return reinterpret_cast<const char*>(s);
}

}  // namespace

std::string EventData::getKeyString(VREContext ctx, const char* code, const char* level) {
  char buffer[200];
  int n = std::snprintf(buffer, sizeof buffer, "%p%s%s", ctx, code ? code : "", level ? level : "");
  if (n < 0) return std::string();
  return std::string(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

std::deque<void*>& EventData::getQueue(const std::string& key) {
  return queues_[key];
}

void EventData::push(VREContext ctx, const char* code, const char* level, void* payload) {
  std::string key = getKeyString(ctx, code, level);
  std::lock_guard<std::mutex> hold(lock_);
  getQueue(key).push_back(payload);
}

void* EventData::pop(VREContext ctx, const char* code, const char* level) {
  std::string key = getKeyString(ctx, code, level);
  std::lock_guard<std::mutex> hold(lock_);
  std::deque<void*>& queue = getQueue(key);
  if (queue.empty()) return nullptr;
  void* payload = queue.front();
  queue.pop_front();
  return payload;
}

size_t EventData::listCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return queues_.size();
}

size_t registryListCount() {
  std::lock_guard<std::mutex> hold(gRegistryLock);
  return s_pEventData ? s_pEventData->listCount() : 0;
}

}  // namespace gamecenter

using gamecenter::gRegistryLock;
using gamecenter::s_pEventData;

extern "C" void VREInitEventDataQueue(void) {
  std::lock_guard<std::mutex> hold(gRegistryLock);
  if (!s_pEventData) s_pEventData = new gamecenter::EventData();
}

// Payloads still parked are not released: their owners are the producers' kinds, which only getEventData
// knows.
extern "C" void VREDestroyEventDataQueue(void) {
  std::lock_guard<std::mutex> hold(gRegistryLock);
  delete s_pEventData;
  s_pEventData = nullptr;
}

extern "C" VREResult VREDispatchStatusEventAsyncWithData(VREContext ctx, const uint8_t* code,
                                                         const uint8_t* level, void* payload) {
  {
    std::lock_guard<std::mutex> hold(gRegistryLock);
    if (s_pEventData) s_pEventData->push(ctx, gamecenter::text(code), gamecenter::text(level), payload);
  }
  return VREDispatchStatusEventAsync(ctx, code, level);
}

extern "C" void* VREGetEventData(VREContext ctx, const uint8_t* code, const uint8_t* level) {
  std::lock_guard<std::mutex> hold(gRegistryLock);
  if (!s_pEventData) return nullptr;
  return s_pEventData->pop(ctx, gamecenter::text(code), gamecenter::text(level));
}
