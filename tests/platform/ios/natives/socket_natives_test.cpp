// Socket in the launched runtime, against an echo server and a socket policy server that the suite starts on
// 127.0.0.1: the natives are called as the script half calls them (internalConnect, then didFailureOccur at
// its deadline), the player's network ticks carry every report, and the probe movie's listeners record the
// events. Content of http://127.0.0.1 asks the policy server (the master port of the settings) before any
// connection is made.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "natives/events/timer_object.h"
#include "natives/net/datagram_socket_object.h"
#include "natives/net/legacy_xml_socket.h"
#include "natives/net/secure_socket_object.h"
#include "natives/net/server_socket_object.h"
#include "natives/net/socket_object.h"
#include "net/loader/net_context.h"
#include "net/security/security_context.h"
#include "net/security/security_context_table.h"
#include "net/security/security_services.h"
#include "platform/host/clock.h"
#include "platform/host/globals/admin_settings.h"
#include "platform/host/globals/ct_globals.h"
#include "platform/host/net/socket_calls.h"
#include "platform/host/net/tls_session.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/time_base.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/player/stage_hooks.h"
#include "platform/ios/player/worker_player.h"
#include "platform/ios/runtime/application_runtime.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "shelltest_movie/shelltest_movie_natives.h"
#include "tests/platform/ios/app/temp_bundle.h"
#include "tests/support/http_test_server.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/platform_movie.h"
#include "tests/support/script_access.h"
#include "vm/core/exceptions.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/compiled_library_record.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/page_heap.h"
#include "vm/lib/bytearray_object.h"

namespace ios {
namespace {

namespace sn = scripts_platform::natives;
using coreplayer::SocketObject;
using tarro::support::LoopbackListener;

// Accepts connections one after another until stopped, each served by `serve` on the server's thread.
class LoopbackServer {
 public:
  using Serve = std::function<void(int fd)>;
  explicit LoopbackServer(Serve serve) : serve_(std::move(serve)) {
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        const int fd = listener_.accept(20);
        if (fd < 0) continue;
        accepted_.fetch_add(1);
        serve_(fd);
        ::close(fd);
      }
    });
  }
  ~LoopbackServer() {
    stop_.store(true);
    thread_.join();
  }
  int port() const { return listener_.port(); }
  int accepted() const { return accepted_.load(); }

 private:
  LoopbackListener listener_;
  Serve serve_;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

// Echoes what it reads; the text "bye" anywhere in a read ends the connection after its echo.
void echo(int fd) {
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 3000) != 1) return;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    ::send(fd, buffer, size_t(n), MSG_NOSIGNAL);
    if (std::string(buffer, size_t(n)).find("bye") != std::string::npos) return;
  }
}

// A TLS peer: OpenSSL's own server on 127.0.0.1 with one of the test certificates, echoing each line it
// reads reversed; it serves one connection after another until the suite ends.
class TlsPeer {
 public:
  TlsPeer(const std::string& dir, const std::string& name) {
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Its reports of each handshake stay out of the test's output.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string cert = dir + "/" + name + ".pem", key = dir + "/" + name + ".key";
    const char* argv[] = {"openssl",    "s_server", "-accept",   "127.0.0.1:0", "-cert",
                          cert.c_str(), "-key",     key.c_str(), "-rev",        nullptr};
    if (posix_spawnp(&pid_, "openssl", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // Its first lines name the port it listens on: "ACCEPT 127.0.0.1:<port>".
    std::string text;
    char buffer[256];
    for (int i = 0; i < 100 && pid_ > 0 && text.find('\n', text.find("ACCEPT")) == std::string::npos; i++) {
      pollfd p{out[0], POLLIN, 0};
      if (::poll(&p, 1, 100) != 1) continue;
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, size_t(n));
    }
    out_ = out[0];
    const size_t at = text.find("ACCEPT 127.0.0.1:");
    if (at != std::string::npos) port_ = std::atoi(text.c_str() + at + 17);
  }
  ~TlsPeer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int port_ = 0;
};

// The system's socket calls with the connects to one port held back until released (then refused).
class HoldingCalls : public host::net::SocketCalls {
 public:
  explicit HoldingCalls(int port) : port_(port) {}
  int connect(int fd, const sockaddr* address, socklen_t length) override {
    if (address->sa_family == AF_INET &&
        ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port) == port_) {
      std::unique_lock<std::mutex> hold(mutex_);
      held_++;
      released_.wait(hold, [this] { return !holding_; });
      errno = ECONNREFUSED;
      return -1;
    }
    return SocketCalls::connect(fd, address, length);
  }
  void release() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      holding_ = false;
    }
    released_.notify_all();
  }
  int held() {
    std::lock_guard<std::mutex> hold(mutex_);
    return held_;
  }

 private:
  int port_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool holding_ = true;
  int held_ = 0;
};

// An application descriptor of a given namespace version index.
class IndexDescriptor : public coreplayer::ApplicationDescriptor {
 public:
  std::optional<std::string> initialWindowElement(const char*) const override { return std::nullopt; }
  int32_t namespaceVersionIndex() const override { return index; }
  int32_t index = kDefaultNamespaceVersionIndex;
};

// The test's sockets and security contexts, held for the collector.
class Kept : public QZgc::GCRoot {
 public:
  explicit Kept(QZgc::GC* gc) : QZgc::GCRoot(gc, true) {}
  bool gcTrace(QZgc::GC* gc, size_t) override {
    for (QZgc::GCObject* o : objects) gc->markItem(o);
    return false;
  }
  std::vector<QZgc::GCObject*> objects;
};

