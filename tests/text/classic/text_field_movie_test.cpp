// Edit-text characters of a movie fed through the load road into the real player, ticked on its virtual
// clock: the classic text library's factory makes the field, which breaks its initial text in the movie's
// embedded DejaVu font, binds to its timeline's variable, sizes itself and is drawn by the software renderer
// through the render walk. The picture is compared with a golden image; regenerate them with
// TARRO_UPDATE_GOLDEN=1 ./test_text_classic --gtest_filter='TextFieldMovie*:GameLanguages*' from the build
// tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/render/soft/golden_image.h"

#include "platform/host/gfx/cg_font.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/movie_clip_object.h"
#include "player/core/player/player_surfaces.h"
#include "player/movie/timeline/script_thread.h"
#include "tests/player/core/playing_movie.h"
#include "tests/support/font_writer.h"
#include "text/classic/advanced/glyph_run.h"
#include "text/classic/device/cg_text_device.h"
#include "text/classic/device/text_line_node.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/player_text_fields.h"
#include "text/engine/fontengine/face/font_face.h"
#include "vm/gc/gc_root.h"

namespace textclassic::testing {
namespace {

using tarro::testing::PlayingMovie;
namespace movie_tags = tarro::testing::movie_tags;

constexpr uint32_t kHasFont = 0x1, kReadOnly = 0x8, kMultiline = 0x20, kWordWrap = 0x40, kHasText = 0x80,
                   kUseOutlines = 0x100, kHasColor = 0x4, kBorder = 0x800, kAutoSize = 0x4000, kHtml = 0x200;

// DefineEditText (37): bounds, flags, the font and its height, a colour, the variable, the initial text.
void editText(coreplayer::SwfWriter& w, uint16_t id, int32_t width, int32_t height, uint32_t flags,
              uint16_t font, uint16_t size, const std::string& text, const std::string& variable = "",
              uint32_t colour = 0xFF000000) {
  w.beginTag(37, true);
  w.writeU16(id);
  w.writeRect(0, width, 0, height);
  w.writeU16(flags);
  if (flags & kHasFont) {
    w.writeU16(font);
    w.writeU16(size);
  }
  if (flags & kHasColor) {
    w.writeByte(colour >> 16 & 0xFF);
    w.writeByte(colour >> 8 & 0xFF);
    w.writeByte(colour & 0xFF);
    w.writeByte(colour >> 24);
  }
  w.writeBytes(reinterpret_cast<const uint8_t*>(variable.c_str()), int64_t(variable.size()) + 1);
  if (flags & kHasText)
    w.writeBytes(reinterpret_cast<const uint8_t*>(text.c_str()), int64_t(text.size()) + 1);
  w.endTag();
}

std::vector<uint8_t> textMovie(const std::vector<uint8_t>& fontTag, const std::string& text) {
  coreplayer::SwfWriter w =
      movie_tags::header(10, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 12, 1);
  w.writeBytes(fontTag.data(), int64_t(fontTag.size()));
  editText(w, 2, 3200, 2000, kHasFont | kHasText | kWordWrap | kMultiline | kReadOnly | kUseOutlines, 1, 240,
           text);
  movie_tags::place(w, 2, 1, 0, 0);
  movie_tags::showFrame(w);
  movie_tags::end(w);
  return movie_tags::finish(w);
}

std::vector<std::string> lineTexts(const RichEdit& r) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < r.lineCount(); i++) {
    std::string s;
    for (const EChar& c : r.line(i)->chars) s += static_cast<char>(c.code);
    out.push_back(s);
  }
  return out;
}

class TextFieldMovieTest : public ::testing::Test, public PlayingMovie {
 protected:
  void SetUp() override {
    installClassicText(ownParts);
    ASSERT_TRUE(start());
  }
  // Ends the movie's one frame, loads it and plays it for 200 ms.
  void playOneFrame(coreplayer::SwfWriter& w) {
    movie_tags::showFrame(w);
    movie_tags::end(w);
    load(movie_tags::finish(w), 97);
    runFor(200, 10);
  }
  RichEdit* fieldAtDepth(int32_t depth) {
    coreplayer::SObject* node = childAt(root()->displayNode, depth);
    return node ? dynamic_cast<RichEdit*>(node->editText()) : nullptr;
  }
};

TEST_F(TextFieldMovieTest, AnEditTextBreaksInItsEmbeddedFont) {
  const std::string text = "The quick brown fox jumps over the lazy dog";
  tarro::testing::FontSpec font = tarro::testing::dejavuFont(std::u16string(text.begin(), text.end()));
  if (font.glyphs.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  load(textMovie(tarro::testing::fontTag(1, font), text), 97);
  runFor(200, 10);
  RichEdit* field = fieldAtDepth(1);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->getSwfVersion(), 10);
  EXPECT_TRUE(field->embedFonts());
  EXPECT_EQ(lineTexts(*field), (std::vector<std::string>{"The quick brown fox ", "jumps over the lazy dog"}));
  EXPECT_EQ(field->maxScrollV(), 0);
  EXPECT_GT(field->textWidth(), 0);
  EXPECT_LE(field->textWidth(), 3200 - 80);
  EXPECT_FALSE(p->quitRequested);
}

