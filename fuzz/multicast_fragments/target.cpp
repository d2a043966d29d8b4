// Fuzzes multicast streams with what neighbours may send: in a joined two-member test world, member 0
// publishes a stream that member 1 subscribes to; the input is a run of records (one selector byte, one
// length byte, bytes) handed to either side's neighbour state as a control message (availability, push
// subscription, low mark, fetch) or a data-flow fragment, injected into the subscriber as a fragment that
// arrived elsewhere, or read as a parameter record, with moves of the clock between them. Everything must
// end in a result, never a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>

#include "net/p2p/rtmfp/multicast_stream.h"
#include "tests/net/p2p/rtmfp/group_test_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 9000) return 0;
  rtmfp_test::GroupWorld world(2);
  world.joinPair();
  rtmfp::MulticastPublisher* publisher = world.mesh(0)->publishStream();
  if (!publisher) return 0;
  const uint8_t first[] = {'f', 'u', 'z', 'z'};
  publisher->publish(first, sizeof first);
  world.net().advance(3000);
  if (world.node(1).streams.empty()) {
    publisher->release();
    return 0;
  }
  rtmfp::MulticastStream* subscriber = world.node(1).streams[0];
  subscriber->retain();
  rtmfp_test::forEachRecord(data, size, [&](uint8_t selector, const uint8_t* bytes, uint32_t n) {
    rtmfp::MulticastStream* stream =
        (selector & 0x80) ? static_cast<rtmfp::MulticastStream*>(publisher) : subscriber;
    rtmfp::MulticastNeighborState* state = stream->allStates().empty() ? nullptr : stream->allStates()[0];
    switch (selector % 6) {
      case 0:
        if (state) state->onControlMessage(bytes, n);
        break;
      case 1:
        if (state) state->onDataMessage(bytes, n);
        break;
      case 2:
        subscriber->injectFragment(bytes, n);
        break;
      case 3: {
        auto* parsed = new rtmfp::MulticastSubscriber(world.mesh(1));
        parsed->parseParameters(bytes, n);
        parsed->close();
        parsed->release();
        break;
      }
      case 4:
        publisher->publish(bytes, n);
        break;
      default:
        world.net().advance(static_cast<uint32_t>(selector) * 40);
        break;
    }
    return true;
  });
  world.net().advance(20000);
  subscriber->release();
  publisher->release();
  return 0;
}