class SocketNativesTest : public ::testing::Test, public tarro::support::ScriptAccess<SocketNativesTest> {
 public:
  static void SetUpTestSuite() {
    echoServer = new LoopbackServer(&echo);
    policyServer = new LoopbackServer([](int fd) {
      char request[23];
      size_t got = 0;
      while (got < sizeof request) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 3000) != 1) return;
        const ssize_t n = ::recv(fd, request + got, sizeof request - got, 0);
        if (n <= 0) return;
        got += size_t(n);
      }
      const std::string policy =
          "<?xml version=\"1.0\"?><cross-domain-policy><allow-access-from domain=\"*\" to-ports=\"" +
          std::to_string(echoServer->port()) + "\"/></cross-domain-policy>";
      ::send(fd, policy.c_str(), policy.size() + 1, MSG_NOSIGNAL);
    });
  }
  // Suites derived from this one start and stop the peers again.
  static void TearDownTestSuite() {
    delete otherHostPeer;
    delete trustedPeer;
    if (!certificates.empty()) std::filesystem::remove_all(certificates);
    delete policyServer;
    delete echoServer;
    otherHostPeer = trustedPeer = nullptr;
    certificates.clear();
    policyServer = echoServer = nullptr;
  }
  // The TLS peers, started by the first test that needs them: one with the test CA's certificate for
  // 127.0.0.1, one whose certificate names another host.
  static void startTlsPeers() {
    if (trustedPeer) return;
    certificates =
        (std::filesystem::temp_directory_path() / ("tarro_socket_tls_" + std::to_string(::getpid())))
            .string();
    std::filesystem::create_directories(certificates);
    ASSERT_TRUE(tarro::testing::HttpTestServer::makeCertificates(certificates));
    trustedPeer = new TlsPeer(certificates, "server");
    otherHostPeer = new TlsPeer(certificates, "otherhost");
    ASSERT_NE(trustedPeer->port(), 0);
    ASSERT_NE(otherHostPeer->port(), 0);
  }

  void SetUp() override {
    static korvex::CompiledLibraryRecord* const records[] = {&shelltest_movie::record};
    korvex::setCompiledLibraryList(records, 1);
    QZgc::initEntryLock();
    if (!QZgc::GCHeap::instance()) QZgc::GCHeap::create(QZgc::HeapConfig{});
    RuntimeEnvironment environment;
    environment.bundlePath = bundle.bundle();
    environment.documentsDirectory = bundle.base() + "/home/Documents";
    setRuntimeEnvironment(environment);
    runtime = getApplicationRuntime();
    runtime->launch(bundle.bundle(), bundle.bundle(), false, false, std::nullopt, 0);
    player = runtime->player();
    ASSERT_NE(player, nullptr);
    core = runtime->avmCore();
    ASSERT_NE(core, nullptr);
    toplevel = core->toplevel();
    services = dynamic_cast<coreplayer::TableSecurityServices*>(player->securityServices());
    ASSERT_NE(services, nullptr);
    player->enter([&] {
      services->table().settings().masterSocketPolicyPort = policyServer->port();
      const int32_t loadError = errorOf(
          [&] { tarro::support::loadMovieBlock(core, player->rootMovie(), shelltest_movie::record); });
      ASSERT_EQ(loadError, -1) << text(thrown);
      coreplayer::UrlResolution url("http://127.0.0.1/main.swf", nullptr, false);
      remote = services->table().findOrCreateContext(
          url, 10, true, coreplayer::SecurityContextTable::kLocalWithFile, nullptr, false, nullptr, 0);
      coreplayer::UrlResolution appUrl("app:/main.swf", nullptr, false);
      application = services->table().findOrCreateContext(
          appUrl, 10, true, coreplayer::SecurityContextTable::kLocalWithFile, nullptr, false, nullptr, 0);
      kept = std::make_unique<Kept>(core->gc());
      // The table holds its contexts weakly: the test's two are held here.
      kept->objects.push_back(remote);
      kept->objects.push_back(application);
    });
    player->timerGlue->startNetworkTimer();
  }
  void TearDown() override {
    host::net::setTrustAnchorsFile("");
    if (player) player->setApplicationDescriptor(nullptr);
    if (player && player->timerGlue) player->timerGlue->stopNetworkTimer();
    for (auto*& k : keep) k = nullptr;
    if (player) player->enter([&] { kept.reset(); });
    runShutdownHookOnce();
    setRuntimeEnvironment({});
    korvex::setCompiledLibraryList(nullptr, 0);
  }

  Atom probe() {
    return toplevel->resolveClassByName(core->domainEnvOfMovie(player->rootMovie()), "shelltest.SocketProbe")
        ->toAtom();
  }
  std::string seen() {
    std::string s;
    player->enter([&] { s = text(get(probe(), "seen")); });
    return s;
  }
  void clearSeen() {
    player->enter([&] { set(probe(), "seen", str("")); });
  }
  // Runs f as code of the remote movie (its security context and the root movie as the calling player).
  template <class F>
  void asRemote(F f) {
    as(remote, f);
  }
  // The same as application content (app:/, which no socket policy restricts).
  template <class F>
  void asApplication(F f) {
    as(application, f);
  }
  template <class F>
  void as(coreplayer::SecurityContext* context, F f) {
    player->enter([&] {
      coreplayer::ScriptPlayer* movie = player->rootMovie();
      auto* code =
          coreplayer::PlayerCodeContext::create(core->gc(), core->domainEnvOfMovie(movie), movie, context);
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(code));
      f();
    });
  }
  korvex::ClassClosure* platformClass(const char* name) {
    return toplevel->resolveClassByName(core->domainEnvOfMovie(player->rootMovie()), name);
  }
  // A new Socket (a SecureSocket when `secure`) with the probe's listeners on every event type it sends.
  SocketObject* newSocket(bool secure = false) {
    SocketObject* socket = nullptr;
    asRemote([&] {
      const int32_t e = errorOf([&] {
        korvex::ClassClosure* cls = platformClass(secure ? "vexil.net.SecureSocket" : "vexil.net.Socket");
        socket = static_cast<SocketObject*>(secure ? coreplayer::createSecureSocketObjectInstance(cls)
                                                   : coreplayer::createSocketObjectInstance(cls));
        kept->objects.push_back(socket);
        for (const char* type : {"connect", "close", "ioError", "securityError", "outputProgress"})
          socket->addEventListener(core->internStringLatin1(type), object(get(probe(), "record")), false, 0,
                                   false);
        socket->addEventListener(core->internStringLatin1("socketData"), object(get(probe(), "recordLoaded")),
                                 false, 0, false);
      });
      EXPECT_EQ(e, -1) << text(thrown);
    });
    return socket;
  }
  // A new DatagramSocket made by application content, with the probe's listeners on its events.
  coreplayer::DatagramSocketObject* newDatagramSocket() {
    coreplayer::DatagramSocketObject* socket = nullptr;
    asApplication([&] {
      const int32_t e = errorOf([&] {
        socket = static_cast<coreplayer::DatagramSocketObject*>(
            coreplayer::createDatagramSocketObjectInstance(platformClass("vexil.net.DatagramSocket")));
        kept->objects.push_back(socket);
        for (const char* type : {"close", "ioError"})
          socket->addEventListener(core->internStringLatin1(type), object(get(probe(), "record")), false, 0,
                                   false);
        socket->addEventListener(core->internStringLatin1("data"), object(get(probe(), "recordDatagram")),
                                 false, 0, false);
      });
      EXPECT_EQ(e, -1) << text(thrown);
    });
    return socket;
  }
  // A new ServerSocket made by application content; its "connect" events keep their sockets in the probe's
  // `accepted`, "close" is recorded.
  coreplayer::ServerSocketObject* newServerSocket() {
    coreplayer::ServerSocketObject* server = nullptr;
    asApplication([&] {
      const int32_t e = errorOf([&] {
        server = static_cast<coreplayer::ServerSocketObject*>(
            coreplayer::createServerSocketObjectInstance(platformClass("vexil.net.ServerSocket")));
        kept->objects.push_back(server);
        set(probe(), "accepted", construct(platformClass("Array")));
        server->addEventListener(core->internStringLatin1("connect"), object(get(probe(), "recordAccepted")),
                                 false, 0, false);
        server->addEventListener(core->internStringLatin1("close"), object(get(probe(), "record")), false, 0,
                                 false);
      });
      EXPECT_EQ(e, -1) << text(thrown);
    });
    return server;
  }
  korvex::ByteArrayObject* bytesOf(const std::string& content) {
    auto* bytes =
        static_cast<korvex::ByteArrayObject*>(object(construct(platformClass("vexil.utils.ByteArray"))));
    kept->objects.push_back(bytes);
    if (!content.empty()) bytes->array().write(content.data(), uint32_t(content.size()));
    return bytes;
  }
  // The player's network ticks for up to `ms` of real time, with the frame's policy-file and service passes,
  // until `done` answers true.
  template <class Done>
  void pumpUntil(Done done, int ms = 3000) {
    for (int i = 0; i < ms / 10 && !done(); i++) {
      host::RunLoop::current().runFor(10 * host::kNanosPerMilli);
      player->enter([&] {
        services->servicePolicyFiles();
        player->services().pollServices();
      });
    }
  }
  // The id of the script error that f throws as the remote movie's code (-1: none).
  int32_t thrownBy(const std::function<void()>& f) {
    int32_t id = -1;
    asRemote([&] { id = errorOf(f); });
    return id;
  }
  korvex::String* s(const char* text) { return core->internStringLatin1(text); }
  void connectEcho(SocketObject* socket) {
    asRemote([&] { sn::Socket_private_internalConnect(socket, nullptr, echoServer->port()); });
  }

  static LoopbackServer* echoServer;
  static LoopbackServer* policyServer;
  static TlsPeer* trustedPeer;
  static TlsPeer* otherHostPeer;
  static std::string certificates;
  tarro::testing::TempBundle bundle;
  TARRORuntime* runtime = nullptr;
  CTPlayer* player = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
  coreplayer::PlayerToplevel* toplevel = nullptr;
  coreplayer::TableSecurityServices* services = nullptr;
  coreplayer::SecurityContext* remote = nullptr;
  coreplayer::SecurityContext* application = nullptr;
  IndexDescriptor descriptor;
  std::unique_ptr<Kept> kept;
  Atom thrown = korvex::kEmptyAtom;
  void* keep[2] = {};
};

LoopbackServer* SocketNativesTest::echoServer = nullptr;
LoopbackServer* SocketNativesTest::policyServer = nullptr;
TlsPeer* SocketNativesTest::trustedPeer = nullptr;
TlsPeer* SocketNativesTest::otherHostPeer = nullptr;
std::string SocketNativesTest::certificates;

// Bytes written while the access check and the connect run are queued and go out on the first poll after
// the connect; the echo comes back as "socketData" (content of version 10: no "outputProgress").
TEST_F(SocketNativesTest, WritesBeforeTheConnectGoOutAfterItAndTheEchoIsRead) {
  SocketObject* socket = newSocket();
  EXPECT_EQ(thrownBy([&] { sn::Socket_writeInt(socket, 1); }), SocketObject::kInvalidSocket)
      << "no connection yet";
  connectEcho(socket);
  asRemote([&] {
    sn::Socket_set_endian(socket, s("littleEndian"));
    sn::Socket_writeInt(socket, 0x01020304);
    sn::Socket_writeByte(socket, 0x1FF);
    EXPECT_EQ(sn::Socket_get_bytesPending(socket), 5u) << "queued while the policy is fetched";
    EXPECT_FALSE(sn::Socket_get_connected(socket));
  });
  pumpUntil([&] { return seen().find("socketData") != std::string::npos; });
  EXPECT_EQ(seen(), "connect;socketData(5);");
  asRemote([&] {
    EXPECT_TRUE(sn::Socket_get_connected(socket));
    EXPECT_EQ(sn::Socket_get_bytesPending(socket), 0u);
    EXPECT_EQ(sn::Socket_readUnsignedByte(socket), 0x04u) << "little endian on the wire";
    EXPECT_EQ(sn::Socket_readUnsignedByte(socket), 0x03u);
    EXPECT_EQ(sn::Socket_get_bytesAvailable(socket), 3u);
  });
  // Three bytes are not an int: EOFError, and the three bytes stay.
  EXPECT_EQ(thrownBy([&] { sn::Socket_readInt(socket); }), 2030);
  asRemote([&] {
    EXPECT_EQ(sn::Socket_get_bytesAvailable(socket), 3u) << "nothing was consumed";
    auto* bytes = static_cast<korvex::ByteArrayObject*>(object(construct(
        toplevel->resolveClassByName(core->domainEnvOfMovie(player->rootMovie()), "vexil.utils.ByteArray"))));
    sn::Socket_readBytes(socket, bytes, 0, 0);
    EXPECT_EQ(bytes->array().length(), 3u) << "length 0 reads every queued byte";
    EXPECT_EQ(sn::Socket_get_bytesAvailable(socket), 0u);
  });
  // A flush the script calls is quiet.
  clearSeen();
  asRemote([&] {
    sn::Socket_writeUTFBytes(socket, s("x"));
    sn::Socket_flush(socket);
  });
  pumpUntil([&] { return seen().find("socketData") != std::string::npos; });
  EXPECT_EQ(seen(), "socketData(1);");
  asRemote([&] { sn::Socket_private_internalClose(socket); });
  EXPECT_EQ(thrownBy([&] { sn::Socket_private_internalClose(socket); }), SocketObject::kInvalidSocket);
}

