// Fuzzes the shared-object messages of a server: the first byte picks the message type (AMF3 16 or AMF0
// 19) and the object encoding of the connection and the object, the rest is the message body, read for a
// record "room" attached to the connection with changes pending in every state. The record's changes are
// then sent back, so values the server put into the data are written again. Nothing may crash, hang or
// allocate without bound; a damaged message applies a prefix of its events.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/shared_object_world.h"
#include "net/rtmp/shared_object_connection.h"
#include "storage/sharedobject/shared_object_remote.h"

namespace {

class QuietConnection : public coreplayer::SharedObjectConnection {
 public:
  std::string uri() const override { return "rtmp://media.test/room"; }
  uint32_t objectEncoding() const override { return encoding; }
  bool sendMessage(uint8_t, const uint8_t*, int32_t, uint32_t) override { return true; }
  uint32_t encoding = 0;
};

}  // namespace

extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tarro::fuzzing::SharedObjectFuzzWorld& w = *new tarro::fuzzing::SharedObjectFuzzWorld;
  static QuietConnection& connection = *new QuietConnection;
  if (size < 1 || size > 1 << 16) return 0;
  const uint8_t type =
      (data[0] & 1) ? coreplayer::kSharedObjectMessageAmf3 : coreplayer::kSharedObjectMessageAmf0;
  connection.encoding = (data[0] & 2) ? 3 : 0;
  korvex::ExceptionFrame frame(w.core.get(), korvex::ExceptionFrame::kHandle);
  auto* record = new coreplayer::storage::SharedObjectCoreAS3(w.list, *w.owner);
  try {
    w.reset(connection.encoding);
    w.owner->pending = {{"a", 1}, {"b", 2}, {"c", 3}};
    record->name = "room";
    record->remoteUri = connection.uri();
    record->flags = coreplayer::storage::kSharedPersistentServer;
    w.list.add(record);
    coreplayer::storage::connectSharedObject(*record, &connection, nullptr);
    record->connecting = (data[0] & 4) != 0;
    record->awaitingAck = false;
    coreplayer::storage::readSharedObjectMessage(w.list, &connection, type, data + 1, int32_t(size - 1));
    record->needsSync = true;
    record->awaitingAck = false;
    coreplayer::storage::sendSharedObjectMessage(*record, true);
    frame.endTry();
  } catch (const korvex::ScriptThrow&) {
    frame.beginCatch();
  }
  delete record;
  w.core->clearInterrupt();
  w.gc->collect(false);
  return 0;
}
