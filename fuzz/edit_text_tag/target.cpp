// Feeds arbitrary bytes to a classic text field's construction as the data of its DefineEditText tag and of
// the DefineFont3 font it names: the first byte picks the content version (5 to 13), the second where the
// rest is cut into the tag's data (from its flags on) and the font's data (after its id). The field reads
// its settings, its default format from the tag and the font, and its initial text; every read must stay
// inside the private copies (so the sanitizer sees a read past them) and damage only reports corrupt data.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "player/movie/node/sobject.h"
#include "player/movie/swf/swf_data_ref.h"
#include "player/movie/timeline/font_tags.h"
#include "player/movie/timeline/script_player.h"
#include "tests/support/movie_test_env.h"
#include "text/classic/device/edevice.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/model/text_host.h"

namespace {

struct CountingHost : textclassic::TextHost {
  void reportCorrupt() override { corrupt++; }
  int corrupt = 0;
};

}  // namespace

// One input in `env`'s collector; the corrupt-data reports it made.
int editTextTagFuzzInput(tarro::testing::MovieTestEnv& env, tarro::testing::RecordingHost& movieHost,
                         const uint8_t* data, size_t size) {
  using namespace coreplayer;
  using textclassic::RichEdit;
  if (size < 2 || size > 1 << 16) return 0;
  const int32_t version = 5 + data[0] % 9;
  const size_t rest = size - 2;
  const size_t cut = rest * data[1] / 255;
  // Each body with the leading byte that stands for "no data" at position 0.
  std::vector<uint8_t> tag(1, 0), font(1, 0);
  tag.insert(tag.end(), data + 2, data + 2 + cut);
  font.insert(font.end(), data + 2 + cut, data + size);

  ScriptPlayer* movie = env.movie(&movieHost);
  CharacterDef* fontDef = movie->createCharacter(1);
  fontDef->kind = kFontChar;
  fontDef->tagCode = 75;
  SwfDataRef::create(&fontDef->heldData, font.data(), static_cast<int32_t>(font.size()));
  fontDef->filePosition = 1;
  fontDef->dataLength = static_cast<int32_t>(font.size() - 1);
  fontDef->kindData.font.record = new FontRecord;
  CharacterDef* def = movie->createCharacter(2);
  def->kind = kEditTextChar;
  def->tagCode = 37;
  def->bounds = {0, 2000, 0, 1000};
  SwfDataRef::create(&def->heldData, tag.data(), static_cast<int32_t>(tag.size()));
  def->filePosition = 1;
  def->dataLength = static_cast<int32_t>(tag.size() - 1);

  CountingHost host;
  SObject* node = SObject::create(env.gc());
  node->setCharacter(def);
  RichEdit* r = RichEdit::create(env.gc(), &host, movie, version, 0);
  r->initFromNode(node);
  r->updateTextMatrix(MATRIX::scale(3276, 3276));
  r->takeValue = true;
  r->refreshFromVariable();
  textclassic::ECharFormat cf;
  textclassic::EParaFormat pf;
  r->defaultFormatFromTag(&cf, &pf);
  r->bounds();
  r->textWidth();
  r->clearNodeLink();
  node->setCharacter(nullptr);
  env.destroy(movie);
  return host.corrupt;
}

#ifndef EDIT_TEXT_TAG_FUZZ_NO_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tarro::testing::RecordingHost movieHost;
  static tarro::testing::MovieTestEnv env;
  editTextTagFuzzInput(env, movieHost, data, size);
  // The input's node and field are collected memory: a full collection runs their finalisers before the
  // leak check.
  env.gc()->collect();
  return 0;
}
#endif