// The connecting content's version: from 13 the poll's flush reports "outputProgress" before the echo's
// "socketData" (a flush from script never does); up to 8 each read takes at most 1024 bytes.
TEST_F(SocketNativesTest, TheContentVersionDecidesProgressEventsAndTheReadSize) {
  struct Case {
    uint32_t version;
    size_t bytes;
    bool progress;
    size_t largestRead;
  } cases[] = {{12, 5, false, 5}, {13, 5, true, 5}, {8, 3000, false, 1024}};
  for (const Case& c : cases) {
    player->enter([&] { player->rootMovie()->swfVersion = c.version; });
    clearSeen();
    SocketObject* socket = newSocket();
    connectEcho(socket);
    const std::string payload(c.bytes, 'p');
    asRemote([&] { sn::Socket_writeUTFBytes(socket, s(payload.c_str())); });
    size_t received = 0;
    pumpUntil([&] {
      asRemote([&] { received = socket->connection ? sn::Socket_get_bytesAvailable(socket) : 0; });
      return received >= c.bytes;
    });
    EXPECT_EQ(received, c.bytes) << c.version;
    const std::string events = seen();
    EXPECT_EQ(events.rfind("connect;", 0), 0u) << events;
    EXPECT_EQ(events.find("outputProgress;") != std::string::npos, c.progress) << c.version << " " << events;
    if (c.progress) EXPECT_LT(events.find("outputProgress;"), events.find("socketData")) << events;
    for (size_t at = events.find("socketData("); at != std::string::npos;
         at = events.find("socketData(", at + 1))
      EXPECT_LE(std::stoul(events.substr(at + 11)), c.largestRead) << c.version << " " << events;
    clearSeen();
    asRemote([&] {
      sn::Socket_writeUTFBytes(socket, s("x"));
      sn::Socket_flush(socket);
    });
    pumpUntil([&] { return seen().find("socketData") != std::string::npos; });
    EXPECT_EQ(seen().find("outputProgress"), std::string::npos) << "a script's flush is quiet: " << seen();
    asRemote([&] { sn::Socket_private_internalClose(socket); });
  }
}

// The peer's close ends the connection with "close": afterwards nothing is connected and the reads are
// refused.
TEST_F(SocketNativesTest, AfterThePeerClosesTheSocketIsGone) {
  SocketObject* socket = newSocket();
  connectEcho(socket);
  asRemote([&] { sn::Socket_writeUTFBytes(socket, s("bye")); });
  pumpUntil([&] { return seen().find("close") != std::string::npos; });
  EXPECT_EQ(seen(), "connect;socketData(3);close;");
  asRemote([&] { EXPECT_FALSE(sn::Socket_get_connected(socket)); });
  EXPECT_EQ(thrownBy([&] { sn::Socket_get_bytesAvailable(socket); }), SocketObject::kInvalidSocket);
  EXPECT_EQ(thrownBy([&] { sn::Socket_readByte(socket); }), SocketObject::kInvalidSocket);
}

TEST_F(SocketNativesTest, ArgumentChecksAndSettingsThatCarryOver) {
  SocketObject* socket = newSocket();
  struct Case {
    const char* what;
    std::function<void()> call;
    int32_t error;
  } cases[] = {
      {"port 65536", [&] { sn::Socket_private_internalConnect(socket, s("127.0.0.1"), 65536); }, 2003},
      {"port -1", [&] { sn::Socket_private_internalConnect(socket, s("127.0.0.1"), -1); }, 2003},
      {"port 65535", [&] { sn::Socket_private_internalConnect(socket, s("127.0.0.1"), 65535); }, -1},
      {"objectEncoding 1", [&] { sn::Socket_set_objectEncoding(socket, 1); }, 2008},
      {"endian middle", [&] { sn::Socket_set_endian(socket, s("middle")); }, 2008},
      {"endian null", [&] { sn::Socket_set_endian(socket, nullptr); }, 2007},
      {"writeUTF null", [&] { sn::Socket_writeUTF(socket, nullptr); }, 2007},
      {"readBytes null", [&] { sn::Socket_readBytes(socket, nullptr, 0, 0); }, 2007},
  };
  for (const Case& c : cases) EXPECT_EQ(thrownBy(c.call), c.error) << c.what;
  // The rejected values left the settings as they were; accepted ones reach the next connection.
  asRemote([&] {
    EXPECT_EQ(sn::Socket_get_objectEncoding(socket), 3u);
    sn::Socket_set_objectEncoding(socket, 0);
    sn::Socket_set_endian(socket, s("littleEndian"));
    sn::Socket_private_internalClose(socket);
  });
  connectEcho(socket);
  asRemote([&] {
    ASSERT_NE(socket->connection, nullptr);
    EXPECT_EQ(socket->connection->endian(), 1u);
    EXPECT_EQ(socket->connection->objectEncoding(), 0u);
    EXPECT_EQ(text(sn::Socket_get_endian(socket)->toAtom()), "littleEndian");
  });
}

// A port the policy does not grant: no event comes, no connection is made, and the failure mark is what
// the script half's timer finds at its deadline.
TEST_F(SocketNativesTest, ARefusedPolicyOnlySetsTheFailureMark) {
  SocketObject* socket = newSocket();
  const int accepted = echoServer->accepted();
  // The port's own policy file is asked for over a connection of the policy exchange; nothing else comes.
  std::string asked;
  LoopbackServer elsewhere([&](int fd) {
    char buffer[64];
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 500) == 1) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      asked.append(buffer, size_t(n));
    }
  });
  asRemote([&] { sn::Socket_private_internalConnect(socket, nullptr, elsewhere.port()); });
  bool failed = false;
  pumpUntil([&] {
    asRemote([&] { failed = sn::Socket_private_didFailureOccur(socket); });
    return failed;
  });
  EXPECT_TRUE(failed);
  EXPECT_EQ(seen(), "") << "the refusal reports nothing by itself";
  EXPECT_EQ(elsewhere.accepted(), 1);
  EXPECT_EQ(asked, std::string("<policy-file-request/>\0", 23)) << "only the policy exchange came";
  EXPECT_EQ(echoServer->accepted(), accepted);
}

// With the administrator's "DisableSockets", only the hosts of "EnableSocketsTo" connect: another host gets
// one "securityError" inside the connect, nothing reaches the server, and the failure mark stays clear, so
// the script half's timer reports a second one at its deadline.
TEST_F(SocketNativesTest, TheAdministratorsAllowListDecidesBeforeAnyCheck) {
  auto& admin = const_cast<host::AdminSettings&>(player->globals->host().admin());
  admin.disableSockets = true;
  admin.enableSocketsTo = {"elsewhere.example", "127.0.0.1"};
  SocketObject* listed = newSocket();
  connectEcho(listed);
  pumpUntil([&] { return seen().find("connect;") != std::string::npos; });
  EXPECT_EQ(seen(), "connect;") << "a listed host connects";
  asRemote([&] { sn::Socket_private_internalClose(listed); });

  admin.enableSocketsTo = {"elsewhere.example"};
  clearSeen();
  const int accepted = echoServer->accepted();
  SocketObject* blocked = newSocket();
  connectEcho(blocked);
  EXPECT_EQ(seen(), "securityError;") << "reported inside the connect";
  pumpUntil([] { return false; }, 300);
  EXPECT_EQ(seen(), "securityError;");
  EXPECT_EQ(echoServer->accepted(), accepted) << "nothing reached the server";
  asRemote([&] {
    EXPECT_EQ(blocked->connection, nullptr);
    EXPECT_FALSE(sn::Socket_private_didFailureOccur(blocked)) << "the timer reports it again";
  });
  admin.disableSockets = false;
  admin.enableSocketsTo.clear();
}

// The security-error text the script half prepares for its deadline: error 2048's (its message text
// follows only with a debugger attached).
TEST_F(SocketNativesTest, TheSecurityErrorTextNamesTheMovieAndTheTarget) {
  SocketObject* socket = newSocket();
  std::string message;
  asRemote([&] {
    message = text(sn::Socket_private_internalGetSecurityErrorMessage(socket, s("b.example"), 99)->toAtom());
  });
  EXPECT_NE(message.find("2048"), std::string::npos) << message;
}

