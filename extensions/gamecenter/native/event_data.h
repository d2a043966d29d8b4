// The event-data registry: payloads parked under (context, code, level) by the producers of status events
// that carry data, taken back by getEventData when the script's listener answers the event. Payloads of one
// key come out in the order they were parked. One registry per process, between the extension's
// initialiser and finaliser; producers park from any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "platform/services/extensions/vre.h"

namespace gamecenter {

// A payload of two parts: scores with their players, or an invitation (or none) with players.
struct PayloadPair {
  void* first = nullptr;
  void* second = nullptr;
};

class EventData {
 public:
  // The key of (context, code, level): the context as a pointer, then the code and the level, at most 199
  // characters.
  static std::string getKeyString(VREContext ctx, const char* code, const char* level);

  void push(VREContext ctx, const char* code, const char* level, void* payload);
  // The oldest payload of the key, or null; a key read first gets an empty list.
  void* pop(VREContext ctx, const char* code, const char* level);
  size_t listCount() const;

 private:
  std::deque<void*>& getQueue(const std::string& key);

  mutable std::mutex lock_;
  std::map<std::string, std::deque<void*>> queues_;
};

// The number of lists of the registry (0 without one): a read of a new key adds one.
size_t registryListCount();

}  // namespace gamecenter

extern "C" {
void VREInitEventDataQueue(void);
void VREDestroyEventDataQueue(void);
// Parks the payload (when a registry exists), then posts the status event; the poster's answer.
VREResult VREDispatchStatusEventAsyncWithData(VREContext ctx, const uint8_t* code, const uint8_t* level,
                                              void* payload);
// The oldest payload parked under the key, or null (also when no registry exists).
void* VREGetEventData(VREContext ctx, const uint8_t* code, const uint8_t* level);
}
