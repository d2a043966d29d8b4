// The session rules over the session stand-in, with headphones and microphones as tests plug them in.
#include "media/sound/audio_session.h"

#include <gtest/gtest.h>

#include "platform/host/settings/device_info.h"

namespace coreplayer {
namespace {

using host::AudioCategory;
using host::AudioPort;
using host::AudioPortOverride;
using host::AudioSession;

class AudioSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = host::deviceInfo();
    resetAudioSession();
  }
  void TearDown() override {
    resetAudioSession();
    host::setDeviceInfo(saved_);
  }
  void systemVersion(const char* version) {
    host::DeviceInfo info = saved_;
    info.systemVersion = version;
    host::setDeviceInfo(info);
  }
  AudioSession& session() { return AudioSession::shared(); }
  host::DeviceInfo saved_;
};

TEST_F(AudioSessionTest, PlayAndRecordEndsWithTheOptionsOfTheSystemVersion) {
  struct Case {
    const char* version;
    uint32_t options;
  };
  for (const Case& c : {Case{"12.0", 33u}, Case{"10.3", 33u}, Case{"9.0", 5u}}) {
    resetAudioSession();
    systemVersion(c.version);
    InitializeAudioSession();
    setSessionCategory(AudioCategory::kPlayAndRecord);
    EXPECT_EQ(session().category(), AudioCategory::kPlayAndRecord) << c.version;
    EXPECT_EQ(session().categoryOptions(), c.options) << c.version;
  }
}

TEST_F(AudioSessionTest, SetUpRunsOnceAndNotesHeadphones) {
  session().plugHeadphones(true);
  InitializeAudioSession();
  EXPECT_TRUE(audioSessionState().sessionInitialized);
  EXPECT_TRUE(audioSessionState().externalRoute);
  EXPECT_EQ(session().category(), AudioCategory::kPlayback);
  const int calls = session().categoryCalls();
  InitializeAudioSession();
  EXPECT_EQ(session().categoryCalls(), calls);

  // A failed initialisation leaves the session for the next caller to try again.
  resetAudioSession();
  session().failInitialize(-1);
  InitializeAudioSession();
  EXPECT_FALSE(audioSessionState().sessionInitialized);
  session().failInitialize(0);
  InitializeAudioSession();
  EXPECT_TRUE(audioSessionState().sessionInitialized);
}

TEST_F(AudioSessionTest, WhileAMicrophoneRecordsACategoryChangeOnlyReappliesTheOverride) {
  InitializeAudioSession();
  setSessionCategory(AudioCategory::kPlayAndRecord);
  const uint32_t options = session().categoryOptions();
  audioSessionState().activeMicrophoneInputs = 1;
  ASSERT_EQ(session().currentOutput(), AudioPort::kBuiltInReceiver);
  setSessionCategory(AudioCategory::kAmbient);
  EXPECT_EQ(session().category(), AudioCategory::kPlayAndRecord);
  EXPECT_EQ(session().categoryOptions(), options);
  // Media mode with a recording microphone and no headphones: the speaker is forced.
  EXPECT_EQ(session().outputOverride(), AudioPortOverride::kSpeaker);
}

TEST_F(AudioSessionTest, VoiceModeWithTheSpeakerphoneUsesTheSpeakerEvenWithHeadphones) {
  InitializeAudioSession();
  installRouteListener();
  session().plugHeadphones(true);
  AudioSessionState& s = audioSessionState();
  s.playbackMode = 1;
  s.speakerphone = true;
  applySpeakerOverride();
  EXPECT_EQ(session().currentOutput(), AudioPort::kBuiltInSpeaker);
  s.speakerphone = false;
  applySpeakerOverride();
  EXPECT_EQ(session().currentOutput(), AudioPort::kHeadphones);
}

TEST_F(AudioSessionTest, HeadphonesWhileRecordingInMediaModeRemoveAndRestoreTheForcedSpeaker) {
  InitializeAudioSession();
  installRouteListener();
  setSessionCategory(AudioCategory::kPlayAndRecord);
  audioSessionState().activeMicrophoneInputs = 1;
  applySpeakerOverride();
  ASSERT_EQ(session().outputOverride(), AudioPortOverride::kSpeaker);
  session().plugHeadphones(true);
  EXPECT_TRUE(audioSessionState().externalRoute);
  EXPECT_EQ(session().outputOverride(), AudioPortOverride::kNone);
  EXPECT_EQ(session().currentOutput(), AudioPort::kHeadphones);
  session().plugHeadphones(false);
  EXPECT_FALSE(audioSessionState().externalRoute);
  EXPECT_EQ(session().outputOverride(), AudioPortOverride::kSpeaker);
}

TEST_F(AudioSessionTest, InterruptionsReachEveryRegisteredListener) {
  InitializeAudioSession();
  static std::vector<std::pair<int, uint32_t>> heard;
  heard.clear();
  auto listener = [](void* client, uint32_t state) { heard.push_back({*static_cast<int*>(client), state}); };
  int one = 1;
  int two = 2;
  addInterruptionListener(listener, &one);
  addInterruptionListener(listener, &two);
  session().interrupt(true);
  removeInterruptionListener(listener, &one);
  session().interrupt(false);
  EXPECT_EQ(heard, (std::vector<std::pair<int, uint32_t>>{{1, 1}, {2, 1}, {2, 0}}));
}

}  // namespace
}  // namespace coreplayer
