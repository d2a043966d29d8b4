// Endpoints of this program joined in process on one fake clock: `InstanceEnd` is the owner of one
// `RtmfpInstance` (its `InstanceHost` and delegate: posted work runs in posting order, transmit
// opportunities are served while the endpoint wants them), and `InstanceNet` carries datagrams between the
// ends with a latency, a rule for the datagrams to drop, seeded duplication and reordering, and a log.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "net/p2p/rtmfp/crypto_profile.h"
#include "net/p2p/rtmfp/endpoint_discriminator.h"
#include "net/p2p/rtmfp/flow_metadata.h"
#include "net/p2p/rtmfp/rtmfp_instance.h"
#include "session_test_net.h"

namespace rtmfp_test {

struct Datagram {
  uint32_t time = 0;
  int from = 0;
  uint16_t toPort = 0;
  std::vector<uint8_t> bytes;
};

class InstanceNet;

// Key material from a seeded generator, so that identities (and so peer IDs and group addresses) repeat from
// run to run.
class SeededRandomSource : public rtmfp::RandomSource {
 public:
  explicit SeededRandomSource(uint32_t seed) : generator_(seed) {}
  bool getBytes(void* buffer, size_t length) override {
    auto* bytes = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(generator_());
    return buffer || length == 0;
  }

 private:
  std::mt19937 generator_;
};

class InstanceEnd : public rtmfp::InstanceHost {
 public:
  InstanceEnd(InstanceNet* net, FakeClock* clock, int index, uint16_t port, bool ephemeral,
              const char* hostname = nullptr, bool groups = false, uint32_t seed = 0)
      : net_(net),
        clock_(clock),
        index_(index),
        address_(loopbackAddress(port)),
        seeded_(seed ? std::make_unique<SeededRandomSource>(seed) : nullptr),
        profile_(ephemeral, hostname, seeded_.get()),
        codec_(groups) {
    instance_ = new rtmfp::RtmfpInstance(this, &recorder_, &profile_, &codec_);
    instance_->setFlowDelegate(&recorder_);
    interfaceId_ = instance_->addInterface(rtmfp::InterfaceScheduler::kIpv4);
  }
  ~InstanceEnd() override {
    instance_->shutdown(rtmfp::Session::CloseKind::kAbort);
    work_.clear();
    instance_->release();
    address_->release();
  }

  uint32_t now() override { return clock_->now; }
  void postWork(int32_t type, rtmfp::RefObject* object, void* context) override {
    work_.push_back({type, object});
    lastWorkContext = context;
  }
  void requestTransmit(int32_t interfaceId) override { wanted_.insert(interfaceId); }
  void sendPacket(const uint8_t* bytes, uint32_t length, const rtmfp::SocketAddress* address,
                  int32_t) override;
  void closed() override { ++closedCount; }

  // Runs the posted work and the transmit opportunities until neither is left; false when nothing ran.
  bool pump() {
    bool ran = false;
    for (int guard = 0; guard < 100000; ++guard) {
      if (!work_.empty()) {
        auto [type, object] = work_.front();
        work_.pop_front();
        instance_->doWork(type, object);
        ran = true;
        continue;
      }
      if (wanted_.empty()) break;
      const int32_t id = *wanted_.begin();
      if (!instance_->transmit(id)) wanted_.erase(id);
      ran = true;
    }
    return ran;
  }
  void deliver(const std::vector<uint8_t>& bytes, uint16_t fromPort) {
    rtmfp::SocketAddress* from = loopbackAddress(fromPort);
    instance_->receivePacket(bytes.data(), static_cast<uint32_t>(bytes.size()), from, interfaceId_);
    from->release();
  }

  rtmfp::RtmfpInstance* instance() { return instance_; }

  rtmfp::CryptoProfile& profile() { return profile_; }
  rtmfp::FlowMetadataCodec& codec() { return codec_; }
  const rtmfp::SocketAddress* address() const { return address_; }
  RecordingDelegate& recorder() { return recorder_; }
  int32_t interfaceId() const { return interfaceId_; }
  // The first open session of the endpoint, or null.
  rtmfp::Session* openSession() const {
    for (uint32_t id = 1; id < 64; ++id)
      if (rtmfp::Session* s = instance_->sessionById(id); s && s->isOpen()) return s;
    return nullptr;
  }
  // This end's own EPD: its peer ID.
  std::vector<uint8_t> peerEpd() {
    uint8_t epd[rtmfp::EndpointDiscriminator::kCertificateEpdSize];
    rtmfp::EndpointDiscriminator::certificateEpd(&profile_.ownCertificate(), epd);
    return std::vector<uint8_t>(epd, epd + sizeof epd);
  }
  // A "TC" send flow towards the address (and the EPD, when given).
  rtmfp::SendFlow* openFlowTo(const rtmfp::SocketAddress* address, const std::vector<uint8_t>* epd,
                              int32_t priority = 2) {
    rtmfp::ByteBuffer options(nullptr, 0);
    rtmfp::appendOption(rtmfp::SendFlow::kUserMetadata, "TC\x04\x01", 4, &options);
    const rtmfp::SocketAddress* list[] = {address};
    return instance_->openFlow(list, address ? 1 : 0, 0, epd ? epd->data() : nullptr,
                               epd ? static_cast<uint32_t>(epd->size()) : 0, &options, -1, priority, nullptr);
  }

  int closedCount = 0;
  void* lastWorkContext = nullptr;

