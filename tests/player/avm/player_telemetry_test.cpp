// The player's telemetry through the real parts: a bundle whose ".telemetry.cfg" names a host gives the
// player a socket transport and a session over it, and what the frame tick, the movie start and the render
// report reaches the peer at the other end of the socket, decoded as the peer decodes it. Without the file
// there is no telemetry at all. The socket is an in-process peer on the virtual clock.
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "diag/telemetry/player/player_telemetry.h"
#include "diag/telemetry/sampler/telemetry_memory_sampler.h"
#include "diag/telemetry/telemetry_config.h"
#include "diag/telemetry/telemetry_session.h"
#include "diag/telemetry/telemetry_socket_transport.h"
#include "media/codecs/bitmap_cache.h"
#include "net/rtmp/rtmp_message.h"
#include "platform/host/clock.h"
#include "platform/host/log.h"
#include "platform/host/settings/bundle.h"
#include "platform/host/thread_util.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_avm_parts.h"
#include "player/core/player/player_surfaces.h"
#include "render/soft/filter_blur.h"
#include "tarro_version.h"
#include "tests/diag/telemetry/telemetry_peer.h"
#include "tests/diag/telemetry/tlm_test_support.h"
#include "tests/player/core/playing_movie.h"
#include "vm/core/exceptions.h"
#include "vm/lib/vm_string.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
using tlmtest::Bytes;
using tlmtest::Message;
using tlmtest::PeerEnd;

class PlayerTelemetryTest : public ::testing::Test {
 protected:
  // A started player whose bundle's telemetry file reads `config`; null when it did not start.
  std::unique_ptr<PlayingMovie> startedWith(const std::string& config) {
    writeConfig(config);
    auto movie = std::make_unique<PlayingMovie>(PlayingMovie::kViewWidth, PlayingMovie::kViewHeight, &parts_);
    if (!movie->start()) return nullptr;
    return movie;
  }
  void writeConfig(const std::string& text) { scope_.writeConfig(text); }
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

  // The movie of movingSquare with an EnableTelemetry tag: a digest of 32 bytes, or none.
  static std::vector<uint8_t> movieWithTelemetryTag(const uint8_t* digest) {
    using namespace movie_tags;
    SwfWriter w = header(10, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 30, 1);
    w.beginTag(93, false);
    w.writeByte(0);
    w.writeByte(0);
    for (int i = 0; digest && i < 32; i++) w.writeByte(digest[i]);
    w.endTag();
    square(w, 1, 800, 0xE02020);
    place(w, 1, 1, 200, 400);
    showFrame(w);
    return finish(w);
  }
  // The names and values of the ".value" messages from `from` on, as "name=value" (texts, integers,
  // booleans).
  static std::vector<std::string> values(const std::vector<Message>& m, int from = 0) {
    std::vector<std::string> out;
    for (int i = from; i < static_cast<int>(m.size()); i++) {
      if (m[i].cls != ".value") continue;
      const diag::TlmValue* v = m[i].member("value");
      std::string text;
      if (v && v->asText())
        text = v->asText();
      else if (v && (v->type() == diag::kTlmTrue || v->type() == diag::kTlmFalse))
        text = v->asBool() ? "true" : "false";
      else if (v && v->type() == diag::kTlmInteger)
        text = std::to_string(v->asInt());
      else if (v && v->type() == diag::kTlmDouble)
        text = std::to_string(static_cast<int64_t>(v->asDouble()));
      out.push_back(m[i].name + "=" + text);
    }
    return out;
  }
  static std::vector<std::string> namesStartingWith(const std::vector<std::string>& values,
                                                    const char* prefix) {
    std::vector<std::string> out;
    for (const std::string& v : values)
      if (v.rfind(prefix, 0) == 0) out.push_back(v.substr(0, v.find('=')));
    return out;
  }