// A port of 127.0.0.1 where nothing listens.
int unusedLoopbackPort() {
  LoopbackListener l;
  return l.port();
}

// The natives stop the script half's connect timer (its `_timeoutTimer`) when the connection is made and
// when it fails with an ioError, so its deadline reports nothing afterwards.
TEST_F(SocketNativesTest, TheConnectTimerStopsWithTheConnectAndWithAnError) {
  struct Case {
    const char* what;
    int port;
    const char* events;
  } cases[] = {{"connected", echoServer->port(), "connect;"}, {"refused", unusedLoopbackPort(), "ioError;"}};
  for (const Case& c : cases) {
    clearSeen();
    SocketObject* socket = newSocket();
    coreplayer::TimerObject* timer = nullptr;
    asApplication([&] {
      timer = static_cast<coreplayer::TimerObject*>(
          object(construct(platformClass("vexil.utils.Timer"), {integer(20000)})));
      kept->objects.push_back(timer);
      call(timer->toAtom(), "start");
      socket->coerceAndSetSlot(scripts_platform_ids::kSlot_Socket_private__timeoutTimer, timer->toAtom());
      sn::Socket_private_internalConnect(socket, s("127.0.0.1"), c.port);
    });
    EXPECT_TRUE(timer->running()) << c.what;
    pumpUntil([&] { return !seen().empty(); });
    EXPECT_EQ(seen(), c.events) << c.what;
    EXPECT_FALSE(timer->running()) << c.what;
    if (socket->connection) asApplication([&] { sn::Socket_private_internalClose(socket); });
  }
}

// The lookup and the connect together have 15 seconds of the player's clock: a connect that hangs ends
// in one ioError once they are over, not before.
TEST_F(SocketNativesTest, AConnectThatHangsFailsAfterFifteenSecondsOfTheVirtualClock) {
  const int port = unusedLoopbackPort();
  auto calls = std::make_shared<HoldingCalls>(port);
  host::net::setSocketCalls(calls);
  host::ScopedVirtualClock clock(-1);
  SocketObject* socket = newSocket();
  asApplication([&] { sn::Socket_private_internalConnect(socket, s("127.0.0.1"), port); });
  const int64_t start = host::monotonicNanos();
  auto elapsedMs = [&] { return (host::monotonicNanos() - start) / host::kNanosPerMilli; };
  pumpUntil([&] { return !seen().empty() || elapsedMs() >= 14900; }, 16000);
  EXPECT_EQ(calls->held(), 1) << "the connect went out and hangs";
  EXPECT_EQ(seen(), "") << "nothing before the limit, at " << elapsedMs() << " ms";
  pumpUntil([&] { return !seen().empty(); }, 1000);
  EXPECT_EQ(seen(), "ioError;");
  EXPECT_GE(elapsedMs(), 15000);
  EXPECT_LT(elapsedMs(), 15100);
  calls->release();
  host::net::setSocketCalls(nullptr);
}

// The versioned question of the script half (for application content only): is the application's
// descriptor newer than the namespace of "tarro2.0" (index above 7)? The unversioned one asks only
// for application content.
TEST_F(SocketNativesTest, WasCalledByAppContentAsksTheSandboxAndTheDescriptorsIndex) {
  SocketObject* socket = newSocket();
  asApplication(
      [&] { EXPECT_FALSE(sn::Socket_private_wasCalledByAppContent(socket, nullptr)) << "no connect"; });
  struct Case {
    bool application;
    const char* version;
    int32_t index;
    bool answer;
  } cases[] = {
      {true, nullptr, 7, true},       {true, "", 7, true},           {true, "tarro2.0", 7, false},
      {true, "tarro2.0", 8, true},    {true, "tarro1.0", 77, false}, {false, nullptr, 77, false},
      {false, "tarro2.0", 77, false},
  };
  for (const Case& c : cases) {
    descriptor.index = c.index;
    player->setApplicationDescriptor(&descriptor);
    bool answer = !c.answer;
    as(c.application ? application : remote, [&] {
      sn::Socket_private_internalConnect(socket, s("127.0.0.1"), echoServer->port());
      answer = sn::Socket_private_wasCalledByAppContent(socket, c.version ? s(c.version) : nullptr);
      sn::Socket_private_internalClose(socket);
    });
    EXPECT_EQ(answer, c.answer) << c.application << " " << (c.version ? c.version : "null") << " " << c.index;
  }
}

// Once the player's script core is gone (its liveness token died), a socket dispatches nothing.
TEST_F(SocketNativesTest, ASocketOfAGoneScriptCoreDispatchesNothing) {
  SocketObject* socket = newSocket();
  player->enter([&] { core->gc()->clearWeakRef(core->livenessToken()); });
  asApplication([&] { sn::Socket_private_internalConnect(socket, s("127.0.0.1"), unusedLoopbackPort()); });
  pumpUntil([&] { return socket->connection == nullptr; });
  EXPECT_EQ(socket->connection, nullptr) << "the failed connection is let go";
  EXPECT_EQ(seen(), "") << "but no ioError is dispatched";
}

// Secure sockets exist for applications whose descriptor namespace index is above 50: below, the class
// answers isSupported false and refuses construction with IllegalOperationError 2014.
TEST_F(SocketNativesTest, SecureSocketsNeedADescriptorNamespaceAboveFifty) {
  struct Case {
    int32_t index;
    bool supported;
  } cases[] = {{13, false}, {50, false}, {51, true}, {77, true}};
  for (const Case& c : cases) {
    descriptor.index = c.index;
    player->setApplicationDescriptor(&descriptor);
    bool supported = !c.supported;
    int32_t error = 0;
    asApplication([&] {
      korvex::ClassClosure* cls = platformClass("vexil.net.SecureSocket");
      supported = sn::SecureSocket_static_get_isSupported(cls);
      error = errorOf([&] { coreplayer::createSecureSocketObjectInstance(cls); });
    });
    EXPECT_EQ(supported, c.supported) << c.index;
    EXPECT_EQ(error, c.supported ? -1 : coreplayer::SecureSocketObject::kFeatureNotAvailable) << c.index;
  }
}

// The handshake's outcome is recorded before the connect result's event and cleared by every connect: the
// test CA's server for 127.0.0.1 gives 0 and echoes through the session, another host's certificate 6, a
// port where nothing listens 2, and content whose descriptor no longer allows TLS 1 without a handshake.
TEST_F(SocketNativesTest, ASecureSocketRecordsTheHandshakesOutcome) {
  startTlsPeers();
  host::net::setTrustAnchorsFile(certificates + "/ca.pem");
  descriptor.index = 77;
  player->setApplicationDescriptor(&descriptor);
  auto* socket = static_cast<coreplayer::SecureSocketObject*>(newSocket(true));
  asApplication([&] { EXPECT_FALSE(sn::SecureSocket_private_getConnectionResultSet(socket)) << "unknown"; });
  struct Case {
    const char* what;
    int port;
    int32_t index;
    const char* events;
    uint32_t result;
  } cases[] = {
      {"the test CA's server", trustedPeer->port(), 77, "connect;", 0},
      {"another host's certificate", otherHostPeer->port(), 77, "ioError;", 6},
      {"nothing listens", unusedLoopbackPort(), 77, "ioError;", 2},
      {"a descriptor of index 50", trustedPeer->port(), 50, "ioError;", 1},
  };
  for (const Case& c : cases) {
    clearSeen();
    descriptor.index = c.index;
    asApplication([&] {
      sn::Socket_private_internalConnect(socket, s("127.0.0.1"), c.port);
      EXPECT_FALSE(sn::SecureSocket_private_getConnectionResultSet(socket)) << "a new attempt: " << c.what;
    });
    pumpUntil([&] { return !seen().empty(); }, 10000);
    EXPECT_EQ(seen(), c.events) << c.what;
    asApplication([&] {
      EXPECT_TRUE(sn::SecureSocket_private_getConnectionResultSet(socket)) << c.what;
      EXPECT_EQ(sn::SecureSocket_private_getConnectionResult(socket), c.result) << c.what;
    });
    if (c.result != 0) continue;
    // The peer answers each line reversed.
    clearSeen();
    asApplication([&] { sn::Socket_writeUTFBytes(socket, s("hello\n")); });
    std::string echoed;
    pumpUntil([&] {
      asApplication([&] {
        if (socket->connection && sn::Socket_get_bytesAvailable(socket) >= 6)
          echoed = text(sn::Socket_readUTFBytes(socket, 6)->toAtom());
      });
      return !echoed.empty();
    });
    EXPECT_EQ(echoed, "olleh\n");
    asApplication([&] {
      EXPECT_EQ(sn::SecureSocket_get_serverCertificate(socket), nullptr)
          << "this platform has no certificate";
      sn::Socket_private_internalClose(socket);
    });
  }
}

