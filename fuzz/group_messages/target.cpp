// Fuzzes the group overlay with what a neighbour may send: two members of a test world join, then the
// input is a run of records (one selector byte, one length byte, bytes) handed to node 0's neighbour as a
// main-flow message (hellos, keepalives, mode updates), a replication message, a posting control or data
// message or a routed message, or to node 0's mesh as a join-flow message through the manager's join check,
// or to the join's specifier parser, with moves of the clock between them. Everything must end in a result,
// never a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/p2p/rtmfp/group_manager.h"
#include "net/p2p/rtmfp/receive_flow.h"
#include "tests/net/p2p/rtmfp/group_test_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 9000) return 0;
  rtmfp_test::GroupWorld world(2);
  world.introduce(1, 0);
  world.net().advance(3000);
  rtmfp::GroupNeighbor* neighbor = world.mesh(0)->findNeighbor(world.peerId(1));
  if (!neighbor || !neighbor->isJoined()) return 0;
  neighbor->retain();
  rtmfp::GroupManager groups(world.node(0).manager);
  rtmfp_test::forEachRecord(data, size, [&](uint8_t selector, const uint8_t* bytes, uint32_t n) {
    switch (selector % 8) {
      case 0:
        neighbor->onMainMessage(bytes, n);
        break;
      case 1:
        neighbor->onReplicationMessage(bytes, n);
        break;
      case 2:
        neighbor->onPostingControl(bytes, n);
        break;
      case 3:
        neighbor->onPostingData(bytes, n);
        break;
      case 4:
        neighbor->onRoutingMessage(bytes, n);
        break;
      case 5:
        // The main receive flow read as a join flow.
        if (rtmfp::ReceiveFlow* flow = neighbor->mainReceiveFlow()) {
          flow->retain();
          flow->setKind(rtmfp::groupflow::kJoin);
          world.node(0).manager->onFlowMessage(flow, nullptr, bytes, n, 0, 1);
          flow->setKind(rtmfp::groupflow::kMain);
          flow->release();
        }
        break;
      case 6: {
        std::string text(reinterpret_cast<const char*>(bytes), n);
        rtmfp::GroupJoin join = groups.joinGroup(text.c_str(), &world.node(0), nullptr);
        rtmfp::releaseObject(join.mesh);
        break;
      }
      default:
        world.net().advance(selector);
        break;
    }
    return !neighbor->isClosed();
  });
  world.net().advance(1000);
  neighbor->release();
  return 0;
}
