// The text device over embedded fonts: advances by em square and size, the small-text rounding and kerning
// by version, absent characters, the font lookup order, the colour transform and malformed font data.
#include "player/movie/geom/color.h"
#include "player/movie/node/render_context.h"
#include "tests/text/classic/text_fixture.h"

namespace textclassic::testing {
namespace {

using tarro::testing::FontGlyph;
using tarro::testing::FontSpec;
using tarro::testing::squareGlyph;

FontSpec squareFont(const std::string& name, bool define3, std::vector<std::pair<uint16_t, int16_t>> glyphs) {
  FontSpec spec;
  spec.name = name;
  spec.define3 = define3;
  int32_t em = define3 ? 20480 : 1024;
  spec.ascent = static_cast<int16_t>(em * 8 / 10);
  spec.descent = static_cast<int16_t>(em * 2 / 10);
  for (auto [code, advance] : glyphs) spec.glyphs.push_back({code, advance, squareGlyph(em / 2)});
  return spec;
}

int32_t measure(RichEdit* r, const std::u16string& text, uint16_t following = 0) {
  r->device->begin();
  r->device->selectFormat(&r->charFormat, r->swfVersion);
  std::vector<uint16_t> units(text.begin(), text.end());
  int32_t w = r->device->measureRun(units.data(), following, static_cast<int32_t>(units.size()), nullptr, 0);
  r->device->end();
  return w;
}

void draw(RichEdit* r, const std::u16string& text) {
  r->device->begin();
  r->device->selectFormat(&r->charFormat, r->swfVersion);
  std::vector<uint16_t> units(text.begin(), text.end());
  r->device->drawRun(units.data(), 0, static_cast<int32_t>(units.size()), 0xFF000000, 0, 0);
  r->device->end();
}

class TextDeviceTest : public TextTest {};

TEST_F(TextDeviceTest, AdvancesScaleByTheEmSquare) {
  defineFont(movie(), 1, squareFont("Three", true, {{'A', 20480}}));
  defineFont(movie(), 2, squareFont("Two", false, {{'A', 1024}}));
  EXPECT_EQ(measure(embeddedField(10, "Three"), u"A"), 240);
  EXPECT_EQ(measure(embeddedField(10, "Two"), u"A"), 240);
  EXPECT_EQ(measure(embeddedField(10, "Two"), u"AAA"), 720);
  EXPECT_EQ(host.corrupt, 0);
}

TEST_F(TextDeviceTest, LayoutMetricsComeFromTheFont) {
  defineFont(movie(), 1, squareFont("Three", true, {{'A', 20480}}));
  RichEdit* r = embeddedField(10, "Three", 200);
  int32_t ascent, descent, tab;
  r->device->begin();
  r->device->selectFormat(&r->charFormat, 10);
  r->device->fontMetrics(&ascent, &descent, &tab);
  r->device->end();
  EXPECT_EQ(ascent, 160);
  EXPECT_EQ(descent, 40);
  EXPECT_EQ(tab, 100);
  EXPECT_EQ(r->charFormat.tabUnit, 100);  // cached by the format's validation
}

TEST_F(TextDeviceTest, SmallTextRoundsEachGlyphUpToAPixel) {
  FontSpec spec = squareFont("Small", false, {{'A', 230}});
  spec.smallText = true;
  defineFont(movie(), 1, spec);
  EXPECT_EQ(measure(embeddedField(8, "Small", 1024), u"AA"), 480);
  EXPECT_EQ(measure(embeddedField(7, "Small", 1024), u"AA"), 480);  // version 7 rounds too
  EXPECT_EQ(measure(embeddedField(6, "Small", 1024), u"AA"), 460);
}

TEST_F(TextDeviceTest, KerningAndLetterSpacingFromVersionEight) {
  FontSpec spec = squareFont("Kern", false, {{'A', 500}, {'V', 500}});
  spec.kerning = {{'A', 'V', -100}};
  defineFont(movie(), 1, spec);
  for (int32_t version : {7, 8}) {
    RichEdit* r = embeddedField(version, "Kern", 1024);
    r->charFormat.setFlags(ECharFormat::kKerning);
    r->charFormat.letterSpacing = 10;
    EXPECT_EQ(measure(r, u"AV"), version >= 8 ? 920 : 1000) << version;
    // The following character kerns across the run's end.
    EXPECT_EQ(measure(r, u"A", 'V'), version >= 8 ? 410 : 500) << version;
  }
}

TEST_F(TextDeviceTest, AbsentCharactersTakeNoSpaceAndDrawNothing) {
  defineFont(movie(), 1, squareFont("Sparse", true, {{'A', 20480}}));
  RichEdit* r = embeddedField(10, "Sparse");
  EXPECT_EQ(measure(r, u"xAx"), 240);
  draw(r, u"xyz");
  EXPECT_TRUE(r->device->textEdges()->edges.empty());
  draw(r, u"A");
  EXPECT_EQ(r->device->textEdges()->edges.size(), 4u);  // the square's four edges
  EXPECT_EQ(host.corrupt, 0);
}

TEST_F(TextDeviceTest, WithoutAFontNothingIsMeasured) {
  RichEdit* r = embeddedField(10, "Missing");
  EXPECT_EQ(measure(r, u"AB"), 0);
  r->device->begin();
  r->device->selectFormat(&r->charFormat, 10);
  const uint16_t a = 'A';
  EXPECT_TRUE(r->device->glyphIndices(&a, 1).empty());
  r->device->end();
}

TEST_F(TextDeviceTest, LookupOrder) {
  // The exported symbol (through an import alias) wins over the movie's font of the name, which wins over
  // another movie's font.
  coreplayer::CharacterDef* exported =
      defineFont(movie(), 1, squareFont("Face", true, {{'A', 20480}}), false);
  coreplayer::CharacterDef* alias = movie()->createCharacter(2);
  alias->kind = coreplayer::kImportAliasChar;
  alias->setImport(exported);
  movie()->setExport(alias, "Face");
  defineFont(movie(), 3, squareFont("Face", true, {{'A', 40960 / 4}}));
  coreplayer::ScriptPlayer* other = otherMovie();
  defineFont(other, 1, squareFont("Elsewhere", true, {{'A', 20480 / 4}}));
  EXPECT_EQ(measure(embeddedField(10, "Face"), u"A"), 240);
  EXPECT_EQ(measure(embeddedField(10, "Elsewhere"), u"A"), 60);
}

TEST_F(TextDeviceTest, TheMovieFontIsFoundByStyle) {
  FontSpec plain = squareFont("Styled", true, {{'A', 20480}});
  FontSpec bold = squareFont("Styled", true, {{'A', 10240}});
  bold.bold = true;
  defineFont(movie(), 1, plain);
  defineFont(movie(), 2, bold);
  RichEdit* r = embeddedField(10, "Styled");
  EXPECT_EQ(measure(r, u"A"), 240);
  r->charFormat.setFlags(ECharFormat::kBold);
  EXPECT_EQ(measure(r, u"A"), 120);
}

TEST_F(TextDeviceTest, EngineFontsNeverServe) {
  FontSpec spec = squareFont("Engine", true, {{'A', 20480}});
  std::vector<uint8_t> body = tarro::testing::fontBody(1, spec);
  defineFontData(movie(), 1, 91, {body.begin() + 2, body.end()}, spec);
  EXPECT_EQ(measure(embeddedField(10, "Engine"), u"A"), 0);
}

TEST_F(TextDeviceTest, ColorTransformApply) {
  using coreplayer::ColorTransform;
  ColorTransform t;
  t.flags = ColorTransform::kHasMultiply;
  EXPECT_EQ(ColorTransform::apply(t, 0x80123456), 0x80123456u);
  t.redAdd = 300;
  t.updateFlags();
  EXPECT_EQ(ColorTransform::apply(t, 0x80123456), 0x80FF3456u);
  t.redAdd = 0;
  t.redMul = -256;
  t.updateFlags();
  EXPECT_EQ(ColorTransform::apply(t, 0x80123456), 0x80003456u);
  EXPECT_EQ(ColorTransform::apply(ColorTransform{}, 0x01020304), 0x01020304u);
}

// ---- malformed fonts: the corrupt-data path, never a read outside the character's data

TEST_F(TextDeviceTest, ACodeTableOffsetBeyondTheDataIsCorrupt) {
  FontSpec spec = squareFont("Broken", false, {{'A', 1024}});
  std::vector<uint8_t> body = tarro::testing::fontBody(1, spec);
  std::vector<uint8_t> data(body.begin() + 2, body.end());
  // flags, language, name length, name, glyph count, then the offsets: the code-table entry points far out.
  size_t offsets = 3 + spec.name.size() + 2;
  data[offsets + 2] = 0xFF;
  data[offsets + 3] = 0x7F;
  defineFontData(movie(), 1, 48, data, spec);
  EXPECT_EQ(measure(embeddedField(10, "Broken", 1024), u"A"), 0);
  EXPECT_GE(host.corrupt, 1);
}

TEST_F(TextDeviceTest, ANegativeGlyphOffsetStopsTheRun) {
  FontSpec spec = squareFont("Negative", false, {{'A', 1024}, {'B', 1024}});
  spec.wideOffsets = true;
  std::vector<uint8_t> body = tarro::testing::fontBody(1, spec);
  std::vector<uint8_t> data(body.begin() + 2, body.end());
  size_t offsets = 3 + spec.name.size() + 2;
  data[offsets + 4 + 3] = 0x80;  // glyph B's 32-bit offset becomes negative
  defineFontData(movie(), 1, 48, data, spec);
  RichEdit* r = embeddedField(10, "Negative", 1024);
  draw(r, u"AB");
  EXPECT_EQ(r->device->textEdges()->edges.size(), 4u);  // A was drawn, B stopped the run
  EXPECT_EQ(host.corrupt, 1);
}

TEST_F(TextDeviceTest, AnUnparsableShapeStopsTheRun) {
  FontSpec spec = squareFont("Cut", false, {{'A', 1024}});
  std::vector<uint8_t> body = tarro::testing::fontBody(1, spec);
  std::vector<uint8_t> data(body.begin() + 2, body.end());
  // The glyph's shape moves to seven bytes appended to the font, whose edge records run off the data.
  data.insert(data.end(), {0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  size_t offsets = 3 + spec.name.size() + 2;
  auto last = static_cast<uint32_t>(data.size() - 7 - offsets);
  data[offsets] = static_cast<uint8_t>(last);
  data[offsets + 1] = static_cast<uint8_t>(last >> 8);
  defineFontData(movie(), 1, 48, data, spec);
  RichEdit* r = embeddedField(10, "Cut", 1024);
  draw(r, u"A");
  EXPECT_GE(host.corrupt, 1);
}

}  // namespace
}  // namespace textclassic::testing

namespace textclassic::testing {
namespace {

// A field that outlives its movie finds no fonts instead of reading the freed movie.
TEST_F(TextDeviceTest, AFieldOutlivingItsMovieHasNoFonts) {
  coreplayer::ScriptPlayer* other = otherMovie();
  host.movies.clear();
  defineFont(other, 1, squareFont("Gone", true, {{'A', 20480}}));
  RichEdit* r = RichEdit::create(env_.gc(), &host, other, 10, RichEdit::kEmbedFonts);
  keep(r);
  r->charFormat.setFace("Gone", "Gone");
  r->charFormat.setSize(-240);
  EXPECT_EQ(measure(r, u"A"), 240);
  env_.destroy(other);
  EXPECT_EQ(r->movie(), nullptr);
  r->charFormat.invalidateMetrics();
  EXPECT_EQ(measure(r, u"A"), 0);
}

}  // namespace
}  // namespace textclassic::testing

namespace textclassic::testing {
namespace {

TEST_F(TextDeviceTest, FillNodesPerColourThroughTheColourTransform) {
  RichEdit* r = embeddedField(10, "None");
  coreplayer::NodeRenderObjects* list = r->device->textEdges();
  coreplayer::ShapeColor* black = r->device->fillStyleForColor(0xFF000000, list);
  ASSERT_NE(black, nullptr);
  EXPECT_EQ(r->device->fillStyleForColor(0xFF000000, list), black);
  EXPECT_FALSE(black->hasAlpha);
  coreplayer::ShapeColor* glass = r->device->fillStyleForColor(0x7F804020, list);
  EXPECT_NE(glass, black);
  EXPECT_TRUE(glass->hasAlpha);
  EXPECT_EQ(glass->order, black->order + 1);
  EXPECT_EQ(glass->color.red, (0x80 * 0x80) >> 8);  // premultiplied by (alpha + 1) / 256
  // The owner's colour transform comes first: red offset 300 makes any colour's red 255.
  r->colorTransform.redAdd = 300;
  r->colorTransform.updateFlags();
  coreplayer::ShapeColor* red = r->device->fillStyleForColor(0xFF000000, list);
  EXPECT_NE(red, black);
  EXPECT_EQ(red->color.red, 255);
  EXPECT_NE(r->device->selectionEdges(), list);
}

}  // namespace
}  // namespace textclassic::testing
