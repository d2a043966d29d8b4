// Fuzzes what a server sends a connected NetConnection: the input is a list of records (a kind byte, a
// 16-bit length, the payload): AMF0 commands (type 20), AMF3 commands (type 17), user control events to the
// transport, shared-object messages (19 and 16), status records and status texts from another thread, put
// into the connection of a legacy NetConnection object in a test player whose connect was answered, with a
// client method, two responders waiting and a recording stream of id 1. The service pass runs after every
// fourth record and at the end. Nothing may crash, hang or grow without bound; the connection ends within its
// list and is destroyed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "legacy/object/script_object.h"
#include "net/rtmp/connection/net_connection.h"
#include "net/rtmp/rtmp_event.h"
#include "net/rtmp/rtmp_protocol.h"
#include "player/core/legacy/legacy_bridge.h"
#include "tests/net/rtmp/connection_fuzz_world.h"
#include "tests/net/rtmp/recording_stream_channel.h"

using namespace coreplayer;

namespace {

void commandsCheck(bool ok) {
  if (!ok) std::abort();
}

void commandsClientMethod(NativeCallInfo& call) {
  call.result = call.argc > 0 ? call.args[0] : kNullValue;
}
void commandsIgnore(NativeCallInfo&) {}

}  // namespace

// The player lives for the whole run and is never torn down.
extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static rtmptest::FuzzPlayer& w = *new rtmptest::FuzzPlayer;
  if (size > 1 << 16) return 0;
  CorePlayer* p = w.p;
  p->enter([&] {
    ScriptObject* nc = rtmptest::newFuzzConnection(p, &commandsIgnore, &commandsClientMethod);
    NetConnectionList* list = NetConnectionList::of(p);
    NetConnection* c = list->add(std::make_unique<NetConnection>(*list, nc));
    c->nextTransactionId = 2;
    c->capabilities = size > 0 ? data[0] : 0;
    // Two calls wait for answers (transactions 2 and 3).
    rtmptest::callWithResponder(p, nc, &commandsIgnore);
    rtmptest::RecordingStreamChannel stream(c);
    stream.id = 1;
    stream.buffered = true;
    c->streams().add(&stream);
    c->io()->allowAppendEndTruncation(size > 0 && (data[0] & 0x20));

    size_t at = size > 0 ? 1 : 0;
    int records = 0;
    while (at + 3 <= size && list->contains(c)) {
      const uint8_t kind = data[at];
      const size_t length = std::min<size_t>(size_t(data[at + 1] << 8 | data[at + 2]), size - at - 3);
      const uint8_t* payload = data + at + 3;
      at += 3 + length;
      switch (kind & 3) {
        case 0:
        case 1: {
          std::unique_ptr<RtmpMessage> m = RtmpMessage::create(uint32_t(length));
          m->append(payload, uint32_t(length));
          m->setType((kind & 3) == 0 ? rtmp::kCommandAmf0 : rtmp::kCommandAmf3);
          m->setLengthField(m->length());
          c->commandQueue().pushIncoming(std::move(m));
          break;
        }
        case 2: {
          std::unique_ptr<RtmpMessage> m = RtmpMessage::create(uint32_t(length));
          m->append(payload, uint32_t(length));
          m->setType(rtmp::kUserControl);
          m->setLengthField(m->length());
          RtmpEvent event;
          event.number = rtmp::kEventUserControl;
          event.message = m.get();
          c->io()->onProtocolEvent(event);
          break;
        }
        default:
          if (kind & 16) {
            // A status record of any kind, for the stream or none, naming a value or not.
            auto r = std::make_unique<StatusRecord>();
            r->kind = length > 0 ? payload[0] % 16 : StatusRecord::kConnectionStatus;
            r->stream = (kind & 32) ? &stream : nullptr;
            r->connection = c;
            r->code = VexilString(std::string(reinterpret_cast<const char*>(payload), length).c_str());
            r->level = VexilString((kind & 64) ? "error" : "status");
            r->valueName = StatusRecord::ValueName(length > 1 ? payload[1] % 3 : 0);
            r->valueId = length > 2 ? payload[2] : 0;
            c->statusFifo().push(std::move(r));
          } else if (kind & 4) {
            c->postPendingStatus(std::string(reinterpret_cast<const char*>(payload), length).c_str());
          } else {
            std::unique_ptr<RtmpMessage> m = RtmpMessage::create(uint32_t(length));
            m->append(payload, uint32_t(length));
            m->setType((kind & 8) ? kSharedObjectMessageAmf3 : kSharedObjectMessageAmf0);
            m->setLengthField(m->length());
            c->commandQueue().pushIncoming(std::move(m));
          }
          break;
      }
      if (++records % 4 == 0) list->service();
    }
    for (int pass = 0; pass < 4 && list->contains(c); pass++) list->service();
    // Whatever the server sent, nothing a service pass takes is left behind unbounded.
    if (list->contains(c)) {
      commandsCheck(c->pendingCalls().size() <= 2 + size);
      c->streams().remove(&stream);
      list->destroy(c);
    }
    list->pollTransport();
    commandsCheck(list->connections().empty());
    p->getGlobalObject(true)->removeOwn(p->internName("nc"), true);
  });
  p->gc->collect(false);
  return 0;
}
