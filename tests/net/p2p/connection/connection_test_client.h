// The connection side as the rtmfp connection's tests see it: a client that records what the glue reports,
// answers send steps from a queue of messages, and a worker thread that connects and runs the loop as the
// transport's connect thread does.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "net/p2p/connection/rtmfp_connection.h"

namespace rtmfp_test {

class RecordingClient : public coreplayer::RtmfpConnectionClient {
 public:
  void postStatus(const char* code, const char*) override {
    std::lock_guard<std::mutex> hold(mutex);
    statuses.push_back(code);
  }
  bool sendStep() override {
    ++sendSteps;
    std::unique_ptr<coreplayer::RtmpMessage> next;
    {
      std::lock_guard<std::mutex> hold(mutex);
      if (outgoing.empty()) return false;
      next = std::move(outgoing.front());
      outgoing.erase(outgoing.begin());
    }
    return connection && connection->sendMessage(*next);
  }
  void deliver(std::unique_ptr<coreplayer::RtmpMessage> message, void* context) override {
    std::lock_guard<std::mutex> hold(mutex);
    delivered.push_back(std::move(message));
    contexts.push_back(context);
  }
  void serverFlowLost() override { ++flowsLost; }
  void peerInfoDue() override { ++peerInfoRequests; }
  void peerSubscriber(uint64_t, rtmfp::ReceiveFlow*) override { ++subscribers; }
  void queueCommand(std::vector<uint8_t> values) override {
    std::lock_guard<std::mutex> hold(mutex);
    commands.push_back(std::move(values));
  }
  uint32_t connectionBaseTime() override { return 0; }
  void multicastReset(coreplayer::NetStreamChannel* stream) override {
    std::lock_guard<std::mutex> hold(mutex);
    resets.push_back(stream);
  }

  std::vector<std::string> statusList() {
    std::lock_guard<std::mutex> hold(mutex);
    return statuses;
  }

  std::mutex mutex;
  coreplayer::RtmfpConnection* connection = nullptr;
  std::vector<std::string> statuses;
  std::vector<std::unique_ptr<coreplayer::RtmpMessage>> outgoing;
  std::vector<std::unique_ptr<coreplayer::RtmpMessage>> delivered;
  std::vector<void*> contexts;
  std::vector<coreplayer::NetStreamChannel*> resets;
  std::vector<std::vector<uint8_t>> commands;
  std::atomic<int> sendSteps{0};
  std::atomic<int> flowsLost{0};
  std::atomic<int> peerInfoRequests{0};
  std::atomic<int> subscribers{0};
};

// A connection and its worker thread: `start` connects on the thread and then runs the loop; `stop` closes
// from this thread and joins.
class ConnectionRun {
 public:
  explicit ConnectionRun(coreplayer::RtmfpConnection::Settings settings = {})
      : connection(&client, std::move(settings)) {
    client.connection = &connection;
  }
  ~ConnectionRun() { stop(); }

  bool start(const std::string& host, int32_t port, const std::string& url) {
    std::promise<bool> connected;
    std::future<bool> answer = connected.get_future();
    worker_ = std::thread([this, host, port, url, &connected] {
      const bool ok = connection.connect(host, port, url);
      connected.set_value(ok);
      runResult = ok ? connection.run() : -2;
    });
    const bool ok = answer.get();
    if (!ok) worker_.join();
    return ok;
  }
  void stop() {
    if (!worker_.joinable()) return;
    connection.close();
    worker_.join();
  }
  void join() {
    if (worker_.joinable()) worker_.join();
  }
  // Waits (at most `ms`) until the condition holds on the network thread.
  bool waitFor(const std::function<bool()>& condition, int ms = 5000) {
    for (int waited = 0; waited < ms; waited += 10) {
      bool holds = false;
      if (!connection.marshal([&] { holds = condition(); })) return false;
      if (holds) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  RecordingClient client;
  coreplayer::RtmfpConnection connection;
  std::atomic<int> runResult{-3};

 private:
  std::thread worker_;
};

}  // namespace rtmfp_test
