// An RTMFP server of the tests, built from the library on a real UDP socket on 127.0.0.1 with a thread of its
// own: it accepts "TC" flows, answers "connect" with "_result" (an info object with the code
// "NetConnection.Connect.Success" and objectEncoding 0) and "createStream" with stream id 1, records every
// framed message and the addresses of "setPeerInfo", and on request sends the keepalive event 0x0029 or
// closes its flows. A hello for another peer ID is answered with a redirect to the address that peer's
// session with the server comes from, so that its clients reach each other. Its certificate is ephemeral, so
// it takes the URL discriminator a client opens with. Header-only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/crypto_profile.h"
#include "net/p2p/rtmfp/endpoint_discriminator.h"
#include "net/p2p/rtmfp/flow_metadata.h"
#include "net/p2p/rtmfp/receive_flow.h"
#include "net/p2p/rtmfp/rtmfp_instance.h"
#include "net/p2p/rtmfp/send_flow.h"
#include "net/p2p/rtmfp/session.h"
#include "net/p2p/rtmfp/startup_session.h"
#include "platform/host/net/datagram_socket.h"
#include "platform/host/net/socket_calls.h"
#include "platform/host/time_base.h"
#include "vm/gc/fixed_malloc.h"

namespace rtmfp_test {

// AMF0 pieces of the server's answers and the test's commands.
inline void amfString(std::vector<uint8_t>* out, const std::string& s) {
  out->push_back(0x02);
  out->push_back(static_cast<uint8_t>(s.size() >> 8));
  out->push_back(static_cast<uint8_t>(s.size()));
  out->insert(out->end(), s.begin(), s.end());
}
inline void amfNumber(std::vector<uint8_t>* out, double v) {
  out->push_back(0x00);
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  for (int i = 7; i >= 0; --i) out->push_back(static_cast<uint8_t>(bits >> (8 * i)));
}
inline void amfKey(std::vector<uint8_t>* out, const std::string& k) {
  out->push_back(static_cast<uint8_t>(k.size() >> 8));
  out->push_back(static_cast<uint8_t>(k.size()));
  out->insert(out->end(), k.begin(), k.end());
}
// The AMF0 strings of a payload, in order (other values skipped as far as the server needs).
inline std::vector<std::string> amfStrings(const uint8_t* p, size_t n) {
  std::vector<std::string> out;
  for (size_t at = 0; at < n;) {
    const uint8_t marker = p[at++];
    if (marker == 0x02 && at + 2 <= n) {
      const size_t len = static_cast<size_t>(p[at] << 8 | p[at + 1]);
      at += 2;
      if (at + len > n) break;
      out.emplace_back(reinterpret_cast<const char*>(p + at), len);
      at += len;
    } else if (marker == 0x00) {
      at += 8;
    } else if (marker == 0x05) {
    } else {
      break;
    }
  }
  return out;
}

class RtmfpTestServer : public rtmfp::InstanceHost, public rtmfp::InstanceDelegate {
 public:
  struct Framed {
    uint8_t type;
    uint32_t timestamp;
    std::vector<uint8_t> payload;
  };

  RtmfpTestServer() : crypto_(true, nullptr, nullptr), codec_(false) {}
  ~RtmfpTestServer() override { stop(); }

