// URLStream's loads against libcurl's easy interface, both fetching the same URLs from one loopback server
// in the same run (ratios in the `ratio` counter):
//   Body1MB, Body100MB: one body of that size, read out whole once it completed;
//   Probe1000: 1000 requests of a two-byte body, one after the other, as the game's connectivity probe.
// The project side is the whole road of a script load: URLRequest and URLStream built and loaded as a
// movie's code (checks, the start message, the platform provider over the libcurl multi worker, the
// access check, the byte queue), the player's run loop and message drain turning until the load's
// provider cancelled, then the bytes read out of the data input. The peer reuses one easy handle, so its
// connection stays open; ours may open one per load. The server is a small keep-alive HTTP/1.1 server on
// 127.0.0.1 (an ephemeral port) that this benchmark starts and stops itself; loads to any other address are
// refused.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/compare.h"
#include "bench/scripts/platform/core_world.h"
#include "natives/net/url_stream_object.h"
#include "net/security/security_context.h"
#include "net/security/security_context_table.h"
#include "platform/host/net/url_connection.h"
#include "platform/host/runloop/run_loop.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/async_messages.h"
#include "player/core/player/core_player.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/exec/aot_method_frame.h"

namespace {

using korvex::Atom;

constexpr size_t kSmall = 1u << 20;
constexpr size_t kLarge = 100u << 20;
constexpr int kProbes = 1000;
const std::string kProbeBody = "ok";

// A keep-alive HTTP/1.1 server on 127.0.0.1: "/1m", "/100m" and "/probe" answer their bodies with a
// Content-Length, anything else 404. One thread accepts, one thread serves each connection.
class LoopbackServer {
 public:
  LoopbackServer() : small_(kSmall, 'a'), large_(kLarge, 'b') {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 64);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~LoopbackServer() {
    stopping_ = true;
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    acceptor_.join();
    for (int fd : connections_) shutdown(fd, SHUT_RDWR);
    for (std::thread& t : workers_) t.join();
  }
  std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  void acceptLoop() {
    while (!stopping_) {
      int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      int on = 1;  // each answer goes out at once, not after the peer's delayed acknowledgement
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      connections_.push_back(fd);
      workers_.emplace_back([this, fd] { serve(fd); });
    }
  }
  void serve(int fd) {
    std::string pending;
    char buffer[8192];
    for (;;) {
      size_t end;
      while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
          close(fd);
          return;
        }
        pending.append(buffer, size_t(n));
      }
      const std::string head = pending.substr(0, end);
      pending.erase(0, end + 4);
      const size_t pathStart = head.find(' ') + 1;
      const std::string path = head.substr(pathStart, head.find(' ', pathStart) - pathStart);
      const std::string* body = path == "/1m"      ? &small_
                                : path == "/100m"  ? &large_
                                : path == "/probe" ? &kProbeBody
                                                   : nullptr;
      const std::string status = body ? "200 OK" : "404 Not Found";
      const std::string header = "HTTP/1.1 " + status +
                                 "\r\nContent-Length: " + std::to_string(body ? body->size() : 0) +
                                 "\r\nContent-Type: application/octet-stream\r\n\r\n";
      if (!writeAll(fd, header.data(), header.size()) ||
          (body && !writeAll(fd, body->data(), body->size()))) {
        close(fd);
        return;
      }
    }
  }
  static bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
      ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      size -= size_t(n);
    }
    return true;
  }

  std::string small_;
  std::string large_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<int> connections_;
  std::vector<std::thread> workers_;
};

LoopbackServer& server() {
  static LoopbackServer instance;
  return instance;
}

