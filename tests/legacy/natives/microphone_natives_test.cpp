// Class 2104, the legacy Microphone, over the player's microphone instances: one legacy object per device and
// per default flag, the names list, the settings the setters reach on the shared engine, the read-only
// properties, and the instances that go once they became unavailable (no input source, or every microphone
// cut off), after which the old object reads nothing.
#include <gtest/gtest.h>

#include "media/sound/microphone_input.h"
#include "media/sound/platform_microphone.h"
#include "platform/host/audio/audio_input.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/player/microphone_instances.h"
#include "player/core/player/player_globals.h"
#include "player/core/player/settings_manager.h"
#include "tests/legacy/natives/natives_world.h"

namespace tarro::testing {
namespace {

using coreplayer::PlayerMicrophone;

class MicrophoneNativesTest : public NativesWorld {
 protected:
  using enum coreplayer::MicrophoneProperty;
  static constexpr uint32_t kClass = coreplayer::kLegacyMicrophoneClass;

  void SetUp() override {
    host::AudioInput::select({host::AudioInputKind::kTone, 400, {}});
    w_ = &w8();
  }
  void TearDown() override {
    w_->run([&] { w_->player()->microphones->reset(); });
    host::AudioInput::select({});
  }
  static ScriptAtom get(const std::vector<ScriptAtom>& args) {
    return native(kClass, 200, coreplayer::kUndefinedValue, args);
  }
  static std::string read(ScriptAtom mic, coreplayer::MicrophoneProperty p) {
    return text(native(kClass, coreplayer::kMicrophonePropertyCodes + 2 * p, mic, {}));
  }
  coreplayer::MicrophoneInstanceManager& mics() { return *w_->player()->microphones; }

