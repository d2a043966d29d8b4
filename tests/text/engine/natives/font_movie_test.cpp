// Font's and Accessibility's natives in a movie fed through the load road into the real player and played on
// the virtual clock. The movie embeds a DefineFont3 (16-bit codes), a DefineFont2 (8-bit codes), a
// DefineFont completed by DefineFontInfo, and three DefineFont4 fonts (named, unnamed, and one without font
// data); its symbol table binds four Font subclasses to them. Frame 1's bytecode (movie/fonts_main.asd)
// lists the fonts, registers classes, asks for glyphs, lists the device fonts too and tries Accessibility;
// what it logs is compared line by line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fonttest_movie/fonttest_movie_natives.h"
#include "tests/natives/support/natives_parts.h"
#include "tests/player/core/playing_movie.h"
#include "tests/support/compiled_stub.h"
#include "tests/support/font_writer.h"
#include "tests/text/engine/player/font_files.h"
#include "text/classic/device/cg_text_device.h"
#include "text/classic/player_text_fields.h"
#include "text/engine/player/engine_font_manager.h"
#include "tools/bundle/movie_tags.h"
#include "vm/core/method_env.h"
#include "vm/lib/vm_string.h"

namespace {

std::vector<std::string> logged;

struct FontParts : natives_testing::NativesParts {
  FontParts() {
    textclassic::installClassicText(*this);
    textengine::installFontManager(*this);
  }
};

tarro::testing::FontGlyph square(uint16_t code) {
  tarro::testing::FontGlyph g;
  g.code = code;
  g.advance = 512;
  g.shape = tarro::testing::squareGlyph(400);
  return g;
}

std::string lowered(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

class FontMovie : public ::testing::Test {
 protected:
  explicit FontMovie(const std::string& configurationDirectory = "")
      : movie(tarro::testing::PlayingMovie::kViewWidth, tarro::testing::PlayingMovie::kViewHeight, &parts,
              configurationDirectory) {}

  static constexpr uint16_t kAlpha = 1, kBeta = 2, kDelta = 3, kGamma = 4, kUnnamed = 5, kHollow = 6;

  void SetUp() override {
    static korvex::CompiledLibraryRecord* const records[] = {&fonttest_movie::record};
    korvex::setCompiledLibraryList(records, 1);
    logged.clear();
    dejavu = textengine::managertest::fontFileBytes(tarro::testing::dejavuPath());
    if (dejavu.empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    ASSERT_TRUE(movie.start());
  }
  void TearDown() override {
    movie.stop();
    korvex::setCompiledLibraryList(nullptr, 0);
  }

  std::vector<uint8_t> fontMovie() {
    using namespace tarro::movie_tags;
    SwfWriter w = header(10, tarro::testing::PlayingMovie::kStageWidth,
                         tarro::testing::PlayingMovie::kStageHeight, 30, 1);
    fileAttributes(w, kScriptVmContent);
    doAbc(w, tarro::support::stubOf(fonttest_movie::record));
    tarro::testing::FontSpec alpha;
    alpha.name = "Alpha";
    alpha.bold = true;
    alpha.glyphs = {square('A'), square('B'), square('C')};
    std::vector<uint8_t> tag = tarro::testing::fontTag(kAlpha, alpha);
    w.writeBytes(tag.data(), int64_t(tag.size()));
    tarro::testing::FontSpec beta;
    beta.name = "beta";
    beta.define3 = false;
    beta.italic = true;
    beta.glyphs = {square('x'), square('y')};
    tag = tarro::testing::fontTag(kBeta, beta);
    w.writeBytes(tag.data(), int64_t(tag.size()));
    tarro::testing::infoFontTags(w, kDelta, "Delta", 0x02 | 0x04, "pq");  // bold and italic
    defineFont4(w, kGamma, 0, "Gamma", dejavu);
    defineFont4(w, kUnnamed, 0, "", dejavu);
    defineFont4(w, kHollow, 0, "Hollow", {});
    symbolClass(w, {{kAlpha, "fonttest.AlphaFont"},
                    {kBeta, "fonttest.BetaFont"},
                    {kDelta, "fonttest.DeltaFont"},
                    {kGamma, "fonttest.GammaFont"},
                    {0, "fonttest.Main"}});
    showFrame(w);
    return finish(w);
  }

  // Plays the movie to the end of its script; what it logged.
  const std::vector<std::string>& play() {
    movie.load(fontMovie());
    movie.tick();
    movie.runFor(100, 10);
    EXPECT_FALSE(movie.p->quitRequested);
    return logged;
  }

  std::vector<uint8_t> dejavu;
  FontParts parts;
  tarro::testing::PlayingMovie movie;
};

// The embedded fonts of the movie, sorted by name without regard to case; an unnamed DefineFont4 is
// "Builtin-Notdef", one without font data has no name. Enumerated fonts have no class: "AB" is looked up by
// their key in the movie's tables.
const std::vector<std::string> kEmbedded = {
    "Alpha|bold|embedded|true",
    "beta|italic|embedded|false",
    "Builtin-Notdef|regular|embeddedCFF|false",
    "Delta|boldItalic|embedded|false",
    "Gamma|regular|embeddedCFF|true",
    "null|regular|embeddedCFF|false",
};

TEST_F(FontMovie, FontsAreListedRegisteredAndAskedForGlyphs) {
  play();
  std::vector<std::string> expected = {"fonts 6"};
  expected.insert(expected.end(), kEmbedded.begin(), kEmbedded.end());
  // Registering one class twice leaves one entry; a class without a font character and null are refused.
  expected.insert(expected.end(), {"registered", "registered", "error 1508 ArgumentError",
                                   "error 2007 TypeError", "fonts 7"});
  std::vector<std::string> withRegistered = kEmbedded;
  withRegistered.insert(withRegistered.begin() + 2, "beta|italic|embedded|false");
  expected.insert(expected.end(), withRegistered.begin(), withRegistered.end());
  expected.insert(expected.end(), {
                                      "glyphs Alpha true",   // 16-bit codes
                                      "glyphs Alpha false",  // "D" is missing
                                      "glyphs Alpha true",   // the empty string
                                      "glyphs beta true",    // 8-bit codes
                                      "glyphs beta false",   // "z" is missing
                                      "glyphs Delta true",   // the font-info tag's codes
                                      "glyphs Delta false",  // "r" is missing
                                      "glyphs Gamma true",   // the DefineFont4 font's character map
                                      "glyphs Gamma false",  // U+FFFF is missing
                                      "glyphs null false",   // a class without a font character
                                      "glyphs null false",
                                      "error 2007 TypeError",
                                  });
  ASSERT_GE(logged.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(logged[i], expected[i]) << "line " << i;

  // With the device fonts: the same embedded and registered fonts, and one regular device font per family
  // of the platform, the whole list sorted by name without regard to case.
  size_t at = expected.size();
  ASSERT_LT(at, logged.size());
  const std::vector<std::string> families = textclassic::enumerateDeviceFontFamilies();
  ASSERT_FALSE(families.empty());
  EXPECT_EQ(logged[at], "fonts " + std::to_string(withRegistered.size() + families.size()));
  std::vector<std::string> listed(
      logged.begin() + ptrdiff_t(at) + 1,
      logged.begin() + ptrdiff_t(at + 1 + withRegistered.size() + families.size()));
  std::multiset<std::string> devices, others;
  for (const std::string& line : listed)
    (line.find("|device|") != std::string::npos ? devices : others).insert(line);
  std::multiset<std::string> expectedDevices;
  for (const std::string& family : families) expectedDevices.insert(family + "|regular|device|false");
  EXPECT_EQ(devices, expectedDevices);
  EXPECT_EQ(others, std::multiset<std::string>(withRegistered.begin(), withRegistered.end()));
  for (size_t i = 1; i < listed.size(); ++i)
    EXPECT_LE(lowered(listed[i - 1].substr(0, listed[i - 1].find('|'))),
              lowered(listed[i].substr(0, listed[i].find('|'))))
        << listed[i - 1] << " before " << listed[i];

  // No accessibility service.
  at += 1 + listed.size();
  const std::vector<std::string> accessibility = {"active false", "error 2014 true", "updated"};
  ASSERT_EQ(logged.size(), at + accessibility.size());
  for (size_t i = 0; i < accessibility.size(); ++i) EXPECT_EQ(logged[at + i], accessibility[i]);

  // The registered font is what the movies' font lookups find under "name style" beyond their own tables.
  coreplayer::ScriptPlayer* root = movie.root();
  movie.p->enter([&] {
    EXPECT_EQ(movie.p->findRegisteredFont(root, "beta italic", false), root->findCharacter(kBeta));
    EXPECT_EQ(movie.p->findRegisteredFont(root, "beta italic", true), nullptr) << "not a CFF font";
    EXPECT_EQ(movie.p->findRegisteredFont(root, "Alpha bold", false), nullptr) << "never registered";
  });
}

// The administrator's DisableDeviceFontEnumeration: the list asked with the device fonts holds none.
class FontMovieWithoutDeviceFonts : public FontMovie {
 protected:
  static std::string configurationDirectory() {
    static const std::string dir = [] {
      const std::string d =
          (std::filesystem::temp_directory_path() / ("font-movie-admin-" + std::to_string(getpid())))
              .string();
      std::filesystem::create_directories(d);
      std::ofstream(d + "/qzs.cfg") << "DisableDeviceFontEnumeration=1\n";
      return d;
    }();
    return dir;
  }
  FontMovieWithoutDeviceFonts() : FontMovie(configurationDirectory()) {}
  static void TearDownTestSuite() { std::filesystem::remove_all(configurationDirectory()); }
};

TEST_F(FontMovieWithoutDeviceFonts, TheAdministratorSwitchLeavesTheDeviceFontsOut) {
  const std::vector<std::string>& lines = play();
  std::vector<std::string> lists;
  for (const std::string& line : lines)
    if (line.rfind("fonts ", 0) == 0) lists.push_back(line);
  EXPECT_EQ(lists, (std::vector<std::string>{"fonts 6", "fonts 7", "fonts 7"}));
  for (const std::string& line : lines) EXPECT_EQ(line.find("|device|"), std::string::npos) << line;
}

}  // namespace

namespace fonttest_movie::compiled {

void Main_log(korvex::MovieClipObject*, korvex::Atom value, korvex::MethodEnv* env) {
  korvex::StringUtf8Buffer text(env->core()->atomToString(value));
  logged.push_back(text.c_str());
}

}  // namespace fonttest_movie::compiled
