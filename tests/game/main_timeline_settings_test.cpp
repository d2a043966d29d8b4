// The main timeline's settings over the bundle's movie: the language detected from the device's first
// language while none is chosen, and the four settings stored in the user data's playerInfo.
#include "tests/game/support/ketto_world.h"

namespace tarro::testing {
namespace {

class Settings : public KettoWorld {
 protected:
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
  const char* device;  // null: the device lists no language
  int32_t number;
};

class LanguageDetection : public Settings, public ::testing::WithParamInterface<LanguageCase> {};

// The first device language's two letters, each lower-cased, against the table in order; one not in it
// leaves -1, stored as "-1". An empty list is English: the platform answers "en" for it.
TEST_P(LanguageDetection, TheFirstDeviceLanguageGivesTheLanguageNumber) {
  if (GetParam().device)
    setLanguages({GetParam().device, "fr-FR"});
  else
    setLanguages({});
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
                                           LanguageCase{"ko-KR", 11}, LanguageCase{"nb-NO", -1},
                                           LanguageCase{nullptr, 1}));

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
    startUpSettings(1, 6);
    parts.failWrites();
    ASSERT_EQ(errorOf([&] { call(timeline(), "savePlayerPref"); }), -1) << text(thrown);
    EXPECT_EQ(slot("anyWraning"), korvex::kTrueAtom);
    EXPECT_EQ(playerInfo(), "true_true_1_6");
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

// The stored settings frame 1 reads, each field checked: valid ones are read as they stand, a damaged flag
// gives "true", a language that is none of the table's gives -1 and a rate that is no finite number 5.
struct StoredCase {
  const char* stored;
  const char* music;
  const char* effects;
  double language;
  double rate;
};

class StoredSettings : public Settings, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredSettings, AreReadFieldByFieldAndChecked) {
  setLanguages({"en-US"});
  loadKetto();
  run([&] {
    set(get(slot("userDataSharingObject"), "data"), "playerInfo", str(GetParam().stored));
    const size_t lines = consoleLines().size();
    ASSERT_EQ(errorOf([&] { frameScript(1); }), -1) << text(thrown);
    EXPECT_EQ(consoleLinesFrom(lines).size(), 1u);  // the results alone: no detection
    EXPECT_EQ(text(slot("sndSituation")), GetParam().music);
    EXPECT_EQ(text(slot("fxSituation")), GetParam().effects);
    EXPECT_EQ(number(slot("languageNumber")), GetParam().language);
    EXPECT_EQ(number(slot("rateSituation")), GetParam().rate);
    EXPECT_EQ(playerInfo(), GetParam().stored);  // reading writes nothing back
  });
}

INSTANTIATE_TEST_SUITE_P(Stored, StoredSettings,
                         ::testing::Values(StoredCase{"false_false_4_2000", "false", "false", 4, 2000},
                                           StoredCase{"true_false_11_17", "true", "false", 11, 17},
                                           StoredCase{"true_true_-1_5", "true", "true", -1, 5},
                                           StoredCase{"junk", "true", "true", -1, 5},
                                           StoredCase{"true_true", "true", "true", -1, 5},
                                           StoredCase{"true_true_NaN_x", "true", "true", -1, 5},
                                           StoredCase{"false_maybe_2.5_3.5", "false", "true", -1, 3.5},
                                           StoredCase{"false_true_12_Infinity", "false", "true", -1, 5}));

// A stored language of -1 stays at start-up; the next save detects again.
TEST_F(Settings, AStoredMinusOneIsDetectedAgainAtTheNextSave) {
  setLanguages({"pt-BR"});
  loadKetto();
  run([&] {
    set(get(slot("userDataSharingObject"), "data"), "playerInfo", str("true_true_-1_5"));
    ASSERT_EQ(errorOf([&] { frameScript(1); }), -1) << text(thrown);
    EXPECT_EQ(number(slot("languageNumber")), -1);
    const size_t lines = consoleLines().size();
    ASSERT_EQ(errorOf([&] { call(timeline(), "savePlayerPref"); }), -1) << text(thrown);
    EXPECT_EQ(consoleLinesFrom(lines), std::vector<std::string>{"languageDetection"});
    EXPECT_EQ(playerInfo(), "true_true_7_5");
  });
}

// The stored level results frame 1 reads: an Array is padded with zeros to 200 entries and its entries that
// are no numbers become 0; anything else gives 200 zeros, stored in its place. The list then opens on the
// first unsolved level, at most on the last one.
struct ResultsCase {
  const char* name;
  std::vector<const char*> stored;  // "n" a number, "s:" a text, "string" a String storage
  std::vector<double> read;         // the first entries read; the rest are 0
  int32_t selectedItem;
};

class StoredResults : public Settings, public ::testing::WithParamInterface<ResultsCase> {};

TEST_P(StoredResults, ArePaddedAndCheckedAndGiveTheItemInFocus) {
  const ResultsCase& c = GetParam();
  loadKetto();
  run([&] {
    korvex::Atom data = get(slot("playerDataSharingObject"), "data");
    if (c.stored.size() == 1 && std::string(c.stored[0]) == "string") {
      set(data, "storage", str("1,1,1"));
    } else {
      korvex::Atom stored = call(construct(gameClass("Array")), "concat", {});
      for (const char* v : c.stored)
        call(stored, "push", {std::string(v).rfind("s:", 0) == 0 ? str(v + 2) : num(std::atof(v))});
      set(data, "storage", stored);
    }
    ASSERT_EQ(errorOf([&] { frameScript(1); }), -1) << text(thrown);
    std::vector<double> expected = c.read;
    expected.resize(200, 0);
    EXPECT_EQ(numbers(slot("scoreArray")), expected);
    EXPECT_EQ(get(data, "storage"), slot("scoreArray"));
    EXPECT_EQ(number(slot("selectedItem")), c.selectedItem);
  });
}

std::vector<const char*> ones(size_t n) {
  return std::vector<const char*>(n, "1");
}

INSTANTIATE_TEST_SUITE_P(Stored, StoredResults,
                         ::testing::Values(ResultsCase{"string", {"string"}, {}, 5},
                                           ResultsCase{"two", {"1", "1"}, {1, 1}, 7},
                                           ResultsCase{"texts", {"1", "s:1", "1", "s:x"}, {1, 0, 1, 0}, 6},
                                           ResultsCase{"first ten", ones(10), std::vector<double>(10, 1), 15},
                                           ResultsCase{"first 87", ones(87), std::vector<double>(87, 1), 92},
                                           ResultsCase{"all 88", ones(88), std::vector<double>(88, 1), 92}),
                         [](const ::testing::TestParamInfo<ResultsCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace tarro::testing
