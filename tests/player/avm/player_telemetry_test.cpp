// The player's telemetry through the real parts: a bundle whose ".telemetry.cfg" names a host gives the
// player a socket transport and a session over it, and what the frame tick, the movie start and the render
// report reaches the peer at the other end of the socket, decoded as the peer decodes it. Without the file
// there is no telemetry at all. The socket is an in-process peer on the virtual clock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "diag/telemetry/telemetry_config.h"
#include "diag/telemetry/telemetry_session.h"
#include "diag/telemetry/telemetry_socket_transport.h"
#include "platform/host/clock.h"
#include "platform/host/settings/bundle.h"
#include "player/core/avm/player_avm_parts.h"
#include "tests/diag/telemetry/tlm_test_support.h"
#include "tests/player/core/playing_movie.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
using tlmtest::Bytes;
using tlmtest::Message;

// What the peer received, and the host and port the player connected to.
struct PeerEnd {
  Bytes received;
  std::string connectedTo;
  int sockets = 0;
};
PeerEnd* gPeer = nullptr;

// A socket whose other end is the test's peer: the connect succeeds at the first pass, and every sending
// step hands all output over.
class PeerSocket : public diag::TelemetrySocket {
 public:
  void setCallbacks(Callbacks callbacks) override { callbacks_ = std::move(callbacks); }
  bool connect(const std::string& host, int port) override {
    gPeer->connectedTo = host + ":" + std::to_string(port);
    pending_ = true;
    return true;
  }
  void append(const uint8_t* bytes, uint32_t length) override {
    out_.insert(out_.end(), bytes, bytes + length);
  }
  void push() override {
    gPeer->received.insert(gPeer->received.end(), out_.begin(), out_.end());
    out_.clear();
  }
  uint64_t bufferedBytes() const override { return out_.size(); }
  void pass() override {
    if (pending_) {
      pending_ = false;
      if (callbacks_.connected) callbacks_.connected(true);
    }
  }
  void close() override {}

 private:
  Callbacks callbacks_;
  Bytes out_;
  bool pending_ = false;
};

std::unique_ptr<diag::TelemetrySocket> makePeerSocket() {
  gPeer->sockets++;
  return std::make_unique<PeerSocket>();
}

class PlayerTelemetryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gPeer = &peer;
    diag::setTelemetrySocketFactory(&makePeerSocket);
    dir_ = std::filesystem::temp_directory_path() /
           ("player_tlm_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    saved_ = host::Bundle::main();
    host::Bundle::setMain(host::Bundle::withInfo(dir_.string(), host::PlistValue::dict()));
  }
  void TearDown() override {
    host::Bundle::setMain(saved_);
    diag::releaseTelemetryConfig();
    diag::setTelemetrySocketFactory(nullptr);
    std::filesystem::remove_all(dir_);
    gPeer = nullptr;
  }
  void writeConfig(const std::string& text) {
    std::string path = (dir_ / ".telemetry.cfg").string();
    std::ofstream(path) << text;
    ::chmod(path.c_str(), 0600);
  }
  // A movie of two frames, a red square moving, at 30 frames a second.
  static std::vector<uint8_t> movingSquare() {
    using namespace movie_tags;
    SwfWriter w = header(10, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 30, 2);
    square(w, 1, 800, 0xE02020);
    place(w, 1, 1, 200, 400);
    showFrame(w);
    place(w, 0, 1, 2200, 400);
    showFrame(w);
    return finish(w);
  }
  // Plays for `ms` virtual milliseconds in 20 ms ticks, the session's clock moving with the player's.
  static void play(PlayingMovie& movie, int32_t ms) {
    movie.runFor(ms, 20, [] { host::VirtualClock::advanceBy(20 * host::kNanosPerMilli); });
  }
  static int indexOf(const std::vector<Message>& m, const char* cls, const char* name, int from = 0) {
    for (int i = from; i < static_cast<int>(m.size()); i++)
      if (m[i].cls == cls && m[i].name == name) return i;
    return -1;
  }

  PeerEnd peer;
  host::ScopedVirtualClock clock{0, 1.5e12};
  std::filesystem::path dir_;
  host::Bundle saved_;
};

