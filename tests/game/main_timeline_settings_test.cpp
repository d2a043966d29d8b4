// The main timeline's settings over the bundle's movie: the language detected from the device's first
// language while none is chosen, and the four settings stored in the user data's playerInfo.
#include "platform/host/settings/languages.h"
#include "platform/host/settings/user_defaults.h"
#include "tests/game/support/ketto_world.h"

namespace tarro::testing {
namespace {

class Settings : public KettoWorld {
 protected:
  void TearDown() override {
    KettoWorld::TearDown();
    host::UserDefaults::standard().remove(host::kAppleLanguagesKey);
  }
  // The device's languages, most preferred first; set before the movie loads.
  void setLanguages(const std::vector<std::string>& tags) {
    host::PlistValue::Array list;
    for (const std::string& tag : tags) list.push_back(host::PlistValue::string(tag));
    host::UserDefaults::standard().setObject(host::kAppleLanguagesKey,
                                             host::PlistValue::array(std::move(list)));
  }
  // The settings as frame 1 sets them before it reads the stored ones.
  void startUpSettings(double language, double rate) {
    set(timeline(), "sndSituation", str("true"));
    set(timeline(), "fxSituation", str("true"));
    set(timeline(), "languageNumber", num(language));
    set(timeline(), "rateSituation", num(rate));
    set(timeline(), "anyWraning", korvex::kFalseAtom);
    korvex::Atom userData = korvex::kNullObjectAtom;
    ASSERT_EQ(errorOf([&] {
                userData = call(gameClass("vexil.net.SharedObject")->toAtom(), "getLocal",
                                {str("plexorPlinthorUserDataV5")});
              }),
              -1)
        << text(thrown);
    set(timeline(), "userDataSharingObject", userData);
  }
  std::string playerInfo() { return text(get(get(slot("userDataSharingObject"), "data"), "playerInfo")); }
};

struct LanguageCase {
  const char* device;
  int32_t number;
};

class LanguageDetection : public Settings, public ::testing::WithParamInterface<LanguageCase> {};

// The first device language's two letters, each lower-cased, against the table in order; one not in it
// leaves -1, stored as "-1".
TEST_P(LanguageDetection, TheFirstDeviceLanguageGivesTheLanguageNumber) {
  setLanguages({GetParam().device, "fr-FR"});
  loadKetto();
  run([&] {
    startUpSettings(-1, 5);
    const size_t lines = consoleLines().size();
    ASSERT_EQ(errorOf([&] { call(timeline(), "savePlayerPref"); }), -1) << text(thrown);
    EXPECT_EQ(consoleLinesFrom(lines), std::vector<std::string>{"languageDetection"});
    EXPECT_EQ(number(slot("languageNumber")), GetParam().number);
    EXPECT_EQ(playerInfo(), "true_true_" + std::to_string(GetParam().number) + "_5");
  });
}

INSTANTIATE_TEST_SUITE_P(Devices, LanguageDetection,
                         ::testing::Values(LanguageCase{"en-US", 1}, LanguageCase{"zh-Hans-CN", 10},
                                           LanguageCase{"pt-BR", 7}, LanguageCase{"EN-GB", 1},
                                           LanguageCase{"ko-KR", 11}, LanguageCase{"nb-NO", -1}));

// A chosen language is kept (no detection); the numbers are written without a decimal point and a null text
// field as "null".
TEST_F(Settings, AChosenLanguageIsStoredWithTheOtherSettingsAsTheyStand) {
  setLanguages({"de-DE"});
  loadKetto();
  run([&] {
    startUpSettings(3, 17);
    const size_t lines = consoleLines().size();
    ASSERT_EQ(errorOf([&] { call(timeline(), "savePlayerPref"); }), -1) << text(thrown);
    EXPECT_EQ(consoleLinesFrom(lines), std::vector<std::string>{});
    EXPECT_EQ(playerInfo(), "true_true_3_17");
    EXPECT_EQ(slot("anyWraning"), korvex::kFalseAtom);
    EXPECT_TRUE(parts.holdsFile("plexorPlinthorUserDataV5.sol"));
    set(timeline(), "sndSituation", korvex::kNullObjectAtom);
    set(timeline(), "fxSituation", str("false"));
    set(timeline(), "rateSituation", num(2000));
    ASSERT_EQ(errorOf([&] { call(timeline(), "savePlayerPref"); }), -1) << text(thrown);
    EXPECT_EQ(playerInfo(), "null_false_3_2000");
  });
}

// A refused write notes the failure in anyWraning and the method ends normally; the settings stay in the
// shared object's memory.
TEST_F(Settings, AFailedWriteSetsTheWarningAndStartUpGoesOn) {
  setLanguages({"en-US"});
  loadKetto();
  run([&] {
    startUpSettings(1, 5);
    parts.failWrites();
    ASSERT_EQ(errorOf([&] { call(timeline(), "savePlayerPref"); }), -1) << text(thrown);
    EXPECT_EQ(slot("anyWraning"), korvex::kTrueAtom);
    EXPECT_EQ(playerInfo(), "true_true_1_5");
  });
  EXPECT_FALSE(parts.holdsFile("plexorPlinthorUserDataV5.sol"));
}

// The music has played to its end: it plays again from its start on a new channel that completes into the
// same listener.
TEST_F(Settings, AtItsEndTheMusicPlaysAgainOnANewChannel) {
  loadKetto();
  run([&] {
    korvex::Atom music = korvex::kNullObjectAtom;
    ASSERT_EQ(errorOf([&] { music = construct(gameClass("bgSound")); }), -1) << text(thrown);
    set(timeline(), "bgSnd", music);
    set(timeline(), "pausePosition", num(1234));
    const size_t lines = consoleLines().size();
    ASSERT_EQ(errorOf([&] { call(timeline(), "SoundLoop", {korvex::kNullObjectAtom}); }), -1) << text(thrown);
    EXPECT_EQ(consoleLinesFrom(lines), std::vector<std::string>{"sound play again"});
    EXPECT_EQ(number(slot("pausePosition")), 0);
    korvex::Atom channel = slot("sndChannel");
    ASSERT_FALSE(korvex::isNullOrUndefined(channel));
    EXPECT_EQ(call(channel, "hasEventListener", {str("soundComplete")}), korvex::kTrueAtom);
    EXPECT_EQ(number(get(channel, "position")), 0);
    const korvex::Atom first = channel;
    ASSERT_EQ(errorOf([&] { call(timeline(), "SoundLoop", {korvex::kNullObjectAtom}); }), -1) << text(thrown);
    EXPECT_NE(slot("sndChannel"), first);
  });
}

}  // namespace
}  // namespace tarro::testing