  // The port on 127.0.0.1, 0 when the socket could not be had.
  int start() {
    host::net::SocketAddress local;
    local.setAny(host::net::kPlayerFamilyInet);
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    local.setFromSockaddr(&loopback, sizeof loopback);
    if (!socket_.open(host::net::kPlayerFamilyInet) || !socket_.bind(local)) return 0;
    node_.set(&socket_);
    now_ = static_cast<uint32_t>(host::getElapsedMilliseconds());
    instance_ = new rtmfp::RtmfpInstance(this, this, &crypto_, &codec_);
    instance_->setFlowDelegate(this);
    interface_ = instance_->addInterface(rtmfp::InterfaceScheduler::kIpv4);
    thread_ = std::thread([this] { loop(); });
    return socket_.localPort();
  }
  void stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    wake_.signal();
    thread_.join();
    for (auto& [from, f] : replies_) f->release();
    replies_.clear();
    for (rtmfp::ReceiveFlow* f : incoming_) f->release();
    incoming_.clear();
    instance_->shutdown(rtmfp::Session::CloseKind::kAbort);
    drain();
    instance_->release();
    instance_ = nullptr;
  }
  // Runs `fn` on the server's thread and waits.
  void run(std::function<void()> fn) {
    std::promise<void> done;
    {
      std::lock_guard<std::mutex> hold(lock_);
      calls_.push_back([&] {
        fn();
        done.set_value();
      });
    }
    wake_.signal();
    done.get_future().wait();
  }
  std::string peerId() { return crypto_.peerIdText(); }
  std::vector<Framed> messages() {
    std::lock_guard<std::mutex> hold(lock_);
    return messages_;
  }
  std::vector<std::string> peerInfo() {
    std::lock_guard<std::mutex> hold(lock_);
    return peerInfo_;
  }
  std::vector<std::vector<uint8_t>> metadata() {
    std::lock_guard<std::mutex> hold(lock_);
    return metadata_;
  }
  // The nonces of the server's one session, near and far, in lowercase hexadecimal.
  std::pair<std::string, std::string> nonces() {
    std::pair<std::string, std::string> out;
    run([&] {
      if (incoming_.empty() || !incoming_.back()->session()) return;
      uint8_t n[64];
      rtmfp::ByteBuffer a(nullptr, 0, rtmfp::ByteBuffer::kGrowable),
          b(nullptr, 0, rtmfp::ByteBuffer::kGrowable);
      a.appendHexOf(n, incoming_.back()->session()->nearNonce(n, sizeof n));
      b.appendHexOf(n, incoming_.back()->session()->farNonce(n, sizeof n));
      out = {std::string(reinterpret_cast<char*>(a.data()), a.length()),
             std::string(reinterpret_cast<char*>(b.data()), b.length())};
    });
    return out;
  }
  // The keepalive event: server and peer periods in ms.
  void sendKeepalive(uint32_t server, uint32_t peer) {
    run([&] {
      std::vector<uint8_t> event = {0x00, 0x29};
      for (uint32_t v : {server, peer})
        for (int i = 3; i >= 0; --i) event.push_back(static_cast<uint8_t>(v >> (8 * i)));
      reply(4, event);
    });
  }
  // A sync marker (event 0x0022) on the flow that answers the last flow heard.
  void sendSync(uint32_t id, uint32_t count) {
    run([&] {
      std::vector<uint8_t> event = {0x00, 0x22};
      for (uint32_t v : {id, count})
        for (int i = 3; i >= 0; --i) event.push_back(static_cast<uint8_t>(v >> (8 * i)));
      reply(4, event);
    });
  }
  // Closes every flow of the server, the client's control flow's far end among them.
  void closeFlows() {
    run([&] {
      for (rtmfp::ReceiveFlow* f : incoming_) f->close();
      for (auto& [from, f] : replies_) f->close();
    });
  }

  // InstanceHost.
  uint32_t now() override { return now_; }
  void postWork(int32_t type, rtmfp::RefObject* object, void*) override { work_.push_back({type, object}); }
  void requestTransmit(int32_t) override { wantOutput_ = true; }
  void sendPacket(const uint8_t* bytes, uint32_t length, const rtmfp::SocketAddress* address,
                  int32_t) override {
    sockaddr_storage s{};
    size_t n = sizeof s;
    if (!address->copySockaddr(reinterpret_cast<sockaddr*>(&s), &n)) return;
    host::net::SocketAddress to;
    to.setFromSockaddr(&s, n);
    socket_.sendTo(bytes, length, to);
  }
  void closed() override {}

