// Remote shared objects: the messages a record exchanges with its server over an RTMP connection. A message
// is a header (name, version, persistence, header word; a leading 0 in AMF3 messages) and events (type,
// u32 length, payload). Connecting sends a use event; changes go out as change and remove requests, one
// message outstanding at a time, at the send interval; the server's events change the data and become one
// change list per message. The newer world's records take part here; a legacy record ignores the messages.
#pragma once

#include <cstdint>
#include <string>

#include "legacy/object/script_atom.h"

namespace coreplayer {
class LegacyBridge;
class SharedObjectConnection;
}  // namespace coreplayer

namespace coreplayer::storage {

class SharedObjectCore;
class SharedObjectList;

// Event types of shared-object messages.
enum SharedObjectEvent : uint8_t {
  kEventUse = 1,
  kEventRelease = 2,
  kEventChangeRequest = 3,
  kEventChange = 4,
  kEventSuccess = 5,
  kEventSend = 6,
  kEventStatus = 7,
  kEventClear = 8,
  kEventRemove = 9,
  kEventRemoveRequest = 10,
  kEventUseSuccess = 11,
};

// The handler names a send event may never call (ASCII case ignored).
bool isForbiddenHandlerName(const std::string& name);
// The RTMP URI inside a text: from "rtmp://", "rtmps://" or "rtmpt://" up to its query; a later such URI
// inside that query wins. A text without one answers itself.
std::string canonicalRemoteUri(const std::string& text);

// Attaches a remote record: a record attached before is released first; a local record or no connection
// answers false; a record made for another URI reports "SharedObject.UriMismatch" and answers false.
// Otherwise the use message goes out (the name followed by "?" and the parameter when one is given).
bool connectSharedObject(SharedObjectCore& record, SharedObjectConnection* connection,
                         const std::string* parameter);
// Sends the changes waiting (without force only when the send interval has passed since the last send).
void sendSharedObjectMessage(SharedObjectCore& record, bool force);
// A send event calling the server's handler: the arguments (the handler name first) as AMF0 values. Nothing
// without an argument, without a connection or while a close waits.
void sendHandlerCall(SharedObjectCore& record, LegacyBridge& bridge, const ScriptAtom* args, int32_t argc);
// rate < 0: the frame period; 0: changes go out only at close; else 1000 / rate ms. Then a forced send.
void setSendRate(SharedObjectCore& record, double rate, double framePeriod);
// A forced send, the release message, then the record is detached.
void releaseSharedObject(SharedObjectCore& record);
// Forgets the connection; sent but unconfirmed changes wait to be sent again.
void disconnectSharedObject(SharedObjectCore& record);
// One incoming message of type 15, 16 or 19 for the records attached to the connection.
void readSharedObjectMessage(SharedObjectList& list, SharedObjectConnection* connection, uint8_t type,
                             const uint8_t* body, int32_t length);

}  // namespace coreplayer::storage