// The player world: the loads run as code of a movie served from the loopback server.
class StreamWorld : public tarro::bench::CoreWorld {
 public:
  StreamWorld() {
    host::net::setLoopbackOnly(true);
    run([&] {
      table = std::make_unique<coreplayer::SecurityContextTable>(player->gc, coreplayer::SecuritySettings{});
      coreplayer::UrlResolution u;
      const std::string movieUrl = server().url("/movie.swf");
      u.set(movieUrl.c_str(), nullptr, false);
      keep[0] = table->findOrCreateContext(u, 10, true, coreplayer::SecurityContextTable::kLocalWithFile,
                                           nullptr, false, nullptr, 0);
    });
  }
  ~StreamWorld() {
    run([&] {
      keep[0] = nullptr;
      table.reset();
    });
  }

  // A whole load of `url` through URLStream; the number of bytes read out of it.
  size_t load(const std::string& url) {
    coreplayer::URLStreamObject* stream = nullptr;
    run([&] {
      coreplayer::ScriptPlayer* movie = player->rootMovie();
      auto* code = coreplayer::PlayerCodeContext::create(player->gc, core->domainEnvOfMovie(movie), movie,
                                                         static_cast<coreplayer::SecurityContext*>(keep[0]));
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(code));
      Atom request =
          construct(toplevel->platformClass(scripts_platform_ids::kClass_URLRequest), {str(url.c_str())});
      keep[1] = object(request);
      Atom s = construct(toplevel->platformClass(scripts_platform_ids::kClass_URLStream));
      keep[2] = object(s);
      call(s, "load", {request});
      stream = static_cast<coreplayer::URLStreamObject*>(object(s));
    });
    // The load has ended (completed, failed or refused) once its provider is cancelled or gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (stream->loader && !stream->loader->cancelled()) {
      if (std::chrono::steady_clock::now() > deadline) return 0;
      host::RunLoop::current().runFor(20000);
      player->processAsyncMessages(1000);
    }
    size_t read = 0;
    run([&] {
      if (coreplayer::URLStreamDataInput* input = stream->dataInput.get()) {
        std::vector<uint8_t> out(input->available());
        if (!out.empty()) input->read(out.data(), uint32_t(out.size()));
        read = out.size();
      }
      stream->closeStream();
      keep[1] = keep[2] = nullptr;
      coreplayer::asyncRegistry().purge(player);
    });
    return read;
  }

  std::unique_ptr<coreplayer::SecurityContextTable> table;
};

size_t appendBody(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// libcurl's easy interface over one handle: the body of `url`, its size.
class CurlFetcher {
 public:
  CurlFetcher() : easy_(curl_easy_init()) {
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &body_);
    curl_easy_setopt(easy_, CURLOPT_NOPROXY, "*");
  }
  ~CurlFetcher() { curl_easy_cleanup(easy_); }
  size_t fetch(const std::string& url) {
    body_.clear();
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_perform(easy_);
    return body_.size();
  }

 private:
  CURL* easy_;
  std::string body_;
};

// Made on first use and ended in main, before the process's own statics go.
std::unique_ptr<StreamWorld> theWorld;
StreamWorld& world() {
  if (!theWorld) theWorld = std::make_unique<StreamWorld>();
  return *theWorld;
}

void fetchBoth(benchmark::State& state, const char* path, size_t expected, int times) {
  const std::string url = server().url(path);
  CurlFetcher curl;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        for (int i = 0; i < times; i++)
          if (world().load(url) != expected) state.SkipWithError("the stream did not deliver the body");
      },
      [&] {
        for (int i = 0; i < times; i++)
          if (curl.fetch(url) != expected) state.SkipWithError("libcurl did not deliver the body");
      });
  state.SetBytesProcessed(int64_t(state.iterations()) * times * int64_t(expected));
}

void Body1MB(benchmark::State& state) {
  fetchBoth(state, "/1m", kSmall, 1);
}
void Body100MB(benchmark::State& state) {
  fetchBoth(state, "/100m", kLarge, 1);
}
void Probe1000(benchmark::State& state) {
  fetchBoth(state, "/probe", kProbeBody.size(), kProbes);
}

BENCHMARK(Body1MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(Body100MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Probe1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  theWorld.reset();
  benchmark::Shutdown();
  return 0;
}