  LegacyPlayer* w_ = nullptr;
};

TEST_F(MicrophoneNativesTest, OneObjectPerDeviceAndDefaultFlagOverOneEngine) {
  w_->run([&] {
    const ScriptAtom byDefault = get({});
    ASSERT_EQ(coreplayer::atomKind(byDefault), coreplayer::kKindObject);
    EXPECT_EQ(coreplayer::atomObject(byDefault)->kind, PlayerMicrophone::kLegacyKind);
    EXPECT_EQ(get({coreplayer::kUndefinedValue}), byDefault) << "undefined asks for the default";
    EXPECT_EQ(get({num(-1)}), byDefault);
    const ScriptAtom first = get({num(0)});
    ASSERT_EQ(coreplayer::atomKind(first), coreplayer::kKindObject);
    EXPECT_NE(first, byDefault) << "the default flag differs";
    EXPECT_EQ(get({num(0)}), first);
    PlayerMicrophone* a = mics().findInstance(byDefault);
    PlayerMicrophone* b = mics().findInstance(first);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->engine(), b->engine());
    EXPECT_FALSE(a->engine()->captureThread().isRunning()) << "nothing asked for the microphone yet";
    EXPECT_TRUE(a->isDefault());
    EXPECT_FALSE(b->isDefault());
    for (double index : {1.0, 5.0, -2.0}) EXPECT_EQ(text(get({num(index)})), "null") << index;
    EXPECT_EQ(elements(native(kClass, 201, coreplayer::kUndefinedValue, {})), "iOSMicrophone");
    EXPECT_EQ(mics().findInstance(coreplayer::objectAtom(object())), nullptr)
        << "a plain object is no microphone";
  });
}

TEST_F(MicrophoneNativesTest, ADefaultMicrophoneNamingNoDeviceGivesTheFirst) {
  w_->run([&] {
    w_->player()->settings->setAtom("defaultmicrophone", str("Studio Mic"));
    const ScriptAtom mic = get({});
    EXPECT_EQ(read(mic, kMicrophoneIndex), "0");
    EXPECT_EQ(read(mic, kMicrophoneName), "iOSMicrophone");
    w_->player()->settings->setAtom("defaultmicrophone", str(""));
  });
}

// The setters reach the engine's rules; the properties read them back. A plain object and a call without
// arguments change nothing.
TEST_F(MicrophoneNativesTest, SettersAndProperties) {
  w_->run([&] {
    const ScriptAtom mic = get({num(0)});
    EXPECT_EQ(read(mic, kMicrophoneCodec), "nellymoser");
    EXPECT_EQ(read(mic, kMicrophoneRate), "8");
    EXPECT_EQ(read(mic, kMicrophoneActivityLevel), "-1") << "not capturing";
    EXPECT_EQ(read(mic, kMicrophoneMuted), "false");
    EXPECT_EQ(read(mic, kMicrophoneSilenceLevel), "10");
    struct Step {
      uint64_t method;
      std::vector<ScriptAtom> args;
      coreplayer::MicrophoneProperty property;
      const char* value;
    };
    const Step steps[] = {
        {1, {num(12)}, kMicrophoneRate, "16"},
        {1, {}, kMicrophoneRate, "16"},
        {0, {num(150), num(-5)}, kMicrophoneSilenceLevel, "100"},
        {0, {num(150), num(-5)}, kMicrophoneSilenceTimeout, "0"},
        {0, {num(20)}, kMicrophoneSilenceTimeout, "2000"},
        {2, {num(70)}, kMicrophoneGain, "70"},
        {3, {coreplayer::kTrueValue}, kMicrophoneUseEchoSuppression, "1"},
        {3, {num(0)}, kMicrophoneUseEchoSuppression, "0"},
        {4, {str("SPEEX")}, kMicrophoneCodec, "speex"},
        {4, {str("mp3")}, kMicrophoneCodec, "speex"},
        {4, {num(3)}, kMicrophoneCodec, "speex"},
        {6, {num(9)}, kMicrophoneEncodeQuality, "9"},
        {4, {str("pcma")}, kMicrophoneCodec, "pcma"},
        {5, {num(20)}, kMicrophoneFramesPerPacket, "8"},
    };
    for (const Step& s : steps) {
      SCOPED_TRACE(std::to_string(s.method) + " " + std::to_string(s.property));
      native(kClass, s.method, mic, s.args);
      EXPECT_EQ(read(mic, s.property), s.value);
    }
    const ScriptAtom plain = coreplayer::objectAtom(object());
    native(kClass, 2, plain, {num(5)});
    EXPECT_EQ(read(plain, kMicrophoneGain), "undefined");
    EXPECT_EQ(read(mic, kMicrophoneGain), "70") << "the plain object reached no engine";
  });
}

// The instances of a cut-off, or of a host without an input source, go on the player's next frame; their
// objects then read nothing, and a new request makes a new object.
TEST_F(MicrophoneNativesTest, UnavailableInstancesGoOnTheNextFrame) {
  ScriptAtom before = coreplayer::kUndefinedValue;
  w_->run([&] {
    before = get({});
    w_->keep(coreplayer::atomObject(before));
    get({num(0)});
    EXPECT_EQ(mics().instances().size(), 2u);
    mics().cutOffAll();
    for (PlayerMicrophone* m : mics().instances()) EXPECT_TRUE(m->unavailable());
    mics().poll();
    EXPECT_TRUE(mics().instances().empty());
    EXPECT_EQ(read(before, kMicrophoneRate), "undefined");
    const ScriptAtom again = get({});
    EXPECT_NE(again, before);
    EXPECT_EQ(read(again, kMicrophoneRate), "8");
    mics().reset();
  });
  host::AudioInput::select({});
  w_->run([&] {
    const ScriptAtom none = get({});
    ASSERT_EQ(coreplayer::atomKind(none), coreplayer::kKindObject) << "the device is still listed";
    ASSERT_EQ(mics().instances().size(), 1u);
    EXPECT_TRUE(mics().instances().front()->unavailable());
    mics().poll();
    EXPECT_TRUE(mics().instances().empty());
    EXPECT_EQ(read(none, kMicrophoneIndex), "undefined");
  });
}

// A change of activity reaches the legacy object's "onActivity" on the next frame, once, with whether the
// microphone is active (not silent); a frame without a change calls nothing.
TEST_F(MicrophoneNativesTest, ActivityChangesCallOnActivity) {
  const ScriptAtom onActivity = w_->recorder("onActivity");
  w_->run([&] {
    const ScriptAtom mic = get({});
    coreplayer::atomObject(mic)->setSlot(w_->player()->internName("onActivity"), onActivity, 0);
    PlayerMicrophone* m = mics().findInstance(mic);
    ASSERT_NE(m, nullptr);
    coreplayer::PlatformMicrophone& engine = *m->engine();
    mics().poll();
    EXPECT_TRUE(w_->log.empty());
    const int32_t n = engine.samplesPerFrame();
    engine.allocateSampleBuffer(uint32_t(2 * n));
    for (int32_t i = 0; i < n; ++i) engine.sampleBuffer()[i] = 20000;
    engine.processFrame(0, 16384, 1);
    mics().poll();
    mics().poll();
    ASSERT_EQ(w_->log.size(), 1u);
    EXPECT_EQ(w_->log[0].substr(w_->log[0].rfind(' ') + 1), "true");
  });
}

}  // namespace
}  // namespace tarro::testing
