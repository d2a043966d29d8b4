// The stage's device services in the real player on the virtual clock: the services object the platform
// factory made for the main window's stage, the orientation services, and the stage-video availability
// event that a new listener receives at the next idle pass.
#include <string>
#include <vector>

#include "natives/display/stage_object.h"
#include "player/core/avm/player_broadcasts.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_parts.h"
#include "player/core/player/stage_services.h"
#include "tests/natives/display/probe_movie.h"
#include "vm/exec/aot_method_frame.h"

namespace natives_testing {
namespace {

class StageServicesTest : public ProbeMovie {
 protected:
  coreplayer::StageObject* stage() {
    return dynamic_cast<coreplayer::StageObject*>(object(get(root()->toAtom(), "stage")));
  }
};

TEST_F(StageServicesTest, TheStagesServicesKeepItsWindowAndToplevelAndTheOrientationServicesThePlayer) {
  ASSERT_TRUE(play(probeMovie(13), [&] {
    coreplayer::StageObject* s = stage();
    ASSERT_NE(s, nullptr);
    coreplayer::PlatformStageServices* services = core->stageListeners(s)->services;
    ASSERT_NE(services, nullptr) << "made when the stage was bound to its window";
    EXPECT_EQ(services->window(), movie.p->mainDisplayList.get());
    EXPECT_EQ(services->toplevel(), toplevel);
    EXPECT_EQ(services->corePlayer(), nullptr);
    EXPECT_FALSE(services->supportsStageVideo());
    EXPECT_EQ(services->stageVideos.get(), nullptr);
    EXPECT_EQ(services->stage3Ds.get(), nullptr);

    coreplayer::PlatformStageServices* orientation =
        coreplayer::ComponentFactory::generic().makeOrientationServices(movie.p);
    ASSERT_NE(orientation, nullptr);
    EXPECT_EQ(orientation->corePlayer(), movie.p);
    EXPECT_EQ(orientation->window(), nullptr);
    EXPECT_EQ(orientation->toplevel(), nullptr);
  }));
}

// A device without stage videos or Stage3D layers: both vectors are empty, made on the first read and the
// same objects afterwards; the Stage3D vector is fixed.
TEST_F(StageServicesTest, TheStagesVectorsAreMadeOnceAndEmptyOnADeviceWithoutVideoOr3DLayers) {
  ASSERT_TRUE(play(probeMovie(13), [&] {
    Atom stage = this->stage()->toAtom();
    for (const char* name : {"stageVideos", "stage3Ds"}) {
      Atom first = get(stage, name);
      EXPECT_EQ(text(get(first, "length")), "0") << name;
      EXPECT_EQ(first, get(stage, name)) << name << ": the same object";
    }
    EXPECT_EQ(text(get(get(stage, "stage3Ds"), "fixed")), "true");
    EXPECT_EQ(text(get(get(stage, "stageVideos"), "fixed")), "false");
    coreplayer::PlatformStageServices* services = core->stageListeners(this->stage())->services;
    EXPECT_EQ(services->stage3Ds.get()->toAtom(), get(stage, "stage3Ds"));
  }));
}

TEST_F(StageServicesTest, AnAvailabilityListenerGetsOneEventAtTheNextIdlePass) {
  describe = [this](korvex::ScriptObject* e) {
    std::string out;
    if (errorOf([&] {
          out = text(get(e->toAtom(), "type")) + " " + text(get(e->toAtom(), "availability")) + " " +
                text(get(e->toAtom(), "reason")) + " " + text(get(e->toAtom(), "driver"));
        }) != -1)
      out = "error " + text(thrown);
    return out;
  };
  // Version 26 content: the event carries its reason and driver.
  ASSERT_TRUE(play(probeMovie(26), [&] {
    call(get(root()->toAtom(), "stage"), "addEventListener", {str("stageVideoAvailability"), handler()});
    EXPECT_TRUE(events.empty()) << "not while the listener is added";
  }));
  movie.tick(40);
  const std::vector<std::string> one = {"stageVideoAvailability unavailable userDisabled unknown"};
  EXPECT_EQ(events, one);
  movie.runFor(200, 10);
  EXPECT_EQ(events, one) << "once";
  // A listener added again asks again.
  movie.p->enter([&] {
    coreplayer::ScriptPlayer* m = movie.root();
    auto* context = coreplayer::PlayerCodeContext::create(movie.p->gc, core->domainEnvOfMovie(m), m,
                                                          core->scriptHooks()->securityContextOf(m));
    korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(context));
    Atom stage = get(root()->toAtom(), "stage");
    call(stage, "removeEventListener", {str("stageVideoAvailability"), handler()});
    call(stage, "addEventListener", {str("stageVideoAvailability"), handler()});
  });
  movie.runFor(100, 10);
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(StageServicesTest, AFrameRateSetRestartsTheFrameTimerAtTheClampedRate) {
  // 30 frames a second, one frame looping: the enterFrame events count the frames played.
  ASSERT_TRUE(play(probeMovie(13), [&] {
    call(root()->toAtom(), "addEventListener", {str("enterFrame"), handler()});
    set(get(root()->toAtom(), "stage"), "frameRate", num(10));
  }));
  events.clear();
  movie.runFor(1000, 5);
  EXPECT_NEAR(double(events.size()), 10, 1) << "10 a second from the set";
  movie.p->enter([&] {
    coreplayer::ScriptPlayer* m = movie.root();
    auto* context = coreplayer::PlayerCodeContext::create(movie.p->gc, core->domainEnvOfMovie(m), m,
                                                          core->scriptHooks()->securityContextOf(m));
    korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(context));
    set(get(root()->toAtom(), "stage"), "frameRate", num(5000));
    EXPECT_EQ(number(get(get(root()->toAtom(), "stage"), "frameRate")), 1000);
    set(get(root()->toAtom(), "stage"), "frameRate", num(20));
  });
  events.clear();
  movie.runFor(1000, 5);
  EXPECT_NEAR(double(events.size()), 20, 2) << "the new delay at once";
}

}  // namespace
}  // namespace natives_testing
