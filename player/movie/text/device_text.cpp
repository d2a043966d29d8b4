// Two passes over the text records: the first (once per text character) asks the platform about every font
// the text uses and remembers the verdict, the second draws. Any font that fails makes the whole text fall
// back to outlines, permanently for that character. Every read is bounded by the text data and the font
// info; corrupt data raises the player's quit request.
#include "player/movie/text/device_text.h"

#include <cmath>
#include <string>

#include "player/movie/geom/fixed_arith.h"
#include "player/movie/node/sobject.h"
#include "player/movie/swf/swf_bit_parser.h"
#include "player/movie/text/static_text_walk.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

constexpr uint16_t kDefineText = 11;
constexpr int32_t kMaxRunBytes = 126;
constexpr int32_t kProbeSize = 24;
constexpr int32_t kSelectSize = 1024;

class HeadlessFont final : public PlatformFont {
 public:
  uint32_t probe(const char*, uint8_t, int32_t, DeviceTextTarget*, int, int32_t) override { return 1; }
  void select(const char*, uint8_t, int32_t, DeviceTextTarget*, int, int32_t) override {}
  void draw(DeviceTextTarget*, double, int32_t, int32_t, int32_t, uint32_t, const uint8_t*, int32_t,
            const int32_t*, int32_t, int32_t*) override {}
};

class HeadlessFontService final : public PlatformFontService {
 public:
  std::unique_ptr<PlatformFont> newFont() override { return std::make_unique<HeadlessFont>(); }
};

// The fields of a font info record up to its code table.
struct FontInfoFields {
  std::string name;
  uint8_t flags = 0;
  int32_t codeTable = 0;  // offset of the code table in the info
};

bool readFontInfo(const DeviceFont& font, bool skipLanguage, FontInfoFields* out) {
  if (!font.info || font.infoLength < 1) return false;
  int32_t nameLength = font.info[0];
  int32_t at = 1 + nameLength;
  if (at + 1 > font.infoLength) return false;
  out->name.assign(reinterpret_cast<const char*>(font.info + 1), static_cast<size_t>(nameLength));
  out->flags = font.info[at++];
  if (skipLanguage) at++;
  out->codeTable = at;
  return true;
}

// The fields of one text record; glyphs are left for the caller.
struct TextRecord {
  uint8_t flags = 0;
  uint16_t fontId = 0;
  uint32_t color = 0;
  int16_t x = 0, y = 0;
  uint16_t height = 0;
  uint8_t glyphCount = 0;
};

// False at the end record (a zero byte).
bool readRecordHeader(SwfBitParser& p, TextRecord* r) {
  // Records start on a byte boundary: the whole unread bytes of the glyph bits go back first.
  p.alignToByte();
  p.resetBits();
  r->flags = p.readByte();
  if (r->flags == 0) return false;
  if (r->flags & kTextHasFont) r->fontId = p.readU16();
  if (r->flags & kTextHasColor) {
    uint8_t red = p.readByte(), green = p.readByte(), blue = p.readByte();
    // Red, green, blue, alpha in memory order; the colours of this tag are opaque.
    const uint8_t bytes[4] = {red, green, blue, 0xFF};
    r->color = 0;
    for (int i = 3; i >= 0; i--) r->color = (r->color << 8) | bytes[i];
  }
  if (r->flags & kTextHasXOffset) r->x = p.readS16();
  if (r->flags & kTextHasYOffset) r->y = p.readS16();
  if (r->flags & kTextHasFont) r->height = p.readU16();
  r->glyphCount = p.readByte();
  p.resetBits();  // the glyph entries are bit fields from here
  return !p.error;
}

