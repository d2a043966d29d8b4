// The text and sound natives together on the real player: a version-8 movie (the embedded font "DejaVu", a
// named clip "panel", an exported MP3 event sound "chime" that lame makes from a sox tone) loaded through
// the load road and ticked on the virtual clock, every native called inside the player's entry. Class 104
// makes a field on the clip that draws in the embedded font, class 110 gives it its format, a style sheet
// (class 113) styles its HTML text, class 600 focuses it and selects a range: the frame matches its golden
// image and a "Selection" listener heard the focus once. Class 500 attaches the sound and starts it: the
// paced sink's capture holds it from that frame, the Sound hears onSoundComplete exactly once from the frame
// pass, and its duration is the sound's length.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/audio/audio_output.h"
#include "platform/host/clock.h"
#include "player/core/player/current_context_scope.h"
#include "player/core/player/legacy_security_context.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/node/sobject.h"
#include "tests/legacy/natives/natives_world.h"
#include "tests/render/soft/golden_image.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/font_writer.h"
#include "text/classic/player_text_fields.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
using testaudio::lameFile;
using testaudio::readFile;
using testaudio::ScratchDir;

constexpr int kToneRate = 22050;
constexpr int kToneSamples = kToneRate / 5;  // 200 ms

class TextSoundJoinTest : public MovieNativesWorld {
 protected:
  static void SetUpTestSuite() {
    const FontSpec font = dejavuFont(u"Styled ext");
    if (font.glyphs.empty()) return;
    ScratchDir dir;
    const std::string mp3 = lameFile(dir, "chime", kToneRate, 1, "0.2 sine 660", "-t -b 32");
    if (mp3.empty()) return;
    const std::vector<uint8_t> frames = readFile(mp3);
    SwfWriter w = movie_tags::header(8, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 30, 1);
    movie_tags::backgroundColour(w, 0xFFFFFF);
    const std::vector<uint8_t> tag = fontTag(1, font);
    w.writeBytes(tag.data(), int64_t(tag.size()));
    SwfWriter empty;
    movie_tags::showFrame(empty);
    movie_tags::sprite(w, 2, 1, empty);
    w.beginTag(14, true);  // DefineSound 3: MP3, 22 kHz, 16-bit mono
    w.writeU16(3);
    w.writeByte((2 << 4) | (2 << 2) | 2);
    w.writeU32(kToneSamples);
    w.writeU16(0);  // no seek samples
    w.writeBytes(frames.data(), int64_t(frames.size()));
    w.endTag();
    movie_tags::exportNames(w, {{3, "chime"}});
    movie_tags::placeNamed(w, 2, 1, 400, 400, "panel");
    movie_tags::showFrame(w);
    clock_ = std::make_unique<host::ScopedVirtualClock>(int64_t{1} << 40);
    host::AudioOutput::select({host::AudioSinkKind::kPaced, {}});
    startWorld("legacy-text-sound-join", movie_tags::finish(w));
    textclassic::installClassicText(w_().parts());
    for (const char* name : {"Array", "TextFormat", "TextField", "Selection", "Sound"})
      w_().installCoreClass(name);
  }
  static void TearDownTestSuite() {
    MovieNativesWorld::TearDownTestSuite();
    host::AudioOutput::select({});
    clock_.reset();
  }
  void SetUp() override {
    if (!world_) GTEST_SKIP() << "DejaVu Sans, sox or lame is missing";
  }
  static LegacyPlayer& w_() { return *world_; }
  // The host's clock is virtual for the suite: the paced sink takes each step's frames as the test moves it.
  static inline std::unique_ptr<host::ScopedVirtualClock> clock_;
  static ScriptAtom str(const char* t) { return w().text16(t); }
  static ScriptAtom num(double d) { return w().bridge().numberToAtom(d); }
  static ScriptAtom rootClip() { return objectAtom(w().bridge().host().movieObject(w().playing().root())); }
  static ScriptAtom call(uint32_t cls, uint64_t index, ScriptAtom self, const std::vector<ScriptAtom>& args) {
    return w().callValue(w().native(cls, index), self, args, false);
  }
  static void set(ScriptAtom o, const char* name, ScriptAtom value) {
    atomObject(o)->setSlot(w().name16(name), value, 0);
  }
  static std::string read(ScriptAtom o, const char* name) {
    ScriptAtom v = kUndefinedValue;
    w().bridge().getPropertyByName(atomObject(o), name, &v, 0, nullptr);
    return w().text(v);
  }
  // Ticks every 5 ms with the host clock, so that the sink takes each step's frames.
  static void run(int32_t ms) {
    w().playing().runFor(ms, 5, [] { host::VirtualClock::advanceBy(5 * host::kNanosPerMilli); });
  }
};