// A bordered HTML field on a white background (word-wrapped, an underlined run, a bulleted paragraph), bound
// to the timeline variable "greeting", and an autosized field below it in red.
TEST_F(TextFieldMovieTest, BoundAndAutosizedFieldsAreDrawn) {
  const std::string text = "Hello from the timeline, wrapped in DejaVu Autosized";
  tarro::testing::FontSpec font =
      tarro::testing::dejavuFont(std::u16string(text.begin(), text.end()) + u"\u2022");
  if (font.glyphs.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  coreplayer::SwfWriter w =
      movie_tags::header(8, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 12, 1);
  movie_tags::backgroundColour(w, 0xC0D0E0);
  std::vector<uint8_t> fontTag = tarro::testing::fontTag(1, font);
  w.writeBytes(fontTag.data(), int64_t(fontTag.size()));
  editText(
      w, 2, 2400, 1400,
      kHasFont | kHasText | kWordWrap | kMultiline | kReadOnly | kUseOutlines | kBorder | kHasColor | kHtml,
      1, 300, "placeholder", "greeting");
  editText(w, 3, 400, 600, kHasFont | kHasText | kReadOnly | kUseOutlines | kAutoSize | kHasColor, 1, 240,
           "Autosized", "", 0xFFC00000);
  movie_tags::place(w, 2, 1, 200, 200);
  movie_tags::place(w, 3, 2, 200, 2000);
  playOneFrame(w);
  ASSERT_FALSE(p->quitRequested);

  // The field showed its initial text and stored it into its variable; a store into the variable, once the
  // player has marked it changed, reaches the field at the next frame's refresh.
  RichEdit* bound = fieldAtDepth(1);
  ASSERT_NE(bound, nullptr);
  EXPECT_EQ(bound->variablePath, "_level0/:greeting");
  EXPECT_EQ(bound->currentText(), "placeholder");
  p->enter([&] {
    p->legacyBridge()->setVariableString(root()->legacyObject, "greeting",
                                         "<p>Hello <u>from</u> the timeline,</p><li>wrapped</li>");
    EXPECT_TRUE(p->markBoundVariableChanged("_level0/:greeting"));
  });
  runFor(200, 10);
  EXPECT_EQ(bound->currentText(), "Hello from the timeline,\rwrapped\r");
  EXPECT_GE(bound->lineCount(), 2);
  EXPECT_TRUE(bound->textFlags() & RichEdit::kBackground);

  RichEdit* sized = fieldAtDepth(2);
  ASSERT_NE(sized, nullptr);
  EXPECT_EQ(sized->autoSize, RichEdit::kAutoLeft);
  coreplayer::SRECT b = sized->bounds();
  EXPECT_EQ(b.xmin, 0);
  EXPECT_EQ(b.width(), sized->textWidth() + 80);

  coreplayer::PngImage got{canvas.width(), canvas.height(), pixels()};
  coreplayer::expectMatchesGolden(
      std::string(TARRO_SOURCE_DIR) + "/tests/text/classic/golden/edit_text_fields.png", got);
}

// A one-line field in an embedded font whose text is wider than the field shows only what lies inside its
// view rectangle, scrolled or not: the glyphs beyond its edges are clipped away.
TEST_F(TextFieldMovieTest, AnEmbeddedFontFieldWiderThanItsBoxIsClippedToIt) {
  const std::string text = "The quick brown fox jumps over the lazy dog";
  tarro::testing::FontSpec font = tarro::testing::dejavuFont(std::u16string(text.begin(), text.end()));
  if (font.glyphs.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  coreplayer::SwfWriter w =
      movie_tags::header(10, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 12, 1);
  movie_tags::backgroundColour(w, 0xFFFFFF);
  std::vector<uint8_t> fontTag = tarro::testing::fontTag(1, font);
  w.writeBytes(fontTag.data(), int64_t(fontTag.size()));
  editText(w, 2, 1200, 400, kHasFont | kHasText | kReadOnly | kUseOutlines | kHasColor, 1, 240, text, "",
           0xFFC00000);
  movie_tags::place(w, 2, 1, 1000, 400);  // the box covers pixels 50-109 and 20-39
  playOneFrame(w);
  ASSERT_FALSE(p->quitRequested);
  RichEdit* field = fieldAtDepth(1);
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(field->embedFonts());
  ASSERT_GT(field->maxScrollH(), 0) << "the text is wider than the field";
  for (bool scrolled : {false, true}) {
    if (scrolled) {
      p->enter([&] {
        field->flags |= RichEdit::kScriptScrollH;
        field->setScrollH(field->maxScrollH());
        field->node->setDirty(coreplayer::SObject::kChanged);
      });
      runFor(100, 10);
      ASSERT_GT(field->scrollH, 0);
    }
    const std::vector<uint32_t> shown = pixels();
    int32_t inside = 0, outside = 0;
    for (int32_t y = 0; y < canvas.height(); y++) {
      for (int32_t x = 0; x < canvas.width(); x++) {
        const uint32_t c = shown[static_cast<size_t>(y) * canvas.width() + x];
        if (c == 0xFFFFFFFFu) continue;
        (x >= 50 && x < 110 && y >= 20 && y < 40 ? inside : outside)++;
      }
    }
    EXPECT_GT(inside, 20) << "scrolled " << scrolled;
    EXPECT_EQ(outside, 0) << "scrolled " << scrolled;
  }
}

// "Hamburgefonstiv" in the movie's DejaVu DefineFont3 at 12 and 24 pixels, dark on white (bordered fields)
// and white on the dark stage, each once with a text-settings record asking for advanced anti-aliasing
// (drawn from distance fields through glyph records and the image cache) and once without one (filled
// outlines). Regenerate the golden image as the file's first comment says.
class AdvancedTextGoldenTest : public ::testing::Test, public PlayingMovie {
 protected:
  AdvancedTextGoldenTest() : PlayingMovie(440, 108) {}
  void SetUp() override {
    installClassicText(ownParts);
    ASSERT_TRUE(start());
  }
};

TEST_F(AdvancedTextGoldenTest, AdvancedFieldsDrawDistanceFieldGlyphsAndNormalFieldsOutlines) {
  const std::string text = "Hamburgefonstiv";
  tarro::testing::FontSpec font = tarro::testing::dejavuFont(std::u16string(text.begin(), text.end()));
  if (font.glyphs.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  coreplayer::SwfWriter w = movie_tags::header(10, 440 * 20, 108 * 20, 12, 1);
  movie_tags::backgroundColour(w, 0x203040);
  std::vector<uint8_t> fontTag = tarro::testing::fontTag(1, font);
  w.writeBytes(fontTag.data(), int64_t(fontTag.size()));
  // Rows: 12 px advanced, 12 px normal, 24 px advanced, 24 px normal; columns: dark on white, white on dark.
  const int32_t tops[4] = {80, 440, 800, 1440};
  uint16_t id = 2, depth = 1;
  for (int32_t column = 0; column < 2; column++) {
    for (int32_t row = 0; row < 4; row++, id++, depth++) {
      const bool advancedRow = row % 2 == 0;
      const uint16_t size = row < 2 ? 240 : 480;
      const uint32_t flags =
          kHasFont | kHasText | kReadOnly | kUseOutlines | kHasColor | (column == 0 ? kBorder : 0);
      editText(w, id, 4200, row < 2 ? 340 : 620, flags, 1, size, text, "",
               column == 0 ? 0xFF000000 : 0xFFFFFFFF);
      if (advancedRow) {
        // CSMTextSettings: advanced anti-aliasing with pixel fitting, thickness and sharpness 0.
        w.beginTag(74, true);
        w.writeU16(id);
        const uint8_t settings[10] = {0x40 | 1 << 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        w.writeBytes(settings, 10);
        w.endTag();
      }
      movie_tags::place(w, id, depth, 100 + column * 4400, tops[row]);
    }
  }
  movie_tags::showFrame(w);
  movie_tags::end(w);
  load(movie_tags::finish(w), 97);
  runFor(200, 10);
  ASSERT_FALSE(p->quitRequested);

  for (int32_t depthAt = 1; depthAt <= 8; depthAt++) {
    coreplayer::SObject* node = childAt(root()->displayNode, depthAt);
    ASSERT_NE(node, nullptr);
    auto* field = dynamic_cast<RichEdit*>(node->editText());
    ASSERT_NE(field, nullptr);
    const bool advancedRow = ((depthAt - 1) % 4) % 2 == 0;
    EXPECT_EQ(field->useMardle, advancedRow) << depthAt;
    // The advanced fields' glyphs went through the node's glyph-run node, one record with an image per
    // glyph; the normal fields have none.
    auto* run = static_cast<advanced::GlyphRunNode*>(node->findRenderNode(advanced::GlyphRunNode::kKind));
    if (!advancedRow) {
      EXPECT_EQ(run, nullptr) << depthAt;
      continue;
    }
    ASSERT_NE(run, nullptr) << depthAt;
    ASSERT_EQ(run->run().records.size(), text.size()) << depthAt;
    for (const advanced::GlyphRecord& r : run->run().records) EXPECT_NE(r.image, nullptr) << depthAt;
  }
  coreplayer::PngImage got{canvas.width(), canvas.height(), pixels()};
  coreplayer::expectMatchesGolden(
      std::string(TARRO_SOURCE_DIR) + "/tests/text/classic/golden/advanced_text_fields.png", got);
}

// An advanced field inside a cached surface: the surface's content is drawn, and its render objects let go,
// before the surface's raster paints, so the glyph records must stay with the raster's pass; the picture
// equals the uncached field's.
// PlaceObject3 of a character with a matrix, asking for a cached surface when `cached`.
void placeCached(coreplayer::SwfWriter& w, uint16_t id, uint16_t depth, int32_t x, int32_t y, bool cached) {
  w.beginTag(70, true);
  w.writeByte(0x06);
  w.writeByte(cached ? 0x04 : 0);
  w.writeU16(depth);
  w.writeU16(id);
  movie_tags::translation(w, x, y);
  if (cached) w.writeByte(1);
  w.endTag();
}

std::vector<uint32_t> advancedFieldPixels(PlayingMovie& movie, bool cached,
                                          const tarro::testing::FontSpec& font) {
  coreplayer::SwfWriter w = movie_tags::header(10, 200 * 20, 60 * 20, 12, 1);
  std::vector<uint8_t> fontTag = tarro::testing::fontTag(1, font);
  w.writeBytes(fontTag.data(), int64_t(fontTag.size()));
  editText(w, 2, 3600, 620, kHasFont | kHasText | kReadOnly | kUseOutlines | kHasColor, 1, 360,
           "Hamburgefonstiv", "", 0xFF000000);
  w.beginTag(74, true);
  w.writeU16(2);
  const uint8_t settings[10] = {0x40 | 1 << 3};
  w.writeBytes(settings, 10);
  w.endTag();
  placeCached(w, 2, 1, 100, 100, cached);
  movie_tags::showFrame(w);
  movie_tags::end(w);
  movie.load(movie_tags::finish(w), 97);
  movie.runFor(200, 10);
  return movie.pixels();
}

// The number of pixels whose channels lie more than one step apart.
size_t pixelsApart(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  size_t apart = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); i++)
    for (int shift = 0; shift < 32; shift += 8)
      apart += std::abs(int32_t(a[i] >> shift & 0xFF) - int32_t(b[i] >> shift & 0xFF)) > 1;
  return apart + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

// The field's picture drawn by `draw` (a movie with the field at depth 1) without and with a cached
// surface: the surface holds the field over transparent pixels and is composited onto the white stage, so a
// channel may round one step apart; the field is inked.
template <typename Draw>
void expectSameThroughASurface(Draw draw) {
  std::vector<uint32_t> plain;
  {
    PlayingMovie movie(200, 60);
    installClassicText(movie.ownParts);
    ASSERT_TRUE(movie.start());
    plain = draw(movie, false);
  }
  PlayingMovie movie(200, 60);
  installClassicText(movie.ownParts);
  ASSERT_TRUE(movie.start());
  std::vector<uint32_t> cached = draw(movie, true);
  coreplayer::SObject* node = PlayingMovie::childAt(movie.root()->displayNode, 1);
  ASSERT_NE(node, nullptr);
  ASSERT_NE(coreplayer::PlayerCachedSurface::of(node), nullptr);
  EXPECT_TRUE(coreplayer::PlayerCachedSurface::of(node)->inUseAsCache);
  size_t inked = 0;
  for (uint32_t px : cached) inked += px != 0xFFFFFFFFu;
  EXPECT_GT(inked, 100u);
  EXPECT_EQ(pixelsApart(cached, plain), 0u);
}

TEST(AdvancedTextSurfaceTest, AFieldInACachedSurfaceDrawsItsGlyphs) {
  tarro::testing::FontSpec font = tarro::testing::dejavuFont(u"Hamburgefonstiv");
  if (font.glyphs.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  expectSameThroughASurface(
      [&](PlayingMovie& movie, bool cached) { return advancedFieldPixels(movie, cached, font); });
}

// A device-font field inside a cached surface: the field's canvas is composited into the surface's raster,
// and the surface onto the stage, so the text shows as it does without the surface. The surface only moves
// the canvas: the field keeps its own text matrix (its window's), which a field of version 7 or lower would
// otherwise leave and take again, breaking its lines again each time.
std::vector<uint32_t> deviceFieldPixels(PlayingMovie& movie, bool cached, int32_t version = 10) {
  coreplayer::SwfWriter w = movie_tags::header(version, 200 * 20, 60 * 20, 12, 1);
  movie_tags::backgroundColour(w, 0xFFFFFF);
  editText(w, 2, 3600, 620, kHasText | kReadOnly | kHasColor, 0, 0, "Hamburgefonstiv", "", 0xFF102080);
  placeCached(w, 2, 1, 100, 100, cached);
  movie_tags::showFrame(w);
  movie_tags::end(w);
  movie.load(movie_tags::finish(w), 97);
  movie.runFor(200, 10);
  return movie.pixels();
}

TEST(DeviceTextSurfaceTest, ADeviceFontFieldInACachedSurfaceDrawsItsText) {
  if (!host::cg::Font::systemFont()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  for (int32_t version : {10, 7}) {
    SCOPED_TRACE(version);
    expectSameThroughASurface([&](PlayingMovie& movie, bool cached) {
      std::vector<uint32_t> drawn = deviceFieldPixels(movie, cached, version);
      coreplayer::SObject* node = PlayingMovie::childAt(movie.root()->displayNode, 1);
      auto* field = node ? dynamic_cast<RichEdit*>(node->editText()) : nullptr;
      EXPECT_NE(field, nullptr);
      if (field) {
        const coreplayer::MATRIX m = field->textToDevice, own = field->nodeTextMatrix();
        EXPECT_TRUE(m.tx == own.tx && m.ty == own.ty && m.a == own.a && m.d == own.d)
            << "the field keeps its own text matrix";
      }
      return drawn;
    });
  }
}

// Focusing a field with the focus change told (as a click or a tab does) makes it the text focus as well as
// the focus.
TEST_F(TextFieldMovieTest, AFieldFocusedWithTheChangeToldBecomesTheTextFocus) {
  coreplayer::SwfWriter w =
      movie_tags::header(6, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 12, 1);
  editText(w, 2, 1600, 700, kHasText, 0, 0, "typed here", "v");
  movie_tags::place(w, 2, 1, 0, 0);
  movie_tags::showFrame(w);
  movie_tags::end(w);
  load(movie_tags::finish(w), 97);
  runFor(10, 1);
  RichEdit* field = fieldAtDepth(1);
  ASSERT_NE(field, nullptr);
  p->enter([&] { stage->setTextInputFocus(field->node, true); });
  EXPECT_EQ(stage->textFocus, field->node);
  EXPECT_EQ(stage->focus, field->node);
  p->enter([&] { stage->setTextInputFocus(nullptr, true); });
  EXPECT_EQ(stage->textFocus, nullptr);
  EXPECT_EQ(stage->focus, nullptr);
}

// The platform text input as the display list drives it: what it was told, in order.
class RecordingTextInput : public coreplayer::PlatformTextInput {
 public:
  bool secondState() const override { return true; }
  void setInputSwitch(bool on) override { log += on ? "on;" : "off;"; }
  void start() override { log += "start;"; }
  void clear(int32_t) override { log += "clear;"; }
  std::string log;
};

// The main display list reads its text questions from the node's field: a read-only field stays out of the
// tab order, an input field starts the platform's text editing and keeps its input switched on, a
// read-only one gets the focus without either.
TEST_F(TextFieldMovieTest, TheFieldsOwnFlagsDecideTabOrderAndTextInput) {
  coreplayer::SwfWriter w =
      movie_tags::header(10, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 12, 1);
  // Three fields in a column: input, read-only, input.
  for (uint16_t i = 0; i < 3; i++)
    editText(w, uint16_t(2 + i), 1600, 400, kHasText | (i == 1 ? kReadOnly : 0), 0, 0, "field", "");
  for (uint16_t i = 0; i < 3; i++) movie_tags::place(w, uint16_t(2 + i), uint16_t(1 + i), 0, i * 600);
  movie_tags::showFrame(w);
  movie_tags::end(w);
  load(movie_tags::finish(w), 97);
  runFor(10, 1);
  RichEdit* fields[3] = {fieldAtDepth(1), fieldAtDepth(2), fieldAtDepth(3)};
  for (RichEdit* f : fields) ASSERT_NE(f, nullptr);
  std::vector<coreplayer::SObject*> order;
  p->enter([&] {
    for (const coreplayer::TabEntry& e : stage->buildTabList()) order.push_back(e.node);
  });
  EXPECT_EQ(order, (std::vector<coreplayer::SObject*>{fields[0]->node, fields[2]->node}));

  RecordingTextInput input;
  stage->textInput = &input;
  const struct {
    int field;
    bool changedOld;  // the answer: the old or the new field is not editable
    const char* told;
  } steps[] = {
      {0, false, "on;start;"},
      {1, true, "on;off;"},
      {2, true, "on;start;"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.field);
    input.log.clear();
    bool answer = false;
    p->enter([&] { answer = stage->setTextInputFocus(fields[step.field]->node, true); });
    EXPECT_EQ(stage->textFocus, fields[step.field]->node);
    EXPECT_EQ(answer, step.changedOld);
    EXPECT_EQ(input.log, step.told);
  }
  stage->textInput = nullptr;
}

}  // namespace
}  // namespace textclassic::testing

namespace textclassic::testing {
namespace {

// A DefineEditText without a font: its text is measured in the device's font (Times New Roman, which the
// platform's font stand-in serves with DejaVu Serif) through the text engine's face of it.
TEST_F(TextFieldMovieTest, ADeviceFontFieldWrapsWithTheEnginesAdvances) {
  if (!host::cg::Font::systemFont()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  coreplayer::SwfWriter w =
      movie_tags::header(10, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 12, 1);
  const std::string text =
      "The quick brown fox jumps over the lazy dog\rPack my box with five dozen liquor jugs";
  editText(w, 2, 3200, 3000, kHasText | kWordWrap | kMultiline | kReadOnly, 0, 0, text);
  movie_tags::place(w, 2, 1, 0, 0);
  playOneFrame(w);
  RichEdit* field = fieldAtDepth(1);
  ASSERT_NE(field, nullptr);
  EXPECT_FALSE(field->embedFonts());
  auto* device = dynamic_cast<CGTextDevice*>(field->device.get());
  ASSERT_NE(device, nullptr);
  const std::vector<std::string> lines = lineTexts(*field);
  ASSERT_GE(lines.size(), 4u);  // both paragraphs wrap
  EXPECT_EQ(lines[0].rfind("The quick", 0), 0u);
  const int32_t width = field->textWidth();
  EXPECT_GT(width, 100);
  EXPECT_LE(width, field->viewRect.xmax - field->viewRect.xmin);  // device pixels of the scaled stage
  // The first line's width from the engine's face, as the device adds it up.
  device->begin();
  device->selectFormat(&field->charFormat, 10);
  fontengine::FontFace* face = device->engineFont();
  ASSERT_NE(face, nullptr);
  std::u16string first(lines[0].begin(), lines[0].end());
  while (!first.empty() && first.back() == u' ') first.pop_back();
  fontengine::EngineError status = 0;
  const double scale = device->pointSize() / fontengine::FontFace::unitsPerEm(&status, face);
  double pen = 0;
  for (char16_t c : first) {
    const double a = scale * fontengine::FontFace::advanceWidth(
                                 &status, face, fontengine::FontFace::glyphIndex(&status, face, c));
    pen += c == u' ' ? std::ceil(pen + std::round(a)) - pen : a;
  }
  EXPECT_EQ(device->measureDeviceText(reinterpret_cast<const uint16_t*>(first.data()),
                                      static_cast<int32_t>(first.size()), 10, nullptr),
            static_cast<int32_t>(pen));
  device->end();
}

// A device-font field (no border, so no background of its own) over a shape: its text is drawn after the
// shape's edges have been painted, so that it lies above them, in the field's colour, where its box puts it.
// Regenerate the golden image as the file's first comment says.
TEST_F(TextFieldMovieTest, ADeviceFontFieldIsDrawnAboveTheShapesBeneathIt) {
  if (!host::cg::Font::systemFont()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  coreplayer::SwfWriter w =
      movie_tags::header(10, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 12, 1);
  movie_tags::backgroundColour(w, 0xFFFFFF);
  movie_tags::rectangle(w, 1, 2000, 1200, 0x80C0FF);
  editText(w, 2, 3200, 2400, kHasText | kWordWrap | kMultiline | kReadOnly | kHasColor, 0, 0,
           "The quick brown fox jumps over the lazy dog\rPack my box", "", 0xFFC00000);
  movie_tags::place(w, 1, 1, 400, 400);
  movie_tags::place(w, 2, 2, 200, 200);
  playOneFrame(w);
  ASSERT_FALSE(p->quitRequested);
  RichEdit* field = fieldAtDepth(2);
  ASSERT_NE(field, nullptr);
  ASSERT_FALSE(field->embedFonts());
  EXPECT_GE(field->lineCount(), 3);

  const std::vector<uint32_t> shown = pixels();
  // Text pixels of the field's red lie over the blue rectangle, and none lie outside the field's box.
  int32_t redOverShape = 0, redOutside = 0;
  for (int32_t y = 0; y < canvas.height(); y++) {
    for (int32_t x = 0; x < canvas.width(); x++) {
      const uint32_t c = shown[static_cast<size_t>(y) * canvas.width() + x];
      const bool reddish = (c >> 16 & 0xFF) > 0x80 && (c >> 8 & 0xFF) < 0x60 && (c & 0xFF) < 0x60;
      if (!reddish) continue;
      if (x >= 10 && x < 170 && y >= 10 && y < 130)
        redOverShape += x >= 20 && x < 120 && y >= 20 && y < 80;
      else
        redOutside++;
    }
  }
  EXPECT_GT(redOverShape, 20);
  EXPECT_EQ(redOutside, 0);
  coreplayer::PngImage got{canvas.width(), canvas.height(), shown};
  coreplayer::expectMatchesGolden(
      std::string(TARRO_SOURCE_DIR) + "/tests/text/classic/golden/device_font_field.png", got);
}

// The game's short texts in one of its eleven languages (game/movie/texts.tsv), the first `rows` of that
// language's column, one a line.
std::string gameTexts(const std::string& language, size_t rows) {
  std::ifstream file(TARRO_SOURCE_DIR "/game/movie/texts.tsv");
  std::vector<std::string> header;
  std::string out;
  size_t taken = 0;
  for (std::string line; std::getline(file, line) && taken < rows;) {
    const bool isHeader = line.rfind("# key\t", 0) == 0;
    if (line.empty() || (line[0] == '#' && !isHeader)) continue;
    std::vector<std::string> cells;
    std::stringstream row(isHeader ? line.substr(2) : line);
    for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
    if (isHeader) {
      header = cells;
      continue;
    }
    const auto column = std::find(header.begin(), header.end(), language);
    const auto at = static_cast<size_t>(column - header.begin());
    if (column == header.end() || at >= cells.size()) continue;
    out += (taken++ ? "\r" : "") + cells[at];
  }
  return out;
}

class DeviceFontLanguages : public TextFieldMovieTest, public ::testing::WithParamInterface<const char*> {};

// A device-font field (the default face, which has no Chinese, Japanese or Korean) showing the game's texts
// in one of its languages: every character is drawn from the face or a fallback face, never as the
// missing-glyph box, and the picture is the language's golden image. Regenerate them as the file's first
// comment says.
TEST_P(DeviceFontLanguages, AFieldShowsTheGamesTextsInRealGlyphs) {
  if (!host::cg::Font::systemFont()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  const std::string language = GetParam();
  const std::string text = gameTexts(language, 4);
  ASSERT_FALSE(text.empty()) << language;
  coreplayer::SwfWriter w =
      movie_tags::header(10, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 12, 1);
  movie_tags::backgroundColour(w, 0xFFFFFF);
  editText(w, 2, 3600, 2200, kHasText | kMultiline | kReadOnly | kHasColor, 0, 0, text, "", 0xFF202020);
  movie_tags::place(w, 2, 1, 100, 100);
  playOneFrame(w);
  ASSERT_FALSE(p->quitRequested);
  RichEdit* field = fieldAtDepth(1);
  ASSERT_NE(field, nullptr);
  ASSERT_FALSE(field->embedFonts());
  EXPECT_EQ(field->lineCount(), 4);
  coreplayer::PngImage got{canvas.width(), canvas.height(), pixels()};
  coreplayer::expectMatchesGolden(
      std::string(TARRO_SOURCE_DIR) + "/tests/text/classic/golden/device_font_" + language + ".png", got);
}

INSTANTIATE_TEST_SUITE_P(GameLanguages, DeviceFontLanguages,
                         ::testing::Values("en", "de", "fr", "es", "it", "ru", "pt", "tr", "ja", "zh", "ko"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

// Static text (DefineText) in a font with font info (DefineFont whose glyphs are squares, DefineFontInfo with
// its name, flags and codes): a font the platform has by its name, marked Shift-JIS and nothing else, is
// drawn by the platform's fonts in the text's colour; one with other flags, or a name the platform does not
// have, falls back to its square outlines, for good. Regenerate the golden image as the file's first comment
// says.
TEST_F(TextFieldMovieTest, StaticTextInADeviceFontIsDrawnByThePlatformsFonts) {
  if (!host::cg::Font::withName("DejaVu Sans")) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  const std::string codes = "Devic tx";
  const std::string text = "Device text";
  coreplayer::SwfWriter w =
      movie_tags::header(10, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 12, 1);
  movie_tags::backgroundColour(w, 0xFFFFFF);
  const struct {
    const char* name;
    uint8_t flags;
    bool byPlatform;
  } fonts[] = {
      {"DejaVu Sans", 0x10, true},        // a device font may stand for it: the platform draws it
      {"DejaVu Sans", 0x30, false},       // small text too: outlines
      {"Nonexistent Face", 0x10, false},  // a name the platform does not have: outlines
  };
  constexpr int32_t kRow = 900;  // twips between the texts' baselines
  for (uint16_t i = 0; i < 3; i++) {
    tarro::testing::infoFontTags(w, uint16_t(10 + i), fonts[i].name, fonts[i].flags, codes);
    tarro::testing::staticTextTag(w, uint16_t(20 + i), uint16_t(10 + i), codes, text, 0x2040C0);
    movie_tags::place(w, uint16_t(20 + i), uint16_t(1 + i), 200, 600 + i * kRow);
  }
  playOneFrame(w);
  ASSERT_FALSE(p->quitRequested);
  const std::vector<uint32_t> shown = pixels();
  // The pixels of the band of one text (45 rows of the canvas from its row's top).
  auto band = [&](int i) {
    const size_t rowPixels = size_t(canvas.width()), top = size_t(i) * 45;
    return std::vector<uint32_t>(shown.begin() + top * rowPixels, shown.begin() + (top + 45) * rowPixels);
  };
  auto blue = [](uint32_t c) { return (c & 0xFF) > 0x90 && (c >> 16 & 0xFF) < 0x60; };
  std::vector<std::vector<uint32_t>> bands;
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(fonts[i].name + std::string(fonts[i].byPlatform ? " drawn by the platform" : " outlines"));
    coreplayer::SObject* node = childAt(root()->displayNode, 1 + i);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(
        node->character()->kindData.text.deviceTextState,
        uint32_t(fonts[i].byPlatform ? coreplayer::kDeviceFontUsable : coreplayer::kDeviceFontUnusable));
    bands.push_back(band(i));
    const auto inColour = std::count_if(bands.back().begin(), bands.back().end(), blue);
    EXPECT_GT(inColour, 100) << "the text shows in its colour";
  }
  // The two fallbacks draw the same squares; the platform's letters are not squares.
  EXPECT_EQ(bands[1], bands[2]);
  EXPECT_NE(bands[0], bands[1]);
  // Squares of 800 of 1024 em units at 24 pixels fill most of each glyph's cell; letters do not.
  const auto filled = [&](const std::vector<uint32_t>& b) { return std::count_if(b.begin(), b.end(), blue); };
  EXPECT_LT(filled(bands[0]) * 2, filled(bands[1]));

  coreplayer::PngImage got{canvas.width(), canvas.height(), shown};
  coreplayer::expectMatchesGolden(
      std::string(TARRO_SOURCE_DIR) + "/tests/text/classic/golden/device_font_static_text.png", got);
}

// A device-font field is drawn into a canvas of its own, which the raster composites where the field lies in
// the display list: a shape placed above the field covers its text. The field (its font named by the movie's
// DejaVu DefineFont3, without outlines) is bordered, autosized and bound to "caption": a text of the same
// width keeps the canvas, a longer one makes a new canvas of the new size, both through the view's canvas
// factory.
TEST_F(TextFieldMovieTest, ADeviceFontFieldKeepsItsCacheCanvasWhileItsSizeStays) {
  if (!host::cg::Font::systemFont()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  tarro::testing::FontSpec font = tarro::testing::dejavuFont(u"0123456789", true, "DejaVu Sans");
  if (font.glyphs.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  coreplayer::MemoryCanvasFactory views;
  stage->canvasFactory = &views;
  coreplayer::SwfWriter w =
      movie_tags::header(10, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 12, 1);
  movie_tags::backgroundColour(w, 0xFFFFFF);
  std::vector<uint8_t> fontTag = tarro::testing::fontTag(1, font);
  w.writeBytes(fontTag.data(), int64_t(fontTag.size()));
  editText(w, 2, 400, 400, kHasFont | kHasText | kReadOnly | kHasColor | kBorder | kAutoSize, 1, 360, "1234",
           "caption", 0xFFC00000);
  movie_tags::rectangle(w, 3, 400, 1200, 0x2040FF);
  movie_tags::place(w, 2, 1, 400, 400);
  movie_tags::place(w, 3, 2, 800, 200);
  playOneFrame(w);
  ASSERT_FALSE(p->quitRequested);
  RichEdit* field = fieldAtDepth(1);
  ASSERT_NE(field, nullptr);
  ASSERT_FALSE(field->embedFonts());

  // The canvas covers the box, one pixel more to the right and below.
  auto boxPixels = [&] { return field->textToDevice.transformRect(field->bounds()); };
  coreplayer::Canvas* first = field->cacheCanvas();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(views.created, 1);
  EXPECT_EQ(first->width(), boxPixels().width() + 1);
  EXPECT_EQ(first->height(), boxPixels().height() + 1);
  // Red text left of the shape; the shape's own colour all over it.
  const coreplayer::SRECT box = boxPixels();
  int32_t red = 0, notShape = 0;
  for (int32_t y = box.ymin + 1; y < box.ymax - 1; y++) {
    for (int32_t x = box.xmin + 1; x < box.xmax - 1; x++) {
      const uint32_t c = pixel(x, y);
      if (x >= 40 && x < 60 && y >= 10 && y < 70)
        notShape += c != 0xFF2040FFu;
      else
        red += (c >> 16 & 0xFF) > 0x80 && (c >> 8 & 0xFF) < 0x60 && (c & 0xFF) < 0x60;
    }
  }
  EXPECT_GT(red, 10);
  EXPECT_EQ(notShape, 0);

  auto setCaption = [&](const char* text) {
    p->enter([&] {
      p->legacyBridge()->setVariableString(root()->legacyObject, "caption", text);
      EXPECT_TRUE(p->markBoundVariableChanged("_level0/:caption"));
    });
    runFor(200, 10);
  };
  // Digits have one advance: the box keeps its size and the field its canvas.
  setCaption("5678");
  EXPECT_EQ(field->currentText(), "5678");
  EXPECT_EQ(field->cacheCanvas(), first);
  EXPECT_EQ(views.created, 1);
  // A longer text widens the box: a new canvas of the new size.
  const int32_t before = box.width();
  setCaption("12345678");
  EXPECT_GT(boxPixels().width(), before);
  EXPECT_EQ(views.created, 2);
  ASSERT_NE(field->cacheCanvas(), nullptr);
  EXPECT_EQ(field->cacheCanvas()->width(), boxPixels().width() + 1);
  // The field's end lets the canvas go.
  p->enter([&] { field->releaseRenderCache(); });
  EXPECT_EQ(field->cacheCanvas(), nullptr);
}

// A device-font field in a sprite: moving and scaling the sprite between frames reaches the field's text
// matrix at its next query, before any frame is drawn; the frame drawn afterwards finds the matrix as the
// query left it, so that it neither re-measures nor re-breaks the text.
TEST_F(TextFieldMovieTest, AQueryAfterTheParentMovedSeesTheParentsNewMatrix) {
  if (!host::cg::Font::systemFont()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  coreplayer::SwfWriter w =
      movie_tags::header(10, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 12, 1);
  editText(w, 2, 2400, 1200, kHasText | kWordWrap | kMultiline | kReadOnly, 0, 0, "Hello device text");
  coreplayer::SwfWriter inner;
  movie_tags::place(inner, 2, 1, 0, 0);
  movie_tags::showFrame(inner);
  movie_tags::sprite(w, 3, 1, inner);
  movie_tags::place(w, 3, 1, 200, 200);
  playOneFrame(w);
  coreplayer::SObject* parent = childAt(root()->displayNode, 1);
  ASSERT_NE(parent, nullptr);
  coreplayer::SObject* node = childAt(parent, 1);
  ASSERT_NE(node, nullptr);
  auto* field = dynamic_cast<RichEdit*>(node->editText());
  ASSERT_NE(field, nullptr);
  const coreplayer::MATRIX drawn = field->textToDevice;
  const coreplayer::SRECT drawnView = field->viewRect;
  EXPECT_EQ(drawn.tx, node->deviceTransformChain(true).tx) << "the frame drew under the node's chain";

  p->enter([&] {
    coreplayer::MATRIX m = parent->matrix();
    m.tx += 1000;
    m.setA(m.getA() * 2);
    m.setD(m.getD() * 2);
    parent->setMatrix(m);
    EXPECT_TRUE(field->updateTextMatrix()) << "the query sees the move";
  });
  const coreplayer::MATRIX moved = field->textToDevice;
  const coreplayer::MATRIX chain = node->deviceTransformChain(true);
  EXPECT_EQ(moved.tx, chain.tx);
  EXPECT_EQ(moved.a, chain.a);
  EXPECT_GT(moved.tx, drawn.tx);
  EXPECT_NEAR(moved.getA(), 2 * drawn.getA(), 1e-3);
  EXPECT_GT(field->viewRect.width(), drawnView.width()) << "a device-font view rectangle is in device space";
  EXPECT_FALSE(field->updateTextMatrix()) << "a second query finds nothing changed";
  runFor(200, 10);
  EXPECT_FALSE(field->updateTextMatrix()) << "the frame drew under the matrix the query took";
  EXPECT_EQ(field->textToDevice.tx, moved.tx);
}

// A seek that replaces the focused bound field with another character at its depth under the same variable
// name: the new field takes over the old one's selection and scroll and becomes the focus; the unfocused
// field re-created beside it under another variable takes over nothing.
// The legacy handler events of a legacy movie's input field: "onScroller" once however often the scroll
// state changes, "onChanged" for a confirmed composition. The player has no queue for a text field's
// handlers yet, so the field's host records what it queues.
TEST_F(TextFieldMovieTest, ALegacyFieldQueuesItsScrollerEventOnceAndItsChangedEventOnAConfirmation) {
  coreplayer::SwfWriter w =
      movie_tags::header(6, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 12, 1);
  std::string many;
  for (int i = 0; i < 30; i++) many += "line\r";
  editText(w, 2, 1600, 700, kHasText | kMultiline, 0, 0, many, "v");
  movie_tags::place(w, 2, 1, 0, 0);
  movie_tags::showFrame(w);
  movie_tags::end(w);
  load(movie_tags::finish(w), 97);
  runFor(10, 1);
  RichEdit* field = fieldAtDepth(1);
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(field->isLegacyEditText());
  ASSERT_GE(field->maxScrollV(), 3);
  struct QueueHost : TextHost {
    std::vector<int32_t> queued;
    void queueLegacyEvent(RichEdit*, int32_t event) override { queued.push_back(event); }
  } host;
  TextHost* const playerHost = field->host;
  field->host = &host;
  p->enter([&] {
    for (int32_t v : {1, 2, 3}) {
      field->setScrollV(v);
      field->node->setDirty(coreplayer::SObject::kChanged);
    }
    field->setSelection(0, 0);
    field->updateComposition(u"ab", 2, 2);
    field->confirmComposition(u"ab");
  });
  field->host = playerHost;
  EXPECT_EQ(host.queued, (std::vector<int32_t>{TextHost::kLegacyScroller, TextHost::kLegacyChanged}));
  EXPECT_EQ(field->currentText().substr(0, 6), "abline");
}

// A legacy movie's HTML field with an image of an exported symbol: the symbol is placed under the field at
// the first free depth with its own size read back, beside the text, and masked by the reserved sprite at
// that depth + 10000 named "clipper-o-Depth" and the depth.
TEST_F(TextFieldMovieTest, ALegacyImageIsTheExportedSymbolMaskedByItsClipperSprite) {
  coreplayer::SwfWriter w =
      movie_tags::header(8, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 12, 1);
  movie_tags::rectangle(w, 3, 600, 400, 0xFF0000);
  coreplayer::SwfWriter inner;
  movie_tags::place(inner, 3, 1, 0, 0);
  movie_tags::showFrame(inner);
  movie_tags::sprite(w, 4, 1, inner);
  w.beginTag(56, true);  // ExportAssets: sprite 4 as "pic"
  w.writeU16(1);
  w.writeU16(4);
  movie_tags::string(w, "pic");
  w.endTag();
  editText(w, 2, 3200, 2000, kHasText | kHtml | kWordWrap | kMultiline | kReadOnly, 0, 0,
           "<img src=\"pic\" id=\"p\">one two three four five six seven eight nine ten eleven twelve");
  movie_tags::place(w, 2, 1, 0, 0);
  playOneFrame(w);
  RichEdit* field = fieldAtDepth(1);
  ASSERT_NE(field, nullptr);
  ASSERT_EQ(field->images.size(), 1u);
  const RichEdit::ImageTag& image = field->images[0];
  ASSERT_NE(image.content, nullptr);
  EXPECT_EQ(image.content->parent(), field->node);
  EXPECT_EQ(image.content->depth, 0);
  ASSERT_NE(image.content->character(), nullptr);
  EXPECT_EQ(image.content->character()->id, 4);
  EXPECT_EQ(image.width, 30) << "read back from the symbol";
  EXPECT_EQ(image.height, 20);
  EXPECT_EQ(field->imageMarginOf(1).left, (30 + 16) * 20) << "the text flows around it";
  ASSERT_NE(image.clip, nullptr);
  EXPECT_EQ(image.clip->depth, 10000);
  EXPECT_EQ(image.clip->name(), p->internName("clipper-o-Depth0"));
  EXPECT_EQ(image.content->maskPartner(), image.clip);
  EXPECT_EQ(p->getClipNumberProperty(image.content, 0), 8) << "_x: hspace";
  // Deleting the placeholder removes both nodes.
  p->enter([&] {
    field->setSelection(0, 1);
    field->replaceSelection(u"", false);
  });
  EXPECT_TRUE(field->images.empty());
  EXPECT_EQ(field->node->firstChild(), nullptr);
}

TEST_F(TextFieldMovieTest, ASeekThatRecreatesTheFocusedBoundFieldKeepsItsSelectionScrollAndFocus) {
  if (!host::cg::Font::systemFont()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  coreplayer::SwfWriter w =
      movie_tags::header(6, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 12, 2);
  const std::string text = "one two three four five six seven eight nine ten eleven twelve thirteen";
  const uint32_t look = kWordWrap | kMultiline;
  editText(w, 2, 1600, 700, look | kHasText, 0, 0, text, "v");
  editText(w, 3, 1600, 700, look, 0, 0, "", "V");  // the same variable, its name in another case
  editText(w, 4, 1600, 700, look | kHasText, 0, 0, text, "w");
  editText(w, 5, 1600, 700, look, 0, 0, "", "w");
  movie_tags::place(w, 2, 1, 0, 0);
  movie_tags::place(w, 4, 2, 0, 2000);
  movie_tags::showFrame(w);
  movie_tags::remove(w, 1);
  movie_tags::remove(w, 2);
  movie_tags::place(w, 3, 1, 0, 0);
  movie_tags::place(w, 5, 2, 0, 2000);
  w.beginTag(12, false);  // DoAction: stop
  w.writeByte(0x07);
  w.writeByte(0x00);
  w.endTag();
  movie_tags::showFrame(w);
  movie_tags::end(w);
  load(movie_tags::finish(w), 97);
  runFor(10, 1);
  RichEdit* focused = fieldAtDepth(1);
  RichEdit* other = fieldAtDepth(2);
  ASSERT_NE(focused, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_GE(focused->maxScrollV(), 3);
  p->enter([&] {
    stage->setTextInputFocus(focused->node, false);
    focused->setSelection(2, 5);
    focused->setScrollV(2);
    other->setSelection(1, 3);
    other->setScrollV(1);
  });
  runFor(100, 10);
  RichEdit* recreated = fieldAtDepth(1);
  RichEdit* beside = fieldAtDepth(2);
  ASSERT_NE(recreated, nullptr);
  ASSERT_NE(beside, nullptr);
  ASSERT_EQ(recreated->node->character()->id, 3)
      << "frame 2 placed the other character, frame " << root()->currentFrame;
  EXPECT_EQ(recreated->currentText(), text) << "from the variable";
  EXPECT_EQ(recreated->selectionStart, 2);
  EXPECT_EQ(recreated->selectionEnd, 5);
  EXPECT_EQ(recreated->scrollV, 2);
  EXPECT_EQ(stage->textFocus, recreated->node);
  EXPECT_EQ(stage->focus, recreated->node);
  EXPECT_EQ(beside->selectionStart, 0);
  EXPECT_EQ(beside->selectionEnd, 0);
  EXPECT_EQ(beside->scrollV, 0);
}

}  // namespace
}  // namespace textclassic::testing

namespace textclassic::testing {
namespace {

// A text-engine line played back from a list of glyphs of one face (a stand-in for the engine's line).
class DeviceGlyphLine final : public TextLineSource {
 public:
  coreplayer::SRECT inkBounds() const override { return ink; }
  coreplayer::SRECT logicalBounds() const override { return ink; }
  bool renderingModeFlag() const override { return false; }
  bool unifiedGlyphDrawing() const override { return false; }
  int32_t deviceGlyphCount() const override { return int32_t(glyphs.size()); }
  int32_t embeddedGlyphCount() const override { return 0; }
  int32_t rotation() const override { return 0; }
  void walk(TextLineWalker& w) override {
    const uint32_t style[2] = {0, 0};
    for (size_t i = 0; i < glyphs.size(); i++)
      w.glyph(face, glyphs[i], 20 * 2048, 0xFF000000, style, int32_t(i) * 12 * 2048, 0, 0);
  }
  TextLineFace face;
  std::vector<uint32_t> glyphs;
  coreplayer::SRECT ink{0, 1200, -400, 100};  // twips about the baseline
};

// Device-font glyphs of a line node placed on the stage are set aside by the walk and drawn onto the canvas
// after the raster's flush; a node whose bounds miss the view draws nothing.
TEST_F(TextFieldMovieTest, ATextLineNodeDrawsItsDeviceGlyphsOntoTheCanvas) {
  if (!host::cg::Font::systemFont()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  coreplayer::SwfWriter w =
      movie_tags::header(10, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 12, 1);
  editText(w, 2, 3200, 600, kHasText | kReadOnly, 0, 0, "Hx");
  movie_tags::place(w, 2, 1, 0, 2400);
  playOneFrame(w);
  RichEdit* field = fieldAtDepth(1);
  ASSERT_NE(field, nullptr);
  auto* device = dynamic_cast<CGTextDevice*>(field->device.get());
  ASSERT_NE(device, nullptr);
  device->begin();
  device->selectFormat(&field->charFormat, 10);
  DeviceGlyphLine line;
  line.face = {device->engineFont(), true, false};
  device->end();
  ASSERT_NE(line.face.face, nullptr);
  fontengine::EngineError status = 0;
  for (char16_t c : std::u16string(u"HHH"))
    line.glyphs.push_back(fontengine::FontFace::glyphIndex(&status, line.face.face, c));

  const std::vector<uint32_t> before = pixels();
  TextLineNode* node = TextLineNode::create(p->gc, &line);
  QZgc::GCRoot keep(p->gc, &node, sizeof node);
  p->enter([&] {
    node->depth = 5;
    node->setMatrix(coreplayer::MATRIX::translation(400, 600));
    root()->displayNode->linkChild(node);
    node->setDirty(coreplayer::SObject::kChanged);
  });
  runFor(100, 10);
  EXPECT_TRUE(node->flags & coreplayer::SObject::kDrawn);
  // Ink where the glyphs stand (from 20, 20 pixels), none elsewhere.
  const std::vector<uint32_t> after = pixels();
  size_t inked = 0, elsewhere = 0;
  for (int32_t y = 0; y < canvas.height(); y++) {
    for (int32_t x = 0; x < canvas.width(); x++) {
      const size_t i = size_t(y) * canvas.width() + x;
      if (after[i] == before[i]) continue;
      if (x >= 19 && x <= 82 && y >= 9 && y <= 36)
        inked++;
      else
        elsewhere++;
    }
  }
  EXPECT_GT(inked, 30u);
  EXPECT_EQ(elsewhere, 0u);

  // Moved off the view: nothing is drawn there, and what it showed is gone.
  p->enter([&] {
    node->setMatrix(coreplayer::MATRIX::translation(40000, 600));
    node->setDirty(coreplayer::SObject::kChanged);
  });
  runFor(100, 10);
  EXPECT_EQ(pixels(), before);
  p->enter([&] { root()->displayNode->unlinkChild(node); });
}

}  // namespace
}  // namespace textclassic::testing
