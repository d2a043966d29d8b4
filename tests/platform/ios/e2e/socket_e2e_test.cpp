// Sockets end to end: the probe program (the shell's probe program, which links the socket movie's block,
// tests/platform/ios/e2e/socket_movie/) runs a bundle whose application content is the movie's document
// class, headless on the real clock, with the ports of this test's peers on 127.0.0.1 as its invoke
// arguments: an echo peer for a Socket, a peer of zero-ended messages for an XMLSocket, a TLS echo peer of
// the test CA (trusted through OpenSSL's certificate file variable) for a SecureSocket, a connection of
// this test to the movie's ServerSocket, and a datagram peer that answers the DatagramSocket. Further runs
// connect a Socket where the connection fails.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/settings/descriptor_namespaces.h"
#include "socket_movie/socket_movie_natives.h"
#include "tests/platform/ios/e2e/tarro_process.h"
#include "tests/support/document_movie.h"
#include "tests/support/http_test_server.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/tls_test_server.h"
#include "tools/bundle/bundle_writer.h"

namespace tarro::e2e {
namespace {

constexpr int kWaitMs = 60000;

// Reads what is there within the wait; an empty answer at the end of the stream or the wait.
std::string readSome(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, kWaitMs) != 1) return "";
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, size_t(n)) : "";
}

void writeAll(int fd, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n <= 0) return;
    at += size_t(n);
  }
}

