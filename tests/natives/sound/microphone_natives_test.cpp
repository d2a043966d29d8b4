// Microphone called as a movie's script calls it: an object made with `new` answers the defaults, the
// permission guard refuses what needs the microphone and lets the rest through, getMicrophone binds a script
// object to the player's instance (the names, the codec rules, the unknown codec's error event), the movie's
// one loopback, and a cut-off that leaves the old object with one "Microphone.Unavailable" and the defaults.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "media/sound/microphone_input.h"
#include "media/sound/natives/microphone_object.h"
#include "media/sound/platform_microphone.h"
#include "platform/host/audio/audio_input.h"
#include "platform/host/audio/audio_session.h"
#include "player/core/avm/media_class_support.h"
#include "player/core/player/core_player.h"
#include "player/core/player/microphone_instances.h"
#include "player/core/player/player_globals.h"
#include "player/core/player/player_parts.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/natives/net/net_natives_world.h"
#include "vm/lib/array_object.h"

namespace natives_testing {
namespace {

class MicrophoneNatives : public NetNativesWorld {
 protected:
  void SetUp() override {
    host::AudioInput::select({host::AudioInputKind::kTone, 400, {}});
    NetNativesWorld::SetUp();
  }
  void TearDown() override {
    run([&] { player->microphones->reset(); });
    host::AudioSession::shared().setRecordPermission(true);
    NetNativesWorld::TearDown();
    host::AudioInput::select({});
  }
  korvex::ClassClosure* microphoneClass() { return platformClass(scripts_platform_ids::kClass_Microphone); }
  Atom getMicrophone(std::initializer_list<Atom> args = {}) {
    return call(microphoneClass()->toAtom(), "getMicrophone", args);
  }
  // Work run as the movie's code.
  template <class Work>
  void code(Work&& work) {
    as("file:///work/movie.swf", work);
  }
  // A Listener of `type` on the microphone, kept in keep[9], whose calls run `heard`.
  void listen(Atom mic, const char* type, std::function<void(coreplayer::EventObject*)> heard = {}) {
    const Atom listener = newListener("l");
    keep[9] = object(listener);
    if (heard) actions["l"] = std::move(heard);
    add(mic, type, handlerOf(listener));
  }
  std::string text(Atom a) { return korvex::StringUtf8Buffer(core->atomToString(a)).c_str(); }
  int count(const char* type) {
    int n = 0;
    for (const Delivery& d : log) n += d.type == type;
    return n;
  }
};

TEST_F(MicrophoneNatives, AnObjectMadeWithNewAnswersTheDefaults) {
  code([&] {
    const Atom mic = construct(microphoneClass());
    keep[2] = object(mic);
    EXPECT_EQ(get(mic, "rate"), integer(0));
    EXPECT_TRUE(korvex::isNullOrUndefined(get(mic, "name")));
    EXPECT_EQ(get(mic, "muted"), korvex::kFalseAtom);
    EXPECT_TRUE(korvex::isNullOrUndefined(get(mic, "codec")));
    EXPECT_EQ(get(mic, "enhancedOptions"), korvex::kNullObjectAtom);
    EXPECT_EQ(text(get(mic, "activityLevel")), "0");
    call(mic, "setSilenceLevel", {integer(50)});
    EXPECT_EQ(text(get(mic, "silenceLevel")), "0");
  });
}

// With the platform's permission denied, the guarded members throw PermissionError 3800; the name,
// muted and setSilenceLevel do not.
TEST_F(MicrophoneNatives, ThePermissionGuard) {
  code([&] {
    const Atom mic = getMicrophone();
    keep[2] = object(mic);
    host::AudioSession::shared().setRecordPermission(false);
    EXPECT_EQ(text(get(microphoneClass()->toAtom(), "permissionStatus")), "denied");
    for (const char* guarded : {"gain", "rate", "codec", "activityLevel", "index", "soundTransform",
                                "enhancedOptions", "useEchoSuppression"}) {
      SCOPED_TRACE(guarded);
      EXPECT_EQ(errorOf([&] { get(mic, guarded); }), 3800);
      EXPECT_TRUE(platformClass(scripts_platform_ids::kClass_PermissionError)->isType(thrown));
    }
    EXPECT_EQ(errorOf([&] { call(mic, "setLoopBack", {korvex::kTrueAtom}); }), 3800);
    EXPECT_EQ(errorOf([&] { get(mic, "name"); }), -1);
    EXPECT_EQ(errorOf([&] { get(mic, "muted"); }), -1);
    EXPECT_EQ(errorOf([&] { call(mic, "setSilenceLevel", {integer(30)}); }), -1);
    host::AudioSession::shared().setRecordPermission(true);
    EXPECT_EQ(text(get(microphoneClass()->toAtom(), "permissionStatus")), "granted");
    EXPECT_EQ(text(get(mic, "silenceLevel")), "30") << "the unguarded setter reached the engine";
  });
}

TEST_F(MicrophoneNatives, GetMicrophoneBindsTheDevicesInstance) {
  code([&] {
    const Atom names = get(microphoneClass()->toAtom(), "names");
    ASSERT_EQ(get(names, "length"), integer(1));
    EXPECT_EQ(text(call(names, "join")), "iOSMicrophone");
    const Atom a = getMicrophone();
    keep[2] = object(a);
    const Atom b = getMicrophone({integer(-1)});
    keep[3] = object(b);
    EXPECT_NE(a, b) << "each call makes a script object";
    auto* ma = static_cast<coreplayer::MicrophoneObject*>(object(a));
    auto* mb = static_cast<coreplayer::MicrophoneObject*>(object(b));
    ASSERT_NE(ma->instance(), nullptr);
    EXPECT_EQ(ma->instance(), mb->instance()) << "over the same instance";
    EXPECT_EQ(ma->instance()->scriptObject(), object(b)) << "whose events go to the newest";
    EXPECT_EQ(getMicrophone({integer(3)}), korvex::kNullObjectAtom);
    EXPECT_EQ(text(get(b, "name")), "iOSMicrophone");
    EXPECT_EQ(get(b, "index"), integer(0));

    listen(b, "error");
    set(b, "codec", str("SPEEX"));
    EXPECT_EQ(text(get(b, "codec")), "speex");
    EXPECT_EQ(get(b, "rate"), integer(16));
    EXPECT_EQ(count("error"), 0);
    set(b, "codec", str("mp3"));
    EXPECT_EQ(text(get(b, "codec")), "speex");
    EXPECT_EQ(count("error"), 1);
    EXPECT_EQ(errorOf([&] { set(b, "codec", korvex::kNullObjectAtom); }), 2007);
    EXPECT_EQ(errorOf([&] { set(b, "soundTransform", korvex::kNullObjectAtom); }), 2007);
    set(b, "gain", integer(80));
    EXPECT_EQ(text(get(a, "gain")), "80") << "both objects reach one engine";
  });
}

// The class's members answer from the support the toplevel's factory makes, asked of it once for the class:
// here one that knows no microphone yet calls the platform supported, whatever the device managers hold.
TEST_F(MicrophoneNatives, TheClassAnswersFromTheFactorysMicrophoneSupport) {
  struct NoDevices final : coreplayer::MicrophoneClassImpl {
    using MicrophoneClassImpl::MicrophoneClassImpl;
    bool isSupported() override { return true; }
    korvex::ScriptObject* microphoneByIndex(int32_t index, bool enhanced) override {
      asked.push_back(index);
      return nullptr;
    }
    korvex::ArrayObject* names() override { return nullptr; }
    korvex::String* permissionStatus() override { return owner_->core()->internConstantString("unknown"); }
    std::vector<int32_t> asked;
  };
  struct Factory final : coreplayer::ComponentFactory {
    std::unique_ptr<coreplayer::MicrophoneClassImpl> makeMicrophonePeer(
        korvex::ClassClosure* owner) override {
      auto support = std::make_unique<NoDevices>(owner);
      last = support.get();
      ++made;
      return support;
    }
    NoDevices* last = nullptr;
    int made = 0;
  } factory;
  code([&] {
    toplevel->setComponentFactory(&factory);
    const Atom cls = microphoneClass()->toAtom();
    EXPECT_EQ(get(cls, "isSupported"), korvex::kTrueAtom);
    EXPECT_EQ(text(get(cls, "permissionStatus")), "unknown");
    EXPECT_EQ(get(cls, "names"), korvex::kNullObjectAtom) << "the device manager lists one";
    EXPECT_EQ(getMicrophone({integer(0)}), korvex::kNullObjectAtom);
    toplevel->setComponentFactory(nullptr);
  });
  EXPECT_EQ(factory.made, 1);
  ASSERT_NE(factory.last, nullptr);
  EXPECT_EQ(factory.last->asked, std::vector<int32_t>{0});
  EXPECT_TRUE(player->microphones->instances().empty()) << "nothing asked the manager";
}

// The running code's movie loops back one microphone: B's loopback takes A's place, and false lets it go.
TEST_F(MicrophoneNatives, TheMoviesOneLoopback) {
  code([&] {
    const Atom a = getMicrophone({integer(-1)});
    keep[2] = object(a);
    const Atom b = getMicrophone({integer(0)});
    keep[3] = object(b);
    coreplayer::PlayerMicrophone* ma = static_cast<coreplayer::MicrophoneObject*>(object(a))->instance();
    coreplayer::PlayerMicrophone* mb = static_cast<coreplayer::MicrophoneObject*>(object(b))->instance();
    ASSERT_TRUE(ma && mb && ma != mb);
    call(a, "setLoopBack", {korvex::kTrueAtom});
    EXPECT_TRUE(ma->hasLoopback(movie));
    call(b, "setLoopBack", {});
    EXPECT_FALSE(ma->hasLoopback(movie)) << "A was detached first";
    EXPECT_TRUE(mb->hasLoopback(movie));
    EXPECT_EQ(movie->audioSource, mb);
    call(b, "setLoopBack", {korvex::kFalseAtom});
    EXPECT_FALSE(mb->hasLoopback(movie));
    EXPECT_EQ(movie->audioSource, nullptr);
  });
}

// A change of the enhanced mode cuts every microphone off: on the player's next frame the object hears one
// "Microphone.Unavailable" status and then answers the defaults.
TEST_F(MicrophoneNatives, ACutOffLeavesOneUnavailableStatusAndTheDefaults) {
  const uint32_t version = movie->swfVersion;
  movie->swfVersion = 13;
  std::vector<std::string> heard;
  code([&] {
    const Atom mic = getMicrophone();
    keep[2] = object(mic);
    listen(mic, "status", [&](coreplayer::EventObject* e) {
      heard.push_back(text(get(e->toAtom(), "code")) + " " + text(get(e->toAtom(), "level")));
    });
    EXPECT_EQ(get(mic, "rate"), integer(8));
    coreplayer::EnhancedMicrophoneManager* enhanced =
        coreplayer::getEnhancedMicrophoneManager(player->globals->host());
    EXPECT_FALSE(enhanced->setEnhanced(true, &player->globals->host()));
    player->microphones->poll();
    player->microphones->poll();
    EXPECT_EQ(count("status"), 1);
    EXPECT_EQ(heard, (std::vector<std::string>{"Microphone.Unavailable status"}));
    EXPECT_EQ(get(mic, "rate"), integer(0));
    EXPECT_TRUE(korvex::isNullOrUndefined(get(mic, "name")));
    enhanced->setEnhanced(false, &player->globals->host());
  });
  movie->swfVersion = version;
}

// A permission request is answered by the platform's permission: one "permissionStatus" event each time.
TEST_F(MicrophoneNatives, ARequestHearsThePlatformsAnswer) {
  std::vector<std::string> heard;
  code([&] {
    const Atom mic = getMicrophone();
    keep[2] = object(mic);
    listen(mic, "permissionStatus",
           [&](coreplayer::EventObject* e) { heard.push_back(text(get(e->toAtom(), "status"))); });
    call(mic, "requestPermission");
    host::AudioSession::shared().setRecordPermission(false);
    call(mic, "requestPermission");
  });
  EXPECT_EQ(heard, (std::vector<std::string>{"granted", "denied"}));
}

// A sample-data listener's event for one frame: 4 bytes a sample, each sample s as the float s / 32768 (a
// full-scale square wave gives 0.99997 and -1), at the position of the first of them. The frame is driven on
// the engine directly (the platform refuses recording, so the capture thread ends at once without a device).
TEST_F(MicrophoneNatives, SampleDataCarriesEachSampleAsAFloat) {
  host::AudioSession::shared().setRecordPermission(false);
  std::vector<std::string> heard;
  int32_t frame = 0;
  code([&] {
    const Atom mic = getMicrophone();
    keep[2] = object(mic);
    coreplayer::PlayerMicrophone* instance =
        static_cast<coreplayer::MicrophoneObject*>(object(mic))->instance();
    ASSERT_NE(instance, nullptr);
    coreplayer::PlatformMicrophone* engine = instance->engine();
    listen(mic, "sampleData", [&](coreplayer::EventObject* e) {
      const Atom data = get(e->toAtom(), "data");
      std::string line = text(get(data, "length")) + " at " + text(get(e->toAtom(), "position")) + ":";
      for (int32_t i : {0, frame / 2 - 1, frame / 2, frame - 1}) {
        set(data, "position", integer(4 * i));
        line += " " + text(call(data, "readFloat"));
      }
      heard.push_back(line);
    });
    EXPECT_TRUE(engine->sampleDataWanted());
    engine->captureThread().stop(coreplayer::PlatformMicrophone::kThreadStopMs);
    const int32_t n = engine->samplesPerFrame();
    engine->allocateSampleBuffer(uint32_t(2 * n));
    for (int32_t i = 0; i < n; ++i) engine->sampleBuffer()[i] = i < n / 2 ? 32767 : -32768;
    engine->processFrame(0, 16384, 1);
    frame = n;
    player->microphones->poll();
    player->microphones->poll();
    EXPECT_EQ(count("sampleData"), 1);
  });
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], std::to_string(4 * frame) + " at 0: 0.999969482421875 0.999969482421875 -1 -1");
}

}  // namespace
}  // namespace natives_testing