// The test pass: every font of the text must be a device font the platform accepts.
bool testFonts(DeviceTextHost& host, SwfBitParser& p, int glyphBits, int advanceBits,
               DeviceTextTarget* target, uint32_t* textState) {
  TextRecord r;
  while (readRecordHeader(p, &r)) {
    if (r.flags & kTextHasFont) {
      DeviceFont font;
      if (!host.findFont(r.fontId, &font) || !font.state) {
        *textState = kDeviceFontUnusable;
        return false;
      }
      if (*font.state == kDeviceFontUnusable) {
        *textState = kDeviceFontUnusable;
        return false;
      }
      if (*font.state == kDeviceFontUntested) {
        FontInfoFields info;
        if (!readFontInfo(font, false, &info)) {
          host.requestQuit();
          return false;
        }
        std::unique_ptr<PlatformFont> platform = host.fonts().newFont();
        uint32_t verdict =
            platform->probe(info.name.c_str(), info.flags, kProbeSize, target, 1, host.contentVersion());
        if ((verdict & 1) || info.flags < 16 || info.flags >= 32) {
          *font.state = kDeviceFontUnusable;
          *textState = kDeviceFontUnusable;
          return false;
        }
        *font.state = kDeviceFontUsable;
      }
    }
    for (int i = 0; i < r.glyphCount; i++) {
      p.getBits(glyphBits);
      p.getBits(advanceBits);
    }
  }
  if (p.error) {
    host.requestQuit();
    return false;
  }
  *textState = kDeviceFontUsable;
  return true;
}

// The record matrix: a scale of height / 1024 moved to the record's offsets.
MATRIX recordMatrix(bool floatForm, int32_t height, int32_t x, int32_t y) {
  MATRIX m = floatForm ? MATRIX::scaleFloat(static_cast<float>(height) / 1024.0f,
                                            static_cast<float>(height) / 1024.0f)
                       : MATRIX::scale(height * 64, height * 64);
  m.tx = x;
  m.ty = y;
  return m;
}

// A pen position in device units through the text's x scale.
int32_t devicePosition(const MATRIX& matrix, int64_t pen) {
  if (matrix.isFloat()) return rintToInt32(static_cast<double>(pen) * matrix.fa());
  return fixedMul(matrix.a, static_cast<int32_t>(pen));
}

}  // namespace

void DeviceTextTarget::drawOnto(Canvas* canvas, const SRECT& area) {
  std::vector<Drawing> list = std::move(drawings_);
  drawings_.clear();
  for (const Drawing& d : list) d(canvas, area, unitsPerPixel_);
}

PlatformFontService& headlessFontService() {
  static HeadlessFontService service;
  return service;
}

