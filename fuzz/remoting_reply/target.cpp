// Fuzzes the reply of a remoting gateway: the input's first byte picks the connection (bit 0: bound to a
// script owner, bit 1: the owner's encoding 3, bit 2: the batch was closed), the rest is the reply as
// `processReply` reads it, for a legacy NetConnection object of a test player connected to a gateway URL,
// with a client method, an onStatus handler and two responders waiting (numbers 1 and 2). Nothing may crash,
// hang or grow without bound; the connection is destroyed at the end.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "legacy/object/script_object.h"
#include "net/rtmp/connection/net_connection.h"
#include "net/rtmp/connection/remoting_batch.h"
#include "net/rtmp/legacy_amf0_serializer.h"
#include "player/core/legacy/legacy_bridge.h"
#include "tests/net/rtmp/connection_fuzz_world.h"

using namespace coreplayer;

namespace {

void replyIgnore(NativeCallInfo&) {}

// A script owner without a script world: every delivery is taken, the codec is plain AMF0.
class ReplyOwner final : public NetConnectionScriptOwner {
 public:
  explicit ReplyOwner(CorePlayer* p) : p_(p) {}
  korvex::ScriptObject* ownerObject() override { return nullptr; }
  uint32_t objectEncoding() override { return encoding; }
  double httpIdleTimeoutMs() override { return 0; }
  bool postStatus(const char*, const char*, const char*, const char*, const ScriptAtom*) override {
    return false;
  }
  bool callClientMethod(const char*, const ScriptAtom*, int32_t, ScriptAtom* result) override {
    if (result) *result = kUndefinedValue;
    return true;
  }
  bool clientHas(const char* name) override { return name[0] != 0 && name[0] != 'x'; }
  bool deliverToResponder(ScriptObject*, bool, ScriptAtom, bool* ran) override {
    *ran = true;
    return true;
  }
  std::unique_ptr<LegacyAmf0Serializer> valueWriter(bool strictArrays, bool) override {
    return std::make_unique<LegacyAmf0Serializer>(*p_->legacyBridge(), strictArrays);
  }
  std::unique_ptr<LegacyAmf0Serializer> valueReader(const uint8_t* bytes, int32_t length) override {
    return std::make_unique<LegacyAmf0Serializer>(*p_->legacyBridge(), bytes, length, false);
  }
  void connectionDetached(NetConnection*) override {}
  uint32_t encoding = 0;

 private:
  CorePlayer* p_;
};

}  // namespace

// The player lives for the whole run and is never torn down.
extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static rtmptest::FuzzPlayer& w = *new rtmptest::FuzzPlayer;
  if (size < 1 || size > 1 << 16) return 0;
  CorePlayer* p = w.p;
  p->enter([&] {
    ScriptObject* nc = rtmptest::newFuzzConnection(p, &replyIgnore, &replyIgnore);
    ReplyOwner owner(p);
    owner.encoding = (data[0] & 2) ? 3 : 0;
    NetConnectionList* list = NetConnectionList::of(p);
    NetConnection* c = list->add(std::make_unique<NetConnection>(*list, nc));
    if (data[0] & 1) c->bindScriptOwner(&owner);
    c->remoting = true;
    c->gatewayUrl = "http://127.0.0.1:9/gateway";
    rtmptest::callWithResponder(p, nc, &replyIgnore);
    RemotingBatch* batch = c->openBatch();
    if (batch && (data[0] & 4)) batch->close();
    if (batch && c->ownsBatch(batch)) batch->processReply(data + 1, size - 1);
    list->destroy(c);
  });
  return 0;
}
