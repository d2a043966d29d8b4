// Fuzzes the server's feeds of a group's multicast streams: a member of a test world joins a group with
// multicast and the server channel and plays the stream "ip"; the other end, standing for the server, opens
// "FD" flows answering the channel. The input is a run of records (one selector byte, one length byte,
// bytes): a message on the newest feed (its first names the stream: a parameter record, fragments, missing
// numbers, the feed's end), a new feed, or a move of the clock. Everything must end in a result, never a
// crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/flow_metadata.h"
#include "net/p2p/rtmfp/group_handle.h"
#include "net/p2p/rtmfp/group_manager.h"
#include "net/p2p/rtmfp/receive_flow.h"
#include "net/p2p/rtmfp/send_flow.h"
#include "tests/net/p2p/rtmfp/group_test_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 9000) return 0;
  rtmfp_test::GroupWorld world(2);
  rtmfp_test::RecordingDelegate& server = world.net().end(1).recorder();
  world.net().end(1).instance()->setFlowDelegate(&server);
  const std::vector<uint8_t> serverEpd = world.net().end(1).peerEpd();
  rtmfp::SendFlow* control = world.net().end(0).openFlowTo(world.net().end(1).address(), &serverEpd);
  const uint8_t hello = 1;
  control->write(&hello, 1, nullptr);
  world.net().advance(1000);
  rtmfp::GroupManager groups(world.node(0).manager);
  groups.setServerFlow(control);
  rtmfp::GroupHandle* handle = groups.openHandle("G:01000101010c", nullptr, nullptr);
  if (handle) handle->play("ip");
  world.net().advance(1000);
  rtmfp::ReceiveFlow* channel = nullptr;
  for (rtmfp::ReceiveFlow* f : server.incoming)
    if (f->metadata() && f->metadata()->kind() == rtmfp::FlowMetadata::kGroupControl) channel = f;
  std::vector<rtmfp::SendFlow*> feeds;
  auto openFeed = [&] {
    if (!channel || feeds.size() >= 8) return;
    rtmfp::ByteBuffer options(nullptr, 0);
    rtmfp::appendOption(rtmfp::SendFlow::kUserMetadata, "FD", 2, &options);
    rtmfp::SendFlow* feed =
        world.net().end(1).instance()->openFlowOnSession(channel, &options, -1, 3, nullptr);
    if (!feed) return;
    feed->associateReturn(channel);
    feeds.push_back(feed);
  };
  openFeed();
  rtmfp_test::forEachRecord(data, size, [&](uint8_t selector, const uint8_t* bytes, uint32_t n) {
    switch (selector % 3) {
      case 0:
        if (!feeds.empty()) feeds.back()->write(bytes, n, nullptr);
        world.net().advance(10);
        break;
      case 1:
        openFeed();
        break;
      default:
        world.net().advance(n ? bytes[0] * 100u : 100u);
        break;
    }
    return true;
  });
  world.net().advance(3000);
  for (rtmfp::SendFlow* f : feeds) f->release();
  if (handle) {
    handle->close();
    handle->release();
  }
  control->release();
  return 0;
}