// This platform's certificate services know no certificate: chain-building bytes are refused (2004), null or
// not, and a certificate view made by script answers null everywhere and 0 for its version.
TEST_F(SocketNativesTest, CertificatesAreRefusedAndTheirViewsAnswerNothing) {
  descriptor.index = 77;
  player->setApplicationDescriptor(&descriptor);
  auto* socket = static_cast<coreplayer::SecureSocketObject*>(newSocket(true));
  asApplication([&] {
    auto* bytes =
        static_cast<korvex::ByteArrayObject*>(object(construct(platformClass("vexil.utils.ByteArray"))));
    bytes->array().write("0\x82", 2);
    EXPECT_EQ(errorOf([&] { sn::SecureSocket_addBinaryChainBuildingCertificate(socket, bytes, true); }),
              2004);
    EXPECT_EQ(errorOf([&] { sn::SecureSocket_addBinaryChainBuildingCertificate(socket, nullptr, false); }),
              2004);
    const Atom certificate = construct(platformClass("vexil.security.X509Certificate"));
    auto* view = dynamic_cast<coreplayer::X509CertificateObject*>(object(certificate));
    ASSERT_NE(view, nullptr);
    EXPECT_NE(view->impl, nullptr) << "the implementation of the player's factory";
    EXPECT_EQ(view->socket.get(), nullptr) << "made by script: no socket";
    EXPECT_EQ(number(get(certificate, "version")), 0);
    for (const char* getter : {"serialNumber", "signatureAlgorithmOID", "signatureAlgorithmParams", "issuer",
                               "subject", "validNotBefore", "validNotAfter", "subjectPublicKeyAlgorithmOID",
                               "subjectPublicKey", "issuerUniqueID", "subjectUniqueID", "encoded"})
      EXPECT_TRUE(korvex::isNull(get(certificate, getter))) << getter;
    // The seven texts of a distinguished name, fresh and bound to a socket (issuer and subject) that has no
    // platform certificate.
    const Atom name = construct(platformClass("vexil.security.X500DistinguishedName"));
    auto* nameView = dynamic_cast<coreplayer::X500DistinguishedNameObject*>(object(name));
    ASSERT_NE(nameView, nullptr);
    EXPECT_NE(nameView->impl, nullptr);
    auto allNull = [&](const char* state) {
      for (const char* getter : {"commonName", "organizationName", "organizationalUnitName", "localityName",
                                 "stateOrProvinceName", "countryName"})
        EXPECT_TRUE(korvex::isNull(get(name, getter))) << getter << ", " << state;
      EXPECT_TRUE(korvex::isNull(call(name, "toString"))) << state;
    };
    allNull("fresh");
    nameView->socket = socket;
    for (auto part :
         {coreplayer::X500DistinguishedNameImpl::kIssuer, coreplayer::X500DistinguishedNameImpl::kSubject}) {
      nameView->part = part;
      allNull(part == coreplayer::X500DistinguishedNameImpl::kIssuer ? "bound, issuer" : "bound, subject");
    }
    nameView->socket = nullptr;
  });
}

// The component factories of the main player and of a worker make the same certificate and
// distinguished-name implementations (this platform's, which know no certificate), and a datagram transport.
TEST_F(SocketNativesTest, BothFactoriesMakeTheCertificateAndDatagramObjects) {
  WorkerComponentFactory worker(player);
  coreplayer::ComponentFactory* factories[] = {player->componentFactory.get(), &worker};
  ASSERT_NE(dynamic_cast<CTComponentFactory*>(factories[0]), nullptr);
  coreplayer::SocketRequest connection(player, coreplayer::SocketRequest::kConnected);
  for (coreplayer::ComponentFactory* factory : factories) {
    std::unique_ptr<coreplayer::X509CertificateImpl> certificate = factory->makeCertificatePeer(player);
    std::unique_ptr<coreplayer::X500DistinguishedNameImpl> name = factory->makeDistinguishedName(player);
    ASSERT_NE(certificate, nullptr);
    ASSERT_NE(name, nullptr);
    std::vector<uint8_t> bytes;
    std::string answer;
    EXPECT_FALSE(certificate->hasServerCertificate(connection));
    EXPECT_EQ(certificate->version(connection), 0);
    EXPECT_FALSE(certificate->bytes(connection, coreplayer::X509CertificateImpl::kEncoded, &bytes));
    EXPECT_FALSE(
        certificate->text(connection, coreplayer::X509CertificateImpl::kSignatureAlgorithmOid, &answer));
    EXPECT_FALSE(name->attribute(connection, coreplayer::X500DistinguishedNameImpl::kSubject,
                                 coreplayer::X500DistinguishedNameImpl::kCommonName, &answer));
    EXPECT_NE(factory->makeDatagramSocketPeer(player), nullptr);
    EXPECT_EQ(factory->makeDragManager(player), nullptr) << "no native drag and drop here";
  }
}