// A UDP socket on 127.0.0.1 at a port of the system's choice.
class DatagramPeer {
 public:
  DatagramPeer() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~DatagramPeer() { ::close(fd_); }
  int port() const { return port_; }
  // Waits for one datagram and answers its sender with `reply`; what came.
  std::string answerOne(const std::string& reply) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, kWaitMs) != 1) return "";
    char buffer[2048];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0) return "";
    ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    return std::string(buffer, size_t(n));
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class SocketE2E : public ScratchTest {
 protected:
  SocketE2E() { program = TARRO_PROBE_EXE; }

  // The bundle of the movie run with the invoke arguments until it traces a line holding `last` (then it is
  // sent SIGTERM, which ends a run as its other ends do); its trace lines.
  std::vector<std::string> play(const std::vector<std::string>& arguments, const std::string& last,
                                const std::map<std::string, std::string>& env = {}) {
    bundle::BundleSpec spec;
    spec.name = "Sockets";
    spec.movie = support::documentMovie(socket_movie::record, "sockettest.SocketMovie");
    // The runtime's own descriptor namespace: secure sockets exist from its API version on.
    spec.info.set("CTNamespaceURI",
                  host::PlistValue::string(host::descriptorNamespaceURI(host::kRuntimeDescriptorVersion)));
    std::string app, error;
    EXPECT_TRUE(bundle::writeBundle((dir / "bundles").string(), spec, &app, &error)) << error;
    std::vector<std::string> args = {"--headless", "--clock", "real", app, "--"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    fs::remove(dir / "tarro.err");  // an earlier run's line must not end this one
    TarroRun r = run(args, env, SignalWhen{SIGTERM, dir / "tarro.err", last, {}});
    EXPECT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
    std::vector<std::string> traced;
    for (const std::string& line : lines(r.err)) {
      for (const char* label :
           {"socket ", "xml ", "tls ", "server ", "accepted ", "datagram ", "done", "attempt "}) {
        if (line.rfind(label, 0) == 0) {
          traced.push_back(line);
          break;
        }
      }
    }
    return traced;
  }
};

TEST_F(SocketE2E, EachSocketClassTalksToItsPeerInTurn) {
  const std::string certificates = (dir / "certificates").string();
  fs::create_directories(certificates);
  ASSERT_TRUE(tarro::testing::HttpTestServer::makeCertificates(certificates));

  support::LoopbackListener echo;
  std::thread echoPeer([&] {
    const int fd = echo.accept(kWaitMs);
    if (fd < 0) return;
    for (std::string bytes = readSome(fd); !bytes.empty(); bytes = readSome(fd)) writeAll(fd, bytes);
    ::close(fd);
  });
  support::LoopbackListener xml;
  std::string xmlReceived;
  std::thread xmlPeer([&] {
    const int fd = xml.accept(kWaitMs);
    if (fd < 0) return;
    while (xmlReceived.find('\0') == std::string::npos) {
      const std::string bytes = readSome(fd);
      if (bytes.empty()) break;
      xmlReceived += bytes;
    }
    writeAll(fd, std::string("<a/>\0<b>two</b>\0", 16));
    while (!readSome(fd).empty()) {
    }
    ::close(fd);
  });
  std::string tlsReceived;
  support::TlsServer tls(certificates, "server", false, [&](SSL* ssl, int) {
    char buffer[64];
    while (tlsReceived.size() < 6) {
      const int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0) return;
      tlsReceived.append(buffer, size_t(n));
    }
    SSL_write(ssl, tlsReceived.data(), int(tlsReceived.size()));
    while (SSL_read(ssl, buffer, sizeof buffer) > 0) {
    }
  });
  // The movie's server socket traces its port; this test connects there, writes five bytes and closes. The
  // accept thread listens after the script has seen `listening` (and traced it): a connection refused
  // before then is tried again.
  std::atomic<bool> running{true};
  std::thread client([&] {
    const std::string marker = "server listening true port ";
    while (running) {
      const std::string err = readFile(dir / "tarro.err");
      const size_t at = err.find(marker);
      if (at != std::string::npos && err.find('\n', at) != std::string::npos) {
        const int port = std::stoi(err.substr(at + marker.size()));
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        if (connected) writeAll(fd, "hello");
        ::close(fd);
        if (connected) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  DatagramPeer udp;
  std::string datagram;
  std::thread udpPeer([&] { datagram = udp.answerOne("back"); });

  const std::vector<std::string> traced = play({std::to_string(echo.port()), std::to_string(xml.port()),
                                                std::to_string(tls.port()), std::to_string(udp.port())},
                                               "done", {{"SSL_CERT_FILE", certificates + "/ca.pem"}});
  running = false;
  client.join();
  echoPeer.join();
  xmlPeer.join();
  udpPeer.join();

  ASSERT_EQ(traced.size(), 15u) << ::testing::PrintToString(traced);
  EXPECT_EQ(traced, (std::vector<std::string>{"socket connect", "socket echo 7 hi 2.5 true", "xml connect",
                                              "xml data <a/>", "xml data <b>two</b>", "tls supported true",
                                              "tls connect trusted", "tls echo secret", traced[8],
                                              "server connect", "accepted data hello", "accepted close",
                                              "datagram sent", "datagram data back from 127.0.0.1", "done"}));
  EXPECT_EQ(traced[8].rfind("server listening true port ", 0), 0u) << traced[8];
  EXPECT_EQ(xmlReceived, std::string("<ping/>\0", 8)) << "one message and its zero byte";
  EXPECT_EQ(tlsReceived, "secret");
  EXPECT_EQ(datagram, "dgram");
}

// A port where nobody listens refuses at once: the "ioError" comes long before the default timer's deadline
// (20 s). A peer whose queue of connections is full drops the attempt unanswered: for application content
// the deadline of a 500 ms timer gives the socket's own "ioError", not the prepared security error, and not
// before.
TEST_F(SocketE2E, AnAttemptThatFailsGetsItsIoErrorAtOnceOrAtTheDeadline) {
  // Bound to a port of the system's choice and never listening.
  const int refusing = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ASSERT_EQ(::bind(refusing, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::getsockname(refusing, reinterpret_cast<sockaddr*>(&a), &length), 0);
  EXPECT_EQ(play({std::to_string(ntohs(a.sin_port))}, "attempt ioError"),
            (std::vector<std::string>{"attempt connect", "attempt ioError after the timeout false"}));
  ::close(refusing);

  // A queue of one place, taken by this test's own connection, which it never accepts.
  support::LoopbackListener full(0);
  const int queued = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  a.sin_port = htons(uint16_t(full.port()));
  ASSERT_EQ(::connect(queued, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(play({std::to_string(full.port()), "500"}, "attempt ioError"),
            (std::vector<std::string>{"attempt connect", "attempt ioError after the timeout true"}));
  ::close(queued);
}

}  // namespace
}  // namespace tarro::e2e
