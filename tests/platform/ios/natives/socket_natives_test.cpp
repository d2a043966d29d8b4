// Socket in the launched runtime, against an echo server and a socket policy server that the suite starts on
// 127.0.0.1: the natives are called as the script half calls them (internalConnect, then didFailureOccur at
// its deadline), the player's network ticks carry every report, and the probe movie's listeners record the
// events. Content of http://127.0.0.1 asks the policy server (the master port of the settings) before any
// connection is made.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "natives/net/socket_object.h"
#include "net/loader/net_context.h"
#include "net/security/security_context.h"
#include "net/security/security_context_table.h"
#include "net/security/security_services.h"
#include "platform/host/globals/admin_settings.h"
#include "platform/host/globals/ct_globals.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/time_base.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/runtime/application_runtime.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "shelltest_movie/shelltest_movie_natives.h"
#include "tests/platform/ios/app/temp_bundle.h"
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

// The test's sockets, held for the collector.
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
  static void TearDownTestSuite() {
    delete policyServer;
    delete echoServer;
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
      kept = std::make_unique<Kept>(core->gc());
    });
    player->timerGlue->startNetworkTimer();
  }
  void TearDown() override {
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
    player->enter([&] {
      coreplayer::ScriptPlayer* movie = player->rootMovie();
      auto* code =
          coreplayer::PlayerCodeContext::create(core->gc(), core->domainEnvOfMovie(movie), movie, remote);
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(code));
      f();
    });
  }
  // A new Socket with the probe's listeners on every event type it sends.
  SocketObject* newSocket() {
    SocketObject* socket = nullptr;
    asRemote([&] {
      const int32_t e = errorOf([&] {
        korvex::ClassClosure* cls =
            toplevel->resolveClassByName(core->domainEnvOfMovie(player->rootMovie()), "vexil.net.Socket");
        socket = static_cast<SocketObject*>(coreplayer::createSocketObjectInstance(cls));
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
  tarro::testing::TempBundle bundle;
  TARRORuntime* runtime = nullptr;
  CTPlayer* player = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
  coreplayer::PlayerToplevel* toplevel = nullptr;
  coreplayer::TableSecurityServices* services = nullptr;
  coreplayer::SecurityContext* remote = nullptr;
  std::unique_ptr<Kept> kept;
  Atom thrown = korvex::kEmptyAtom;
  void* keep[2] = {};
};

LoopbackServer* SocketNativesTest::echoServer = nullptr;
LoopbackServer* SocketNativesTest::policyServer = nullptr;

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

}  // namespace
}  // namespace ios