TEST_F(TextSoundJoinTest, AStyledFocusedFieldAndALibrarySound) {
  const ScriptAtom heard = w().recorder("onSetFocus");
  const ScriptAtom completed = w().recorder("onSoundComplete");
  w().run([&] {
    w().callingClip = w().bridge().host().movieObject(w().playing().root());
    ScriptObject* listener = w().keep(w().bridge().createScriptObject());
    listener->setSlot(w().name16("onSetFocus"), heard, 0);
    w().bridge().setElement(w().objectNamed(w().globalObjectNamed("Selection"), "_listeners"), 0,
                            objectAtom(listener));

    // The field on the clip, in the embedded font.
    const ScriptAtom panel = objectAtom(w().bridge().host().nodeObject(named("panel")));
    const ScriptAtom made =
        call(104, 200, panel, {str("label"), num(1), num(10), num(10), num(220), num(40)});
    const ScriptAtom field = objectAtom(w().bridge().toScriptObject(made));
    ASSERT_NE(atomObject(field), nullptr);
    set(field, "embedFonts", kTrueValue);
    const ScriptAtom format = w().construct(objectAtom(w().globalObjectNamed("TextFormat")),
                                            {str("DejaVu"), num(24), num(0x202020)});
    call(104, 105, field, {format});
    // The sheet's "p" style is blue and bold.
    const ScriptAtom sheet = objectAtom(w().keep(w().bridge().createScriptObject()));
    call(113, 0, sheet, {});
    const ScriptAtom parsed = call(113, 101, sheet, {str("p{color:#0000ff}")});
    EXPECT_EQ(read(objectAtom(w().objectNamed(atomObject(parsed), "p")), "color"), "#0000ff");
    const ScriptAtom style = w().construct(objectAtom(w().globalObjectNamed("TextFormat")),
                                           {str("DejaVu"), num(24), num(0x0000FF)});
    ScriptObject* styles = w().keep(w().bridge().createScriptObject());
    styles->setSlot(w().name16("p"), style, 0);
    set(sheet, "_styles", objectAtom(styles));
    set(field, "styleSheet", sheet);
    set(field, "htmlText", str("<p>Styled text</p>"));
    EXPECT_EQ(read(field, "text"), "Styled text");

    // The focus and a selection of the first word.
    const ScriptAtom selection = objectAtom(w().globalObjectNamed("Selection"));
    EXPECT_EQ(call(600, 4, selection, {str("panel.label")}), kTrueValue);
    call(600, 5, selection, {num(0), num(6)});
    EXPECT_EQ(w().text(call(600, 0, selection, {})), "0");
    EXPECT_EQ(w().text(call(600, 1, selection, {})), "6");
    EXPECT_EQ(w().text(call(600, 3, selection, {})), "_level0.panel.label");
  });
  EXPECT_EQ(std::count_if(w().log.begin(), w().log.end(),
                          [](const std::string& l) { return l.rfind("onSetFocus", 0) == 0; }),
            1);
  w().playing().runFor(40);
  PngImage got{w().playing().canvas.width(), w().playing().canvas.height(), w().playing().pixels()};
  expectMatchesGolden(std::string(TARRO_TEST_DATA) + "/golden/text_sound_join_field.png", got);

  // The sound, attached by its export name and started.
  // The capture starts afresh at the frame the sound starts on.
  host::AudioOutput::takeCapture();
  host::AudioOutput::startCapture();
  ScriptAtom sound = kUndefinedValue;
  w().run([&] {
    sound = w().construct(objectAtom(w().globalObjectNamed("Sound")), {});
    w().keep(atomObject(sound));
    set(sound, "onSoundComplete", completed);
    call(500, 7, sound, {str("chime")});
    EXPECT_EQ(read(sound, "duration"), "200");
    call(500, 8, sound, {});
  });
  run(100);
  const std::vector<int16_t> early = host::AudioOutput::takeCapture();
  EXPECT_TRUE(std::any_of(early.begin(), early.end(), [](int16_t s) { return std::abs(s) > 1000; }))
      << early.size() << " samples, none loud";
  // The root's own sound is no other content's.
  w().run([&] { EXPECT_EQ(call(500, 16, sound, {}), kFalseValue); });
  auto* other = w().keep(LegacySecurityContext::create(w().player()->collector(), w().playing().root()));
  other->url = "http://other.test/elsewhere.swf";
  other->domain = securityDomainOf(other->url);
  other->superdomain = securityDomainOf(other->url, true);
  w().player()->enter([&] {
    CurrentContextScope scope(w().player(), other);
    EXPECT_EQ(call(500, 16, sound, {}), kTrueValue)
        << "another domain's content hears a sound it may not reach";
  });
  run(600);
  EXPECT_EQ(std::count_if(w().log.begin(), w().log.end(),
                          [](const std::string& l) { return l.rfind("onSoundComplete", 0) == 0; }),
            1);
  w().callingClip = nullptr;
}

}  // namespace
}  // namespace tarro::testing
