// A movie with a document class, fed through the load road into the real player (classic text fields, the
// VM core booting the builtin and platform libraries, the natives' hooks installed) and played on the
// virtual clock. Frame 1's bytecode (movie/text_main.asd) runs one block of text field calls on a field it
// makes and on an edit-text field the timeline placed; what it logs is compared with text_movie.expected.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/natives/support/natives_parts.h"
#include "tests/player/core/playing_movie.h"
#include "tests/support/compiled_stub.h"
#include "tests/text/classic/natives/text_world.h"
#include "text/classic/player_text_fields.h"
#include "texttest_movie/texttest_movie_natives.h"
#include "tools/bundle/movie_tags.h"
#include "vm/core/method_env.h"
#include "vm/lib/vm_string.h"

namespace {

std::vector<std::string> logged;

// The natives' parts with classic text fields.
struct TextParts : natives_testing::NativesParts {
  TextParts() { textclassic::installClassicText(*this); }
};

class TextMovie : public ::testing::Test {
 protected:
  static constexpr uint16_t kFont = 1, kField = 2;

  void SetUp() override {
    static korvex::CompiledLibraryRecord* const records[] = {&texttest_movie::record};
    korvex::setCompiledLibraryList(records, 1);
    logged.clear();
    ASSERT_TRUE(movie.start());
  }
  void TearDown() override {
    movie.stop();
    korvex::setCompiledLibraryList(nullptr, 0);
  }

  // Version 10, one frame: the document class, the font "Test" (square glyphs half the em wide) and an
  // empty dynamic edit-text field of 100 x 100 pixels in that font at 20 points, named "placed" (its HTML
  // text starts from its tag's look).
  std::vector<uint8_t> textMovie() {
    using namespace tarro::movie_tags;
    SwfWriter w = header(10, tarro::testing::PlayingMovie::kStageWidth,
                         tarro::testing::PlayingMovie::kStageHeight, 30, 1);
    fileAttributes(w, kScriptVmContent);
    doAbc(w, tarro::support::stubOf(texttest_movie::record));
    symbolClass(w, {{0, "texttest.Main"}});
    std::vector<uint8_t> fontTag = natives_testing::squareFontTag(kFont);
    w.writeBytes(fontTag.data(), int64_t(fontTag.size()));
    w.beginTag(37, true);
    w.writeU16(kField);
    w.writeRect(0, 2000, 0, 2000);
    w.writeU16(0x1 | 0x8 | 0x100);  // its font, read-only (a dynamic field), embedded outlines
    w.writeU16(kFont);
    w.writeU16(400);
    w.writeByte(0);  // no variable
    w.endTag();
    placeNamed(w, kField, 1, 0, 0, "placed");
    showFrame(w);
    return finish(w);
  }

  TextParts parts;
  tarro::testing::PlayingMovie movie{tarro::testing::PlayingMovie::kViewWidth,
                                     tarro::testing::PlayingMovie::kViewHeight, &parts};
};

std::vector<std::string> expectedLines() {
  std::ifstream in(std::string(TARRO_TEST_DATA) + "/text_movie.expected");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(TextMovie, AScriptMadeAndATimelinePlacedFieldAnswerTheSameBlockAlike) {
  movie.load(textMovie());
  movie.tick();
  movie.runFor(100, 10);
  const std::vector<std::string> expected = expectedLines();
  ASSERT_EQ(expected.size(), 8u);
  EXPECT_EQ(logged, expected);
}

}  // namespace

namespace texttest_movie::compiled {

void Main_log(korvex::MovieClipObject*, korvex::Atom value, korvex::MethodEnv* env) {
  korvex::StringUtf8Buffer text(env->core()->atomToString(value));
  logged.push_back(text.c_str());
}

}  // namespace texttest_movie::compiled
