// VREDispatchStatusEventAsync: the one VRE function for any thread. It takes the reduced entry a worker
// thread takes (the entry lock only to decide and push its entry record, then a deferred-free scope), never
// the player's full entry: the caller may be a platform queue while the player thread is busy. The record
// is found in the registry, and the message crosses through the player's queue under the record's request
// id, so a message for a context disposed in between is released undelivered.
#include <cstring>

#include "platform/services/extensions/extension_native_context.h"
#include "platform/services/extensions/vre.h"
#include "vm/gc/enter_frame.h"

extern "C" VREResult VREDispatchStatusEventAsync(VREContext ctx, const uint8_t* code, const uint8_t* level) {
  if (!ctx || !code || !level) return VRE_INVALID_ARGUMENT;
  const char* codeText = reinterpret_cast<const char*>(code);
  const char* levelText = reinterpret_cast<const char*>(level);
  const size_t codeLength = std::strlen(codeText);
  const size_t levelLength = std::strlen(levelText);
  bool posted = false;
  const bool entered = QZgc::runEntry([&] {
    coreplayer::CorePlayer* player = nullptr;
    int64_t id = 0;
    if (!coreplayer::ExtensionContextRegistry::lookup(ctx, &player, &id) || !player) return;
    auto* message = new coreplayer::ExtensionStatusEventMessage(codeText, codeLength, levelText, levelLength);
    coreplayer::NetworkASync::postMessageIfAlive(message, player, id);
    posted = true;
  });
  return entered && posted ? VRE_OK : VRE_INVALID_ARGUMENT;
}
