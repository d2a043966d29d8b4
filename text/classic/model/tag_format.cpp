// The default format of a field from its edit-text tag: the size and colour the tag gives, the face and
// style of its font definition (the tag's own font, or "Times New Roman" at 12 points without one), and
// from SWF 8 on the paragraph layout. Every read is bounded by the tag's and the font's data.
#include <string>

#include "player/movie/node/sobject.h"
#include "player/movie/swf/font_glyphs.h"
#include "player/movie/swf/swf_bit_parser.h"
#include "player/movie/timeline/font_tags.h"
#include "player/movie/timeline/script_player.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/model/text_host.h"

namespace textclassic {

namespace {

constexpr const char* kDefaultFace = "Times New Roman";

// The name of a font definition, its length byte at `p`'s position: false on a short read.
bool readFontName(coreplayer::SwfBitParser& p, std::string* out) {
  uint32_t n = p.readByte();
  std::string name(n, '\0');
  int32_t got = p.error ? 0 : p.readBytes(name.data(), static_cast<int32_t>(n));
  if (p.error || got != static_cast<int32_t>(n)) return false;
  while (!name.empty() && name.back() == 0) name.pop_back();
  *out = name;
  return true;
}

}  // namespace

void RichEdit::defaultFormatFromTag(ECharFormat* outChar, EParaFormat* outPara) {
  outChar->setUrl(std::string());
  outChar->setTarget("");
  const coreplayer::CharacterDef* def = node ? node->character() : nullptr;
  coreplayer::ScriptPlayer* owner = movie();
  const uint8_t* data = nullptr;
  int32_t length = 0;
  if (!def || !coreplayer::characterData(def, &data, &length)) {
    // A script-made field (its character has no tag) starts in the default face at 12 points.
    if (def && owner) {
      outChar->setFace(kDefaultFace, kDefaultFace);
      outChar->setSize(-240);
      outChar->setFlags(0);
      outChar->color = 0xFF000000;
    }
    return;
  }

  coreplayer::SwfBitParser tag;
  tag.attach(data, 0, length);
  const bool script3 = owner && owner->actionScript3;
  uint32_t tagFlags = tag.readU16();
  int32_t fontId = -1;
  bool fontClass = false;
  std::string fontClassName;
  int32_t size = outChar->size;
  if (tagFlags & 0x1) {
    fontId = tag.readU16();
    size = -static_cast<int32_t>(tag.readU16());
  } else if (script3 && (flags & kHasFontClass)) {
    if (const char* name = tag.readString()) fontClassName = name;
    size = -static_cast<int32_t>(tag.readU16());
    fontClass = true;
  }
  uint32_t colour = 0xFF000000;
  if (tagFlags & kHasTextColor) {
    uint32_t r = tag.readByte(), g = tag.readByte(), b = tag.readByte(), a = tag.readByte();
    colour = a << 24 | r << 16 | g << 8 | b;
  }
  if (swfVersion >= 8) {
    if (flags & kHasMaxLength) tag.readU16();
    if (outPara && (flags & kHasLayout)) {
      outPara->align = tag.readByte();
      outPara->leftMargin = tag.readU16();
      outPara->rightMargin = tag.readU16();
      outPara->indent = tag.readU16();
      outPara->leading = tag.readS16();
    }
  }
  outChar->color = colour;
  if (size != outChar->size) outChar->setSize(size);
  if (!owner) return;

  if (fontId < 0 && !fontClass) {
    outChar->setFace(kDefaultFace, kDefaultFace);
    outChar->setSize(-240);
    outChar->setFlags(0);
    return;
  }
  // A font class is found in the movie's script domain; a failed lookup leaves the face.
  const coreplayer::CharacterDef* font = fontClass
                                             ? (host ? host->fontOfClass(owner, fontClassName) : nullptr)
                                             : owner->findCharacter(static_cast<uint16_t>(fontId));
  if (!font || font->kind != coreplayer::kFontChar || font->tagCode == 91) return;
  const bool html = (flags & kHtml) != 0;
  std::string name;
  uint32_t style = 0;
  if (font->tagCode == 75 || font->tagCode == 48) {
    const uint8_t* fd = nullptr;
    int32_t fl = 0;
    if (!coreplayer::characterData(font, &fd, &fl)) {
      if (font->dataLength > 0 && host) host->reportCorrupt();
      return;
    }
    coreplayer::SwfBitParser p;
    p.attach(fd, 0, fl);
    uint32_t fontFlags = p.readByte();
    uint32_t language = p.readByte();
    languageCode = swfVersion < 6 ? ((fontFlags & 0x40) ? 2 : 1) : static_cast<int32_t>(language);
    if (!readFontName(p, &name)) {
      if (host) host->reportCorrupt();
      return;
    }
    style = fontFlags & (html ? 0x40 : 0x43);
  } else {
    coreplayer::FontRecord* record = coreplayer::fontRecord(font);
    coreplayer::SwfDataRef* buffer = font->owner ? font->owner->buffer() : nullptr;
    if (!record || !record->codeTable.present() || !buffer) return;
    coreplayer::SwfBitParser p;
    p.attachShared(buffer, record->codeTable.position,
                   record->codeTable.position + std::max(record->codeTable.length, 0));
    if (!readFontName(p, &name)) {
      if (host) host->reportCorrupt();
      return;
    }
    uint32_t b = p.readByte();
    style = (html ? 0 : (b >> 1) & 3) | ((b >> 4) == 2 ? ECharFormat::kDoubleByte : 0);
  }
  if (name != outChar->font.name) outChar->setFace(name, name);
  if (style != (outChar->flags & ~ECharFormat::kMetricsValid)) outChar->setFlags(style);
}

}  // namespace textclassic
