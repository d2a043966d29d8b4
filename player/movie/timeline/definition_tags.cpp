// Definition tags: each reads its id, creates the definition (the first of an id wins; a later one is
// skipped unread), fills the header fields its tag makes cheap to read and records where the rest of its
// data lies. The tags that add to an existing definition (button sounds and colour transforms, text
// settings, scaling grids, video frames, init actions) fill only what is still empty.
#include "player/movie/timeline/definition_tags.h"

#include "player/movie/timeline/script_player.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

// Records the rest of the tag, from the parser position, as the definition's data.
void takeData(ScriptThread* t, CharacterDef* def, int32_t position) {
  SwfBitParser& p = t->parser;
  if (p.end < position) {
    p.error = true;
    return;
  }
  def->filePosition = position + t->dataOffset;
  def->dataLength = p.end - position;
}

DataRange restOfTag(ScriptThread* t) {
  SwfBitParser& p = t->parser;
  if (p.end < p.position) {
    p.error = true;
    return {};
  }
  return {p.position + t->dataOffset, p.end - p.position};
}

CharacterDef* create(ScriptThread* t, uint32_t kind, uint16_t code) {
  uint16_t id = t->parser.readU16();
  CharacterDef* def = t->rootMovie ? t->rootMovie->createCharacter(id) : nullptr;
  if (!def) return nullptr;
  def->kind = kind;
  def->tagCode = code;
  return def;
}

CharacterDef* lookUp(ScriptThread* t) {
  uint16_t id = t->parser.readU16();
  return t->rootMovie ? t->rootMovie->findCharacter(id) : nullptr;
}

}  // namespace

void readShape(ScriptThread* t, int code) {
  CharacterDef* def = create(t, kShapeChar, static_cast<uint16_t>(code));
  if (!def) return;
  t->parser.readRect(&def->bounds);
  def->renderBounds = def->bounds;
  if (code == 83) {
    t->parser.readRect(&def->renderBounds);
    def->kindData.shape.flags = t->parser.readByte();
  }
  takeData(t, def, t->parser.position);
}

void readMorphShape(ScriptThread* t, int code) {
  CharacterDef* def = create(t, kMorphShapeChar, static_cast<uint16_t>(code));
  if (!def) return;
  auto& morph = def->kindData.morph;
  t->parser.readRect(&def->bounds);
  t->parser.readRect(&morph.endBounds);
  def->renderBounds = def->bounds;
  morph.endRenderBounds = morph.endBounds;
  if (code == 84) {
    t->parser.readRect(&def->renderBounds);
    t->parser.readRect(&morph.endRenderBounds);
    morph.flags = t->parser.readByte();
  }
  takeData(t, def, t->parser.position);
}

void readBitmap(ScriptThread* t, int code) {
  // The tag code stays 0: the image reader reads the header again from the data, which starts at the long
  // tag header that the format prescribes for bitmaps (code and length, 32-bit length, id).
  CharacterDef* def = create(t, kBitmapChar, 0);
  if (!def) return;
  SwfBitParser& p = t->parser;
  if (int64_t{p.end} - p.position < 8) p.error = true;
  takeData(t, def, p.position - 8);
  if (t->player) def->kindData.bitmap.image = t->player->tagSink()->createImage(def);
}

void readButton(ScriptThread* t, int code) {
  CharacterDef* def = create(t, kButtonChar, static_cast<uint16_t>(code));
  if (!def) return;
  def->kindData.button.flags = code == 34 ? t->parser.readByte() : 0;
  takeData(t, def, t->parser.position);
}

void readButtonSound(ScriptThread* t) {
  CharacterDef* def = lookUp(t);
  if (def && def->kind == kButtonChar && !def->kindData.button.sounds.present())
    def->kindData.button.sounds = restOfTag(t);
}

void readButtonColorTransform(ScriptThread* t) {
  CharacterDef* def = lookUp(t);
  if (def && def->kind == kButtonChar && !def->kindData.button.colorTransform.present())
    def->kindData.button.colorTransform = restOfTag(t);
}