// A plain UDP socket of the test on 127.0.0.1: what it receives, and datagrams it sends.
class UdpPeer {
 public:
  UdpPeer() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
  }
  ~UdpPeer() { ::close(fd_); }
  int port() const { return port_; }
  void sendTo(int port, const std::string& bytes) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // The next datagram within `ms`, or "<none>".
  std::string receive(int ms = 500) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) != 1) return "<none>";
    char buffer[2048];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    return n < 0 ? "<none>" : std::string(buffer, size_t(n));
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Datagram sockets are for application and runtime content (SecurityError 3205 at construction for any
// other), and supported for descriptors of namespace index above 30.
TEST_F(SocketNativesTest, DatagramSocketsAreForApplicationsOfNewerDescriptors) {
  int32_t remoteError = 0;
  asRemote([&] {
    remoteError = errorOf(
        [&] { coreplayer::createDatagramSocketObjectInstance(platformClass("vexil.net.DatagramSocket")); });
  });
  EXPECT_EQ(remoteError, coreplayer::DatagramSocketObject::kApplicationOnly);
  EXPECT_NE(newDatagramSocket(), nullptr);
  for (const auto& [index, supported] : {std::pair{30, false}, std::pair{31, true}}) {
    descriptor.index = index;
    player->setApplicationDescriptor(&descriptor);
    bool answer = !supported;
    asApplication([&] {
      answer = sn::DatagramSocket_static_get_isSupported(platformClass("vexil.net.DatagramSocket"));
    });
    EXPECT_EQ(answer, supported) << index;
  }
}

// The argument rules: numeric peers only (no name, no wildcard), ports 1 to 65535 for a peer and at most
// 65535 for a bind, bytes within the array, a destination only for an unconnected socket.
TEST_F(SocketNativesTest, DatagramArgumentsAreCheckedBeforeAnythingIsSent) {
  coreplayer::DatagramSocketObject* socket = newDatagramSocket();
  coreplayer::DatagramSocketObject* connected = newDatagramSocket();
  UdpPeer peer;
  korvex::ByteArrayObject* three = nullptr;
  asApplication([&] {
    three = bytesOf("abc");
    sn::DatagramSocket_connect(connected, s("127.0.0.1"), peer.port());
  });
  struct Case {
    const char* what;
    std::function<void()> call;
    int32_t error;
  } cases[] = {
      {"connect 0.0.0.0", [&] { sn::DatagramSocket_connect(socket, s("0.0.0.0"), 9); }, 2004},
      {"connect ::", [&] { sn::DatagramSocket_connect(socket, s("::"), 9); }, 2004},
      {"connect port 0", [&] { sn::DatagramSocket_connect(socket, s("127.0.0.1"), 0); }, 2003},
      {"connect a name", [&] { sn::DatagramSocket_connect(socket, s("localhost"), 9); }, 2004},
      {"bind port 70000", [&] { sn::DatagramSocket_bind(socket, 70000, s("0.0.0.0")); }, 2003},
      {"bind a name", [&] { sn::DatagramSocket_bind(socket, 0, s("localhost")); }, 2004},
      {"send null bytes", [&] { sn::DatagramSocket_send(socket, nullptr, 0, 0, s("127.0.0.1"), 9); }, 2007},
      {"send beyond the array", [&] { sn::DatagramSocket_send(socket, three, 1, 3, s("127.0.0.1"), 9); },
       2006},
      {"send nowhere", [&] { sn::DatagramSocket_send(socket, three, 0, 0, nullptr, 9); }, 2004},
      {"send to port 0", [&] { sn::DatagramSocket_send(socket, three, 0, 0, s("127.0.0.1"), 0); }, 2003},
      {"send to a name", [&] { sn::DatagramSocket_send(socket, three, 0, 0, s("localhost"), 9); }, 2004},
      {"a destination when connected",
       [&] { sn::DatagramSocket_send(connected, three, 0, 0, s("127.0.0.1"), 9); }, 3225},
      {"close before any bind", [&] { sn::DatagramSocket_close(socket); }, 2002},
  };
  for (const Case& c : cases) {
    int32_t error = 0;
    asApplication([&] { error = errorOf(c.call); });
    EXPECT_EQ(error, c.error) << c.what << ": " << text(thrown);
  }
  asApplication([&] { EXPECT_FALSE(sn::DatagramSocket_get_bound(socket)) << "no rule's refusal bound it"; });
  EXPECT_EQ(peer.receive(100), "<none>") << "nothing reached the peer";
}

// A send from a new socket binds it implicitly; a send of nothing (offset at the end, length 0) sends
// nothing; a connected socket sends to its peer; close gives no "close" event, and the socket cannot be
// bound again.
TEST_F(SocketNativesTest, ASendBindsImplicitlyAndACloseIsFinal) {
  coreplayer::DatagramSocketObject* socket = newDatagramSocket();
  UdpPeer peer;
  asApplication([&] {
    EXPECT_FALSE(sn::DatagramSocket_get_bound(socket));
    EXPECT_EQ(sn::DatagramSocket_get_localAddress(socket), nullptr) << "no socket yet";
    sn::DatagramSocket_send(socket, bytesOf("abc"), 3, 0, s("127.0.0.1"), peer.port());
    EXPECT_FALSE(sn::DatagramSocket_get_bound(socket)) << "nothing to send binds nothing";
    sn::DatagramSocket_send(socket, bytesOf("hello"), 1, 3, s("127.0.0.1"), peer.port());
    EXPECT_TRUE(sn::DatagramSocket_get_bound(socket));
    EXPECT_NE(sn::DatagramSocket_get_localPort(socket), 0);
  });
  EXPECT_EQ(peer.receive(), "ell");
  asApplication([&] {
    sn::DatagramSocket_connect(socket, s("127.0.0.1"), peer.port());
    EXPECT_TRUE(sn::DatagramSocket_get_connected(socket));
    EXPECT_EQ(sn::DatagramSocket_get_remotePort(socket), peer.port());
    EXPECT_EQ(text(sn::DatagramSocket_get_remoteAddress(socket)->toAtom()), "127.0.0.1");
    sn::DatagramSocket_send(socket, bytesOf("to the peer"), 0, 0, nullptr, 0);
  });
  EXPECT_EQ(peer.receive(), "to the peer");
  asApplication([&] {
    sn::DatagramSocket_close(socket);
    EXPECT_FALSE(sn::DatagramSocket_get_bound(socket));
    EXPECT_EQ(errorOf([&] { sn::DatagramSocket_bind(socket, 0, s("0.0.0.0")); }), 2002);
  });
  pumpUntil([] { return false; }, 100);
  EXPECT_EQ(seen(), "") << "a close the script asked for sends no event";
}

// A socket bound to the IPv6 wildcard takes no IPv4 peer.
TEST_F(SocketNativesTest, AnIpv6SocketRefusesAnIpv4Peer) {
  coreplayer::DatagramSocketObject* socket = newDatagramSocket();
  int32_t error = 0;
  asApplication([&] {
    sn::DatagramSocket_bind(socket, 0, s("::"));
    EXPECT_TRUE(sn::DatagramSocket_get_bound(socket));
    EXPECT_EQ(text(sn::DatagramSocket_get_localAddress(socket)->toAtom()), "::");
    error = errorOf([&] { sn::DatagramSocket_connect(socket, s("127.0.0.1"), 9); });
    EXPECT_FALSE(sn::DatagramSocket_get_connected(socket));
  });
  EXPECT_EQ(error, 2002);
}

// Datagrams from the peer arrive as "data" in order, each with the peer's address and port; an empty
// datagram gives no event. A datagram too large to send raises nothing, but an "ioError" comes later.
TEST_F(SocketNativesTest, DatagramsArriveInOrderAndATooLargeOneIsReportedLater) {
  coreplayer::DatagramSocketObject* socket = newDatagramSocket();
  UdpPeer peer;
  int port = 0;
  asApplication([&] {
    sn::DatagramSocket_bind(socket, 0, s("127.0.0.1"));
    sn::DatagramSocket_receive(socket);
    sn::DatagramSocket_receive(socket);  // again: nothing changes
    port = sn::DatagramSocket_get_localPort(socket);
  });
  ASSERT_NE(port, 0);
  for (const char* datagram : {"one", "", "two"}) peer.sendTo(port, datagram);
  pumpUntil([&] { return seen().find("two") != std::string::npos; });
  const std::string from = "127.0.0.1:" + std::to_string(peer.port());
  EXPECT_EQ(seen(), "data(" + from + " one);data(" + from + " two);");
  clearSeen();
  int32_t error = 0;
  asApplication([&] {
    error = errorOf([&] {
      sn::DatagramSocket_send(socket, bytesOf(std::string(70000, 'x')), 0, 0, s("127.0.0.1"), peer.port());
    });
  });
  EXPECT_EQ(error, -1) << text(thrown);
  EXPECT_EQ(seen(), "") << "not at the call";
  pumpUntil([&] { return !seen().empty(); });
  EXPECT_EQ(seen(), "ioError;");
  asApplication([&] { sn::DatagramSocket_close(socket); });
}

// A TCP client of the test on 127.0.0.1; the server's accept thread listens only once it runs, so a refused
// connect is tried again for up to a second.
int connectLoopback(int port) {
  for (int attempt = 0; attempt < 100; attempt++) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

std::string readSome(int fd, int ms = 2000) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, ms) != 1) return "<none>";
  char buffer[256];
  const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
  return n <= 0 ? "<closed>" : std::string(buffer, size_t(n));
}

// Server sockets are for application and runtime content (SecurityError 3205 at construction for any
// other), and supported for descriptors of namespace index above 30.
TEST_F(SocketNativesTest, ServerSocketsAreForApplicationsOfNewerDescriptors) {
  int32_t remoteError = 0;
  asRemote([&] {
    remoteError = errorOf(
        [&] { coreplayer::createServerSocketObjectInstance(platformClass("vexil.net.ServerSocket")); });
  });
  EXPECT_EQ(remoteError, coreplayer::ServerSocketObject::kApplicationOnly);
  EXPECT_NE(newServerSocket(), nullptr);
  for (const auto& [index, supported] : {std::pair{30, false}, std::pair{31, true}}) {
    descriptor.index = index;
    player->setApplicationDescriptor(&descriptor);
    bool answer = !supported;
    asApplication(
        [&] { answer = sn::ServerSocket_static_get_isSupported(platformClass("vexil.net.ServerSocket")); });
    EXPECT_EQ(answer, supported) << index;
  }
}

// The bind and listen rules, and a close that is final and quiet.
TEST_F(SocketNativesTest, AServerSocketBindsNumericAddressesOnceAndClosesQuietly) {
  coreplayer::ServerSocketObject* server = newServerSocket();
  struct Case {
    const char* what;
    std::function<void()> call;
    int32_t error;
  } before[] = {
      {"listen before bind", [&] { sn::ServerSocket_private_internalListen(server, 0); }, 2002},
      {"close before bind", [&] { sn::ServerSocket_private_internalClose(server); }, 2002},
      {"port 70000", [&] { sn::ServerSocket_private_internalBind(server, 70000, s("0.0.0.0")); }, 2003},
      {"port -1", [&] { sn::ServerSocket_private_internalBind(server, -1, s("0.0.0.0")); }, 2003},
      {"a host name", [&] { sn::ServerSocket_private_internalBind(server, 0, s("localhost")); }, 2004},
  };
  for (const Case& c : before) {
    int32_t error = 0;
    asApplication([&] { error = errorOf(c.call); });
    EXPECT_EQ(error, c.error) << c.what;
  }
  int port = 0;
  asApplication([&] {
    EXPECT_EQ(sn::ServerSocket_get_localAddress(server), nullptr) << "no socket yet";
    sn::ServerSocket_private_internalBind(server, 0, s("127.0.0.1"));
    EXPECT_TRUE(sn::ServerSocket_private_internalBound(server));
    port = sn::ServerSocket_get_localPort(server);
    EXPECT_EQ(text(sn::ServerSocket_get_localAddress(server)->toAtom()), "127.0.0.1");
    EXPECT_EQ(errorOf([&] { sn::ServerSocket_private_internalBind(server, 0, s("127.0.0.1")); }), 2002)
        << "bound once";
    EXPECT_EQ(errorOf([&] { sn::ServerSocket_private_internalListen(server, -1); }), 2006);
  });
  EXPECT_NE(port, 0) << "the system's port for port 0";
  asApplication([&] {
    sn::ServerSocket_private_internalClose(server);
    EXPECT_FALSE(sn::ServerSocket_private_internalBound(server));
    EXPECT_EQ(sn::ServerSocket_get_localPort(server), 0);
    EXPECT_EQ(errorOf([&] { sn::ServerSocket_private_internalBind(server, 0, s("127.0.0.1")); }), 2002)
        << "closed for good";
  });
  pumpUntil([] { return false; }, 100);
  EXPECT_EQ(seen(), "") << "a close the script asked for sends no event";
}

