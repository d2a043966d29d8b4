// The Stage3D natives called by the probe movie's code on the real player: the checks of a request in the
// order content meets them, the profile set of a request for several profiles, the layer's position, and the
// creation step's answer on a view that cannot give a device.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#define TARRO_COUNTS_MALLOCS 1
#endif
#endif

#include "diag/telemetry/player/player_telemetry.h"
#include "diag/telemetry/telemetry_session.h"
#include "natives/events/view/view.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/player_parts.h"
#include "render/stage3d/device3d.h"
#include "render/stage3d/natives/context3d_object.h"
#include "render/stage3d/natives/context3d_resources.h"
#include "render/stage3d/natives/stage3d_object.h"
#include "render/stage3d/natives/stage3d_records.h"
#include "render/stage3d/null_device3d.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/diag/telemetry/session_world.h"
#include "tests/natives/support/natives_world.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vector_class.h"

namespace natives_testing {
namespace {

using coreplayer::Stage3DObject;

class Stage3DObjectTest : public NativesWorld {
 public:
  // The real parts: a main display list with the natives' View.
  Stage3DObjectTest() : NativesWorld(realParts()) {}
  static coreplayer::PlayerParts& realParts() {
    static coreplayer::PlayerParts parts;
    return parts;
  }

 protected:
  // A Stage3D of slot 0, kept in keep[2], with a "context3DCreate" listener unless `listen` is false.
  Atom stage3D(bool listen = true) {
    auto* cls = platformClass(scripts_platform_ids::kClass_Stage3D);
    Atom s = coreplayer::createStage3DObject(cls, nullptr, 0, view())->toAtom();
    keep[2] = object(s);
    if (listen) {
      Atom l = newListener("create");
      keep[3] = object(l);
      add(s, "context3DCreate", handlerOf(l));
    }
    return s;
  }
  static Stage3DObject* native(Atom s) { return static_cast<Stage3DObject*>(object(s)); }
  Atom profiles(std::initializer_list<const char*> names) {
    auto* v = korvex::VectorClass::newVector(toplevel, toplevel->stringClass(), uint32_t(names.size()));
    uint32_t i = 0;
    for (const char* n : names) v->setUintProperty(i++, n ? str(n) : korvex::kNullObjectAtom);
    return v->toAtom();
  }
  int32_t request(Atom s, Atom mode, Atom profile) {
    return errorOf([&] { call(s, "requestContext3D", {mode, profile}); });
  }
  int32_t matching(Atom s, Atom list) {
    return errorOf([&] { call(s, "requestContext3DMatchingProfiles", {list}); });
  }
  // The main window's View (the shell makes it; here the test does, on the first use).
  coreplayer::View* view() {
    auto* list = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
    if (!list) return nullptr;
    if (!list->view()) ownView_ = std::make_unique<coreplayer::View>(player, list);
    return dynamic_cast<coreplayer::View*>(list->view());
  }
  void TearDown() override {
    ownView_.reset();
    NativesWorld::TearDown();
  }

 private:
  std::unique_ptr<coreplayer::View> ownView_;