  // InstanceDelegate.
  void onIncomingFlow(rtmfp::ReceiveFlow* flow) override {
    const rtmfp::FlowMetadata* m = flow->metadata();
    uint64_t id = 0;
    if (!m || m->kind() != rtmfp::FlowMetadata::kStreamCommands || !m->streamId(&id)) return;
    {
      std::lock_guard<std::mutex> hold(lock_);
      uint8_t* bytes = nullptr;
      uint32_t n = 0;
      if (codec_.encode(m, &bytes, &n)) {
        metadata_.emplace_back(bytes, bytes + n);
        QZgc::systemFree(bytes);
      }
    }
    flow->retain();
    incoming_.push_back(flow);
    flow->accept(16776192, nullptr, rtmfp::ReceiveFlow::kSequence);
  }
  void onForeignHello(const uint8_t* epd, uint32_t epdLength, const uint8_t* tag, uint32_t tagLength,
                      const rtmfp::SocketAddress* sender, int32_t interfaceId) override {
    rtmfp::EndpointDiscriminator wanted;
    if (!wanted.parse(epd, epdLength) || !wanted.hexString()) return;
    const std::string peer = wanted.hexString();
    for (rtmfp::ReceiveFlow* f : incoming_) {
      rtmfp::FlowSession* session = f->session();
      rtmfp::EndpointDiscriminator known;
      if (!session || !session->farAddress() || !known.fromSession(session) || !known.hexString() ||
          peer != known.hexString())
        continue;
      rtmfp::ByteBuffer body(nullptr, 0, rtmfp::ByteBuffer::kGrowable);
      uint8_t address[19];
      const int n = session->farAddress()->encode(address);
      if (!rtmfp::appendVlu(tagLength, &body) || !body.appendBytes(tag, tagLength) ||
          !body.appendBytes(address, static_cast<uint32_t>(n)))
        return;
      ++redirects_;
      instance_->startup()->enqueue(rtmfp::chunk::kRedirect, body.data(), body.length(), nullptr, 0,
                                    interfaceId, sender, true);
      return;
    }
  }
  int redirects() const { return redirects_.load(); }
  void onFlowMessage(rtmfp::ReceiveFlow* flow, void*, const uint8_t* bytes, uint32_t length, uint64_t,
                     uint32_t) override {
    if (length < 5) return;
    Framed f{bytes[0], rtmfp::readBigEndian32(bytes + 1), std::vector<uint8_t>(bytes + 5, bytes + length)};
    // A command of encoding 3 (type 17) has a zero byte before its AMF0 values.
    const size_t skip = f.type == 17 && !f.payload.empty() && f.payload[0] == 0 ? 1 : 0;
    const std::vector<std::string> strings = amfStrings(f.payload.data() + skip, f.payload.size() - skip);
    {
      std::lock_guard<std::mutex> hold(lock_);
      messages_.push_back(f);
      if (!strings.empty() && strings[0] == "setPeerInfo")
        peerInfo_.assign(strings.begin() + 1, strings.end());
    }
    if ((f.type != 20 && f.type != 17) || strings.empty()) return;
    lastFlow_ = flow;
    std::vector<uint8_t> answer;
    if (strings[0] == "connect") {
      amfString(&answer, "_result");
      amfNumber(&answer, 1);
      answer.push_back(0x05);
      answer.push_back(0x03);
      amfKey(&answer, "code");
      amfString(&answer, "NetConnection.Connect.Success");
      amfKey(&answer, "level");
      amfString(&answer, "status");
      // The encoding the client asked for in its command object.
      amfKey(&answer, "objectEncoding");
      amfNumber(&answer, encodingAsked(f.payload));
      answer.insert(answer.end(), {0x00, 0x00, 0x09});
      reply(20, answer);
    } else if (strings[0] == "createStream") {
      amfString(&answer, "_result");
      amfNumber(&answer, 2);
      answer.push_back(0x05);
      amfNumber(&answer, 1);
      reply(20, answer);
    }
  }

