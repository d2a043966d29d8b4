// A movie with a document class, fed through the load road into the real player (classic text fields, the
// VM core booting the builtin and platform libraries, the natives' hooks installed) and played on the
// virtual clock. Frame 1's bytecode (movie/text_main.asd) runs one block of text field calls on a field it
// makes and on an edit-text field the timeline placed; what it logs is compared with text_movie.expected.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/gfx/cg_font.h"
#include "tests/natives/support/natives_parts.h"
#include "tests/player/core/playing_movie.h"
#include "tests/render/soft/golden_image.h"
#include "tests/support/compiled_stub.h"
#include "tests/text/classic/natives/text_world.h"
#include "text/classic/device/cg_text_device.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/player_text_fields.h"
#include "text/engine/fontengine/face/font_face.h"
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

// The width of a field's first line (its trailing space included) as the device adds up the engine face's
// advances: whole units after each space, the rest fractional, truncated at the end.
double engineLineWidth(textclassic::RichEdit* field) {
  auto* device = dynamic_cast<textclassic::CGTextDevice*>(field->device.get());
  if (!device) return -1;
  std::u16string first;
  for (const textclassic::EChar& c : field->line(0)->chars) first.push_back(char16_t(c.code));
  while (!first.empty() && (first.back() == u'\n' || first.back() == u'\r')) first.pop_back();
  device->begin();
  device->selectFormat(&field->charFormat, 10);
  fontengine::FontFace* face = device->engineFont();
  double pen = -1;
  if (face) {
    fontengine::EngineError status = 0;
    const double scale = device->pointSize() / fontengine::FontFace::unitsPerEm(&status, face);
    pen = 0;
    for (char16_t c : first) {
      const double a = scale * fontengine::FontFace::advanceWidth(
                                   &status, face, fontengine::FontFace::glyphIndex(&status, face, c));
      pen += c == u' ' ? std::ceil(pen + std::round(a)) - pen : a;
    }
  }
  device->end();
  return std::floor(pen);
}