void readText(ScriptThread* t, int code) {
  CharacterDef* def = create(t, kTextChar, static_cast<uint16_t>(code));
  if (!def) return;
  t->parser.readRect(&def->bounds);
  def->renderBounds = def->bounds;
  takeData(t, def, t->parser.position);
}

void readEditText(ScriptThread* t, int code) {
  CharacterDef* def = create(t, kEditTextChar, static_cast<uint16_t>(code));
  if (!def) return;
  t->parser.readRect(&def->bounds);
  def->renderBounds = def->bounds;
  takeData(t, def, t->parser.position);
  t->parser.readByte();
  uint8_t second = t->parser.readByte();
  if (!(second & 0x01) && t->window && t->player) t->player->tagSink()->setPlatformText(t->window);
}

void readTextSettings(ScriptThread* t) {
  CharacterDef* def = lookUp(t);
  if (!def) return;
  if (def->kind == kTextChar)
    def->kindData.text.textSettings = restOfTag(t);
  else if (def->kind == kEditTextChar)
    def->kindData.editText.textSettings = restOfTag(t);
}

void readSprite(ScriptThread* t, int code) {
  CharacterDef* def = create(t, kSpriteChar, static_cast<uint16_t>(code));
  if (!def) return;
  auto& sprite = def->kindData.sprite;
  sprite.frameCount = t->parser.readU16();
  int32_t position = t->parser.position;
  sprite.tagBytes = t->parser.end > position ? static_cast<uint32_t>(t->parser.end - position) : 0;
  sprite.initMark = 0;
  takeData(t, def, position);
}

void readInitAction(ScriptThread* t) {
  CharacterDef* def = lookUp(t);
  if (!def || def->kind != kSpriteChar || (def->kindData.sprite.initMark & 1) || !t->player) return;
  DataRange block = restOfTag(t);
  if (!block.present()) return;
  t->player->tagSink()->queueInitAction(t, block.position, block.length);
  def->kindData.sprite.initMark |= 1;
}

void readScalingGrid(ScriptThread* t) {
  CharacterDef* def = lookUp(t);
  if (def) def->scalingGrid = restOfTag(t);
}

void readVideoStream(ScriptThread* t, int code) {
  CharacterDef* def = create(t, kVideoChar, static_cast<uint16_t>(code));
  if (!def) return;
  SwfBitParser& p = t->parser;
  auto& video = def->kindData.video;
  video.frameCount = p.readU16();
  int32_t width = p.readU16();
  int32_t height = p.readU16();
  def->bounds = {0, width * 20, 0, height * 20};
  def->renderBounds = def->bounds;
  video.lastDecoded = -1;
  video.flags = p.readByte() & 0xFE;
  video.codec = p.readByte();
  if (video.frameCount == 0) return;
  video.framePositions = static_cast<int32_t*>(QZgc::systemAlloc(video.frameCount * sizeof(int32_t), 1 | 2));
  video.frameSizes = static_cast<int32_t*>(QZgc::systemAlloc(video.frameCount * sizeof(int32_t), 1 | 2));
  if (!video.framePositions || !video.frameSizes) t->rootMovie->retireCharacter(def->id, true);
}

void readVideoFrame(ScriptThread* t) {
  CharacterDef* def = lookUp(t);
  if (!def || def->kind != kVideoChar || def->kindData.video.frameCount == 0) return;
  auto& video = def->kindData.video;
  int frame = t->parser.readU16() % video.frameCount;
  DataRange data = restOfTag(t);
  video.framePositions[frame] = data.position;
  video.frameSizes[frame] = data.length;
  if (t->player) t->player->tagSink()->videoFrameStored(def, frame);
}

void readBinaryData(ScriptThread* t, int code) {
  CharacterDef* def = create(t, kBinaryDataChar, static_cast<uint16_t>(code));
  if (!def) return;
  t->parser.skip(4);
  takeData(t, def, t->parser.position);
}

void readFreeCharacter(ScriptThread* t) {
  uint16_t id = t->parser.readU16();
  if (t->rootMovie) t->rootMovie->retireCharacter(id, false);
}

}  // namespace coreplayer
