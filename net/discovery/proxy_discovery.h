// ProxyDiscovery: asks the local network for a proxy before a connection falls back to tunnelling. One DHCP
// INFORM message (RFC 2131 with the options of RFC 2132) carries the request text in its vendor option; it
// is broadcast over IPv4 and sent to the IPv6 all-nodes group, and reader threads collect the DHCP ACK
// replies whose vendor option describes a proxy. `choose` picks one by its affinity.
//
// Any host on the local network can answer, so discovery is opt-in (`shouldDiscoverProxy` asks
// ProxyDiscoveryPolicy, off by default) and a proxy found this way must never carry a TLS connection: the
// connection code uses it only for plain ones. Replies are untrusted: every option length is checked
// against the datagram, which is at most 1024 bytes.
//
// The sockets are the shell's: the discovery sends through the small DiscoveryNetwork face, which the shell
// fills with its platform UDP sockets (net never includes the shell) and tests with their own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host/threads/safe_thread.h"
#include "player/core/net/proxy_info.h"

namespace coreplayer {

// One UDP socket of the discovery, bound for its destination when made.
class DiscoverySocket {
 public:
  virtual ~DiscoverySocket() = default;
  // True when the whole datagram went to the socket's destination.
  virtual bool send(const uint8_t* bytes, size_t length) = 0;
  // Blocks for one datagram of at most `capacity` bytes and keeps its sender; its length, 0 or less on an
  // error or once the socket is closed.
  virtual int32_t receive(uint8_t* buffer, size_t capacity) = 0;
  // A datagram back to the sender of the last one received.
  virtual void reply(const uint8_t* bytes, size_t length) = 0;
  // Ends a receive that blocks, on any thread.
  virtual void close() = 0;
};

class DiscoveryNetwork {
 public:
  virtual ~DiscoveryNetwork() = default;
  // A socket allowed to broadcast, for 255.255.255.255 at `port`; null when none can be made.
  virtual std::unique_ptr<DiscoverySocket> openIPv4(int32_t port) = 0;
  // A socket for the link-local all-nodes group ff02::1 at `port`; null when none can be made.
  virtual std::unique_ptr<DiscoverySocket> openIPv6(int32_t port) = 0;
};

inline constexpr const char kDiscoveryVendor[] = "Quarnel Vexil Proxy Auto-Discovery";

// The sockets discoveries use, which the shell sets at start-up (null: no discovery runs).
void setDiscoveryNetwork(DiscoveryNetwork* network);
DiscoveryNetwork* discoveryNetwork();

// Whether a connection to `host` with the discovery zone `zone` asks the network: only while the policy
// allows it, for a zone other than -1 and a host other than "localhost", "127.0.0.1" and "::1".
bool shouldDiscoverProxy(const std::string& host, int32_t zone);

// The INFORM message: transaction id `xid`, and the request text "tag=vpadreq;timestamp=T;zone=Z;uri=U"
// (cut to 255 bytes) in option 43, then options 53 (8), 55 (43) and 60 (the vendor) and the end option.
std::vector<uint8_t> buildDiscoveryRequest(int32_t xid, int32_t timestampMs, int32_t zone,
                                           const std::string& uri);

// A reply's proxy: true, with `out` filled, for a DHCP ACK reply of a discovery vendor whose vendor text
// carries the tag "vpadresp" and a "proxyinfo" with a host and a port other than 0.
bool parseDiscoveryReply(const uint8_t* bytes, size_t length, ProxyInfo* out);

class ProxyDiscovery {
 public:
  static constexpr size_t kMaxReply = 1024;

  // `clockMs` is the player's millisecond clock (the transaction id, the timestamp and the tie-break of
  // `choose` come from it).
  ProxyDiscovery(DiscoveryNetwork* network, std::function<int32_t()> clockMs);
  // Closes the sockets, ends the wait, stops the readers and frees the replies.
  ~ProxyDiscovery();
  ProxyDiscovery(const ProxyDiscovery&) = delete;
  ProxyDiscovery& operator=(const ProxyDiscovery&) = delete;

  // Sends the request on both sockets, starts a reader for each that took it, waits up to `waitMs` (0:
  // not at all) and closes the sockets.
  void discover(int32_t port, const std::string& uri, int32_t zone, int32_t waitMs);
  // The reply of the lowest affinity (between equal ones, a later one when the clock's hash is odd); null
  // without replies. It belongs to the discovery.
  const ProxyInfo* choose();
  size_t replyCount();

 private:
  struct Reader {
    ProxyDiscovery* owner = nullptr;
    std::unique_ptr<DiscoverySocket> socket;
    host::TSafeThread thread;
    explicit Reader(int kind) : thread(kind) {}
  };
  static void readEntry(void* reader);
  void read(Reader& reader);
  void closeSockets();

  DiscoveryNetwork* network_;
  std::function<int32_t()> clock_;
  std::mutex lock_;  // the sockets and the replies
  std::condition_variable wake_;
  bool ending_ = false;
  Reader readers_[2] = {Reader(103), Reader(104)};
  std::vector<std::unique_ptr<ProxyInfo>> replies_;
};

}  // namespace coreplayer
