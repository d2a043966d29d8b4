// The commands a stream of a server connection sends: the name, the transaction id, null and the arguments
// on the stream's data flow, as type 20 in the connection's encoding 0 or as type 17 after a zero byte in
// encoding 3; a responder gets the connection's call counter; a null connection's stream sends nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/video/stream/method_dispatch.h"
#include "media/video/stream/net_stream_core.h"
#include "net/rtmp/rtmp_protocol.h"
#include "player/core/legacy/legacy_bridge.h"
#include "tests/media/video/stream/stream_fixture.h"
#include "tests/net/rtmp/amf0_bytes.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
using Bytes = std::vector<uint8_t>;

using rtmptest::amfNumber;
using rtmptest::amfString;
using rtmptest::kAmfNull;

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) rtmptest::append(out, p);
  return out;
}

class StreamCommands : public StreamTest {
 protected:
  // The call "play" of the stream with the responder (or null) and the clip's name, start and length.
  bool sendPlay(NetStreamCore* s, ScriptAtom responder) {
    LegacyBridge& bridge = *p->legacyBridge();
    ScriptAtom args[] = {kNullValue,
                         bridge.cstringToNameAtom("play", 10),
                         responder,
                         bridge.cstringToNameAtom("clip", 10),
                         numberAtom(p->gc, 1500),
                         numberAtom(p->gc, 2000)};
    NativeCallInfo call{};
    call.player = p;
    call.args = args;
    call.argc = 6;
    return s->sendCommand(call);
  }
  // The next message of the stream's data flow.
  static std::unique_ptr<RtmpMessage> sent(NetStreamCore* s, uint32_t* streamId) {
    uint32_t timestamp = 0;
    return s->queue(NetStreamChannel::kData).pullMessage(2, streamId, &timestamp);
  }
};

TEST_F(StreamCommands, ACommandIsItsNameIdNullAndArgumentsInTheConnectionsEncoding) {
  const Bytes values = concat(
      {amfString("play"), amfNumber(0), kAmfNull, amfString("clip"), amfNumber(1500), amfNumber(2000)});
  struct Case {
    uint32_t encoding;
    uint8_t type;
    Bytes payload;
  };
  for (const Case& c :
       {Case{0, rtmp::kCommandAmf0, values}, Case{3, rtmp::kCommandAmf3, concat({{0}, values})}}) {
    p->enter([&] {
      RecordingStreamCore* s = stream(false);
      connections.back()->setScriptOwnerEncoding(c.encoding);
      s->setStreamId(1);
      ASSERT_TRUE(sendPlay(s, kNullValue));
      uint32_t streamId = 0;
      std::unique_ptr<RtmpMessage> m = sent(s, &streamId);
      ASSERT_NE(m, nullptr) << "encoding " << c.encoding;
      EXPECT_EQ(m->type(), c.type);
      EXPECT_EQ(streamId, 1u);
      EXPECT_EQ(Bytes(m->payload(), m->payload() + m->length()), c.payload);
      EXPECT_EQ(sent(s, &streamId), nullptr) << "one message";
    });
  }
}

// A responder waits on the connection for the id sent: the call counter before its advance.
TEST_F(StreamCommands, AResponderGetsTheConnectionsCallCounter) {
  p->enter([&] {
    RecordingStreamCore* s = stream(false);
    s->setStreamId(1);
    RecordingConnection* nc = connections.back().get();
    nc->nextTransactionId = 7;
    ScriptObject* responder = p->legacyBridge()->createScriptObject();
    p->getGlobalObject(true)->setSlot(p->internName("responder"), objectAtom(responder), 0);
    ASSERT_TRUE(sendPlay(s, objectAtom(responder)));
    uint32_t streamId = 0;
    std::unique_ptr<RtmpMessage> m = sent(s, &streamId);
    ASSERT_NE(m, nullptr);
    const Bytes id = amfNumber(7);
    EXPECT_EQ(Bytes(m->payload() + 7, m->payload() + 16), id) << "after the name";
    EXPECT_EQ(nc->nextTransactionId, 8);
    ASSERT_EQ(nc->pendingCalls().size(), 1u);
    EXPECT_EQ(nc->pendingCalls()[0].responder, responder);
    EXPECT_EQ(nc->pendingCalls()[0].transactionId, 7);
  });
}

TEST_F(StreamCommands, ANullConnectionsStreamSendsNoCommand) {
  p->enter([&] {
    RecordingStreamCore* s = stream(true);
    EXPECT_FALSE(sendPlay(s, kNullValue));
  });
}

}  // namespace
}  // namespace tarro::testing