// Two clients that connect in one tick give two "connect" events with two distinct, connected sockets, each
// talking to its own client; a listener that ends on its own (its player's requests are stopped) sends
// "close".
TEST_F(SocketNativesTest, AcceptedConnectionsArriveAsConnectedSockets) {
  coreplayer::ServerSocketObject* server = newServerSocket();
  int port = 0;
  asApplication([&] {
    sn::ServerSocket_private_internalBind(server, 0, s("127.0.0.1"));
    sn::ServerSocket_private_internalListen(server, 0);
    EXPECT_TRUE(sn::ServerSocket_private_internalListening(server));
    port = sn::ServerSocket_get_localPort(server);
  });
  const int first = connectLoopback(port);
  const int second = connectLoopback(port);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  pumpUntil([&] { return seen() == "connect;connect;"; });
  EXPECT_EQ(seen(), "connect;connect;");
  SocketObject* sockets[2] = {};
  asApplication([&] {
    const Atom accepted = get(probe(), "accepted");
    ASSERT_EQ(number(get(accepted, "length")), 2);
    for (int i = 0; i < 2; i++) {
      sockets[i] = static_cast<SocketObject*>(object(get(accepted, i == 0 ? "0" : "1")));
      kept->objects.push_back(sockets[i]);
      EXPECT_TRUE(sn::Socket_get_connected(sockets[i])) << i;
    }
  });
  ASSERT_NE(sockets[0], sockets[1]);
  // Each accepted socket answers the client that wrote to it.
  ::send(first, "one", 3, MSG_NOSIGNAL);
  ::send(second, "two", 3, MSG_NOSIGNAL);
  std::string got[2];
  pumpUntil([&] {
    asApplication([&] {
      for (int i = 0; i < 2; i++)
        if (got[i].empty() && sn::Socket_get_bytesAvailable(sockets[i]) >= 3)
          got[i] = text(sn::Socket_readUTFBytes(sockets[i], 3)->toAtom());
    });
    return !got[0].empty() && !got[1].empty();
  });
  std::set<std::string> pair(got, got + 2);
  EXPECT_EQ(pair, (std::set<std::string>{"one", "two"}));
  asApplication([&] {
    for (int i = 0; i < 2; i++) {
      sn::Socket_writeUTFBytes(sockets[i], s(("re:" + got[i]).c_str()));
      sn::Socket_flush(sockets[i]);
    }
  });
  const std::string answers[2] = {readSome(first), readSome(second)};
  EXPECT_EQ((std::set<std::string>(answers, answers + 2)), (std::set<std::string>{"re:one", "re:two"}));
  EXPECT_EQ(answers[0] == "re:one", got[0] == "one") << "each socket answered its own client";
  // The player's request list stops the listener: it ends on its own, with "close".
  clearSeen();
  player->enter([&] { server->listener->cancelAndRelease(); });
  EXPECT_EQ(seen(), "close;");
  EXPECT_EQ(server->listener, nullptr);
  asApplication([&] { EXPECT_TRUE(sn::Socket_get_connected(sockets[0])) << "accepted sockets live on"; });
  ::close(first);
  ::close(second);
  // The accepted sockets stay open: the runtime's end finalises them after their player is gone.
}

// The system's socket calls with every accept refused for want of descriptors, counting the accepts and
// the listens.
class ExhaustedCalls : public host::net::SocketCalls {
 public:
  int listen(int fd, int backlog) override {
    listens.fetch_add(1);
    return SocketCalls::listen(fd, backlog);
  }
  int accept(int, sockaddr*, socklen_t*) override {
    accepts.fetch_add(1);
    errno = EMFILE;
    return -1;
  }
  std::atomic<int> listens{0};
  std::atomic<int> accepts{0};
};

