// The proxy discovery's request, its replies and the readers that collect them (proxy_discovery.h).
#include "net/discovery/proxy_discovery.h"

#include <atomic>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>

#include "net/url/url_resolution.h"
#include "player/core/util/number_utils.h"

namespace coreplayer {

namespace {

constexpr size_t kFixedPart = 240;
constexpr uint8_t kMagicCookie[4] = {99, 130, 83, 99};
constexpr uint8_t kOptionPad = 0, kOptionEnd = 255;
constexpr uint8_t kOptionVendorText = 43, kOptionMessageType = 53, kOptionParameters = 55,
                  kOptionVendorClass = 60;
constexpr uint8_t kDhcpInform = 8, kDhcpAck = 5;
constexpr const char kOtherVendor[] = "Halvorn Vexil Proxy Auto-Discovery";

void putOption(std::vector<uint8_t>& out, uint8_t code, std::string_view data) {
  out.push_back(code);
  out.push_back(uint8_t(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

// The vendor identifier may be any leading part of one of the two identifiers.
bool isDiscoveryVendor(std::string_view id) {
  for (std::string_view vendor : {std::string_view(kDiscoveryVendor), std::string_view(kOtherVendor)})
    if (id.size() <= vendor.size() && vendor.compare(0, id.size(), id) == 0) return true;
  return false;
}

int32_t decimal(std::string_view text) {
  return int32_t(std::strtol(std::string(text).c_str(), nullptr, 10));
}

}  // namespace

namespace {
std::atomic<DiscoveryNetwork*> gDiscoveryNetwork{nullptr};
}  // namespace

void setDiscoveryNetwork(DiscoveryNetwork* network) {
  gDiscoveryNetwork.store(network);
}

DiscoveryNetwork* discoveryNetwork() {
  return gDiscoveryNetwork.load();
}

bool shouldDiscoverProxy(const std::string& host, int32_t zone) {
  if (!ProxyDiscoveryPolicy::enabled() || zone == -1) return false;
  return host != "localhost" && host != "127.0.0.1" && host != "::1";
}

std::vector<uint8_t> buildDiscoveryRequest(int32_t xid, int32_t timestampMs, int32_t zone,
                                           const std::string& uri) {
  std::vector<uint8_t> m(kFixedPart, 0);
  m[0] = 1;  // a request
  for (int i = 0; i < 4; i++) m[4 + i] = uint8_t(uint32_t(xid) >> (24 - 8 * i));
  std::memcpy(&m[236], kMagicCookie, 4);
  std::string text = "tag=vpadreq;timestamp=" + std::to_string(timestampMs) +
                     ";zone=" + std::to_string(zone) + ";uri=" + uri;
  if (text.size() > 255) text.resize(255);
  putOption(m, kOptionVendorText, text);
  putOption(m, kOptionMessageType, std::string_view(reinterpret_cast<const char*>(&kDhcpInform), 1));
  putOption(m, kOptionParameters, std::string_view(reinterpret_cast<const char*>(&kOptionVendorText), 1));
  putOption(m, kOptionVendorClass, kDiscoveryVendor);
  m.push_back(kOptionEnd);
  return m;
}

bool parseDiscoveryReply(const uint8_t* bytes, size_t length, ProxyInfo* out) {
  if (!bytes || length < kFixedPart || std::memcmp(bytes + 236, kMagicCookie, 4) != 0) return false;
  if (bytes[0] != 2) return false;  // a reply
  std::string_view vendorClass, vendorText;
  bool haveClass = false, haveText = false, isAck = false;
  for (size_t at = kFixedPart; at < length;) {
    const uint8_t code = bytes[at++];
    if (code == kOptionPad || code == kOptionEnd) continue;
    if (at >= length) return false;
    const size_t n = bytes[at++];
    if (n == 0 || n > length - at) return false;
    const std::string_view data(reinterpret_cast<const char*>(bytes + at), n);
    at += n;
    if (code == kOptionVendorClass) {
      vendorClass = data;
      haveClass = true;
    } else if (code == kOptionMessageType) {
      isAck = n == 1 && uint8_t(data[0]) == kDhcpAck;
    } else if (code == kOptionVendorText) {
      vendorText = data;
      haveText = true;
    }
  }
  if (!haveClass || !isDiscoveryVendor(vendorClass) || !isAck || !haveText) return false;
  // "tag=vpadresp;" and then key=value items separated by ";".
  const size_t semicolon = vendorText.find(';');
  if (semicolon == std::string_view::npos) return false;
  const std::string_view tag = vendorText.substr(0, semicolon);
  const size_t eq = tag.find('=');
  if (eq == std::string_view::npos || tag.substr(0, eq) != "tag" || tag.substr(eq + 1) != "vpadresp")
    return false;
  VexilString host;
  int32_t port = 0;
  int32_t timestamp = 0, wait = 0, affinity = 0;
  std::string_view rest = vendorText.substr(semicolon + 1);
  while (!rest.empty()) {
    const size_t end = std::min(rest.find(';'), rest.size());
    const std::string_view item = rest.substr(0, end);
    rest = end < rest.size() ? rest.substr(end + 1) : std::string_view();
    const size_t split = item.find('=');
    if (split == std::string_view::npos) continue;
    const std::string_view key = item.substr(0, split), value = item.substr(split + 1);
    if (key == "proxyinfo") {
      const std::string text(value);
      if (!UrlResolution::splitHostPort(text.c_str(), &host, &port)) host = VexilString();
      // A bracketed IPv6 host is the address inside the brackets.
      const std::string split = host.c_str() ? host.c_str() : "";
      if (split.size() >= 2 && split.front() == '[' && split.back() == ']')
        host = VexilString(split.substr(1, split.size() - 2).c_str());
    } else if (key == "timestamp") {
      timestamp = decimal(value);
    } else if (key == "wait") {
      wait = decimal(value);
    } else if (key == "affinity") {
      affinity = decimal(value);
    }
  }
  if (!host.c_str() || !*host.c_str() || port == 0) return false;
  out->proxy = host;
  out->port = uint32_t(port);
  out->timestamp = timestamp;
  out->wait = wait;
  out->affinity = affinity;
  return true;
}

ProxyDiscovery::ProxyDiscovery(DiscoveryNetwork* network, std::function<int32_t()> clockMs)
    : network_(network), clock_(std::move(clockMs)) {
  for (Reader& r : readers_) r.owner = this;
}

ProxyDiscovery::~ProxyDiscovery() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    ending_ = true;
  }
  closeSockets();
  wake_.notify_all();
  for (Reader& r : readers_)
    while (r.thread.isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (Reader& r : readers_) r.thread.stop(host::TSafeThread::kDestructorStopMs);
}

void ProxyDiscovery::discover(int32_t port, const std::string& uri, int32_t zone, int32_t waitMs) {
  if (!network_) return;
  const std::vector<uint8_t> request = buildDiscoveryRequest(mixInt32Hash(clock_()), clock_(), zone, uri);
  {
    std::lock_guard<std::mutex> hold(lock_);
    readers_[0].socket = network_->openIPv4(port);
    readers_[1].socket = network_->openIPv6(port);
    for (Reader& r : readers_)
      if (r.socket && !r.socket->send(request.data(), request.size())) r.socket.reset();
  }
  bool anyOpen = false;
  for (Reader& r : readers_) {
    if (!r.socket) continue;
    anyOpen = true;
    r.thread.start(&ProxyDiscovery::readEntry, &r, 0, "VPAD");
  }
  if (waitMs > 0 && anyOpen) {
    std::unique_lock<std::mutex> hold(lock_);
    wake_.wait_for(hold, std::chrono::milliseconds(waitMs), [&] { return ending_; });
  }
  closeSockets();
}

void ProxyDiscovery::closeSockets() {
  // Closing ends the readers' receives; the sockets themselves go with their reader's end.
  std::lock_guard<std::mutex> hold(lock_);
  for (Reader& r : readers_)
    if (r.socket) r.socket->close();
}

void ProxyDiscovery::readEntry(void* reader) {
  auto* r = static_cast<Reader*>(reader);
  r->owner->read(*r);
}

void ProxyDiscovery::read(Reader& reader) {
  std::vector<uint8_t> datagram(kMaxReply);
  for (;;) {
    reader.thread.checkSuspend();
    const int32_t n = reader.socket->receive(datagram.data(), datagram.size());
    if (n <= 0) break;
    std::lock_guard<std::mutex> hold(lock_);
    const uint8_t zero = 0;
    reader.socket->reply(&zero, 1);
    auto reply = std::make_unique<ProxyInfo>();
    if (parseDiscoveryReply(datagram.data(), std::min<size_t>(size_t(n), datagram.size()), reply.get()))
      replies_.push_back(std::move(reply));
  }
}

const ProxyInfo* ProxyDiscovery::choose() {
  closeSockets();
  std::lock_guard<std::mutex> hold(lock_);
  const ProxyInfo* choice = nullptr;
  for (const auto& reply : replies_) {
    if (!choice || reply->affinity < choice->affinity ||
        (reply->affinity == choice->affinity && (mixInt32Hash(clock_()) & 1)))
      choice = reply.get();
  }
  return choice;
}

size_t ProxyDiscovery::replyCount() {
  std::lock_guard<std::mutex> hold(lock_);
  return replies_.size();
}

}  // namespace coreplayer
