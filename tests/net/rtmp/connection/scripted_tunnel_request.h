// Tunnel requests that answer from a script instead of the network: each request takes the next reply of
// the script when it is posted (none left: the post fails) and records what it was sent. A reply's body is
// read back in pieces of at most `piece` bytes; a silent reply gives its interval byte, then -1, as a
// request whose time limit ran out. Shared by the tunnel's tests and its fuzz target. Header-only.
#pragma once

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/rtmp/connection/rtmpt_tunnel.h"

namespace tarro::testing {

struct TunnelScript {
  struct Reply {
    bool opens = true;
    std::string header;
    std::string body;
    bool silent = false;
  };
  // A request as sent: "host:port path" with " https" when secure and " type=<content type>".
  std::vector<std::string> sent() {
    std::lock_guard<std::mutex> hold(lock);
    return requests;
  }
  void add(std::string body, std::string header = "", bool opens = true) {
    std::lock_guard<std::mutex> hold(lock);
    replies.push_back({opens, std::move(header), std::move(body), false});
  }
  void addSilent() {
    std::lock_guard<std::mutex> hold(lock);
    replies.push_back({true, "", "\x01", true});
  }

  std::mutex lock;
  std::deque<Reply> replies;
  std::vector<std::string> requests;
  size_t piece = 4096;
};

class ScriptedTunnelRequest : public coreplayer::TunnelHttpRequest {
 public:
  explicit ScriptedTunnelRequest(TunnelScript& script) : script_(script) {}
  bool post(const std::string& host, const std::string& path, int32_t port, const uint8_t*, int32_t,
            bool secure, const std::string& contentType) override {
    std::lock_guard<std::mutex> hold(script_.lock);
    script_.requests.push_back(host + ":" + std::to_string(port) + " " + path + (secure ? " https" : "") +
                               (contentType.empty() ? "" : " type=" + contentType));
    if (script_.replies.empty()) return false;
    reply_ = script_.replies.front();
    script_.replies.pop_front();
    return reply_.opens;
  }
  int32_t read(uint8_t* buffer, int32_t n) override {
    if (at_ >= reply_.body.size() || n <= 0) return -1;
    const size_t count = std::min({size_t(n), reply_.body.size() - at_, script_.piece});
    std::memcpy(buffer, reply_.body.data() + at_, count);
    at_ += count;
    return int32_t(count);
  }
  void abort() override {}
  std::string replyHeader() override { return reply_.header; }

 private:
  TunnelScript& script_;
  TunnelScript::Reply reply_;
  size_t at_ = 0;
};

inline coreplayer::RtmptTunnel::RequestFactory scriptedRequests(TunnelScript& script) {
  return [&script](int32_t) { return std::make_unique<ScriptedTunnelRequest>(script); };
}

}  // namespace tarro::testing