 private:
  InstanceNet* net_;
  FakeClock* clock_;
  int index_;
  rtmfp::SocketAddress* address_;
  // Outlives the profile that draws from it.
  std::unique_ptr<SeededRandomSource> seeded_;
  rtmfp::CryptoProfile profile_;
  rtmfp::FlowMetadataCodec codec_;
  RecordingDelegate recorder_;
  rtmfp::RtmfpInstance* instance_;
  int32_t interfaceId_;
  std::deque<std::pair<int32_t, rtmfp::RefObject*>> work_;
  std::set<int32_t> wanted_;
};

class InstanceNet {
 public:
  // `ephemeral` gives each end's profile ephemeral keys instead of static ones.
  // `hostname` names end 1's certificate; `groups` lets the ends' codecs read the group flows' metadata; a
  // non-zero `seed` gives each end's profile key material from a generator seeded from it.
  explicit InstanceNet(int ends, uint32_t latency = 10, std::vector<bool> ephemeral = {},
                       const char* hostname = nullptr, bool groups = false, uint32_t seed = 0)
      : latency_(latency), random_(1) {
    for (int i = 0; i < ends; ++i)
      ends_.push_back(std::make_unique<InstanceEnd>(this, &clock_, i, static_cast<uint16_t>(2000 + i),
                                                    i < static_cast<int>(ephemeral.size()) && ephemeral[i],
                                                    i == 1 ? hostname : nullptr, groups,
                                                    seed ? seed * 100 + static_cast<uint32_t>(i) + 1 : 0));
  }
  ~InstanceNet() {
    dropIf = nullptr;
    ends_.clear();
  }

  InstanceEnd& end(int i) { return *ends_[i]; }
  FakeClock& clock() { return clock_; }
  // A start-up datagram of these plaintext bytes under the default key, as the endpoint would send it.
  static std::vector<uint8_t> sealStartup(rtmfp::CryptoProfile& profile, const std::vector<uint8_t>& plain,
                                          uint32_t sessionId = 0) {
    std::vector<uint8_t> out(4 + plain.size() + 64);
    uint32_t n = 0;
    profile.encodePacket(nullptr, plain.data(), static_cast<uint32_t>(plain.size()), out.data() + 4,
                         static_cast<uint32_t>(out.size() - 4), &n);
    out.resize(4 + n);
    for (int i = 0; i < 4; ++i)
      out[i] = static_cast<uint8_t>((sessionId >> (8 * i)) ^ out[4 + i] ^ (n >= 8 ? out[8 + i] : 0));
    return out;
  }
  // Delivers a datagram to an end as if it came from the port.
  void inject(int to, const std::vector<uint8_t>& bytes, uint16_t fromPort) {
    ends_[to]->deliver(bytes, fromPort);
    settle();
  }
  uint32_t now() const { return clock_.now; }
  void setDisorder(uint32_t seed, double duplicate, double reorder) {
    random_.seed(seed);
    duplicate_ = duplicate;
    reorder_ = reorder;
  }

  void send(int from, const uint8_t* bytes, uint32_t length, uint16_t toPort) {
    Datagram d{clock_.now, from, toPort, std::vector<uint8_t>(bytes, bytes + length)};
    log.push_back(d);
    const int index = static_cast<int>(log.size()) - 1;
    if (dropIf && dropIf(d, index)) {
      dropped.push_back(index);
      return;
    }
    if (corrupt) corrupt(&d.bytes);
    int copies = chance() < duplicate_ ? 2 : 1;
    for (int i = 0; i < copies; ++i) {
      uint32_t delay = latency_ + (chance() < reorder_ ? static_cast<uint32_t>(random_() % 20) : 0);
      queue_.push_back({clock_.now + delay, d});
    }
  }

  void advanceTo(uint32_t time) {
    settle();
    while (true) {
      uint32_t next = time;
      for (auto& e : ends_) {
        uint32_t due = 0;
        if (e->instance()->timers()->nextDue(&due) && rtmfp::isBefore(due, next)) next = due;
      }
      for (const auto& q : queue_)
        if (rtmfp::isBefore(q.first, next)) next = q.first;
      if (rtmfp::isBefore(time, next)) break;
      clock_.now = next;
      for (size_t i = 0; i < queue_.size();) {
        if (!rtmfp::isBefore(clock_.now, queue_[i].first)) {
          Datagram d = std::move(queue_[i].second);
          queue_.erase(queue_.begin() + static_cast<long>(i));
          for (auto& e : ends_)
            if (e->address()->port() == d.toPort) e->deliver(d.bytes, ends_[d.from]->address()->port());
          settle();
        } else {
          ++i;
        }
      }
      for (auto& e : ends_) e->instance()->runTimers();
      settle();
      if (next == time) break;
    }
    clock_.now = time;
    settle();
  }
  void advance(uint32_t ms) { advanceTo(clock_.now + ms); }
  void settle() {
    for (int round = 0; round < 100; ++round) {
      bool ran = false;
      for (auto& e : ends_) ran = e->pump() || ran;
      if (!ran) break;
    }
  }

  std::vector<Datagram> log;
  std::vector<int> dropped;
  std::function<bool(const Datagram&, int index)> dropIf;
  std::function<void(std::vector<uint8_t>*)> corrupt;

 private:
  double chance() { return std::uniform_real_distribution<double>(0, 1)(random_); }
  FakeClock clock_;
  uint32_t latency_;
  std::mt19937 random_;
  double duplicate_ = 0;
  double reorder_ = 0;
  std::vector<std::unique_ptr<InstanceEnd>> ends_;
  std::deque<std::pair<uint32_t, Datagram>> queue_;
};

inline void InstanceEnd::sendPacket(const uint8_t* bytes, uint32_t length,
                                    const rtmfp::SocketAddress* address, int32_t) {
  net_->send(index_, bytes, length, address->port());
}

}  // namespace rtmfp_test