 protected:
};

TEST_F(Stage3DObjectTest, RequestsAreCheckedListenerFirstThenArgumentsThenThePendingRequest) {
  player->maxSwfVersion = 30;
  run([&] {
    // Without a listener even an impossible argument is not looked at.
    EXPECT_EQ(request(stage3D(false), str("nonsense"), korvex::kNullObjectAtom), 3688);
    Atom s = stage3D();
    EXPECT_EQ(request(s, korvex::kNullObjectAtom, str("baseline")), 2007);
    EXPECT_EQ(request(s, str("vulkan"), str("baseline")), 2008);
    EXPECT_EQ(request(s, str("auto"), str("standard")), 2008) << "standard needs version 38";
    EXPECT_FALSE(native(s)->requestPending());

    EXPECT_EQ(request(s, str("auto"), korvex::kNullObjectAtom), -1) << "null is baseline";
    EXPECT_EQ(native(s)->requestedProfile(), coreplayer::kProfileBaseline);
    EXPECT_EQ(request(s, str("auto"), str("baseline")), -1) << "the same request again";
    EXPECT_EQ(request(s, str("auto"), str("baselineExtended")), 3685);
    EXPECT_EQ(request(s, str("opengl"), str("baseline")), 3685);
    EXPECT_TRUE(native(s)->requestPending());
    EXPECT_EQ(native(s)->requestedRenderMode(), coreplayer::kStage3DModeAuto);
    EXPECT_EQ(matching(s, profiles({"baseline"})), 3685) << "a request is pending";
    EXPECT_EQ(native(s)->requestedProfile(), coreplayer::kProfileBaseline) << "the pending request stays";
  });
}

TEST_F(Stage3DObjectTest, AMatchingRequestKeepsTheProfilesThisApplicationMayAskFor) {
  struct Case {
    int32_t version;
    std::vector<const char*> names;
    int32_t error;  // -1: accepted
    uint32_t set;
  };
  const Case cases[] = {
      {30, {"baseline", "standard"}, -1, 0x02},
      {38, {"baseline", "standard"}, -1, 0x12},
      {78, {"baselineConstrained", "enhanced"}, -1, 0x41},
      {78, {"baseline", "nothing"}, 2008, 0},  // a name missing from the table: "profile"
      {37, {"enhanced"}, 2008, 0},             // only profiles above the version: "profiles"
      {78, {}, 2008, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    player->maxSwfVersion = c.version;
    run([&] {
      Atom s = stage3D();
      Atom list = profiles({});
      for (uint32_t i = 0; i < c.names.size(); i++) object(list)->setUintProperty(i, str(c.names[i]));
      EXPECT_EQ(matching(s, list), c.error);
      EXPECT_EQ(native(s)->profileSet(), c.set);
      EXPECT_EQ(native(s)->requestPending(), c.error == -1);
      EXPECT_EQ(native(s)->requestedProfile(), c.error == -1 ? -1 : int32_t(coreplayer::kProfileBaseline));
    });
  }
  run([&] {
    EXPECT_EQ(matching(stage3D(false), profiles({"baseline"})), 3688);
    EXPECT_EQ(matching(stage3D(), korvex::kNullObjectAtom), 1508);
  });
}

TEST(Stage3DProfiles, ASetNegotiatesTheHighestProfileTheDeviceSupports) {
  using coreplayer::negotiateStage3DProfile;
  struct Case {
    uint32_t set;
    int32_t highest;
    int32_t chosen;
  };
  const Case cases[] = {
      {0x12, coreplayer::kProfileEnhanced, coreplayer::kProfileStandard},  // {baseline, standard}
      {0x12, coreplayer::kProfileBaselineExtended, coreplayer::kProfileBaseline},
      {0x12, coreplayer::kProfileBaselineConstrained, -1},
      {0x7F, coreplayer::kProfileStandardExtended, coreplayer::kProfileStandardExtended},
      {0x41, coreplayer::kProfileEnhanced, coreplayer::kProfileEnhanced},
      {0x01, coreplayer::kProfileBaselineConstrained, coreplayer::kProfileBaselineConstrained},
      {0x00, coreplayer::kProfileEnhanced, -1},
      {0x10, -1, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(negotiateStage3DProfile(c.set, c.highest), c.chosen) << c.set << " on " << c.highest;
}

TEST_F(Stage3DObjectTest, ThePositionStaysWithinTheLayerRangeAndHidingCollapsesTheBounds) {
  run([&] {
    Atom s = stage3D();
    const double nan = std::nan("");
    for (double v : {8191.0, -8192.0, 12.5})
      EXPECT_EQ(errorOf([&] { set(s, "x", core->doubleToAtom(v)); }), -1);
    for (double v : {8192.0, -8193.0, nan}) {
      EXPECT_EQ(errorOf([&] { set(s, "x", core->doubleToAtom(v)); }), 2006) << v;
      EXPECT_EQ(errorOf([&] { set(s, "y", core->doubleToAtom(v)); }), 2006) << v;
    }
    EXPECT_EQ(core->toNumber(get(s, "x")), 12.5);
    set(s, "y", core->doubleToAtom(40));
    set(s, "visible", korvex::kFalseAtom);
    EXPECT_EQ(get(s, "visible"), korvex::kFalseAtom);
    EXPECT_EQ(native(s)->bounds(), (Stage3DObject::Bounds{12.5, 40, 12.5, 40}));
    EXPECT_EQ(get(s, "context3D"), korvex::kNullObjectAtom);
  });
}

TEST_F(Stage3DObjectTest, ARequestWithoutADeviceEndsInTheErrorEvent3702OnTheCreationStep) {
  coreplayer::View* v = view();
  ASSERT_NE(v, nullptr);
  struct Case {
    uint32_t viewMode;
    bool hardware;
    const char* mode;
    int32_t asked;
  };
  const Case cases[] = {
      {coreplayer::kRenderCpu, true, "opengl", coreplayer::kStage3DModeSoftware},
      {coreplayer::kRenderAuto, true, "opengl", coreplayer::kStage3DModeSoftware},
      {coreplayer::kRenderDirect, false, "opengl", coreplayer::kStage3DModeSoftware},
      {coreplayer::kRenderDirect, true, "software", coreplayer::kStage3DModeSoftware},
      {coreplayer::kRenderGpu, true, "opengl", coreplayer::kStage3DModeOpenGL},
      {coreplayer::kRenderDirect, true, "auto", coreplayer::kStage3DModeAuto},
  };
  int32_t errorId = 0;
  actions["error"] = [&](coreplayer::EventObject* e) {
    errorId = korvex::AvmCore::toInt32(get(e->toAtom(), "errorID"));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    errorId = 0;
    v->setRenderMode(c.viewMode);
    v->hardwareAllowed = c.hardware;
    log.clear();
    run([&] {
      Atom s = stage3D();
      Atom l = newListener("error");
      keep[4] = object(l);
      add(s, "error", handlerOf(l));
      ASSERT_EQ(request(s, str(c.mode), str("baseline")), -1);
      EXPECT_EQ(v->getStage3D(0), object(s)) << "the view's slot";
      EXPECT_EQ(native(s)->effectiveRenderMode(v), c.asked);
    });
    EXPECT_TRUE(log.empty()) << "nothing before the creation step";
    run([&] { player->doIdle(true); });
    EXPECT_EQ(names(), std::vector<std::string>{"error"});
    EXPECT_EQ(errorId, 3702);
    EXPECT_FALSE(static_cast<Stage3DObject*>(keep[2])->requestPending());
    run([&] { player->doIdle(true); });
    EXPECT_EQ(log.size(), 1u) << "one answer to one request";
  }
}

// The real parts with a telemetry session over a fake transport and 3D capture configured.
class TelemetryParts : public coreplayer::PlayerParts {
 public:
  diag::TelemetrySettings telemetrySettings(coreplayer::CorePlayer*, host::CTFileManager&) override {
    diag::TelemetrySettings s;
    s.host.assignCString("127.0.0.1");
    s.stage3DCapture = true;
    return s;
  }
  std::unique_ptr<diag::TelemetryTransport> telemetryTransport(coreplayer::CorePlayer*,
                                                               const diag::TelemetrySettings&) override {
    auto made = std::make_unique<tlmtest::FakeTransport>();
    transport = made.get();
    return made;
  }
  std::unique_ptr<::Telemetry> telemetry(coreplayer::CorePlayer*, diag::TelemetryTransport* t) override {
    return std::make_unique<diag::TelemetrySession>(t);
  }
  std::unique_ptr<diag::TelemetryPlayerMetrics> playerTelemetry(coreplayer::CorePlayer* p, ::Telemetry* t,
                                                                diag::TelemetrySettings& s) override {
    return std::make_unique<diag::PlayerTelemetry>(p, static_cast<diag::TelemetrySession*>(t), s);
  }
  tlmtest::FakeTransport* transport = nullptr;
};

class Stage3DRecordsTest : public NativesWorld {
 public:
  Stage3DRecordsTest() : NativesWorld(parts()) {}
  static TelemetryParts& parts() {
    static TelemetryParts made;
    return made;
  }

 protected:
  // The view's Stage3D (keep[2], its listener keep[3]) with a context over the null device, made by the
  // creation step.
  void requestNullContext(coreplayer::View& view) {
    player->stage3DDevices = [](int32_t, int32_t, bool*) -> coreplayer::Device3D* {
      return new coreplayer::NullDevice3D(false);
    };
    run([&] {
      Atom s = coreplayer::createStage3DObject(platformClass(scripts_platform_ids::kClass_Stage3D), nullptr,
                                               0, &view)
                   ->toAtom();
      keep[2] = object(s);
      Atom l = newListener("create");
      keep[3] = object(l);
      add(s, "context3DCreate", handlerOf(l));
      call(s, "requestContext3D");
    });
    run([&] { player->doIdle(true); });
  }
};

TEST_F(Stage3DRecordsTest, AnAcceptedRequestSendsItsRecordWithTheModeAndProfileValues) {
  auto* session = dynamic_cast<diag::TelemetrySession*>(player->telemetry());
  auto* metrics = dynamic_cast<diag::PlayerTelemetry*>(player->playerTelemetryObject());
  ASSERT_NE(session, nullptr);
  ASSERT_NE(metrics, nullptr);
  session->setActive(true);
  metrics->startDetailedMetrics(nullptr);
  // One peer for the whole stream: its reference tables carry over from message to message.
  tlmtest::Peer peer;
  auto sent = [&] {
    session->flush();
    tlmtest::FakeTransport* transport = parts().transport;
    auto bytes = transport->sent();
    transport->sends.clear();
    std::vector<std::string> out;
    for (const tlmtest::Message& m : peer.decode(bytes)) {
      if (m.cls != ".value" || m.name != ".3d.as.Stage3D.requestContext3D") continue;
      auto* record = static_cast<diag::TlmGenericObject*>(m.member("value")->asCounted());
      std::string line = record->traits()->className();
      for (uint32_t i = 0; i < record->sealedCount(); i++)
        line += " " + std::string(record->traits()->memberName(i)) + "=" +
                std::to_string(record->sealedValue(i).asInt());
      out.push_back(line);
    }
    return out;
  };
  sent();
  run([&] {
    auto* cls = platformClass(scripts_platform_ids::kClass_Stage3D);
    Atom s = coreplayer::createStage3DObject(cls, nullptr, 0, nullptr)->toAtom();
    keep[2] = object(s);
    Atom l = newListener("create");
    keep[3] = object(l);
    add(s, "context3DCreate", handlerOf(l));
    EXPECT_EQ(errorOf([&] { call(s, "requestContext3D", {str("vulkan"), str("baseline")}); }), 2008);
    EXPECT_EQ(errorOf([&] { call(s, "requestContext3D", {str("opengl"), str("baselineExtended")}); }), -1);
  });
  EXPECT_EQ(sent(), std::vector<std::string>{"Stage3D_requestContext3D mode=2 profile=2"});
}

// A frame of a context sends its records in call order, each under its metric, with the values the natives
// gave the device: the clear's depth and stencil clamped. The device is the null device (it draws nothing).
TEST_F(Stage3DRecordsTest, AFramesNativesSendTheirRecordsInCallOrder) {
  auto* session = dynamic_cast<diag::TelemetrySession*>(player->telemetry());
  auto* metrics = dynamic_cast<diag::PlayerTelemetry*>(player->playerTelemetryObject());
  ASSERT_NE(session, nullptr);
  session->setActive(true);
  metrics->startDetailedMetrics(nullptr);
  tlmtest::Peer peer;
  auto* list = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
  ASSERT_NE(list, nullptr);
  coreplayer::View view(player, list);
  view.setRenderMode(coreplayer::kRenderDirect);
  requestNullContext(view);
  // The peer reads the whole stream (its reference tables carry over); what came before the frame is not
  // looked at.
  session->flush();
  peer.decode(parts().transport->sent());
  parts().transport->sends.clear();
  run([&] {
    Atom c = get(static_cast<korvex::ScriptObject*>(keep[2])->toAtom(), "context3D");
    ASSERT_NE(c, korvex::kNullObjectAtom);
    call(c, "configureBackBuffer", {integer(64), integer(32), integer(2), korvex::kFalseAtom});
    call(c, "clear", {num(0.5), num(0), num(0), num(1), num(2), num(300)});
    call(c, "present");
    call(call(c, "createProgram"), "dispose");
    call(c, "dispose", {korvex::kFalseAtom});
  });
  session->flush();
  std::vector<std::string> out;
  std::vector<double> ids;  // the ids of the records, in order (masked addresses: only compared)
  const auto bytes = parts().transport->sent();
  for (const tlmtest::Message& m : peer.decode(bytes)) {
    if (m.cls != ".value" || m.name.rfind(".3d.as.", 0) != 0) continue;
    auto* record = static_cast<diag::TlmGenericObject*>(m.member("value")->asCounted());
    std::string line = m.name + " " + record->traits()->className();
    for (uint32_t i = 0; i < record->sealedCount(); i++) {
      const diag::TlmValue& v = record->sealedValue(i);
      const std::string name = record->traits()->memberName(i);
      line += " " + name + "=";
      if (name.size() > 2 && name.compare(name.size() - 2, 2, "Id") == 0) {
        ids.push_back(v.type() == diag::kTlmDouble ? v.asDouble() : double(v.asInt()));
        line += "id";
      } else if (v.type() == diag::kTlmDouble) {
        line += std::to_string(v.asDouble());
      } else if (v.type() == diag::kTlmTrue || v.type() == diag::kTlmFalse) {
        line += v.asBool() ? "true" : "false";
      } else {
        line += std::to_string(v.asInt());
      }
    }
    out.push_back(line);
  }
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0], ids[1]) << "the program's dispose names the created program";
  EXPECT_EQ(out,
            (std::vector<std::string>{
                ".3d.as.Context3D.configureBackBuffer Context3D_configureBackBuffer width=64 height=32 "
                "antialias=2 depthstencil=false",
                ".3d.as.Context3D.clear Context3D_clear red=0.500000 green=0.000000 blue=0.000000 "
                "alpha=1.000000 depth=1.000000 stencil=255 mask=4294967295.000000",  // beyond AMF3's integers
                ".3d.as.Context3D.present Context3D_present",
                ".3d.as.Context3D.createProgram Context3D_createProgram resultId=id",
                // Under the vertex buffers' metric: the program has none of its own.
                ".3d.as.VertexBuffer.dispose Program3D_dispose programId=id disposedByGC=false",
            }));
}

#ifdef TARRO_COUNTS_MALLOCS
// The heap blocks the counting thread allocates while counting is on (through the sanitizer's hook, which
// every malloc and operator new passes).
std::atomic<bool> countingMallocs{false};
std::atomic<int64_t> countedMallocs{0};
pthread_t countingThread;
void countMalloc(const volatile void*, size_t) {
  if (countingMallocs.load(std::memory_order_relaxed) && pthread_equal(pthread_self(), countingThread))
    countedMallocs.fetch_add(1, std::memory_order_relaxed);
}
void ignoreFree(const volatile void*) {}
#endif

// With the "3D" category off a frame of natives that upload bytes builds no record and copies none of the
// bytes: it allocates no heap block at all, while the same frame with the category on does (its records).
TEST_F(Stage3DRecordsTest, WithTheCategoryOffAFrameOfNativesAllocatesNothing) {
#ifndef TARRO_COUNTS_MALLOCS
  GTEST_SKIP() << "heap blocks are counted through the address sanitizer's allocation hook";
#else
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(countMalloc, ignoreFree) != 0;
  ASSERT_TRUE(installed);
  auto* session = dynamic_cast<diag::TelemetrySession*>(player->telemetry());
  auto* metrics = dynamic_cast<diag::PlayerTelemetry*>(player->playerTelemetryObject());
  ASSERT_NE(session, nullptr);
  session->setActive(true);
  auto* list = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
  ASSERT_NE(list, nullptr);
  coreplayer::View view(player, list);
  view.setRenderMode(coreplayer::kRenderDirect);
  requestNullContext(view);
  int64_t allocations[3] = {};
  run([&] {
    namespace n = scripts_platform::natives;
    auto* c = static_cast<coreplayer::Context3DObject*>(
        object(get(static_cast<korvex::ScriptObject*>(keep[2])->toAtom(), "context3D")));
    ASSERT_NE(c, nullptr);
    keep[4] = c;
    n::Context3D_configureBackBuffer(c, 64, 32, 0, false, false, false);
    coreplayer::VertexBuffer3DObject* vb =
        n::Context3D_createVertexBuffer(c, 256, 4, core->internStringLatin1("staticDraw"));
    keep[5] = vb;
    Atom b = construct(toplevel->builtinClass(korvex::kAmfByteArrayClassIndex));
    keep[6] = object(b);
    auto* bytes = static_cast<korvex::ByteArrayObject*>(object(b));
    const std::vector<uint8_t> data(256 * 16, 0x3C);
    bytes->array().write(data.data(), uint32_t(data.size()));
    korvex::String* vertex = core->internStringLatin1("vertex");
    korvex::String* format = core->internStringLatin1("float4");
    korvex::String* one = core->internStringLatin1("one");
    korvex::String* zero = core->internStringLatin1("zero");
    korvex::String* less = core->internStringLatin1("less");
    korvex::String* back = core->internStringLatin1("back");
    const auto frame = [&] {
      n::VertexBuffer3D_uploadFromByteArray(vb, bytes, 0, 0, 256);
      n::Context3D_setProgramConstantsFromByteArray(c, vertex, 0, 8, bytes, 16);
      n::Context3D_setVertexBufferAt(c, 0, vb, 0, format);
      n::Context3D_setBlendFactors(c, one, zero);
      n::Context3D_setDepthTest(c, true, less);
      n::Context3D_setCulling(c, back);
      n::Context3D_setColorMask(c, true, true, true, false);
      n::Context3D_clear(c, 0.5, 0, 0, 1, 1, 0, 0xFFFFFFFFu);
      n::Context3D_present(c);
    };
    frame();  // what a first call of each native makes once
    countingThread = pthread_self();
    for (int pass = 0; pass < 3; pass++) {
      // Off, on, off again.
      if (pass == 1) metrics->startDetailedMetrics(nullptr);
      if (pass == 2) session->setActive(false);
      ASSERT_EQ(coreplayer::Stage3DRecords(metrics).on(), pass == 1);
      countedMallocs = 0;
      countingMallocs = true;
      frame();
      countingMallocs = false;
      allocations[pass] = countedMallocs.load();
    }
  });
  EXPECT_EQ(allocations[0], 0) << "the category not started";
  EXPECT_GT(allocations[1], 0) << "the records of the frame";
  EXPECT_EQ(allocations[2], 0) << "the session ended";
#endif
}

}  // namespace
}  // namespace natives_testing
