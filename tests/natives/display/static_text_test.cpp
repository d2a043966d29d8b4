// StaticText's text in the real player: a probe movie whose timeline places a static text of two lines
// ("ab" above "c", in a DefineFont2 font with codes 'a' to 'c'), played through the load road in content of
// version 9 and of version 10.
#include <string>
#include <vector>

#include "displaytest_movie/displaytest_movie_natives.h"
#include "tests/natives/display/probe_movie.h"
#include "tests/player/movie/text/static_text_fixture.h"
#include "tests/support/compiled_stub.h"

namespace natives_testing {
namespace {

class StaticTextTest : public ProbeMovie {
 protected:
  static constexpr uint16_t kFont = 1, kText = 2;
  static constexpr int kDefineText = 11, kDefineFont2 = 48;

  static std::vector<uint8_t> textMovie(uint8_t version) {
    using namespace tarro::movie_tags;
    namespace text = coreplayer::testing;
    SwfWriter w = header(version, 4000, 3000, 30, 1);
    fileAttributes(w, kScriptVmContent);
    doAbc(w, tarro::support::stubOf(displaytest_movie::record));
    symbolClass(w, {{0, "displaytest.ProbeMain"}});
    std::vector<uint8_t> font = text::outlineFont("Sans", {'a', 'b', 'c'}, {500, 600, 700});
    w.beginTag(kDefineFont2, true);
    w.writeU16(kFont);
    w.writeBytes(font.data(), int64_t(font.size()));
    w.endTag();
    // "ab" on a line at y 1000 (height 1024), "c" on the next.
    std::vector<uint8_t> records = text::textData(
        {{.font = kFont, .y = 1000, .glyphs = {{0, 500}, {1, 600}}}, {.y = 2500, .glyphs = {{2, 700}}}});
    w.beginTag(kDefineText, true);
    w.writeU16(kText);
    w.writeRect(0, 2000, 0, 3000);
    w.writeBytes(records.data(), int64_t(records.size()));
    w.endTag();
    place(w, kText, 1, 0, 0);
    showFrame(w);
    return finish(w);
  }

  // The text of the root's first child, or "<null>".
  std::string placedText(uint8_t version) {
    std::string out = "<not read>";
    EXPECT_TRUE(play(textMovie(version), [&] {
      Atom child = call(root()->toAtom(), "getChildAt", {integer(0)});
      Atom text = get(child, "text");
      out = korvex::isNull(text) ? "<null>" : this->text(text);
    }));
    return out;
  }
};

TEST_F(StaticTextTest, Version9JoinsTheLines) {
  EXPECT_EQ(placedText(9), "abc");
}

TEST_F(StaticTextTest, Version10SeparatesLinesWithALineFeed) {
  EXPECT_EQ(placedText(10), "ab\nc");
}

}  // namespace
}  // namespace natives_testing
