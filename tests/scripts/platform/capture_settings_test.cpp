// The capture settings' compiled members: the stream settings' clamps (-1 kept as "not set"), the H.264
// profile and level checks (the profile first, what was given stored unchanged), and the enhanced
// microphone options' filtering setters.
#include <cmath>

#include "tests/scripts/platform/platform_world.h"
#include "tests/support/silent_debugger.h"

namespace scripts_platform::testing {
namespace {

class CaptureSettingsTest : public MovieWorld {
 protected:
  Atom make(const char* cls) {
    Atom made = 0;
    EXPECT_EQ(errorOf([&] { made = construct(classNamed(cls)); }), -1) << cls << ": " << text(thrown);
    return made;
  }
  // The six settings in the order width, height, fps, bandwidth, quality, keyFrameInterval.
  std::vector<double> settings(Atom s) {
    std::vector<double> out;
    for (const char* n : {"width", "height", "fps", "bandwidth", "quality", "keyFrameInterval"})
      out.push_back(number(get(s, n)));
    return out;
  }
  bool isClass(Atom value, int32_t builtinIndex) {
    return toplevel->builtinClass(builtinIndex)->isType(value);
  }
};

TEST_F(CaptureSettingsTest, StreamSettingsClampWhatTheyAreGiven) {
  run([&] {
    Atom s = make("vexil.media::VideoStreamSettings");
    keep[2] = object(s);
    EXPECT_EQ(settings(s), std::vector<double>(6, -1));
    EXPECT_EQ(text(get(s, "codec")), "Sorenson");

    struct Mode {
      double width, height, fps;
      double storedWidth, storedHeight, storedFps;
    };
    const Mode modes[] = {{0, -1, -5, 1, -1, 0},
                          {4000, 2000, 120, 1920, 1920, 60},
                          {-1, -3, -1, -1, 1, -1},
                          {640, 480, std::nan(""), 640, 480, 0},
                          {1920, 1, 59.5, 1920, 1, 59.5}};
    for (const Mode& m : modes) {
      call(s, "setMode", {num(m.width), num(m.height), num(m.fps)});
      std::vector<double> got = settings(s);
      EXPECT_EQ(got[0], m.storedWidth) << m.width;
      EXPECT_EQ(got[1], m.storedHeight) << m.height;
      EXPECT_EQ(got[2], m.storedFps) << m.fps;
    }

    struct Quality {
      int32_t bandwidth, quality, storedBandwidth, storedQuality;
    };
    for (const Quality& q :
         {Quality{-7, 150, 0, 100}, Quality{-1, -1, -1, -1}, Quality{1 << 30, 0, 1 << 30, 0}}) {
      call(s, "setQuality", {integer(q.bandwidth), integer(q.quality)});
      EXPECT_EQ(number(get(s, "bandwidth")), q.storedBandwidth) << q.bandwidth;
      EXPECT_EQ(number(get(s, "quality")), q.storedQuality) << q.quality;
    }

    for (auto [given, stored] : {std::pair{0, 1}, {301, 300}, {-1, -1}, {-9, 1}, {48, 48}}) {
      call(s, "setKeyFrameInterval", {integer(given)});
      EXPECT_EQ(number(get(s, "keyFrameInterval")), stored) << given;
    }
  });
}

TEST_F(CaptureSettingsTest, H264ProfileAndLevelAreCheckedProfileFirst) {
  tarro::support::SilentDebugger debugger(core);  // the message texts are written out with one attached
  core->setDebugger(&debugger);
  run([&] {
    Atom s = make("vexil.media::H264VideoStreamSettings");
    keep[2] = object(s);
    EXPECT_EQ(text(get(s, "codec")), "H264Avc");
    EXPECT_EQ(text(get(s, "profile")), "baseline");
    EXPECT_EQ(text(get(s, "level")), "2.1");
    EXPECT_EQ(settings(s), std::vector<double>(6, -1)) << "the base constructor ran";

    EXPECT_EQ(errorOf([&] { call(s, "setProfileLevel", {str("MAIN"), str("1B")}); }), -1) << text(thrown);
    EXPECT_EQ(text(get(s, "profile")), "MAIN") << "stored as given";
    EXPECT_EQ(text(get(s, "level")), "1B");

    struct Refused {
      Atom profile, level;
      int32_t id;
      const char* argument;  // of an ArgumentError
    };
    const Refused refused[] = {
        {str("high"), str("6"), 2008, "profile"},
        {str("main"), str("6"), 2008, "level"},
        {str("main"), str("3.1B"), 2008, "level"},
        {str("main"), str("5.1 "), 2008, "level"},
        {str("Baseline"), str("LEVEL_1"), 2008, "level"},
        {korvex::kNullStringAtom, str("x"), 1009, nullptr},
        {str("high"), korvex::kNullStringAtom, 2008, "profile"},
        {str("baseline"), korvex::kNullStringAtom, 1009, nullptr},
    };
    for (const Refused& r : refused) {
      EXPECT_EQ(errorOf([&] { call(s, "setProfileLevel", {r.profile, r.level}); }), r.id) << text(r.level);
      if (r.argument) {
        EXPECT_TRUE(isClass(thrown, korvex::kArgumentErrorClassIndex)) << text(thrown);
        EXPECT_NE(text(get(thrown, "message")).find(r.argument), std::string::npos) << text(thrown);
      } else {
        EXPECT_TRUE(isClass(thrown, korvex::kTypeErrorClassIndex)) << text(thrown);
      }
      EXPECT_EQ(text(get(s, "profile")), "MAIN") << "nothing stored";
      EXPECT_EQ(text(get(s, "level")), "1B");
    }
    for (const char* level : {"1", "1b", "1.1", "3.2", "4.2", "5.1"}) {
      EXPECT_EQ(errorOf([&] { call(s, "setProfileLevel", {str("main"), str(level)}); }), -1) << level;
      EXPECT_EQ(text(get(s, "level")), level);
    }
  });
  core->setDebugger(nullptr);
}

TEST_F(CaptureSettingsTest, EnhancedOptionsKeepOnlyAcceptedValues) {
  run([&] {
    Atom o = make("vexil.media::MicrophoneEnhancedOptions");
    keep[2] = object(o);
    EXPECT_EQ(text(get(o, "mode")), "fullDuplex");
    EXPECT_EQ(number(get(o, "echoPath")), 128);
    EXPECT_EQ(get(o, "nonLinearProcessing"), korvex::kTrueAtom);
    EXPECT_EQ(number(get(o, "isVoiceDetected")), -1);
    EXPECT_EQ(get(o, "autoGain"), korvex::kFalseAtom);

    for (auto [given, stored] : {std::pair{"FULLDUPLEX", "fullDuplex"},
                                 {"headset", "headset"},
                                 {"", "headset"},
                                 {"speakerMute", "speakerMute"},
                                 {"off ", "speakerMute"}}) {
      set(o, "mode", str(given));
      EXPECT_EQ(text(get(o, "mode")), stored) << given;
    }
    set(o, "mode", korvex::kNullStringAtom);
    EXPECT_EQ(text(get(o, "mode")), "speakerMute");

    for (auto [given, stored] : {std::pair{200, 128}, {256, 256}, {0, 256}, {128, 128}}) {
      set(o, "echoPath", integer(given));
      EXPECT_EQ(number(get(o, "echoPath")), stored) << given;
    }
    set(o, "autoGain", korvex::kTrueAtom);
    EXPECT_EQ(get(o, "autoGain"), korvex::kFalseAtom);
    set(o, "nonLinearProcessing", korvex::kFalseAtom);
    set(o, "isVoiceDetected", integer(7));
    EXPECT_EQ(get(o, "nonLinearProcessing"), korvex::kFalseAtom);
    EXPECT_EQ(number(get(o, "isVoiceDetected")), 7);
  });
}

}  // namespace
}  // namespace scripts_platform::testing
