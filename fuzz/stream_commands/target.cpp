// Fuzzes the commands that arrive for a stream: the input is a list of records (a flag byte, a 16-bit
// length, the payload), each a command message of type 20, or of type 17 (its payload as given), handed to
// a stream core whose legacy object has a client handler and whose connection has responders waiting; the
// flag's bits also switch the connection's object encoding between 0 and 3 and register a responder. The
// stream's answers are taken off its data flow after each record. Nothing may crash, hang or grow without
// bound, and once the stream is gone no message may be left.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz/byte_input.h"
#include "fuzz/null_connection_world.h"
#include "legacy/object/script_object.h"
#include "media/video/stream/net_stream_core.h"
#include "net/rtmp/rtmp_protocol.h"
#include "player/core/legacy/legacy_bridge.h"

using namespace coreplayer;

namespace {

void clientHandler(NativeCallInfo& call) {
  call.result = call.argc > 0 ? call.args[0] : kNullValue;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* w = new tarro::fuzzing::NullConnectionWorld();
  const int64_t messagesBefore = RtmpMessage::totalBytes();
  tarro::fuzzing::ByteInput in(data, size);
  w->p->enter([&] {
    // The stream's connection answers as a server connection would; it is a null one again afterwards.
    w->connection->nullConnection = false;
    LegacyBridge& bridge = *w->p->legacyBridge();
    ScriptObject* object = bridge.createScriptObject();
    w->p->getGlobalObject(true)->setSlot(w->p->internName("ns"), objectAtom(object), 0);
    object->setSlot(w->p->internName("onCue"), objectAtom(bridge.newNativeFunction(&clientHandler, 0)), 0);
    ScriptObject* responder = bridge.createScriptObject();
    w->p->getGlobalObject(true)->setSlot(w->p->internName("responder"), objectAtom(responder), 0);
    responder->setSlot(w->p->internName("onResult"), objectAtom(bridge.newNativeFunction(&clientHandler, 0)),
                       0);
    // The legacy object holds the core from here on; its destruction frees it.
    NetStreamCore* stream = new NetStreamCore(w->p, w->connection, nullptr);
    stream->bindScriptObject(object);
    stream->setStreamId(1);
    std::vector<int32_t> waiting;
    int32_t records = 0;
    while (!in.empty() && records++ < 256) {
      const uint8_t flags = in.byte();
      const uint32_t length = (uint32_t(in.byte()) << 8 | in.byte()) % 4096;
      std::vector<uint8_t> payload;
      for (uint32_t i = 0; i < length && !in.empty(); i++) payload.push_back(in.byte());
      w->connection->setScriptOwnerEncoding((flags & 0x40) ? 3 : 0);
      if (flags & 0x20) waiting.push_back(w->connection->registerCall(responder));
      auto m = RtmpMessage::create(uint32_t(payload.size()));
      if (!m) continue;
      m->setType((flags & 1) ? rtmp::kCommandAmf3 : rtmp::kCommandAmf0);
      m->setStreamId(1);
      if (!payload.empty()) m->append(payload.data(), uint32_t(payload.size()));
      stream->runQueuedCommand(std::move(m));
      uint32_t streamId = 0, timestamp = 0;
      while (stream->queue(NetStreamChannel::kData).pullMessage(2, &streamId, &timestamp)) {
      }
    }
    object->destroy();
    // The connection lives on: what this input left waiting goes.
    for (int32_t id : waiting) w->connection->takeResponder(id);
    w->connection->nullConnection = true;
  });
  if (RtmpMessage::totalBytes() != messagesBefore) std::abort();
  return 0;
}