  PeerEnd peer;
  tlmtest::TelemetryPeerScope scope_{&peer};
  host::ScopedVirtualClock clock{0, 1.5e12};
  PlayerAvmParts parts_;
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
  std::unique_ptr<PlayingMovie> movie = startedWith("TelemetryAddress=127.0.0.1:7935\n");
  ASSERT_NE(movie, nullptr);
  auto* session = dynamic_cast<diag::TelemetrySession*>(movie->p->telemetryObject());
  ASSERT_NE(session, nullptr);
  EXPECT_TRUE(session->active);
  EXPECT_EQ(peer.connectedTo, "127.0.0.1:7935");
  // The socket's pass in the first tick reports the connection.
  EXPECT_FALSE(session->transport()->isConnected());
  movie->load(movingSquare());
  // The default buffer leaves at most once a virtual second.
  play(*movie, 1100);
  EXPECT_EQ(movie->root()->currentFrame, 1);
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

// After the session's own three messages the player announces itself, its memory and its categories.
TEST_F(PlayerTelemetryTest, TheSessionStartAnnouncesThePlayerItsMemoryAndItsCategories) {
  std::unique_ptr<PlayingMovie> movie = startedWith("TelemetryAddress=127.0.0.1:7935\n");
  ASSERT_NE(movie, nullptr);
  auto* player = dynamic_cast<diag::PlayerTelemetry*>(movie->p->playerTelemetryObject());
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(movie->p->gc->telemetry, movie->p->telemetryObject()) << "the collector reports to the session";
  movie->load(movingSquare());
  play(*movie, 1100);

  tlmtest::Peer decoder;
  std::vector<Message> m = decoder.decode(peer.received);
  std::vector<std::string> v = values(m, 3);
  ASSERT_GE(v.size(), 9u);
  int n[4] = {0, 0, 0, 0};
  std::sscanf(TARRO_VERSION, "%d.%d.%d.%d", &n[0], &n[1], &n[2], &n[3]);
  char commas[64], dots[64];
  std::snprintf(commas, sizeof commas, "%d,%d,%d,%d", n[0], n[1], n[2], n[3]);
  std::snprintf(dots, sizeof dots, "%d.%d.%d.%d", n[0], n[1], n[2], n[3]);
  EXPECT_EQ(v[0], std::string(".player.version=") + commas);
  EXPECT_EQ(v[1], std::string(".player.tarroversion=") + dots);
  EXPECT_EQ(v[2], ".player.type=Tarro");
  EXPECT_EQ(v[3], ".player.debugger=false");
  EXPECT_EQ(m[7].member("value")->asDouble(), movie->p->globals->host().setUpTime());
  EXPECT_EQ(v[4].rfind(".player.global.date=", 0), 0u);
  // The process's first player telemetry is instance 0; each one made later counts up.
  EXPECT_EQ(v[5], ".player.instance=" + std::to_string(player->instanceNumber()));
  // The player's root movie exists from its construction on.
  ASSERT_NE(movie->root(), nullptr);
  EXPECT_EQ(v[6].rfind(".player.scriptplayerversion=", 0), 0u) << v[6];
  EXPECT_EQ(v[7].rfind(".platform.capabilities=&M=", 0), 0u) << v[7];
  size_t at = 8;
  EXPECT_EQ(v[at], ".platform.cpucount=" + std::to_string(host::getCpuCount()));
  std::vector<std::string> afterCpu(v.begin() + long(at) + 1, v.end());
  // The memory metrics in their order, each only when not 0: a fresh player has heap and managed pages.
  std::vector<std::string> memory = namesStartingWith(afterCpu, ".mem.");
  ASSERT_GE(memory.size(), 3u);
  EXPECT_EQ(memory[0], ".mem.total");
  EXPECT_EQ(memory[1], ".mem.used");
  EXPECT_EQ(memory[2], ".mem.managed");
  for (const std::string& name : memory) EXPECT_NE(name, ".mem.otherinstances") << "one player";
  size_t categories = 0;
  while (categories < afterCpu.size() && afterCpu[categories].rfind(".tlm.category", 0) != 0) categories++;
  ASSERT_LE(categories + 6, afterCpu.size());
  EXPECT_EQ(
      std::vector<std::string>(afterCpu.begin() + long(categories), afterCpu.begin() + long(categories) + 6),
      (std::vector<std::string>{".tlm.category.unavailable=sampler", ".tlm.category.disable=3D",
                                ".tlm.category.disable=sampler", ".tlm.category.disable=displayobjects",
                                ".tlm.category.disable=alloctraces",
                                ".tlm.category.disable=allalloctraces"}));
  EXPECT_EQ(indexOf(m, ".value", ".tlm.category.start"), -1) << "no processor capture";

  // The player's first BitmapData, as its natives announce it: number 1 and its size.
  player->bitmapDataCreated(100, 50);
  dynamic_cast<diag::TelemetrySession*>(movie->p->telemetryObject())->flush();
  tlmtest::Peer again;
  m = again.decode(peer.received);
  int bitmap = indexOf(m, ".value", ".player.bitmapdata");
  ASSERT_GE(bitmap, 0);
  auto* region = dynamic_cast<diag::TlmGenericObject*>(m[bitmap].member("value")->asCounted());
  ASSERT_NE(region, nullptr);
  EXPECT_STREQ(region->traits()->className(), ".bitmapDataRegion");
  std::vector<int32_t> fields;
  for (uint32_t i = 0; i < 5; i++) fields.push_back(region->sealedValue(i).asInt());
  EXPECT_EQ(fields, (std::vector<int32_t>{0, 100, 0, 50, 1}));
}

// The peer's commands steer the session and the player, and every joined call site reaches it: the
// collector's spans of a full collection, a blurred node's filter run, a thrown script error.
TEST_F(PlayerTelemetryTest, ThePeersCommandsAndTheJoinedCallSites) {
  std::unique_ptr<PlayingMovie> movie = startedWith("TelemetryAddress=127.0.0.1:7935\n");
  ASSERT_NE(movie, nullptr);
  movie->load(movingSquare());
  peer.request(".spanThreshold.set", {diag::TlmValue::integer(0)}, 1);
  peer.request(".bufferLength.set", {diag::TlmValue::integer(256)}, -1);
  peer.request(".player.gc", {}, 2);
  peer.request(".snapshot.get", {}, 3);
  // The first tick connects, the second delivers the requests; the collection follows at the collector's
  // next collection point.
  play(*movie, 40);
  EXPECT_FALSE(movie->p->gc->policy().collectionRequested()) << "collected at the next collection point";

  // A blurred square: its filter run is a span carrying the filter's class.
  SObject* square = movie->root()->displayNode ? movie->root()->displayNode->firstChild() : nullptr;
  ASSERT_NE(square, nullptr);
  movie->p->enter([&] {
    CachedSurface* made = movie->stage->createCachedSurface(square);
    square->setCachedSurface(made);
    made->release();
    made->requestFlags |= CachedSurface::kRequestFilters;
    SurfaceDisplayList& list = PlayerCachedSurface::of(square)->list();
    auto blur = std::make_unique<BlurFilterCore>();
    blur->blurX = blur->blurY = 4;
    blur->environment.factory = movie->stage->surfaceCanvases();
    list.filters.append(std::move(blur));
    movie->p->cachedSurfacesUsed = true;
    square->setDirty(SObject::kChanged);
  });
  // A script error thrown in the player's VM core.
  movie->p->enter([&] { movie->p->ensureScriptVm(); });
  auto* vm = dynamic_cast<PlayerAvmCore*>(movie->p->avmCore.get());
  if (vm) {
    movie->p->enter([&] {
      korvex::ExceptionFrame frame(vm, korvex::ExceptionFrame::kHandle);
      try {
        vm->throwAtom(vm->newStringLatin1("boom")->toAtom());
      } catch (const korvex::ScriptThrow&) {
        frame.beginCatch();
      }
    });
  }
  play(*movie, 100);

  tlmtest::Peer decoder;
  std::vector<Message> m = decoder.decode(peer.received);
  std::vector<int32_t> replies;
  for (const Message& x : m) {
    if (x.cls != ".response") continue;
    const diag::TlmValue* id = x.member("id");
    replies.push_back(id ? id->asInt() : -100);
    if (id && id->asInt() == 3) {
      auto* error = dynamic_cast<diag::TlmGenericObject*>(x.member("error")->asCounted());
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(error->sealedValue(0).asInt(), -2) << ".snapshot.get is no method";
    }
  }
  EXPECT_EQ(replies, (std::vector<int32_t>{1, 3})) << "\".player.gc\" is not answered";
  int collect = indexOf(m, ".span", ".gc.Collect");
  EXPECT_GE(collect, 0);
  EXPECT_GE(indexOf(m, ".span", ".gc.Mark"), 0);
  EXPECT_GE(indexOf(m, ".span", ".gc.Sweep"), 0);
  EXPECT_GE(indexOf(m, ".span", ".tlm.doplay"), 0) << "threshold 0: every span goes";
  int filter = indexOf(m, ".spanValue", ".rend.surface.filter");
  ASSERT_GE(filter, 0);
  EXPECT_STREQ(m[filter].member("value")->asText(), "vexil.filters.BlurFilter");
  ASSERT_NE(vm, nullptr);
  int exception = indexOf(m, ".value", ".as.exception");
  ASSERT_GE(exception, 0);
  EXPECT_EQ(std::string(m[exception].member("value")->asText()).rfind("boom\n", 0), 0u);
}

// Every resize of the view reports the view's rectangle in pixels.
TEST_F(PlayerTelemetryTest, EachViewResizeReportsTheViewsRectangle) {
  std::unique_ptr<PlayingMovie> movie = startedWith("TelemetryAddress=127.0.0.1\n");
  ASSERT_NE(movie, nullptr);
  movie->load(movingSquare());
  play(*movie, 40);
  for (auto [width, height] : {std::pair{300, 200}, std::pair{120, 90}}) {
    movie->view.resize(width, height);
    movie->p->enter([&] { movie->stage->resizeView(0); });
  }
  play(*movie, 40);
  static_cast<diag::TelemetrySession*>(movie->p->telemetryObject())->flush();

  tlmtest::Peer decoder;
  std::vector<std::vector<int32_t>> shown;
  for (const Message& x : decoder.decode(peer.received)) {
    if (x.cls != ".value" || x.name != ".player.view.resize") continue;
    auto* r = dynamic_cast<diag::TlmGenericObject*>(x.member("value")->asCounted());
    ASSERT_NE(r, nullptr);
    std::vector<int32_t> box;
    for (uint32_t i = 0; i < 4; i++) box.push_back(r->sealedValue(i).asInt());
    shown.push_back(box);
  }
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(std::vector(shown.end() - 2, shown.end()),
            (std::vector<std::vector<int32_t>>{{0, 300, 0, 200}, {0, 120, 0, 90}}));
}

// The root movie's EnableTelemetry tag starts the detailed metrics only with the digest of the configured
// password, or without a digest at all; a wrong digest reports one error. The password and the digests
// never reach the peer.
TEST_F(PlayerTelemetryTest, TheEnableTelemetryTagStartsTheDetailedMetricsWithTheRightDigest) {
  const char* kPassword = "secret pass";
  uint8_t right[32], wrong[32];
  SHA256(reinterpret_cast<const unsigned char*>(kPassword), std::strlen(kPassword), right);
  SHA256(reinterpret_cast<const unsigned char*>("other"), 5, wrong);
  struct Case {
    const char* what;
    const uint8_t* digest;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> started = {".tlm.category.start=customMetrics",
                                            ".tlm.category.start=displayobjects",
                                            ".tlm.detailedMetrics.start=true"};
  const Case cases[] = {
      {"the wrong digest", wrong, {".tlm.detailedMetrics.error=Wrong password"}},
      {"the right digest", right, started},
      {"no digest", nullptr, started},
  };
  // Every line the platform logs, at every level, for the password to be looked for.
  std::string logged;
  struct LogCapture {
    explicit LogCapture(std::string& out) : level(host::logLevel()) {
      host::setLogLevel(9);
      host::setLogSink([&out](const std::string& line) { out += line; });
    }
    ~LogCapture() {
      host::setLogSink({});
      host::setLogLevel(level);
    }
    int level;
  } capture(logged);
  for (const Case& c : cases) {
    peer.received.clear();
    writeConfig(std::string("TelemetryAddress=127.0.0.1\nTelemetryPassword=") + kPassword +
                "\nDisplayObjectCapture=1\n");
    PlayerAvmParts parts;
    PlayingMovie movie(PlayingMovie::kViewWidth, PlayingMovie::kViewHeight, &parts);
    ASSERT_TRUE(movie.start());
    auto* player = dynamic_cast<diag::PlayerTelemetry*>(movie.p->playerTelemetryObject());
    ASSERT_NE(player, nullptr);
    movie.load(movieWithTelemetryTag(c.digest));
    play(movie, 1100);
    EXPECT_EQ(player->displayObjectsActive(), c.digest != wrong) << c.what;

    tlmtest::Peer decoder;
    std::vector<Message> m = decoder.decode(peer.received);
    std::vector<std::string> detailed;
    for (const std::string& v : values(m))
      if (v.rfind(".tlm.detailedMetrics", 0) == 0 || v.rfind(".tlm.category.start", 0) == 0)
        detailed.push_back(v);
    EXPECT_EQ(detailed, c.expected) << c.what;
    std::string bytes(peer.received.begin(), peer.received.end());
    EXPECT_EQ(bytes.find("secret"), std::string::npos) << c.what;
    EXPECT_EQ(bytes.find(std::string(reinterpret_cast<const char*>(right), 32)), std::string::npos) << c.what;
    EXPECT_EQ(bytes.find(std::string(reinterpret_cast<const char*>(wrong), 16)), std::string::npos) << c.what;
    EXPECT_EQ(logged.find("secret"), std::string::npos) << c.what;

    // With the display objects started the render pass reports the square's region: its device bounds in
    // pixels, and the class of its script object.
    int region = indexOf(m, ".spanValue", ".rend.update.object");
    if (c.digest == wrong) {
      EXPECT_EQ(region, -1) << c.what;
      continue;
    }
    ASSERT_GE(region, 0) << c.what;
    auto* record = dynamic_cast<diag::TlmGenericObject*>(m[region].member("value")->asCounted());
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->traits()->className(), ".region");
    std::vector<int32_t> box;
    for (uint32_t i = 0; i < 4; i++) box.push_back(record->sealedValue(i).asInt());
    EXPECT_EQ(box, (std::vector<int32_t>{10, 50, 20, 60})) << c.what;
    EXPECT_EQ(record->sealedValue(6).type(), diag::kTlmTrue) << "placed this frame: " << c.what;
    // The end of the pass took the mark off what it reported.
    SObject* square = movie.root()->displayNode->firstChild();
    EXPECT_FALSE(square->flags & SObject::kChangedThisFrame) << c.what;
  }
}

// A player whose telemetry allows allocation traces gives its VM core the memory sampler, which the root
// movie's EnableTelemetry tag starts: "alloctraces" reports the script objects the player makes with their
// class, "allalloctraces" alone only the release of large blocks, with the configured threshold. The
// sampler's footprint enters the telemetry overhead, and the connection's end stops both traces.
TEST_F(PlayerTelemetryTest, AllocationTracesStartWithTheDetailedMetrics) {
  struct Case {
    const char* config;
    bool scriptTraces, allTraces;
  };
  const Case cases[] = {
      {"ScriptObjectAllocationTraces=1\n", true, false},
      {"AllGCAllocationTraces=1\n", false, true},
  };
  for (const Case& c : cases) {
    peer.received.clear();
    writeConfig(std::string("TelemetryAddress=127.0.0.1\n") + c.config);
    PlayerAvmParts parts;
    PlayingMovie movie(PlayingMovie::kViewWidth, PlayingMovie::kViewHeight, &parts);
    ASSERT_TRUE(movie.start());
    auto* player = dynamic_cast<diag::PlayerTelemetry*>(movie.p->playerTelemetryObject());
    ASSERT_NE(player, nullptr);
    // The player's VM core, made as the player makes it for a movie with script.
    movie.p->enter([&] { movie.p->avmCore = std::make_unique<PlayerAvmCore>(movie.p, false); });
    movie.load(movieWithTelemetryTag(nullptr));
    play(movie, 1100);
    auto* memory = dynamic_cast<diag::TelemetryMemorySampler*>(movie.p->avmCore->telemetrySampler());
    ASSERT_NE(memory, nullptr) << c.config;
    auto* core = dynamic_cast<PlayerAvmCore*>(movie.p->avmCore.get());
    ASSERT_NE(core, nullptr);
    EXPECT_NE(core->gc()->allocationObserver, nullptr) << "registered at once: " << c.config;
    EXPECT_EQ(memory->scriptObjectTraces(), c.scriptTraces) << c.config;
    EXPECT_EQ(memory->allAllocationTraces(), c.allTraces) << c.config;
    EXPECT_EQ(memory->threshold(), diag::TelemetryMemorySampler::kDefaultThreshold) << c.config;

    // A bitmap entering the player's bitmap cache is reported under its category's name at the next tick,
    // and its leaving as a release.
    class HeldBytes final : public BitmapCacheItem {
     public:
      explicit HeldBytes(BitmapCache* cache) : BitmapCacheItem(cache, 3) {}
      uint32_t size() const override { return 4096; }
      bool canPurge() override { return false; }
      void purge() override {}
      void rebuild() override {}
    };
    HeldBytes held(movie.p->bitmapCache.get());
    movie.p->enter([&] { held.touch(); });
    EXPECT_EQ(memory->pendingEvents(), c.scriptTraces ? 1u : 0u);
    play(movie, 1100);  // the session sends what it holds at its own pace
    EXPECT_EQ(memory->pendingEvents(), 0u) << "flushed by the tick";

    tlmtest::Peer decoder;
    std::vector<Message> m = decoder.decode(peer.received);
    std::vector<std::string> v = values(m);
    const std::string started =
        std::string(".tlm.category.start=") + (c.scriptTraces ? "alloctraces" : "allalloctraces");
    EXPECT_NE(std::find(v.begin(), v.end(), started), v.end()) << c.config;
    std::vector<std::string> types;
    for (const Message& message : m) {
      if (message.name != ".memory.newObject") continue;
      auto* record = dynamic_cast<diag::TlmGenericObject*>(message.member("value")->asCounted());
      ASSERT_NE(record, nullptr);
      if (const char* type = record->sealedValue(4).asText()) types.push_back(type);
    }
    EXPECT_EQ(std::count(types.begin(), types.end(), ".mem.bitmap.data"), c.scriptTraces ? 1 : 0) << c.config;
    const size_t seen = peer.received.size();
    movie.p->enter([&] { held.remove(); });
    play(movie, 1100);
    std::vector<Message> after =
        decoder.decode(Bytes(peer.received.begin() + long(seen), peer.received.end()));
    EXPECT_EQ(indexOf(after, ".value", ".memory.deleteObject") >= 0, c.scriptTraces) << c.config;
    double overheadKB = 0;
    for (const Message& message : m)
      if (message.name == ".mem.telemetry.overhead") {
        const diag::TlmValue* value = message.member("value");
        overheadKB = value->type() == diag::kTlmInteger ? value->asInt() : value->asDouble();
      }
    EXPECT_GE(overheadKB * 1024 + 1024, double(memory->memoryFootprint())) << c.config;

    player->connectionEnded();
    EXPECT_FALSE(memory->scriptObjectTraces());
    EXPECT_FALSE(memory->allAllocationTraces());
  }
}

// The VM's shutdown, the player's teardown step before its telemetry goes, stops the memory sampler: its
// tick thread is joined and both traces end. Destroying the core gives the collector its observer back.
TEST_F(PlayerTelemetryTest, TheVmShutdownStopsTheMemorySampler) {
  writeConfig("TelemetryAddress=127.0.0.1\nScriptObjectAllocationTraces=1\nAllGCAllocationTraces=1\n");
  PlayerAvmParts parts;
  PlayingMovie movie(PlayingMovie::kViewWidth, PlayingMovie::kViewHeight, &parts);
  ASSERT_TRUE(movie.start());
  QZgc::AllocationObserver* observer = movie.p->gc->allocationObserver;
  movie.p->enter([&] { movie.p->avmCore = std::make_unique<PlayerAvmCore>(movie.p, false); });
  movie.load(movieWithTelemetryTag(nullptr));
  play(movie, 100);
  auto* memory = dynamic_cast<diag::TelemetryMemorySampler*>(movie.p->avmCore->telemetrySampler());
  ASSERT_NE(memory, nullptr);
  ASSERT_TRUE(memory->scriptObjectTraces() && memory->allAllocationTraces());
  auto* session = dynamic_cast<diag::TelemetrySession*>(movie.p->telemetryObject());
  memory->start(session);  // with its tick thread
  ASSERT_TRUE(memory->running());
  movie.p->enter([&] { movie.p->avmCore->prepareForShutdown(); });
  EXPECT_FALSE(memory->running());
  EXPECT_FALSE(memory->scriptObjectTraces());
  EXPECT_FALSE(memory->allAllocationTraces());
  EXPECT_EQ(memory->stackChunkCount(), 0u);
  movie.p->enter([&] { movie.p->avmCore.reset(); });
  EXPECT_EQ(movie.p->gc->allocationObserver, observer);
}

// The memory metrics go out when they change: a bitmap total is rounded to kilobytes, a byte-array count
// truncated; an unchanged tick sends nothing.
TEST_F(PlayerTelemetryTest, MemoryMetricsGoOutWhenTheyChange) {
  EXPECT_STREQ(diag::memoryCategoryName(0), "");
  EXPECT_STREQ(diag::memoryCategoryName(18), "");
  EXPECT_STREQ(diag::memoryCategoryName(15), ".mem.script");
  EXPECT_STREQ(diag::memoryCategoryName(3), ".mem.bitmap.data");
  std::unique_ptr<PlayingMovie> movie = startedWith("TelemetryAddress=127.0.0.1\n");
  ASSERT_NE(movie, nullptr);
  auto* player = dynamic_cast<diag::PlayerTelemetry*>(movie->p->playerTelemetryObject());
  ASSERT_NE(player, nullptr);
  auto* session = dynamic_cast<diag::TelemetrySession*>(movie->p->telemetryObject());
  movie->load(movingSquare());
  play(*movie, 100);
  // The peer decodes the stream from its start; each step looks at what arrived since the last.
  tlmtest::Peer decoder;
  size_t seen = 0;
  auto arrived = [&] {
    session->flush();
    Bytes fresh(peer.received.begin() + long(seen), peer.received.end());
    seen = peer.received.size();
    return values(decoder.decode(fresh));
  };
  arrived();

  // 1536 bytes of bitmap data held in the player's bitmap cache, and as many of byte arrays.
  class HeldBytes final : public BitmapCacheItem {
   public:
    explicit HeldBytes(BitmapCache* cache) : BitmapCacheItem(cache, 3) {}
    uint32_t size() const override { return 1536; }
    bool canPurge() override { return false; }
    void purge() override {}
    void rebuild() override {}
  };
  ASSERT_NE(movie->p->bitmapCache, nullptr);
  const uint64_t byteArrays = movie->p->gc->externalBytes(0);
  HeldBytes held(movie->p->bitmapCache.get());
  movie->p->enter([&] {
    held.touch();
    movie->p->gc->signalExternalAlloc(1536, 0);
  });
  player->tick();
  std::vector<std::string> first = arrived();
  auto has = [](const std::vector<std::string>& v, const std::string& item) {
    return std::find(v.begin(), v.end(), item) != v.end();
  };
  EXPECT_TRUE(has(first, ".mem.bitmap=2")) << "rounded";
  EXPECT_TRUE(has(first, ".mem.bitmap.data=2"));
  EXPECT_TRUE(has(first, ".mem.bytearray=" + std::to_string((byteArrays + 1536) / 1024))) << "truncated";
  std::vector<std::string> order = namesStartingWith(first, ".mem.bitmap");
  EXPECT_EQ(order, (std::vector<std::string>{".mem.bitmap", ".mem.bitmap.data"}));

  player->tick();
  EXPECT_TRUE(namesStartingWith(arrived(), ".mem.b").empty()) << "nothing changed";
  movie->p->enter([&] {
    held.remove();
    movie->p->gc->signalExternalFree(1536, 0);
  });

  // The payloads of the process's RTMP messages count in the total, in kilobytes.
  auto total = [](const std::vector<std::string>& v) -> long {
    for (const std::string& item : v)
      if (item.rfind(".mem.total=", 0) == 0) return std::stol(item.substr(11));
    return -1;
  };
  player->tick();
  arrived();
  auto message = coreplayer::RtmpMessage::create(200 * 1024);
  ASSERT_NE(message, nullptr);
  player->tick();
  const long with = total(arrived());
  message.reset();
  player->tick();
  const long without = total(arrived());
  ASSERT_NE(with, -1);
  ASSERT_NE(without, -1);
  EXPECT_EQ(with - without, 200);
}

// With processor capture the category starts first, and the load goes at most once per 100001 µs of
// session time and only when it changed.
TEST_F(PlayerTelemetryTest, TheProcessorLoadIsSampledAtMostEveryTenthOfASecond) {
  std::unique_ptr<PlayingMovie> movie = startedWith("TelemetryAddress=127.0.0.1\nCPUCapture=1\n");
  ASSERT_NE(movie, nullptr);
  auto* player = dynamic_cast<diag::PlayerTelemetry*>(movie->p->playerTelemetryObject());
  ASSERT_NE(player, nullptr);
  // Half a processor busy on the virtual clock.
  player->setProcessCpuTimeSource(
      [] { return 0.5 * static_cast<double>(host::monotonicNanos()) / 1e9 / host::getCpuCount(); });
  movie->load(movingSquare());
  play(*movie, 1100);

  tlmtest::Peer decoder;
  std::vector<Message> m = decoder.decode(peer.received);
  int start = indexOf(m, ".value", ".tlm.category.start");
  ASSERT_GE(start, 0);
  EXPECT_STREQ(m[start].member("value")->asText(), "cpu");
  EXPECT_LT(start, indexOf(m, ".value", ".tlm.category.disable"));
  std::vector<double> loads;
  for (const Message& x : m)
    if (x.name == ".player.cpu") loads.push_back(x.member("value")->asDouble());
  // The first sample measures against the real processor time taken at the start; later ones see the
  // faked half processor. Dividing by the processor count and multiplying back need not be exact (11
  // processors), so a later sample may differ from the one before in its last bits and go out again —
  // but never more often than every tenth of a second, and never twice the same.
  ASSERT_GE(loads.size(), 1u);
  EXPECT_LE(loads.size(), 11u) << "1.1 s of play";
  for (size_t i = 1; i < loads.size(); i++) {
    EXPECT_NE(loads[i], loads[i - 1]) << "an unchanged load is not sent";
    EXPECT_NEAR(loads[i], 0.5, 1e-12);
  }
  EXPECT_NEAR(loads.back(), 0.5, 1e-12);
}

// A second player of the process counts on from the first and names its root player's instance.
TEST_F(PlayerTelemetryTest, ASecondPlayerReportsItsInstanceAndItsRoot) {
  std::unique_ptr<PlayingMovie> movie = startedWith("TelemetryAddress=127.0.0.1\n");
  ASSERT_NE(movie, nullptr);
  auto* first = dynamic_cast<diag::PlayerTelemetry*>(movie->p->playerTelemetryObject());
  ASSERT_NE(first, nullptr);
  dynamic_cast<diag::TelemetrySession*>(movie->p->telemetryObject())->flush();
  const size_t before = peer.received.size();

  TestPlayer* second = movie->world.makePlayer(movie->p);
  ASSERT_NE(second, nullptr);
  auto* other = dynamic_cast<diag::PlayerTelemetry*>(second->playerTelemetryObject());
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->instanceNumber(), first->instanceNumber() + 1);
  dynamic_cast<diag::TelemetrySession*>(second->telemetryObject())->flush();
  EXPECT_EQ(peer.sockets, 2);
  tlmtest::Peer decoder;
  std::vector<std::string> v =
      values(decoder.decode(Bytes(peer.received.begin() + long(before), peer.received.end())));
  const auto at = [&](const std::string& prefix) {
    for (size_t i = 0; i < v.size(); i++)
      if (v[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
  };
  int instance = at(".player.instance=");
  ASSERT_GE(instance, 0);
  EXPECT_EQ(v[instance], ".player.instance=" + std::to_string(other->instanceNumber()));
  EXPECT_EQ(v[instance + 1], ".player.root=" + std::to_string(first->instanceNumber()));
  // The first player is another instance of the process now.
  EXPECT_GE(at(".mem.otherinstances="), 0);
  TestPlayerWorld::destroyPlayer(second);
}

// Regions of empty bounds go out (as zeros) only when they start no later than the last region sent; a
// surface's offset moves the regions drawn into it.
TEST_F(PlayerTelemetryTest, EmptyRegionsAndSurfaceOffsets) {
  std::unique_ptr<PlayingMovie> movie = startedWith("TelemetryAddress=127.0.0.1\nDisplayObjectCapture=1\n");
  ASSERT_NE(movie, nullptr);
  auto* player = dynamic_cast<diag::PlayerTelemetry*>(movie->p->playerTelemetryObject());
  auto* session = dynamic_cast<diag::TelemetrySession*>(movie->p->telemetryObject());
  ASSERT_NE(player, nullptr);
  movie->load(movieWithTelemetryTag(nullptr));
  play(*movie, 100);
  ASSERT_TRUE(player->displayObjectsActive());
  SObject* square = movie->root()->displayNode->firstChild();
  const int32_t units = square->getWindow()->rasterFactor();
  tlmtest::Peer decoder;
  size_t seen = 0;
  // The regions that arrived since the last look, as their four coordinates.
  auto regions = [&] {
    session->flush();
    Bytes fresh(peer.received.begin() + long(seen), peer.received.end());
    seen = peer.received.size();
    std::vector<std::vector<int32_t>> out;
    for (const Message& x : decoder.decode(fresh)) {
      if (x.name != ".rend.update.object") continue;
      auto* r = dynamic_cast<diag::TlmGenericObject*>(x.member("value")->asCounted());
      std::vector<int32_t> box;
      for (uint32_t i = 0; r && i < 4; i++) box.push_back(r->sealedValue(i).asInt());
      out.push_back(box);
    }
    return out;
  };
  regions();

  const uint64_t start = session->now() + 10;
  const TelemetryBounds box{10 * units, 20 * units, 30 * units, 40 * units};
  const TelemetryBounds empty{0x7FFFFFF, 0, 0, 0};
  player->beginRenderPass();
  player->writeRegion(".rend.update.object", square, box, start);
  player->writeRegion(".rend.update.object", square, empty, start + 1);
  player->writeRegion(".rend.update.object", square, empty, start);
  player->pushRegionOffset(5 * units, 0);
  player->pushRegionOffset(0, 7 * units);
  player->writeRegion(".rend.update.object", square, box, start);
  player->popRegionOffset();
  player->writeRegion(".rend.update.object", square, box, start);
  player->endRenderPass();
  EXPECT_EQ(regions(), (std::vector<std::vector<int32_t>>{
                           {10, 20, 30, 40}, {0, 0, 0, 0}, {15, 25, 37, 47}, {15, 25, 30, 40}}));
}

}  // namespace
}  // namespace tarro::testing
