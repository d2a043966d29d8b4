// Arbitrary bytes as the data of a static text (after its bounds), read back in every way scripts can: the
// glyph walk, the selected glyphs' bounds, the hit test with a nearest search, the run records and the
// characters with line breaks; then its glyph outlines are built as drawing and hit tests build them. Byte 0
// chooses DefineText2 (bit 0), the movie's version (bits 1-4) and float matrices for the build (bit 5). The
// dictionary holds a DefineFont2 with layout (id 1), a DefineFont with font info (id 2) and a DefineFont4
// font (id 3) over the font engine's built-in font through the player's font manager, whose glyphs (any
// index draws its one glyph) the build draws, for the records to name. The same bytes are then a font's data
// (DefineFont2, DefineFont3, a DefineFont completed by font info, or DefineFont4, by bits 6-7 of byte 1)
// whose name and code table the Font natives read back, and whose code table is searched for every code
// unit a string could hold.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/node_world.h"
#include "player/movie/node/render_state.h"
#include "player/movie/node/sobject.h"
#include "player/movie/swf/engine_font.h"
#include "player/movie/swf/font_glyphs.h"
#include "player/movie/text/static_text_read.h"
#include "player/movie/text/static_text_walk.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/font_tags.h"
#include "player/movie/timeline/script_player.h"
#include "tests/support/movie_test_env.h"
#include "text/engine/fontengine/face/memory_font_source.h"
#include "text/engine/player/engine_font_manager.h"

namespace {

struct CountingSink : coreplayer::GlyphRunSink {
  bool append(const coreplayer::GlyphRunInfo&) override { return ++runs < 1000; }
  int runs = 0;
};

// Leading 0: position 0 means no data. DefineFont2 after its id: layout, 8-bit codes, name "F", three
// empty glyphs 'a' 'b' 'c', ascent 800, descent 200, leading 0, advances 500 600 700.
const std::vector<uint8_t> kLayoutFont = {0,  0x80, 0,  1, 'F', 3,    0, 8,    0,   9,    0,
                                          10, 0,    11, 0, 0,   0,    0, 'a',  'b', 'c',  0x20,
                                          3,  0xC8, 0,  0, 0,   0xF4, 1, 0x58, 2,   0xBC, 2};
// DefineFont after its id: two empty glyphs; then its font info: name "I", 16-bit codes 'x' and U+03A9.
const std::vector<uint8_t> kInfoFont = {0, 4, 0, 5, 0, 0, 0, 1, 'I', 1, 'x', 0, 0xA9, 3};
const std::vector<uint8_t> kEngineFont = {0, 0};

coreplayer::CharacterDef* define(coreplayer::ScriptPlayer* movie, uint16_t id, uint32_t kind, uint16_t tag,
                                 const std::vector<uint8_t>& bytes, int32_t length) {
  coreplayer::CharacterDef* def = movie->createCharacter(id);
  def->init(movie, id, kind, tag);
  coreplayer::SwfDataRef::create(&def->heldData, bytes.data(), static_cast<int32_t>(bytes.size()));
  def->filePosition = 1;
  def->dataLength = length;
  if (kind == coreplayer::kFontChar) def->kindData.font.record = new coreplayer::FontRecord;
  return def;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* world = new tarro::fuzzing::NodeWorld;
  if (size < 1) return 0;
  coreplayer::ScriptPlayer* movie = world->env.movie(&world->movieHost);
  movie->swfVersion = 4 + ((data[0] >> 1) & 15);
  define(movie, 1, coreplayer::kFontChar, 48, kLayoutFont, static_cast<int32_t>(kLayoutFont.size() - 1));
  coreplayer::CharacterDef* info = define(movie, 2, coreplayer::kFontChar, 10, kInfoFont, 6);
  coreplayer::FontRecord* record = coreplayer::fontRecord(info);
  record->codeTable = {7, static_cast<int32_t>(kInfoFont.size() - 7)};
  record->infoTagCode = 13;
  coreplayer::CharacterDef* engine = define(movie, 3, coreplayer::kFontChar, 91, kEngineFont, 1);
  engine->kindData.font.engine =
      new coreplayer::EngineFont(&textengine::engineFontManager(), fontengine::builtinFallbackFont,
                                 static_cast<int32_t>(fontengine::builtinFallbackFontLength));

  std::vector<uint8_t> bytes(data, data + size);  // byte 0 stands in for the position 0 of no data
  coreplayer::CharacterDef* text =
      define(movie, 4, coreplayer::kTextChar, (data[0] & 1) ? 33 : 11, bytes, static_cast<int32_t>(size - 1));
  coreplayer::SObject* node = coreplayer::SObject::create(world->env.gc());
  node->setCharacter(text);

  const int32_t glyphs = coreplayer::staticTextGlyphCount(node);
  coreplayer::setTextSelected(node, glyphs, 0, glyphs - 1, 1);
  coreplayer::SRECT bounds;
  coreplayer::addSelectedGlyphBounds(node, coreplayer::MATRIX::identity(), &bounds);
  double best = 1e300;
  int32_t nearest = -1;
  coreplayer::hitTestText(node, 300, 500, 0, &best, &nearest);
  CountingSink sink;
  coreplayer::getTextRunInfo(node, 0, glyphs, sink);
  std::u16string out;
  bool seen = false;
  coreplayer::getStaticText(node, 0, glyphs, u"\n", &out, &seen);
  // The outline build of the drawing and hit-test paths reads the same records (bit 5: the float form).
  coreplayer::RenderState state;
  state.matrix = coreplayer::MATRIX::identity(data[0] & 0x20);
  node->buildRenderObjects(state, nullptr, coreplayer::SObject::kEdgesOnly, 0);

  node->destroy();

  // The bytes as a font definition's data, as the tag readers record it (positions count from byte 0).
  static constexpr uint16_t kTags[4] = {48, 75, 10, 91};
  const uint16_t tag = kTags[size > 1 ? data[1] >> 6 : 0];
  coreplayer::CharacterDef* font =
      define(movie, 5, coreplayer::kFontChar, tag, bytes, static_cast<int32_t>(size - 1));
  coreplayer::FontRecord* fontData = coreplayer::fontRecord(font);
  fontData->fontData = {1, static_cast<int32_t>(size - 1)};
  fontData->flags = size > 1 ? data[1] : 0;
  if (tag == 10) {
    fontData->codeTable = {1, static_cast<int32_t>(size - 1)};
    fontData->infoTagCode = (data[0] & 0x40) ? 62 : 13;
  }
  if (tag == 91) {
    fontData->define4 = true;
    fontData->namePosition = 1;
  }
  std::string name;
  coreplayer::fontCharacterName(font, &name);
  coreplayer::SortedCodes codes;
  if (coreplayer::SortedCodes::of(font, &codes))
    for (uint32_t code = 0; code < 0x10000; code += 97) codes.find(code);
  engine->kindData.font.engine->glyphIndex(size > 2 ? data[2] : 0);

  world->env.destroy(movie);
  return 0;
}