bool drawDeviceText(DeviceTextHost& host, CharacterDef* text, const uint8_t* data, int32_t length,
                    const MATRIX& matrix, DeviceTextTarget* target) {
  if (!text || !data || text->tagCode != kDefineText) return false;
  uint32_t& textState = text->kindData.text.deviceTextState;
  if (textState == kDeviceFontUnusable) return false;

  SwfBitParser p;
  p.attach(data, 0, length);
  MATRIX textMatrix;
  p.readMatrix(&textMatrix);
  p.alignToByte();
  p.resetBits();
  MATRIX given = matrix;
  MATRIX m;
  MATRIX::concat(textMatrix, given, &m);
  host.adjustToRaster(&m);
  if (!m.isUprightScale()) return false;
  const int glyphBits = p.readByte();
  const int advanceBits = p.readByte();
  if (p.error || glyphBits > 32 || advanceBits > 32) {
    host.requestQuit();
    return false;
  }
  const int32_t recordsStart = p.position;
  if (textState == kDeviceFontUntested) {
    if (!testFonts(host, p, glyphBits, advanceBits, target, &textState)) return false;
    p.position = recordsStart;
    p.resetBits();
  }

  host.flushRaster();
  const bool floatForm = host.usesFloatMatrices();
  const int32_t version = host.contentVersion();
  DeviceFont font;
  FontInfoFields info;
  bool haveFont = false;
  std::unique_ptr<PlatformFont> platform;
  uint32_t color = 0;
  int32_t xOffset = 0, yOffset = 0, height = 0;

  TextRecord r;
  while (readRecordHeader(p, &r)) {
    if (r.flags & kTextHasFont) {
      DeviceFont found;
      if (host.findFont(r.fontId, &found)) {
        FontInfoFields fields;
        if (!readFontInfo(found, version >= 6 && found.info2, &fields)) {
          host.requestQuit();
          return false;
        }
        platform.reset();
        platform = host.fonts().newFont();
        platform->select(fields.name.c_str(), fields.flags, kSelectSize, target, 0, version);
        font = found;
        info = std::move(fields);
        haveFont = true;
      }
    }
    if (r.flags & kTextHasColor) color = r.color;
    if (r.flags & kTextHasXOffset) xOffset = r.x;
    if (r.flags & kTextHasYOffset) yOffset = r.y;
    if (r.flags & kTextHasFont) height = r.height;

    const int32_t codeWidth = info.flags & 1 ? 2 : 1;
    uint8_t codes[kMaxRunBytes];
    int32_t advances[kMaxRunBytes];
    int32_t glyphsInRun = 0, bytesInRun = 0;
    int64_t pen = 0;  // twips from the run's origin
    int32_t previous = 0;
    MATRIX record = recordMatrix(floatForm, height, xOffset, yOffset);
    MATRIX combined;
    MATRIX::concat(record, m, &combined);

    auto flush = [&]() {
      if (glyphsInRun == 0) return;
      const double sx = combined.getA(), sy = combined.getD();
      double size;
      int32_t stretch;
      if (version >= 8) {
        size = sy * 1024.0;
        stretch = truncateToFixed16(sx / sy);
      } else {
        size = static_cast<double>(rintToInt64(sy * 1024.0 * 65536.0)) / 65536.0;
        stretch = sy == 0 ? 0x7FFFFFFF : fixedDiv(rintToInt64(sx * 65536.0), rintToInt64(sy * 65536.0));
      }
      SPOINT origin = combined.transformPoint(SPOINT{0, 0});
      platform->draw(target, size, stretch, origin.x, origin.y, color, codes, bytesInRun, advances,
                     glyphsInRun, font.state);
      // The next run starts where this one's advances ended.
      xOffset = static_cast<int32_t>(xOffset + pen);
      record = recordMatrix(floatForm, height, xOffset, yOffset);
      MATRIX::concat(record, m, &combined);
      glyphsInRun = bytesInRun = 0;
      pen = 0;
      previous = 0;
    };

    for (int g = 0; g < r.glyphCount; g++) {
      const uint32_t index = p.getBits(glyphBits);
      const int32_t advance = p.getSBits(advanceBits);
      if (p.error) break;
      if (!haveFont || !platform) continue;
      const int64_t at = static_cast<int64_t>(info.codeTable) + static_cast<int64_t>(index) * codeWidth;
      if (at + codeWidth > font.infoLength) {
        host.requestQuit();
        return false;
      }
      if (bytesInRun + codeWidth > kMaxRunBytes) flush();
      for (int k = 0; k < codeWidth; k++) codes[bytesInRun++] = font.info[at + k];
      pen += advance;
      // The advances are in the text's own units (twips), which the record's height does not scale.
      const int32_t position = devicePosition(m, pen);
      advances[glyphsInRun++] = wrapSub(position, previous);
      previous = position;
    }
    if (haveFont && platform) flush();
  }
  if (p.error) {
    host.requestQuit();
    return false;
  }
  return true;
}

bool drawDeviceText(DeviceTextHost& host, SObject* node, const MATRIX& matrix, DeviceTextTarget* target) {
  CharacterDef* text = node ? node->character() : nullptr;
  if (!text || text->kind != kTextChar) return false;
  const uint8_t* data = text->dataPointer();
  const SwfDataRef* buffer =
      text->heldData ? text->heldData : (text->owner ? text->owner->buffer() : nullptr);
  if (!data || !buffer) return false;
  // The recorded length may run past the bytes that have arrived.
  int64_t available = static_cast<int64_t>(buffer->length) - text->filePosition;
  int32_t length = static_cast<int32_t>(text->dataLength < available ? text->dataLength : available);
  return drawDeviceText(host, text, data, length, matrix, target);
}

}  // namespace coreplayer
