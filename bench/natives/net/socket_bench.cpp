// A script socket's receive throughput through the platform connection's poll step (one read of up to 64 KiB
// per poll, by design, into the socket stream's queue) against a plain POSIX read loop of the same size on
// the same loopback connection, in alternating batches; and the same over TLS, against a direct SSL_read loop
// on a second TLS connection to the same server. A sender thread of the benchmark keeps every connection
// full.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/compare.h"
#include "natives/net/socket_object.h"
#include "platform/host/net/tls_session.h"
#include "platform/ios/player/script_socket_connection.h"
#include "tests/support/loopback_listener.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/page_heap.h"

namespace {

constexpr size_t kBatchBytes = 8 << 20;
constexpr size_t kReadBytes = 65536;

// Accepts `count` connections and writes to each until stopped (plain or TLS with the given files).
class Sender {
 public:
  Sender(int count, const std::string& cert, const std::string& key) {
    if (!cert.empty()) {
      ctx_ = SSL_CTX_new(TLS_server_method());
      SSL_CTX_use_certificate_chain_file(ctx_, cert.c_str());
      SSL_CTX_use_PrivateKey_file(ctx_, key.c_str(), SSL_FILETYPE_PEM);
    }
    for (int i = 0; i < count; i++) {
      threads_.emplace_back([this] {
        const int fd = listener_.accept(10000);
        if (fd < 0) return;
        const std::vector<char> block(65536, 's');
        SSL* ssl = nullptr;
        if (ctx_) {
          ssl = SSL_new(ctx_);
          SSL_set_fd(ssl, fd);
          if (SSL_accept(ssl) != 1) stop_.store(true);
        }
        while (!stop_.load()) {
          const long n = ssl ? SSL_write(ssl, block.data(), int(block.size()))
                             : ::send(fd, block.data(), block.size(), MSG_NOSIGNAL);
          if (n <= 0) break;
        }
        if (ssl) SSL_free(ssl);
        ::close(fd);
      });
    }
  }
  ~Sender() {
    stop_.store(true);
    for (auto& t : threads_) t.join();
    if (ctx_) SSL_CTX_free(ctx_);
  }
  int port() const { return listener_.port(); }

 private:
  tarro::support::LoopbackListener listener_{8};
  SSL_CTX* ctx_ = nullptr;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// The project side: a platform connection whose client is a script socket's stream.
struct PolledSocket {
  explicit PolledSocket(int port, bool secure) {
    auto connection = std::make_unique<ios::ScriptSocketConnection>(nullptr);
    connection->setSecure(secure);
    platform = connection.get();
    stream = std::make_unique<coreplayer::SocketStream>(nullptr, std::move(connection), nullptr);
    platform->connectByName("127.0.0.1", port);
    for (int i = 0; i < 2000 && platform->state() != coreplayer::SocketRequest::kConnected; i++) {
      platform->poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  bool up() const { return platform->state() == coreplayer::SocketRequest::kConnected; }
  // Polls until a batch arrived, emptying the stream's queue as a reader would.
  void batch() {
    size_t got = 0;
    std::vector<uint8_t> sink(kReadBytes);
    while (got < kBatchBytes && up()) {
      platform->poll();
      const uint32_t n = stream->available();
      if (n == 0) continue;
      for (uint32_t left = n; left > 0;) {
        const uint32_t take = left < kReadBytes ? left : uint32_t(kReadBytes);
        stream->read(sink.data(), take);
        left -= take;
      }
      got += n;
    }
  }
  ios::ScriptSocketConnection* platform = nullptr;
  std::unique_ptr<coreplayer::SocketStream> stream;
};

std::string certificates() {
  static const std::string dir = [] {
    const std::string d =
        (std::filesystem::temp_directory_path() / ("tarro_bench_tls_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(d);
    const std::string command =
        "python3 '" TARRO_SOURCE_DIR "/tests/support/make_test_certificates.py' '" + d + "'";
    return std::system(command.c_str()) == 0 ? d : std::string();
  }();
  return dir;
}

void PlainThroughPollStep(benchmark::State& state) {
  Sender sender(1, "", "");
  PolledSocket socket(sender.port(), false);
  if (!socket.up()) {
    state.SkipWithError("no connection");
    return;
  }
  const int fd = socket.platform->socket().descriptor();
  std::vector<uint8_t> buffer(kReadBytes);
  tarro::bench::compareWithPeer(
      state, [&] { socket.batch(); },
      [&] {
        // The peer: one blocking-free read loop of the same size on the same connection.
        size_t got = 0;
        while (got < kBatchBytes) {
          const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
          if (n > 0) got += size_t(n);
        }
      });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBatchBytes));
}

void TlsThroughPollStep(benchmark::State& state) {
  const std::string dir = certificates();
  if (dir.empty()) {
    state.SkipWithError("no certificates");
    return;
  }
  host::net::setTrustAnchorsFile(dir + "/ca.pem");
  Sender sender(2, dir + "/server.pem", dir + "/server.key");
  PolledSocket socket(sender.port(), true);
  // The peer: a direct OpenSSL client on a second connection to the same server.
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_load_verify_locations(ctx, (dir + "/ca.pem").c_str(), nullptr);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(sender.port()));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  SSL* ssl = SSL_new(ctx);
  const bool peerUp = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                      SSL_set_fd(ssl, fd) == 1 && SSL_connect(ssl) == 1;
  if (!socket.up() || !peerUp) {
    state.SkipWithError("no TLS connection");
  } else {
    std::vector<uint8_t> buffer(kReadBytes);
    tarro::bench::compareWithPeer(
        state, [&] { socket.batch(); },
        [&] {
          size_t got = 0;
          while (got < kBatchBytes) {
            const int n = SSL_read(ssl, buffer.data(), int(buffer.size()));
            if (n <= 0) break;
            got += size_t(n);
          }
        });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBatchBytes));
  }
  SSL_free(ssl);
  ::close(fd);
  SSL_CTX_free(ctx);
  socket.platform->closeSocket();
  host::net::setTrustAnchorsFile("");
}

}  // namespace

BENCHMARK(PlainThroughPollStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(TlsThroughPollStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
int main(int argc, char** argv) {
  // The stream's queues take their chunks from the collector's fixed allocator.
  QZgc::initEntryLock();
  QZgc::GCHeap::create(QZgc::HeapConfig{});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