// An accept that fails for want of descriptors is retried after a pause, not at once; a second listen
// starts no second accept thread.
TEST_F(SocketNativesTest, TheAcceptLoopBacksOffWhenDescriptorsRunOut) {
  auto calls = std::make_shared<ExhaustedCalls>();
  host::net::setSocketCalls(calls);
  coreplayer::ServerSocketObject* server = newServerSocket();
  asApplication([&] {
    sn::ServerSocket_private_internalBind(server, 0, s("127.0.0.1"));
    sn::ServerSocket_private_internalListen(server, 0);
    sn::ServerSocket_private_internalListen(server, 5);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const int accepts = calls->accepts.load();
  asApplication([&] { sn::ServerSocket_private_internalClose(server); });
  host::net::setSocketCalls(nullptr);
  EXPECT_EQ(calls->listens.load(), 1) << "one accept thread";
  EXPECT_GE(accepts, 1);
  EXPECT_LE(accepts, 10) << "about one accept a tenth of a second, not a spin";
}

// The first script engine's XMLSocket (class 400) in the same runtime and against the same peers: the
// natives are called with legacy values as the legacy interpreter would call them, on legacy objects whose
// "onConnect", "onData" and "onClose" are native functions that record what they hear; the player's network
// ticks and its idle work (which sweeps the connects past their deadlines) carry every report.
class LegacyXmlSocketTest : public SocketNativesTest {
 public:
  using ScriptAtom = coreplayer::ScriptAtom;

  void SetUp() override {
    SocketNativesTest::SetUp();
    heard.clear();
  }
  coreplayer::LegacyBridge& bridge() { return *player->legacyBridge(); }

  // A legacy object of the context, with the three recording handlers.
  coreplayer::ScriptObject* newXmlSocket(coreplayer::SecurityContext* context) {
    coreplayer::ScriptObject* o = nullptr;
    player->enter([&] {
      o = bridge().createScriptObject();
      o->setSecurityContext(context, nullptr);
      kept->objects.push_back(o);
      const char* names[] = {"onConnect", "onData", "onClose"};
      for (uint64_t i = 0; i < 3; i++)
        bridge().defineNativeFunction(o, player->internName(names[i]), &LegacyXmlSocketTest::handler, i);
    });
    return o;
  }
  static void handler(coreplayer::NativeCallInfo& call) {
    static const char* const names[] = {"onConnect", "onData", "onClose"};
    std::string line = names[call.index];
    line += "(";
    for (int32_t i = 0; i < call.argc; i++) {
      char* t = call.player->legacyBridge()->atomToCString(call.args[i]);
      line += (i ? "," : "") + std::string(t ? t : "");
      if (t) QZgc::systemFree(t);
    }
    heard += line + ");";
  }
  // Calls method `index` of class 400 on object with the arguments.
  ScriptAtom xml(coreplayer::ScriptObject* object, uint64_t index, std::vector<ScriptAtom> args) {
    coreplayer::NativeCallInfo call;
    player->enter([&] {
      call.player = player;
      call.thisValue = coreplayer::objectAtom(object);
      call.index = index;
      call.argc = int32_t(args.size());
      call.args = args.data();
      coreplayer::legacyNativeClass(coreplayer::kLegacyXmlSocketClass)(call);
    });
    return call.result;
  }
  ScriptAtom str16(const std::string& text) { return bridge().cstringToNameAtom(text.c_str(), 10); }
  ScriptAtom num(double value) {
    ScriptAtom a = coreplayer::kUndefinedValue;
    player->enter([&] { a = bridge().numberToAtom(value); });
    return a;
  }
  bool connect(coreplayer::ScriptObject* object, ScriptAtom host, int port) {
    return xml(object, 0, {host, num(port)}) == coreplayer::kTrueValue;
  }
  // The network ticks with the player's idle step (which sweeps the connects past their deadlines), for up
  // to `ms`.
  template <class Done>
  void tickUntil(Done done, int ms = 3000) {
    pumpUntil(
        [&] {
          player->enter([&] { player->doIdle(false); });
          return done();
        },
        ms);
  }
  void setTimeout(coreplayer::ScriptObject* object, double ms) {
    player->enter([&] { object->setSlot(player->internName("timeout"), bridge().numberToAtom(ms), 0); });
  }
  size_t pendingConnects() {
    auto* list = dynamic_cast<coreplayer::XmlSocketConnectList*>(player->xmlSocketConnects.get());
    return list ? list->pendingConnects() : 0;
  }

  static std::string heard;
};

std::string LegacyXmlSocketTest::heard;

TEST(XmlSocketTimeout, TheTimeoutPropertyIsClampedUnsigned) {
  const struct {
    int32_t value, ms;
  } cases[] = {{10, 250}, {250, 250}, {20000, 20000}, {600000, 600000}, {1000000, 600000}, {-5, 600000}};
  for (const auto& c : cases) EXPECT_EQ(coreplayer::clampXmlSocketTimeout(c.value), c.ms) << c.value;
}

// The framing keeps each message up to its zero byte and refuses one that outgrows the limit; the decoding
// reads the byte-order marks only from version 6.
TEST(XmlSocketFraming, MessagesEndAtZeroBytesAndAreDecodedByVersion) {
  if (!QZgc::GCHeap::instance()) QZgc::GCHeap::create(QZgc::HeapConfig{});  // the converters' memory
  coreplayer::XmlSocketFramer framer;
  std::vector<std::string> got;
  auto collect = [&](const std::string& m) {
    got.push_back(m);
    return true;
  };
  const std::string chunks[] = {std::string("ab\0c", 4), std::string("d\0\0", 3), "e"};
  for (const std::string& c : chunks)
    EXPECT_TRUE(framer.feed(reinterpret_cast<const uint8_t*>(c.data()), c.size(), collect));
  EXPECT_EQ(got, (std::vector<std::string>{"ab", "cd", ""}));
  EXPECT_EQ(framer.pending(), "e");
  const std::string big(coreplayer::XmlSocketFramer::kMessageLimit - 1, 'x');
  EXPECT_TRUE(framer.feed(reinterpret_cast<const uint8_t*>(big.data()), big.size(), collect))
      << "exactly the limit is a message still";
  EXPECT_FALSE(framer.feed(reinterpret_cast<const uint8_t*>("y"), 1, collect)) << "one byte more is not";
  EXPECT_EQ(framer.pending(), "");

  const struct {
    const char* what;
    std::string bytes;
    int32_t version;
    bool codePage;
    std::string text;
  } cases[] = {
      {"big endian", "\xFE\xFF\x4E\x2D", 6, false, "\xE4\xB8\xAD"},
      {"little endian", "\xFF\xFE\x2D\x4E\x41", 6, false, "\xE4\xB8\xAD"},
      {"version 5 keeps the bytes", "\xFE\xFF\x4E\x2D", 5, true, "\xFE\xFF\x4E\x2D"},
      {"a mark alone", "\xFE\xFF", 10, false, ""},
      {"code page (Mac Roman here)", "caf\xE9", 10, true, "caf\xC3\x88"},
      {"UTF-8 without the setting", "caf\xC3\xA9", 10, false, "caf\xC3\xA9"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(coreplayer::decodeXmlSocketMessage(c.bytes, c.version, c.codePage), c.text) << c.what;
}

// A connect through the test's policy server: the policy file of the master port is fetched before the
// connect, "onConnect"(true) comes as soon as the connection is up, send("a", 1) goes out as 61 31 00 and
// comes back from the echo as one message; close sends no "onClose".
TEST_F(LegacyXmlSocketTest, TheConnectWaitsForThePolicyFileAndMessagesEndAtZeroBytes) {
  const int asked = policyServer->accepted();
  coreplayer::ScriptObject* socket = newXmlSocket(remote);
  EXPECT_TRUE(connect(socket, str16("127.0.0.1"), echoServer->port()));
  EXPECT_EQ(socket->kind, 40) << "waiting for the policy file";
  EXPECT_FALSE(connect(socket, str16("127.0.0.1"), echoServer->port())) << "a second connect meanwhile";
  tickUntil([&] { return !heard.empty(); });
  EXPECT_EQ(heard, "onConnect(true);");
  EXPECT_EQ(policyServer->accepted(), asked + 1) << "the master port's policy file was fetched";
  EXPECT_EQ(socket->kind, 1);
  EXPECT_EQ(pendingConnects(), 0u);
  heard.clear();
  xml(socket, 1, {str16("a"), num(1)});
  tickUntil([&] { return !heard.empty(); });
  EXPECT_EQ(heard, "onData(a1);") << "61 31 00 went out and came back";
  heard.clear();
  xml(socket, 2, {});
  EXPECT_EQ(socket->kind, 0);
  tickUntil([] { return false; }, 200);
  EXPECT_EQ(heard, "") << "close sends no onClose";

  // An object with native parts of its own (here a native function) is no XMLSocket.
  coreplayer::ScriptObject* function = nullptr;
  player->enter([&] {
    function = bridge().newNativeFunction(&LegacyXmlSocketTest::handler, 1);
    function->setSecurityContext(remote, nullptr);
    kept->objects.push_back(function);
  });
  EXPECT_FALSE(connect(function, str16("127.0.0.1"), echoServer->port()));
  EXPECT_EQ(function->nativeIndex(), 1u) << "its method index is untouched";
  EXPECT_EQ(pendingConnects(), 0u);
}

// A UTF-16 message ends at its first zero byte (here the high byte of "A"), and the units before it are
// converted; content of version 5 gets the same message's bytes as they are. The peer sends
// FE FF 4E 2D 00 41 00 as soon as a connection comes.
TEST_F(LegacyXmlSocketTest, UnicodeMarksAreReadFromVersionSix) {
  LoopbackServer sender([](int fd) {
    ::send(fd, "\xFE\xFF\x4E\x2D\x00\x41\x00", 7, MSG_NOSIGNAL);
    char buffer[16];
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 3000) == 1) ::recv(fd, buffer, sizeof buffer, 0);
  });
  coreplayer::SecurityContext* oldApplication = nullptr;
  player->enter([&] {
    coreplayer::UrlResolution url("app:/old.swf", nullptr, false);
    oldApplication = services->table().findOrCreateContext(
        url, 5, false, coreplayer::SecurityContextTable::kLocalWithFile, nullptr, false, nullptr, 0);
    kept->objects.push_back(oldApplication);
  });
  for (coreplayer::SecurityContext* context : {application, oldApplication}) {
    heard.clear();
    coreplayer::ScriptObject* socket = newXmlSocket(context);
    ASSERT_TRUE(connect(socket, str16("127.0.0.1"), sender.port()));
    tickUntil([&] { return heard.find("onData(A)") != std::string::npos; });
    if (context == application) {
      EXPECT_EQ(heard, "onConnect(true);onData(\xE4\xB8\xAD);onData(A);");
    } else {
      // The four bytes as they came, the mark included.
      EXPECT_EQ(heard, "onConnect(true);onData(\xFE\xFFN-);onData(A);");
    }
    xml(socket, 2, {});
  }
}

// A refused policy and a refused connection both answer "onConnect"(false), but only once the connect's
// own time-out has passed on the player's clock: 250 ms for a "timeout" of 10, 20000 without one.
TEST_F(LegacyXmlSocketTest, FailuresWaitForTheDeadline) {
  host::ScopedVirtualClock clock(-1);
  const struct {
    const char* what;
    coreplayer::SecurityContext* context;
    int port;
    double timeout;  // 0: no property
    int32_t deadline;
  } cases[] = {
      {"refused policy", remote, unusedLoopbackPort(), 10, 250},
      {"refused connection", application, unusedLoopbackPort(), 0, 20000},
      {"a time-out above the limit", application, unusedLoopbackPort(), 1000000, 600000},
  };
  for (const auto& c : cases) {
    heard.clear();
    coreplayer::ScriptObject* socket = newXmlSocket(c.context);
    if (c.timeout > 0) setTimeout(socket, c.timeout);
    const int64_t start = host::monotonicNanos();
    auto elapsedMs = [&] { return (host::monotonicNanos() - start) / host::kNanosPerMilli; };
    ASSERT_TRUE(connect(socket, str16("127.0.0.1"), c.port)) << c.what;
    tickUntil([&] { return !heard.empty() || elapsedMs() >= c.deadline - 20; }, c.deadline);
    EXPECT_EQ(heard, "") << c.what << ": nothing before the deadline, at " << elapsedMs() << " ms";
    tickUntil([&] { return !heard.empty(); }, 200);
    EXPECT_EQ(heard, "onConnect(false);") << c.what;
    EXPECT_GE(elapsedMs(), c.deadline) << c.what;
    EXPECT_EQ(pendingConnects(), 0u) << c.what;
  }
  // A second connect while the first one's connection is still coming up starts over with the first
  // deadline.
  heard.clear();
  coreplayer::ScriptObject* socket = newXmlSocket(application);
  setTimeout(socket, 10);
  const int64_t start = host::monotonicNanos();
  ASSERT_TRUE(connect(socket, str16("127.0.0.1"), unusedLoopbackPort()));
  ASSERT_EQ(socket->kind, 1) << "application content needs no policy file";
  setTimeout(socket, 5000);
  ASSERT_TRUE(connect(socket, str16("127.0.0.1"), unusedLoopbackPort()));
  EXPECT_EQ(pendingConnects(), 1u);
  tickUntil([&] { return !heard.empty(); }, 1000);
  EXPECT_EQ(heard, "onConnect(false);");
  EXPECT_LT((host::monotonicNanos() - start) / host::kNanosPerMilli, 300) << "the first connect's deadline";
}

// A peer that sends more than 16 MB without a zero byte has its connection closed, and "onClose" is heard
// once.
TEST_F(LegacyXmlSocketTest, AMessageBeyondSixteenMegabytesClosesTheConnection) {
  coreplayer::ScriptObject* socket = newXmlSocket(remote);
  ASSERT_TRUE(connect(socket, str16("127.0.0.1"), echoServer->port()));
  tickUntil([&] { return !heard.empty(); });
  ASSERT_EQ(heard, "onConnect(true);");
  heard.clear();
  // The echo sends back these bytes and the zero byte after them: the limit is passed first.
  const std::string flood(coreplayer::XmlSocketFramer::kMessageLimit + 1, 'x');
  xml(socket, 1, {str16(flood)});
  tickUntil([&] { return !heard.empty(); }, 10000);
  tickUntil([] { return false; }, 200);
  EXPECT_EQ(heard, "onClose();");
  EXPECT_EQ(socket->kind, 1) << "the socket stays attached until close";
  ASSERT_NE(coreplayer::LegacyXmlSocket::of(socket), nullptr);
  EXPECT_EQ(coreplayer::LegacyXmlSocket::of(socket)->platformState(), coreplayer::SocketRequest::kClosed)
      << "its connection is closed";
  xml(socket, 2, {});
}

}  // namespace
}  // namespace ios
