// What a remote shared object needs of the RTMP connection it is attached to (the connection implements
// it; tests fake it), and the two entries through which the RTMP layer hands shared-object messages to
// storage: storage registers them, so net/rtmp never depends on storage.
#pragma once

#include <cstdint>
#include <string>

namespace coreplayer {

class CorePlayer;
class ScriptObject;

// The RTMP message types of shared-object messages: AMF3 (the body starts with a 0 byte) and AMF0.
inline constexpr uint8_t kSharedObjectMessageAmf3 = 16;
inline constexpr uint8_t kSharedObjectMessageAmf0 = 19;

class SharedObjectConnection {
 public:
  virtual ~SharedObjectConnection() = default;
  // The URI the connection was made to.
  virtual std::string uri() const = 0;
  // The connection's object encoding: 0 or 3.
  virtual uint32_t objectEncoding() const = 0;
  // Sends one message of the type with the body on the connection's stream, stamped with the time (ms).
  virtual bool sendMessage(uint8_t type, const uint8_t* body, int32_t length, uint32_t time) = 0;
};

struct SharedObjectMessageHandlers {
  // Every incoming shared-object message (types 15, 16 and 19) of the connection.
  void (*read)(CorePlayer* player, SharedObjectConnection* connection, uint8_t type, const uint8_t* body,
               int32_t length) = nullptr;
  // The connection closed: every record attached to it is detached.
  void (*disconnect)(CorePlayer* player, SharedObjectConnection* connection) = nullptr;
};

void setSharedObjectMessageHandlers(const SharedObjectMessageHandlers& handlers);
const SharedObjectMessageHandlers& sharedObjectMessageHandlers();

// The connection that a legacy NetConnection object stands for, or null (the connection layer registers
// the lookup, so storage never depends on it): a SharedObject's connect attaches its record to it.
using SharedObjectConnectionLookup = SharedObjectConnection* (*)(ScriptObject* netConnection);
void setSharedObjectConnectionLookup(SharedObjectConnectionLookup lookup);
SharedObjectConnection* sharedObjectConnectionOf(ScriptObject* netConnection);

}  // namespace coreplayer
