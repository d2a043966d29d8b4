// Fuzzes a socket policy file's exchange: the input is the server's response, cut into chunks at the
// bytes 0xFF (a chunk of one 0xFE byte is a read error), through the policy-file manager's master socket
// file with a recording transport, ending with a close. Every response ends the exchange exactly once
// without faults, with the file judged, failed or refused and no connection left counted; a response
// never holds more than the exchange's bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "net/security/policy_file_manager.h"
#include "net/security/policy_socket.h"

using namespace coreplayer;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

class Transport : public PolicySocketTransport {
 public:
  bool connect(const std::string&, int) override { return true; }
  int send(const void*, size_t length) override { return int(length); }
  void close() override {}
  std::string peerAddress() const override { return "192.0.2.1"; }
};

class Host : public PolicyFileManager::Host {
 public:
  int32_t elapsedMs() override { return 1000; }
  bool startPolicyLoad(const std::string&) override { return false; }
  std::unique_ptr<PolicySocketTransport> makePolicySocket(PolicySocket& socket) override {
    exchange = &socket;
    return std::make_unique<Transport>();
  }
  PolicySocket* exchange = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Host host;
  PolicyFileManager manager(&host);
  PolicyFile* file = manager.getMasterSocketPolicy("a.example", "", false);
  check(file != nullptr);
  manager.service();
  check(host.exchange != nullptr && manager.socketConnections() == 1);
  PolicySocket* exchange = host.exchange;
  exchange->connectResult(true);
  size_t start = 0;
  for (size_t i = 0; i <= size && !exchange->done(); i++) {
    if (i < size && data[i] != 0xFF) continue;
    const size_t n = i - start;
    if (n == 1 && data[start] == 0xFE)
      exchange->dataReceived(true, nullptr, 0);
    else if (n > 0)
      exchange->dataReceived(false, data + start, n);
    start = i + 1;
  }
  exchange->closed();
  check(exchange->done());
  check(manager.socketConnections() == 0);
  check(file->state == PolicyFile::kFailed || file->state == PolicyFile::kInvalid ||
        file->state == PolicyFile::kSocketLoaded);
  manager.service();
  return 0;
}
