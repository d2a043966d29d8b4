// A UDP relay on 127.0.0.1 for the tests of datagram protocols: a thread forwards what the first peer sends
// to its side A on to the second peer, and what the second peer sends to side B back to the first, with a
// list of datagram numbers to drop per direction, seeded duplication and reordering, a bit flipped in every
// n-th datagram from a given number on, a black hole, and a log of what it forwarded and dropped. It only
// ever sends to the two loopback ports it is given.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace tarro::support {

class UdpRelay {
 public:
  enum Direction { kAToB = 0, kBToA = 1 };
  struct Entry {
    Direction direction;
    uint32_t number;  // counted per direction from 0
    size_t size;
    bool dropped;
    bool flipped;
  };
  struct Rules {
    std::set<uint32_t> drop;
    double duplicate = 0;
    double reorder = 0;
    uint32_t flipFrom = UINT32_MAX;  // from this datagram number on, every `flipEvery`-th
    uint32_t flipEvery = 1;
  };

  UdpRelay(uint16_t firstPeerPort, uint16_t secondPeerPort, uint32_t seed)
      : random_(seed), peers_{firstPeerPort, secondPeerPort} {
    for (int side = 0; side < 2; ++side) {
      fds_[side] = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      sockaddr_in a = loopback(0);
      socklen_t length = sizeof a;
      if (::bind(fds_[side], reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
          ::getsockname(fds_[side], reinterpret_cast<sockaddr*>(&a), &length) == 0)
        ports_[side] = ntohs(a.sin_port);
    }
    thread_ = std::thread([this] { run(); });
  }
  ~UdpRelay() {
    stop_ = true;
    thread_.join();
    for (int fd : fds_) ::close(fd);
  }
  UdpRelay(const UdpRelay&) = delete;
  UdpRelay& operator=(const UdpRelay&) = delete;

  // Where the first peer sends (side A) and where the second one does (side B).
  uint16_t portA() const { return ports_[0]; }
  uint16_t portB() const { return ports_[1]; }
  void setRules(Direction direction, const Rules& rules) {
    std::lock_guard<std::mutex> lock(mutex_);
    rules_[direction] = rules;
  }
  void setBlackHole(bool on) { blackHole_ = on; }
  std::vector<Entry> log() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
  }

 private:
  static sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }
  double chance() { return std::uniform_real_distribution<double>(0, 1)(random_); }
  // What arrives on side A goes out of side B to the second peer, and back.
  void forward(int side, const std::vector<uint8_t>& bytes) {
    sockaddr_in to = loopback(peers_[1 - side]);
    ::sendto(fds_[1 - side], bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  void run() {
    std::vector<uint8_t> held[2];
    bool holding[2] = {false, false};
    uint8_t buffer[65536];
    while (!stop_) {
      pollfd p[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
      if (::poll(p, 2, 10) <= 0) continue;
      for (int side = 0; side < 2; ++side) {
        if (!(p[side].revents & POLLIN)) continue;
        ssize_t n;
        while ((n = ::recv(fds_[side], buffer, sizeof buffer, 0)) >= 0) {
          std::vector<uint8_t> bytes(buffer, buffer + n);
          std::lock_guard<std::mutex> lock(mutex_);
          const Rules& rules = rules_[side];
          Entry entry{static_cast<Direction>(side), counts_[side]++, bytes.size(), false, false};
          entry.dropped = blackHole_ || rules.drop.count(entry.number) > 0;
          if (!entry.dropped && entry.number >= rules.flipFrom &&
              (entry.number - rules.flipFrom) % rules.flipEvery == 0 && !bytes.empty()) {
            bytes[bytes.size() / 2] ^= 0x10;
            entry.flipped = true;
          }
          log_.push_back(entry);
          if (entry.dropped) continue;
          const int copies = chance() < rules.duplicate ? 2 : 1;
          if (!holding[side] && chance() < rules.reorder) {
            // Held back and sent after the next datagram of this direction.
            held[side] = bytes;
            holding[side] = true;
            continue;
          }
          for (int i = 0; i < copies; ++i) forward(side, bytes);
          if (holding[side]) {
            forward(side, held[side]);
            holding[side] = false;
          }
        }
      }
    }
  }

  std::mt19937 random_;
  uint16_t peers_[2];
  int fds_[2] = {-1, -1};
  uint16_t ports_[2] = {0, 0};
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> blackHole_{false};
  mutable std::mutex mutex_;
  Rules rules_[2];
  uint32_t counts_[2] = {0, 0};
  std::vector<Entry> log_;
};

}  // namespace tarro::support
