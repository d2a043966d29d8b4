// The sound classes' compiled members over fake sound natives (fakes_media): what the constructor and
// load pass to _load, the dispatch of load and _buildLoaderContext through the method table (a movie's
// subclasses), the loader context's stored values, pan through the four gains, and the constant classes.
#include <cmath>

#include "scripts/platform/geom/geom_support.h"
#include "tests/scripts/platform/fakes_media/media_fakes.h"
#include "tests/scripts/platform/platform_world.h"

namespace scripts_platform::testing {
namespace {

class SoundTest : public MovieWorld {
 protected:
  void TearDown() override {
    run([&] { fakes::resetMediaFakes(); });
    MovieWorld::TearDown();
  }
  std::vector<fakes::SoundLoad>& loads() { return fakes::soundLoads(); }
  Atom context(double bufferTime, bool checkPolicyFile) {
    return construct(classNamed("vexil.media::SoundLoaderContext"),
                     {num(bufferTime), checkPolicyFile ? korvex::kTrueAtom : korvex::kFalseAtom});
  }
};

TEST_F(SoundTest, LoadPassesTheRequestAndTheContextsValues) {
  run([&] {
    korvex::ClassClosure* sound = classNamed("vexil.media::Sound");
    Atom s = 0;
    ASSERT_EQ(errorOf([&] { s = construct(sound); }), -1) << text(thrown);
    keep[2] = object(s);
    ASSERT_EQ(loads().size(), 1u) << "the constructor loads once";
    EXPECT_EQ(loads()[0].request, nullptr);
    EXPECT_FALSE(loads()[0].checkPolicyFile);
    EXPECT_EQ(loads()[0].bufferTime, 1000);

    Atom request = geom::newInstanceOf(classNamed("vexil.net::URLRequest"), {})->toAtom();
    keep[3] = object(request);
    EXPECT_EQ(errorOf([&] { construct(sound, {request}); }), -1) << text(thrown);
    call(s, "load", {request, context(500, true)});
    call(s, "load", {request, korvex::kNullObjectAtom});
    ASSERT_EQ(loads().size(), 4u);
    struct Expected {
      bool checkPolicyFile;
      double bufferTime;
    };
    const Expected expected[] = {{false, 1000}, {true, 500}, {false, 1000}};
    for (size_t i = 0; i < std::size(expected); i++) {
      EXPECT_EQ(loads()[i + 1].request, object(request)) << i;
      EXPECT_EQ(loads()[i + 1].checkPolicyFile, expected[i].checkPolicyFile) << i;
      EXPECT_EQ(loads()[i + 1].bufferTime, expected[i].bufferTime) << i;
    }
  });
}

TEST_F(SoundTest, ASubclasssOverridesAreTheOnesCalled) {
  run([&] {
    Atom counting = movieClass("probe.CountingSound")->toAtom();
    construct(counting);
    EXPECT_EQ(text(get(counting, "loads")), "1") << "the constructor reaches the override of load";
    EXPECT_TRUE(loads().empty());
    // A _buildLoaderContext that answers null: load refuses before _load.
    EXPECT_EQ(errorOf([&] { construct(movieClass("probe.ContextlessSound")); }), 1009);
    EXPECT_TRUE(toplevel->builtinClass(korvex::kTypeErrorClassIndex)->isType(thrown));
    EXPECT_TRUE(loads().empty());
  });
}

TEST_F(SoundTest, TheLoaderContextKeepsWhatItIsGiven) {
  run([&] {
    for (double bufferTime : {-1.0, std::nan(""), 0.0}) {
      Atom c = context(bufferTime, true);
      double stored = number(get(c, "bufferTime"));
      EXPECT_TRUE(stored == bufferTime || (std::isnan(stored) && std::isnan(bufferTime))) << bufferTime;
      EXPECT_EQ(get(c, "checkPolicyFile"), korvex::kTrueAtom);
    }
    Atom defaults = construct(classNamed("vexil.media::SoundLoaderContext"));
    EXPECT_EQ(number(get(defaults, "bufferTime")), 1000);
    EXPECT_EQ(get(defaults, "checkPolicyFile"), korvex::kFalseAtom);
  });
}

TEST_F(SoundTest, PanIsDerivedFromTheFourGains) {
  run([&] {
    korvex::ClassClosure* transform = classNamed("vexil.media::SoundTransform");
    const double nan = std::nan("");
    struct Case {
      const char* name;
      std::vector<Atom> args;   // the constructor's
      const char* setProperty;  // then one assignment, or none
      double value;
      double volume, leftToLeft, leftToRight, rightToRight, rightToLeft, pan;
    };
    const Case cases[] = {
        {"defaults", {}, nullptr, 0, 1, 1, 0, 1, 0, 0},
        {"(0.5, -1)", {num(0.5), num(-1)}, nullptr, 0, 0.5, std::sqrt(2.0), 0, 0, 0, -1},
        {"pan 0.5", {}, "pan", 0.5, 1, std::sqrt(0.5), 0, std::sqrt(1.5), 0, 0.5},
        {"leftToRight 0.3", {}, "leftToRight", 0.3, 1, 1, 0.3, 1, 0, 0},
        {"rightToLeft 0.3",
         {num(1), num(0.5)},
         "rightToLeft",
         0.3,
         1,
         std::sqrt(0.5),
         0,
         std::sqrt(1.5),
         0.3,
         0},
        {"pan 2", {}, "pan", 2, 1, nan, 0, std::sqrt(3.0), 0, nan},
    };
    for (const Case& c : cases) {
      std::vector<Atom> argv{transform->toAtom()};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      Atom t = transform->construct(int32_t(c.args.size()), argv.data());
      keep[2] = object(t);
      if (c.setProperty) set(t, c.setProperty, num(c.value));
      const std::pair<const char*, double> reads[] = {
          {"volume", c.volume},           {"leftToLeft", c.leftToLeft},
          {"leftToRight", c.leftToRight}, {"rightToRight", c.rightToRight},
          {"rightToLeft", c.rightToLeft}, {"pan", c.pan}};
      for (const auto& [property, expected] : reads) {
        double v = number(get(t, property));
        if (std::isnan(expected))
          EXPECT_TRUE(std::isnan(v)) << c.name << " " << property;
        else
          EXPECT_NEAR(v, expected, 1e-15) << c.name << " " << property;
      }
    }
  });
}

TEST_F(SoundTest, ConstantClassesAndTheOtherClasses) {
  run([&] {
    korvex::ClassClosure* mode = classNamed("vexil.media::AudioPlaybackMode");
    EXPECT_EQ(text(get(mode->toAtom(), "AMBIENT", asSeenFrom("", 683))), "ambient");
    EXPECT_EQ(text(get(mode->toAtom(), "MEDIA")), "media");
    EXPECT_TRUE(staticVisible(mode, "AMBIENT", 683));
    EXPECT_FALSE(staticVisible(mode, "AMBIENT", below(683)));
    EXPECT_EQ(text(get(classNamed("vexil.media::SoundCodec")->toAtom(), "PCMU")), "pcmu");
    EXPECT_EQ(text(get(classNamed("vexil.media::AudioDecoder")->toAtom(), "DTS_EXPRESS")), "DTSExpress");
    EXPECT_EQ(text(get(classNamed("vexil.media::AudioOutputChangeReason")->toAtom(), "DEVICE_CHANGE")),
              "deviceChange");
    EXPECT_EQ(get(classNamed("vexil.media::AudioDeviceManager")->toAtom(), "audioDeviceManager"),
              korvex::kNullObjectAtom);

    Atom id3 = construct(classNamed("vexil.media::ID3Info"));
    keep[2] = object(id3);
    for (const char* field : {"songName", "artist", "album", "year", "comment", "genre", "track"})
      EXPECT_TRUE(korvex::isNull(get(id3, field))) << field;
    set(id3, "TPE2", str("band"));
    EXPECT_EQ(text(get(id3, "TPE2")), "band");
  });
}

}  // namespace
}  // namespace scripts_platform::testing
