// Fuzzes the flows with what a far end may put in its chunks: the input is a run of chunks (type, one length
// byte, body) read by a test session into its receive flows (User Data and Next User Data) and its send
// flow (acknowledgements in both forms, flow exception reports, buffer probes), between rounds in which the
// session writes its own data and acknowledgements and the clock moves on. Everything must end in a result,
// never a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/p2p/rtmfp/receive_flow.h"
#include "net/p2p/rtmfp/send_flow.h"
#include "tests/net/p2p/rtmfp/flow_test_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  rtmfp_test::TestHost host;
  host.setGroupsEnabled(size % 2 == 0);
  host.recorder().order = static_cast<rtmfp::ReceiveFlow::Order>(size % 3);
  host.recorder().capacity = size % 5 == 0 ? 2048 : 16776192;
  auto* session = new rtmfp_test::TestSession(&host);
  host.openSession = session;
  rtmfp::ByteBuffer options(nullptr, 0);
  rtmfp::appendOption(rtmfp::SendFlow::kUserMetadata, "TC\x04\x01", 4, &options);
  auto* flow = new rtmfp::SendFlow(&host, nullptr, nullptr, &options, 131072, 5);
  flow->start(nullptr, 0, 0, 0);
  const rtmfp::MessageDeadlines limits{2000, -1};
  std::vector<uint8_t> message(3000, 0x5a);
  for (int i = 0; i < 4; ++i)
    flow->write(message.data(), static_cast<uint32_t>(100 + 900 * i), i % 2 ? &limits : nullptr);

  rtmfp_test::Packet packet;
  for (size_t at = 0; at + 2 <= size;) {
    uint8_t type = data[at];
    size_t length = data[at + 1];
    at += 2;
    if (length > size - at) length = size - at;
    packet.push_back({type, std::vector<uint8_t>(data + at, data + at + length)});
    at += length;
    // A packet ends after four chunks, or at a chunk of type 0xff.
    if (packet.size() == 4 || type == 0xff || at >= size) {
      session->transmit();
      session->receive(packet);
      packet.clear();
      session->transmit();
      if (type & 1) session->loseInFlight();
      host.advance(type * 40u);
    }
  }
  flow->close();
  session->transmit();
  host.advance(300000);
  session->closeFlows();
  flow->release();
  session->release();
  return 0;
}
