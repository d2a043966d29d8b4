// An endpoint of this program on its own UDP socket on 127.0.0.1 (port 0, held for the end's life), on the
// real monotonic clock: it sends to the relay side it is given, or, without one, where the endpoint
// addresses each datagram; `step` reads what arrived, fires the timers, runs the work and the transmit
// opportunities.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <set>
#include <utility>
#include <vector>

#include "net/p2p/rtmfp/endpoint_discriminator.h"
#include "net/p2p/rtmfp/rtmfp_instance.h"
#include "session_test_net.h"

namespace rtmfp_test {

inline uint32_t monotonicMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// One endpoint on its own socket; every datagram it sends goes to the relay side it is given.
class UdpEnd : public rtmfp::InstanceHost {
 public:
  // `groups` lets the codec read the group flows' metadata.
  explicit UdpEnd(bool groups = false) : profile_(false, nullptr, nullptr), codec_(groups) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    instance_ = new rtmfp::RtmfpInstance(this, &recorder_, &profile_, &codec_);
    instance_->setFlowDelegate(&recorder_);
    interface_ = instance_->addInterface(rtmfp::InterfaceScheduler::kIpv4);
  }
  ~UdpEnd() override {
    work_.clear();
    instance_->release();
    ::close(fd_);
  }

  uint32_t now() override { return monotonicMs(); }
  void postWork(int32_t type, rtmfp::RefObject* object, void*) override { work_.push_back({type, object}); }
  void requestTransmit(int32_t id) override { wanted_.insert(id); }
  void sendPacket(const uint8_t* bytes, uint32_t length, const rtmfp::SocketAddress* address,
                  int32_t) override {
    if (relayPort == 0) {
      sockaddr_storage storage{};
      size_t size = sizeof storage;
      if (address->copySockaddr(reinterpret_cast<sockaddr*>(&storage), &size))
        ::sendto(fd_, bytes, length, 0, reinterpret_cast<sockaddr*>(&storage), static_cast<socklen_t>(size));
      return;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(relayPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd_, bytes, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  void closed() override {}

  // Reads what arrived, fires the timers, runs the work and the transmit opportunities.
  void step() {
    uint8_t buffer[9000];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    ssize_t n;
    while ((n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length)) >=
           0) {
      rtmfp::SocketAddress sender;
      sender.assignSockaddr(reinterpret_cast<sockaddr*>(&from));
      instance_->receivePacket(buffer, static_cast<uint32_t>(n), &sender, interface_);
      length = sizeof from;
    }
    instance_->runTimers();
    for (int guard = 0; guard < 10000; ++guard) {
      if (!work_.empty()) {
        auto [type, object] = work_.front();
        work_.pop_front();
        instance_->doWork(type, object);
      } else if (!wanted_.empty()) {
        if (!instance_->transmit(*wanted_.begin())) wanted_.erase(wanted_.begin());
      } else {
        break;
      }
    }
  }
  std::vector<uint8_t> peerEpd() {
    uint8_t epd[rtmfp::EndpointDiscriminator::kCertificateEpdSize];
    rtmfp::EndpointDiscriminator::certificateEpd(&profile_.ownCertificate(), epd);
    return std::vector<uint8_t>(epd, epd + sizeof epd);
  }
  rtmfp::Session* openSession() const {
    for (uint32_t id = 1; id < 64; ++id)
      if (rtmfp::Session* s = instance_->sessionById(id); s && s->isOpen()) return s;
    return nullptr;
  }

  int fd() const { return fd_; }
  uint16_t port() const { return port_; }
  rtmfp::RtmfpInstance* instance() { return instance_; }
  rtmfp_test::RecordingDelegate& recorder() { return recorder_; }
  // 0: no relay.
  uint16_t relayPort = 0;

 private:
  int fd_;
  uint16_t port_ = 0;
  rtmfp::CryptoProfile profile_;
  rtmfp::FlowMetadataCodec codec_;
  rtmfp_test::RecordingDelegate recorder_;
  rtmfp::RtmfpInstance* instance_;
  int32_t interface_;
  std::deque<std::pair<int32_t, rtmfp::RefObject*>> work_;
  std::set<int32_t> wanted_;
};

}  // namespace rtmfp_test