 private:
  // A framed message on the reply flow of the last flow heard, opened on its session and associated with it.
  void reply(uint8_t type, const std::vector<uint8_t>& payload) {
    rtmfp::ReceiveFlow* to = lastFlow_ ? lastFlow_ : (incoming_.empty() ? nullptr : incoming_.back());
    if (!to) return;
    rtmfp::SendFlow*& replyFlow = replies_[to];
    if (!replyFlow) {
      auto* m = new rtmfp::FlowMetadata(0, 0);
      uint8_t* bytes = nullptr;
      uint32_t n = 0;
      codec_.encode(m, &bytes, &n);
      m->release();
      rtmfp::ByteBuffer option(nullptr, 0, rtmfp::ByteBuffer::kGrowable);
      rtmfp::appendOption(rtmfp::SendFlow::kUserMetadata, bytes, n, &option);
      QZgc::systemFree(bytes);
      rtmfp::SendFlow* flow = instance_->openFlowOnSession(to, &option, -1, 7, nullptr);
      if (!flow) return;
      flow->associateReturn(to);
      replyFlow = flow;
    }
    std::vector<uint8_t> framed = {type, 0, 0, 0, 0};
    framed.insert(framed.end(), payload.begin(), payload.end());
    replyFlow->write(framed.data(), static_cast<uint32_t>(framed.size()), nullptr);
  }
  static double encodingAsked(const std::vector<uint8_t>& payload) {
    static const char kKey[] = "objectEncoding";
    const size_t n = sizeof kKey - 1;
    for (size_t at = 2; at + n + 9 <= payload.size(); ++at) {
      if (payload[at - 2] != 0 || payload[at - 1] != n || std::memcmp(&payload[at], kKey, n) != 0 ||
          payload[at + n] != 0x00)
        continue;
      uint64_t bits = 0;
      for (int i = 0; i < 8; ++i) bits = bits << 8 | payload[at + n + 1 + i];
      double v;
      std::memcpy(&v, &bits, 8);
      return v;
    }
    return 0;
  }
  void drain() {
    while (!work_.empty()) {
      auto [type, object] = work_.front();
      work_.pop_front();
      instance_->doWork(type, object);
    }
  }
  void loop() {
    uint8_t datagram[5000];
    while (!stopping_) {
      const int timeout = wantOutput_ || !work_.empty() ? 0 : static_cast<int>(instance_->waitTime(true));
      bool failed = false;
      const int ready = host::net::waitForReadable({&wake_, &node_}, timeout, &failed);
      now_ = static_cast<uint32_t>(host::getElapsedMilliseconds());
      if (ready == 2) {
        host::net::SocketAddress from;
        const int n = socket_.receiveFrom(datagram, sizeof datagram, &from);
        rtmfp::SocketAddress source;
        if (n > 0 && source.assignSockaddr(from.sockaddrPointer()))
          instance_->receivePacket(datagram, static_cast<uint32_t>(n), &source, interface_);
      }
      std::deque<std::function<void()>> calls;
      {
        std::lock_guard<std::mutex> hold(lock_);
        calls.swap(calls_);
      }
      for (auto& c : calls) c();
      drain();
      instance_->runTimers();
      drain();
      wantOutput_ = instance_->transmit(interface_);
    }
  }

  rtmfp::CryptoProfile crypto_;
  rtmfp::FlowMetadataCodec codec_;
  rtmfp::RtmfpInstance* instance_ = nullptr;
  int32_t interface_ = -1;
  uint32_t now_ = 0;
  bool wantOutput_ = false;
  std::deque<std::pair<int32_t, rtmfp::RefObject*>> work_;
  host::net::PlatformUDPSocket socket_;
  host::net::DatagramWaitNode node_;
  host::net::WakeupPipe wake_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex lock_;
  std::deque<std::function<void()>> calls_;
  std::vector<Framed> messages_;
  std::vector<std::string> peerInfo_;
  std::vector<std::vector<uint8_t>> metadata_;
  std::vector<rtmfp::ReceiveFlow*> incoming_;
  // The flow that answers each incoming flow.
  std::map<rtmfp::ReceiveFlow*, rtmfp::SendFlow*> replies_;
  rtmfp::ReceiveFlow* lastFlow_ = nullptr;
  std::atomic<int> redirects_{0};
};

}  // namespace rtmfp_test
