// Class 1067 as content reaches it: a snapshot of a clip's static text ("Hello" in a font of square glyphs,
// inside the sprite "holder") made by the constructor from a clip reference, and its operations with the
// script's half-open ranges.
#include <gtest/gtest.h>

#include "legacy/natives/text_records.h"
#include "tests/legacy/natives/natives_world.h"
#include "tests/support/font_writer.h"
#include "text/classic/player_text_fields.h"

namespace tarro::testing {
namespace {

using coreplayer::atomObject;
using coreplayer::objectAtom;
using coreplayer::ScriptAtom;

class TextSnapshotNativesTest : public MovieNativesWorld {
 protected:
  static constexpr uint32_t kSnapshot = 1067;
  static void SetUpTestSuite() {
    coreplayer::SwfWriter w =
        movie_tags::header(8, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 30, 1);
    const std::string codes = "Helo";
    infoFontTags(w, 1, "Squares", 0, codes);
    staticTextTag(w, 2, 1, codes, "Hello", 0x000000);
    coreplayer::SwfWriter inner;
    movie_tags::place(inner, 2, 1, 0, 400);
    movie_tags::showFrame(inner);
    movie_tags::sprite(w, 3, 1, inner);
    coreplayer::SwfWriter empty;
    movie_tags::showFrame(empty);
    movie_tags::sprite(w, 4, 1, empty);
    movie_tags::placeNamed(w, 3, 1, 0, 0, "holder");
    movie_tags::placeNamed(w, 4, 2, 0, 0, "bare");
    movie_tags::showFrame(w);
    startWorld("legacy-snapshot", movie_tags::finish(w));
    textclassic::installClassicText(w_().parts());
    w_().run([&] { w_().callingClip = w_().bridge().host().movieObject(w_().playing().root()); });
  }
  static void TearDownTestSuite() {
    if (world_) world_->callingClip = nullptr;
    MovieNativesWorld::TearDownTestSuite();
  }
  static LegacyPlayer& w_() { return *world_; }
  // new TextSnapshot(clip) of a root child, or of any other value.
  static ScriptAtom snapshotOf(ScriptAtom value) {
    const ScriptAtom f = w().native(kSnapshot, 0, true);
    return w().callValue(f, coreplayer::kUndefinedValue, {value}, true);
  }
  static ScriptAtom clip(const char* name) {
    ScriptAtom ref = coreplayer::kUndefinedValue;
    w().bridge().setMovieClip(&ref, named(name));
    return ref;
  }
  static ScriptAtom call(ScriptAtom snapshot, uint64_t index, const std::vector<ScriptAtom>& args = {}) {
    return w().callValue(w().native(kSnapshot, index), snapshot, args, false);
  }
  static ScriptAtom num(double d) { return w().bridge().numberToAtom(d); }
  static std::string shown(ScriptAtom value) {
    const uint32_t kind = coreplayer::atomKind(value);
    return kind == coreplayer::kKindNull        ? "(null)"
           : kind == coreplayer::kKindUndefined ? "(undefined)"
                                                : w().text(value);
  }
};

TEST_F(TextSnapshotNativesTest, TheSnapshotReadsTheClipsStaticText) {
  w().run([&] {
    const ScriptAtom s = snapshotOf(clip("holder"));
    ASSERT_EQ(atomObject(s)->kind, coreplayer::kObjectTextSnapshot);
    EXPECT_EQ(shown(call(s, 1)), "5");
    EXPECT_EQ(shown(call(s, 1, {num(1)})), "(undefined)");  // charCount takes no argument
    EXPECT_EQ(shown(call(s, 4, {num(0), num(5)})), "Hello");
    EXPECT_EQ(shown(call(s, 4, {num(1), num(3)})), "el");
    // The range 0 to -1, which the snapshot clamps to its first character.
    EXPECT_EQ(shown(call(s, 4, {num(0), num(0)})), "H");
    EXPECT_EQ(shown(call(s, 7, {num(0), w().text16("LO"), coreplayer::kFalseValue})), "3");
    EXPECT_EQ(shown(call(s, 7, {num(0), w().text16("LO"), coreplayer::kTrueValue})), "-1");
    call(s, 2, {num(1), num(3), coreplayer::kTrueValue});
    EXPECT_EQ(shown(call(s, 3, {num(1), num(3)})), "true");
    EXPECT_EQ(shown(call(s, 3, {num(3), num(5)})), "false");
    EXPECT_EQ(shown(call(s, 5)), "el");
    call(s, 8, {num(0x123456)});
    const ScriptAtom runs = call(s, 9, {num(0), num(1)});
    ASSERT_NE(atomObject(runs), nullptr);
    EXPECT_EQ(w().bridge().arrayLength(atomObject(runs)), 2);
    ScriptAtom first = coreplayer::kUndefinedValue;
    atomObject(runs)->getElement(1, &first);
    for (const auto& [name, value] :
         {std::pair{"indexInRun", "1"}, {"selected", "true"}, {"matrix_b", "0"}}) {
      ScriptAtom v = coreplayer::kUndefinedValue;
      w().bridge().getPropertyByName(atomObject(first), name, &v, 0, nullptr);
      EXPECT_EQ(shown(v), value) << name;
    }
    call(s, 2, {num(0), num(5), coreplayer::kFalseValue});
  });
}

TEST_F(TextSnapshotNativesTest, OnlyAClipReferenceMakesASnapshot) {
  w().run([&] {
    const ScriptAtom byPath = snapshotOf(w().text16("holder"));
    EXPECT_EQ(atomObject(byPath)->kind, 0);
    EXPECT_EQ(shown(call(byPath, 1)), "(undefined)");
    const ScriptAtom bare = snapshotOf(clip("bare"));
    EXPECT_EQ(shown(call(bare, 1)), "0");
    EXPECT_EQ(shown(call(bare, 9, {num(0), num(1)})), "(null)");
  });
}

}  // namespace
}  // namespace tarro::testing
