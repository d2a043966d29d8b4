// Feeds arbitrary bytes to the classic text device as the data of an embedded font: the first byte picks
// the content version (5 to 13), the second the field's options (DefineFont3 or DefineFont2, kerning,
// letter spacing, password, alignment, wordWrap, precise scaling) and the font size, the rest is the font's
// data after its id. A field lays a text out in that font, then its lines' runs are drawn as glyph edges
// and a few queries are asked. Every read must stay inside the font's bytes (a private copy, so the
// sanitizer sees a read past it) and every failure must be the corrupt-data report.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "player/movie/swf/swf_data_ref.h"
#include "player/movie/timeline/font_tags.h"
#include "player/movie/timeline/script_player.h"
#include "tests/support/movie_test_env.h"
#include "text/classic/device/edevice.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/model/text_host.h"

namespace {

using namespace coreplayer;
using textclassic::RichEdit;

struct FuzzTextHost : textclassic::TextHost {
  bool preciseTextScaling() const override { return precise; }
  void reportCorrupt() override { corrupt++; }
  bool precise = false;
  int corrupt = 0;
};

void drawLines(RichEdit* r) {
  r->device->begin();
  for (int32_t i = 0; i < r->lineCount(); i++) {
    textclassic::LineStart start = r->lineRuns(i);
    int32_t at = 0;
    const textclassic::ELine* line = r->line(i);
    for (const textclassic::LineRun& run : *start.runs) {
      std::vector<uint16_t> units;
      for (int32_t k = at; k < at + run.characterCount && k < line->count(); k++)
        units.push_back(line->chars[k].code);
      r->device->selectFormat(&r->charFormats[line->chars[at].charFormat], r->swfVersion);
      uint16_t following =
          at + run.characterCount < line->count() ? line->chars[at + run.characterCount].code : 0;
      r->device->drawRun(units.data(), following, static_cast<int32_t>(units.size()), 0xFF102030, 0, 0);
      at += run.characterCount;
    }
  }
  r->device->end();
}

}  // namespace

// One input in `env`'s collector; the corrupt-data reports it made.
int classicTextFuzzInput(tarro::testing::MovieTestEnv& env, tarro::testing::RecordingHost& movieHost,
                         const uint8_t* data, size_t size) {
  if (size < 2 || size > 1 << 20) return 0;
  const int32_t version = 5 + data[0] % 9;
  const uint8_t options = data[1];
  // The font bytes, with the leading byte that stands for "no data" at position 0.
  std::vector<uint8_t> kept(1, 0);
  kept.insert(kept.end(), data + 2, data + size);

  ScriptPlayer* movie = env.movie(&movieHost);
  CharacterDef* def = movie->createCharacter(1);
  def->kind = kFontChar;
  def->tagCode = (options & 1) ? 75 : 48;
  SwfDataRef::create(&def->heldData, kept.data(), static_cast<int32_t>(kept.size()));
  def->filePosition = 1;
  def->dataLength = static_cast<int32_t>(kept.size() - 1);
  auto* record = new FontRecord;
  record->kerning[uint32_t{'A'} << 16 | 'V'] = -200;
  def->kindData.font.record = record;
  movie->registerFont(def, "F", 0, false);

  FuzzTextHost host;
  host.precise = (options & 0x80) != 0;
  uint32_t flags = RichEdit::kMultiline | RichEdit::kEmbedFonts |
                   ((options & 0x40) ? RichEdit::kWordWrap : 0) |
                   ((options & 0x08) ? RichEdit::kPassword : 0);
  RichEdit* r = RichEdit::create(env.gc(), &host, movie, version, flags);
  r->charFormat.setFace("F", "F");
  r->charFormat.setSize(-(20 + 20 * (data[0] >> 4)));
  if (options & 2) r->charFormat.setFlags(textclassic::ECharFormat::kKerning);
  if (options & 4) r->charFormat.letterSpacing = 40;
  r->paraFormat.align = (options >> 4) & 3;
  r->setBounds({0, 2000, 0, 1000});
  r->updateTextMatrix(MATRIX::scale(3276, 3276));
  r->setText("AVA  fox\tjumps-over\xE2\x80\x94 the\r\xE4\xB8\x80\xE3\x80\x82 dog\nlast");
  drawLines(r);
  r->textWidth();
  r->textHeight();
  r->maxScrollV();
  r->maxScrollH();
  r->getCharBoundaries(3, false);
  r->charIndexAtPoint(10, 5);
  r->charIndexNearestPoint(50, 30);

  env.destroy(movie);
  return host.corrupt;
}

#ifndef CLASSIC_TEXT_FUZZ_NO_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tarro::testing::RecordingHost movieHost;
  static tarro::testing::MovieTestEnv env;
  classicTextFuzzInput(env, movieHost, data, size);
  // The input's field is collected memory: a full collection runs its finaliser before the next input, so
  // what the field allocated is not left for the leak check.
  env.gc()->collect();
  return 0;
}
#endif