TEST_F(PlayerTelemetryTest, WithoutAHostThePlayerHasNoTelemetryAndPlays) {
  for (const char* config : {static_cast<const char*>(nullptr), "CPUCapture=1\n"}) {
    if (config) writeConfig(config);
    PlayerAvmParts parts;
    PlayingMovie movie(PlayingMovie::kViewWidth, PlayingMovie::kViewHeight, &parts);
    ASSERT_TRUE(movie.start());
    EXPECT_EQ(movie.p->telemetryObject(), nullptr) << (config ? config : "no file");
    movie.load(movingSquare());
    play(movie, 100);
    EXPECT_EQ(movie.root()->currentFrame, 1);
    EXPECT_EQ(peer.sockets, 0);
  }
}

TEST_F(PlayerTelemetryTest, TheFrameTickAndTheMovieStartReachThePeer) {
  writeConfig("TelemetryAddress=127.0.0.1:7935\n");
  PlayerAvmParts parts;
  PlayingMovie movie(PlayingMovie::kViewWidth, PlayingMovie::kViewHeight, &parts);
  ASSERT_TRUE(movie.start());
  auto* session = dynamic_cast<diag::TelemetrySession*>(movie.p->telemetryObject());
  ASSERT_NE(session, nullptr);
  EXPECT_TRUE(session->active);
  EXPECT_EQ(peer.connectedTo, "127.0.0.1:7935");
  // The socket's pass in the first tick reports the connection.
  EXPECT_FALSE(session->transport()->isConnected());
  movie.load(movingSquare());
  // The default buffer leaves at most once a virtual second.
  play(movie, 1100);
  EXPECT_EQ(movie.root()->currentFrame, 1);
  EXPECT_TRUE(session->transport()->isConnected());

  tlmtest::Peer decoder;
  std::vector<Message> m = decoder.decode(peer.received);
  ASSERT_GE(m.size(), 3u);
  EXPECT_EQ(m[0].name, ".tlm.version");
  EXPECT_EQ(m[1].name, ".tlm.meta");
  EXPECT_EQ(m[2].name, ".tlm.date");
  EXPECT_EQ(m[2].member("value")->asDouble(), 1.5e12) << "the virtual wall clock";
  int start = indexOf(m, ".time", ".swf.start");
  ASSERT_GE(start, 0) << "the movie start is a time mark";
  EXPECT_GT(indexOf(m, ".value", ".swf.width", start), start);
  int enter = indexOf(m, ".time", ".enter");
  ASSERT_GE(enter, 0) << "the tick's mark, while no span is open";
  // Virtual time stands still inside a tick: only the forced ".exit" span is long enough to go out.
  int exit = indexOf(m, ".span", ".exit", enter);
  EXPECT_GT(exit, enter);
  EXPECT_EQ(indexOf(m, ".span", ".tlm.doplay"), -1) << "below the span threshold";
  int exits = 0;
  for (const Message& x : m) exits += x.name == ".exit";
  EXPECT_GE(exits, 50) << "one per tick";
}

TEST_F(PlayerTelemetryTest, ThePlayersEndStopsTheSession) {
  writeConfig("TelemetryAddress=localhost\n");
  PlayerAvmParts parts;
  {
    PlayingMovie movie(PlayingMovie::kViewWidth, PlayingMovie::kViewHeight, &parts);
    ASSERT_TRUE(movie.start());
    EXPECT_EQ(peer.connectedTo, "localhost:7934");
    movie.load(movingSquare());
    play(movie, 100);
  }
  // The session's stop flushes what it buffered.
  tlmtest::Peer decoder;
  std::vector<Message> m = decoder.decode(peer.received);
  ASSERT_GE(m.size(), 3u);
  EXPECT_EQ(m[0].name, ".tlm.version");
  EXPECT_GE(indexOf(m, ".time", ".swf.start"), 0);
}

}  // namespace
}  // namespace tarro::testing