// A device-font edit-text field (no font in its tag, two word-wrapped paragraphs in dark green) placed by
// the timeline, and a field the document class makes in "_sans" at 14 points in blue: both drawn by the
// software pass through their cache canvases, against a reviewed golden image (regenerate it with
// TARRO_UPDATE_GOLDEN=1 ./test_text_classic_natives --gtest_filter='TextMovie.Device*' from the build
// tree). The widths the script reads come from the engine face's advances.
TEST_F(TextMovie, DeviceTextOfATimelineFieldAndAScriptFieldIsDrawnWithThePinnedFonts) {
  if (!host::cg::Font::systemFont()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  using namespace tarro::movie_tags;
  SwfWriter w = header(10, tarro::testing::PlayingMovie::kStageWidth,
                       tarro::testing::PlayingMovie::kStageHeight, 30, 1);
  fileAttributes(w, kScriptVmContent);
  backgroundColour(w, 0xF4F0E8);
  doAbc(w, tarro::support::stubOf(texttest_movie::record));
  symbolClass(w, {{0, "texttest.DeviceMain"}});
  const std::string text = "Device text wraps inside its box\rA second paragraph follows";
  w.beginTag(37, true);
  w.writeU16(kField);
  w.writeRect(0, 3600, 0, 1400);
  w.writeU16(0x80 | 0x40 | 0x20 | 0x8 | 0x4);  // text, word wrap, multiline, read-only, a colour
  w.writeByte(0x10);
  w.writeByte(0x70);
  w.writeByte(0x30);
  w.writeByte(0xFF);
  w.writeByte(0);  // no variable
  w.writeBytes(reinterpret_cast<const uint8_t*>(text.c_str()), int64_t(text.size()) + 1);
  w.endTag();
  placeNamed(w, kField, 1, 200, 200, "placed");
  showFrame(w);
  movie.load(finish(w));
  movie.tick();
  movie.runFor(100, 10);
  ASSERT_FALSE(movie.p->quitRequested);
  ASSERT_EQ(logged.size(), 6u);

  coreplayer::SObject* root = movie.root()->displayNode;
  coreplayer::SObject* placedNode = tarro::testing::PlayingMovie::childAt(root, 1);
  coreplayer::SObject* scriptNode = nullptr;
  for (coreplayer::SObject* c = root->firstChild(); c; c = c->nextSibling())
    if (c != placedNode && c->editText()) scriptNode = c;
  ASSERT_NE(placedNode, nullptr);
  ASSERT_NE(scriptNode, nullptr);
  auto* placed = dynamic_cast<textclassic::RichEdit*>(placedNode->editText());
  auto* scripted = dynamic_cast<textclassic::RichEdit*>(scriptNode->editText());
  ASSERT_NE(placed, nullptr);
  ASSERT_NE(scripted, nullptr);
  EXPECT_FALSE(placed->embedFonts());
  EXPECT_FALSE(scripted->embedFonts());
  EXPECT_GE(placed->lineCount(), 3) << "both paragraphs, the first one wrapped";
  EXPECT_GE(scripted->lineCount(), 2);
  // textWidth, then the first line's width and ascent, of each field; the script reads device pixels back
  // through the field's fixed-point text matrix (3276/65536 of a twip), hence the rounding.
  EXPECT_EQ(std::round(std::stod(logged[1])), engineLineWidth(placed)) << logged[1];
  EXPECT_EQ(std::round(std::stod(logged[4])), engineLineWidth(scripted)) << logged[4];
  EXPECT_GE(std::stod(logged[0]), std::stod(logged[1]));
  EXPECT_GT(std::stod(logged[2]), 0);
  EXPECT_GT(std::stod(logged[5]), std::stod(logged[2])) << "14 points against the tag's 12";

  coreplayer::PngImage got{movie.canvas.width(), movie.canvas.height(), movie.pixels()};
  coreplayer::expectMatchesGolden(std::string(TARRO_TEST_DATA) + "/../golden/device_text_movie.png", got);
  movie.runFor(100, 10);
  coreplayer::PngImage again{movie.canvas.width(), movie.canvas.height(), movie.pixels()};
  EXPECT_EQ(again.argb, got.argb) << "the next frames draw the same pixels";
}

// An edit-text tag that names its font by class: the class is found in the movie's script domain and the
// font bound to it gives the field's face; a class that is missing, or bound to no font, leaves the face
// (the tag's size is taken either way).
// The classes are bound at the end of the first frame, so the fields are placed on the second.
TEST_F(TextMovie, AFontClassInAnEditTextTagIsFoundInTheMoviesScriptDomain) {
  using namespace tarro::movie_tags;
  const char* classes[] = {"texttest.SquareFont", "texttest.NoSuchFont", "texttest.LinkedField"};
  SwfWriter w = header(10, tarro::testing::PlayingMovie::kStageWidth,
                       tarro::testing::PlayingMovie::kStageHeight, 30, 2);
  fileAttributes(w, kScriptVmContent);
  doAbc(w, tarro::support::stubOf(texttest_movie::record));
  std::vector<uint8_t> fontTag = natives_testing::squareFontTag(kFont);
  w.writeBytes(fontTag.data(), int64_t(fontTag.size()));
  symbolClass(w, {{kFont, "texttest.SquareFont"}});
  showFrame(w);
  for (uint16_t i = 0; i < 3; i++) {
    w.beginTag(37, true);
    w.writeU16(uint16_t(kField + i));
    w.writeRect(0, 2000, 0, 2000);
    w.writeU16(0x8000 | 0x8 | 0x100);  // a font class, read-only, embedded outlines
    for (const char* p = classes[i]; *p; p++) w.writeByte(uint8_t(*p));
    w.writeByte(0);
    w.writeU16(400);
    w.writeByte(0);  // no variable
    w.endTag();
    place(w, uint16_t(kField + i), uint16_t(1 + i), 0, 0);
  }
  showFrame(w);
  movie.load(finish(w));
  movie.tick();
  movie.runFor(40, 10);
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(classes[i]);
    coreplayer::SObject* placed = tarro::testing::PlayingMovie::childAt(movie.root()->displayNode, 1 + i);
    ASSERT_NE(placed, nullptr);
    auto* field = static_cast<textclassic::RichEdit*>(placed->editText());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->charFormat.font.name == "Test", i == 0) << field->charFormat.font.name;
    EXPECT_EQ(field->charFormat.size, -400);
  }
}

// A TextField subclass linked to a shape symbol: the timeline places the shape, and making the class's
// object over a node of another kind is invalid content — error 2136 (reported uncaught, in the
// player's log; its class is checked where script code catches it), the object refused and the player
// closing.
TEST_F(TextMovie, ATextFieldClassOverANodeOfAnotherKindIsInvalidContent) {
  using namespace tarro::movie_tags;
  SwfWriter w = header(10, tarro::testing::PlayingMovie::kStageWidth,
                       tarro::testing::PlayingMovie::kStageHeight, 30, 1);
  fileAttributes(w, kScriptVmContent);
  doAbc(w, tarro::support::stubOf(texttest_movie::record));
  constexpr uint16_t kShape = 3;
  square(w, kShape, 400, 0x20A040);
  symbolClass(w, {{kShape, "texttest.LinkedField"}});
  place(w, kShape, 1, 0, 0);
  showFrame(w);
  movie.load(finish(w));
  movie.tick();
  movie.runFor(50, 10);
  std::string console;
  for (const std::string& line : movie.p->logLines) console += line + "\n";
  EXPECT_NE(console.find("Error #2136"), std::string::npos) << console;
  EXPECT_TRUE(movie.p->quitRequested);
  coreplayer::SObject* shape = tarro::testing::PlayingMovie::childAt(movie.root()->displayNode, 1);
  if (shape) EXPECT_EQ(shape->getScriptObject(), nullptr) << "the refused object is not the node's";
}

}  // namespace

namespace texttest_movie::compiled {

void Main_log(korvex::MovieClipObject*, korvex::Atom value, korvex::MethodEnv* env) {
  korvex::StringUtf8Buffer text(env->core()->atomToString(value));
  logged.push_back(text.c_str());
}

void DeviceMain_log(korvex::MovieClipObject* self, korvex::Atom value, korvex::MethodEnv* env) {
  Main_log(self, value, env);
}

}  // namespace texttest_movie::compiled
