// The network change sources: netlink on Linux, and the headless one (see network_change_source.h).
#include "platform/host/net/network_change_source.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/host/runloop/run_loop.h"

namespace host::net {

namespace {

std::atomic<bool> gHeadless{false};

// The kernel's groups of interface and address changes.
constexpr uint32_t kGroups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;

class NetlinkChangeSource final : public NetworkChangeSource {
 public:
  ~NetlinkChangeSource() override {
    if (loop_) loop_->removeFdSource(source_);
    if (fd_ >= 0) ::close(fd_);
  }

  bool start(RunLoop& loop, std::function<void()> changed) override {
    if (fd_ >= 0) return false;
    fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd_ < 0) return false;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = kGroups;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd_);
      fd_ = -1;
      return false;
    }
    changed_ = std::move(changed);
    loop_ = &loop;
    source_ = loop.addFdSource(fd_, kFdReadable, [this](unsigned) { drain(); });
    return true;
  }

 private:
  // Reads what is queued; one notice when any message came from the kernel and names a change. Messages
  // from anyone but the kernel (port 0) are not believed.
  void drain() {
    alignas(nlmsghdr) char buffer[8192];
    bool change = false;
    for (int i = 0; i < 64; i++) {
      sockaddr_nl from{};
      socklen_t fromLength = sizeof from;
      const ssize_t n =
          ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (n <= 0) break;
      if (fromLength != sizeof from || from.nl_pid != 0) continue;
      int remaining = int(n);
      for (const nlmsghdr* h = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(h, remaining);
           h = NLMSG_NEXT(h, remaining)) {
        switch (h->nlmsg_type) {
          case RTM_NEWLINK:
          case RTM_DELLINK:
          case RTM_NEWADDR:
          case RTM_DELADDR:
            change = true;
            break;
          default:
            break;
        }
      }
    }
    if (change && changed_) changed_();
  }

  int fd_ = -1;
  RunLoop* loop_ = nullptr;
  SourceId source_{};
  std::function<void()> changed_;
};

class HeadlessChangeSource;

std::mutex& headlessLock() {
  static std::mutex lock;
  return lock;
}
std::vector<HeadlessChangeSource*>& headlessSources() {
  static std::vector<HeadlessChangeSource*> sources;
  return sources;
}

class HeadlessChangeSource final : public NetworkChangeSource {
 public:
  ~HeadlessChangeSource() override {
    std::lock_guard<std::mutex> guard(headlessLock());
    std::erase(headlessSources(), this);
    alive_->store(false);
  }

  bool start(RunLoop& loop, std::function<void()> changed) override {
    std::lock_guard<std::mutex> guard(headlessLock());
    if (loop_) return false;
    loop_ = &loop;
    changed_ = std::move(changed);
    headlessSources().push_back(this);
    return true;
  }

  // On the source's loop: a source that went meanwhile tells nobody.
  void report() {
    std::shared_ptr<std::atomic<bool>> alive = alive_;
    loop_->post([this, alive] {
      if (alive->load() && changed_) changed_();
    });
  }

 private:
  RunLoop* loop_ = nullptr;
  std::function<void()> changed_;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace

std::unique_ptr<NetworkChangeSource> NetworkChangeSource::create() {
  if (gHeadless.load(std::memory_order_acquire)) return std::make_unique<HeadlessChangeSource>();
  return std::make_unique<NetlinkChangeSource>();
}

void useHeadlessNetworkChanges(bool headless) {
  gHeadless.store(headless, std::memory_order_release);
}

int reportHeadlessNetworkChange() {
  std::lock_guard<std::mutex> guard(headlessLock());
  for (HeadlessChangeSource* source : headlessSources()) source->report();
  return int(headlessSources().size());
}

}  // namespace host::net
