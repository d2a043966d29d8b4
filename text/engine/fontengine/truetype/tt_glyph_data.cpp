// The glyph data reader. Lengths and offsets are kept in 64 bits so that no sum of font values wraps; every
// byte read from a glyph is checked against its record's end first.
#include "text/engine/fontengine/truetype/tt_glyph_data.h"

#include <algorithm>
#include <cstring>

#include "text/engine/fontengine/face/byte_source.h"
#include "text/engine/fontengine/face/font_metrics.h"

namespace fontengine {

namespace {

constexpr uint32_t tagOf(const char (&t)[5]) {
  return static_cast<uint32_t>(t[0]) << 24 | static_cast<uint32_t>(t[1]) << 16 |
         static_cast<uint32_t>(t[2]) << 8 | static_cast<uint32_t>(t[3]);
}

constexpr uint32_t kTtSlotTags[kTtTableSlots] = {tagOf("loca"), tagOf("maxp"), tagOf("cvt "), tagOf("prep"),
                                                 tagOf("glyf"), tagOf("fpgm"), tagOf("hdmx")};

uint32_t faceFailure(EngineError status) {
  return static_cast<uint32_t>(status) & 0xFF;
}

// The fetched bytes of one table range, released when the holder goes.
struct FetchedRange {
  TtFontData& font;
  const uint8_t* bytes;
  FetchedRange(TtFontData& f, int slot, uint32_t offset, uint32_t length)
      : font(f), bytes(f.provider.fetch(f.provider.client, f.tables[slot].tag, offset, length)) {}
  ~FetchedRange() {
    if (bytes) font.provider.release(font.provider.client, bytes);
  }
  FetchedRange(const FetchedRange&) = delete;
  FetchedRange& operator=(const FetchedRange&) = delete;
};

bool glyphBytesLeft(const TtGlyphBytes& record, int64_t count) {
  return count >= 0 && record.end - record.cursor >= count;
}
uint32_t takeGlyphU8(TtGlyphBytes& record) {
  return *record.cursor++;
}
uint32_t takeGlyphU16(TtGlyphBytes& record) {
  uint32_t v = loadBe16(record.cursor);
  record.cursor += 2;
  return v;
}
int32_t takeGlyphS16(TtGlyphBytes& record) {
  return static_cast<int16_t>(takeGlyphU16(record));
}

// The x or y coordinates of n points as running sums; `shortBit` and `sameBit` select the axis.
bool readCoordinates(TtGlyphBytes& record, const uint8_t* flags, uint32_t n, uint8_t shortBit,
                     uint8_t sameBit, int32_t* out) {
  int32_t value = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t f = flags[i];
    if (f & shortBit) {
      if (!glyphBytesLeft(record, 1)) return false;
      const int32_t delta = static_cast<int32_t>(takeGlyphU8(record));
      value += (f & sameBit) ? delta : -delta;
    } else if (!(f & sameBit)) {
      if (!glyphBytesLeft(record, 2)) return false;
      value += takeGlyphS16(record);
    }
    out[i] = value;
  }
  return true;
}

}  // namespace

ByteSource* scalerTableReader(FontFace* face, uint32_t tag) {
  ByteSource* (*const readers[kTtTableSlots])(FontFace*) = {
      FontFace::locaTable, FontFace::maxpTable, FontFace::cvtTable, FontFace::prepTable,
      FontFace::glyfTable, FontFace::fpgmTable, FontFace::hdmxTable};
  for (int i = 0; i < kTtTableSlots; ++i)
    if (kTtSlotTags[i] == tag) return face ? readers[i](face) : nullptr;
  return nullptr;
}

void readTableDirectory(TtFontData& font) {
  for (int i = 0; i < kTtTableSlots; ++i) {
    // The length is what the reader can serve, not what the font's directory claims: areas are sized from
    // it, so a table that cannot be fetched counts as missing.
    ByteSource* reader = scalerTableReader(font.face, kTtSlotTags[i]);
    int64_t length = 0;
    if (reader) {
      EngineError status = 0;
      ByteSpan span{nullptr, -1, 0, nullptr};
      reader->lockSpan(reader, &status, &span);
      length = span.bytes ? span.length : 0;
      if (span.holder) reader->unlockSpan(reader, &span);
    }
    font.tables[i].tag = kTtSlotTags[i];
    font.tables[i].length = static_cast<uint32_t>(std::clamp<int64_t>(length, 0, 0xFFFFFFFF));
  }
}

uint32_t readFontHeader(TtFontData& font) {
  EngineError status = 0;
  const uint32_t unitsPerEm = FontFace::unitsPerEm(&status, font.face);
  if (failed(&status)) return faceFailure(status);
  if (unitsPerEm < 16 || unitsPerEm > 16384) return kTtBadUnitsPerEm;
  font.unitsPerEm = unitsPerEm;
  font.integerPpem = FontFace::integerPpem(font.face) != 0;
  font.longLoca = FontFace::indexToLocFormat(font.face) != 0;
  FontFace::lineMetrics(&status, font.face, &font.ascender, &font.descender, nullptr);
  if (failed(&status)) return faceFailure(status);
  if (font.tables[kTtMaxp].length < 32) return kTtTableTooShort;
  FetchedRange maxp(font, kTtMaxp, 0, 32);
  if (!maxp.bytes) return kTtNoTableData;
  uint16_t values[14];
  for (int i = 0; i < 14; ++i) values[i] = static_cast<uint16_t>(loadBe16(maxp.bytes + 4 + 2 * i));
  TtFontLimits& l = font.limits;
  l = {values[0], values[1], values[2], values[3],  values[4],  values[5],  values[6],
       values[7], values[8], values[9], values[10], values[11], values[12], values[13]};
  return kTtGlyphOk;
}

uint32_t readGlyphMetrics(TtFontData& font, uint32_t glyph, TtGlyphMetrics& metrics) {
  EngineError status = 0;
  metrics.advanceWidth = static_cast<int32_t>(FontFace::advanceWidth(&status, font.face, glyph));
  metrics.leftSideBearing = FontFace::leftSideBearing(&status, font.face, glyph);
  if (FontFace::hasVmtx(font.face)) {
    metrics.advanceHeight = static_cast<int32_t>(FontFace::advanceHeight(&status, font.face, glyph));
    metrics.topSideBearing = FontFace::topSideBearing(&status, font.face, glyph);
    return failed(&status) ? faceFailure(status) : kTtGlyphOk;
  }
  if (failed(&status)) return faceFailure(status);
  int64_t offset = 0, length = 0;
  if (uint32_t error = locateGlyph(font, glyph, offset, length)) return error;
  int32_t yMax = 0;
  if (length != 0) {
    if (offset + 10 > font.tables[kTtGlyf].length) return kTtTableTooShort;
    FetchedRange header(font, kTtGlyf, static_cast<uint32_t>(offset), 10);
    if (!header.bytes) return kTtNoTableData;
    const int32_t box[4] = {
        static_cast<int16_t>(loadBe16(header.bytes + 2)), static_cast<int16_t>(loadBe16(header.bytes + 4)),
        static_cast<int16_t>(loadBe16(header.bytes + 6)), static_cast<int16_t>(loadBe16(header.bytes + 8))};
    if (box[2] < box[0] || box[3] < box[1]) return kTtBadBox;
    yMax = box[3];
  }
  metrics.advanceHeight = font.ascender - font.descender;
  metrics.topSideBearing = font.ascender - yMax;
  return kTtGlyphOk;
}

// The face's locator reads both entries; the long format's repair of a descending entry is this reader's.
uint32_t locateGlyph(TtFontData& font, uint32_t glyph, int64_t& offset, int64_t& length) {
  GlyphLocator* locator = font.face ? font.face->glyphLocator : nullptr;
  const int64_t entry = font.longLoca ? 4 : 2;
  const int64_t locaLength = font.tables[kTtLoca].length;
  if (!locator || (int64_t{glyph} + 2) * entry > locaLength) return kTtTableTooShort;
  EngineError status = 0;
  locator->glyphRange(&status, glyph, font.longLoca ? 1 : 0, &offset, &length);
  if (failed(&status)) return faceFailure(status);
  if (!font.longLoca) return kTtGlyphOk;
  const int64_t glyfLength = font.tables[kTtGlyf].length;
  if (length < 0) {
    int64_t next = -1;
    for (int64_t k = int64_t{glyph} + 2; k <= font.limits.numGlyphs; ++k) {
      if ((k + 1) * 4 > locaLength) return kTtTableTooShort;
      const int64_t value = table_read::u32(locator->loca, &status, 4 * k);
      if (failed(&status)) return faceFailure(status);
      if (value >= offset) {
        next = value;
        break;
      }
    }
    length = next >= 0 ? next - offset : std::max<int64_t>(0, glyfLength - offset);
  }
  if (offset >= glyfLength) {
    length = 0;
  } else if (offset + length > glyfLength) {
    length = glyfLength - offset;
  }
  return kTtGlyphOk;
}

uint32_t openGlyph(TtFontData& font, uint32_t glyph, TtGlyphBytes& record, TtGlyphHeader& header) {
  record = {};
  header = {};
  int64_t offset = 0, length = 0;
  if (uint32_t error = locateGlyph(font, glyph, offset, length)) return error;
  if (length == 0) {
    header.contourCount = 1;
    return kTtGlyphOk;
  }
  if (length < 10) return kTtGlyphTooShort;
  if (offset < 0 || offset + length > font.tables[kTtGlyf].length) return kTtTableTooShort;
  const uint8_t* bytes = font.provider.fetch(font.provider.client, font.tables[kTtGlyf].tag,
                                             static_cast<uint32_t>(offset), static_cast<uint32_t>(length));
  if (!bytes) return kTtNoTableData;
  record = {bytes, bytes, bytes + length};
  const int32_t contours = takeGlyphS16(record);
  uint32_t error = kTtGlyphOk;
  if (contours < -1) {
    error = kTtBadContourCount;
  } else {
    header.xMin = static_cast<int16_t>(takeGlyphS16(record));
    header.yMin = static_cast<int16_t>(takeGlyphS16(record));
    header.xMax = static_cast<int16_t>(takeGlyphS16(record));
    header.yMax = static_cast<int16_t>(takeGlyphS16(record));
    if (header.xMax < header.xMin || header.yMax < header.yMin) error = kTtBadBox;
  }
  if (error) {
    releaseGlyphData(font, record);
    header = {};
    return error;
  }
  if (contours == 0 && length == 10) {
    releaseGlyphData(font, record);
    header = {};
    header.contourCount = 1;
    return kTtGlyphOk;
  }
  header.composite = contours == -1;
  header.simple = !header.composite;
  header.contourCount = static_cast<int16_t>(contours);
  return kTtGlyphOk;
}

uint32_t parseSimpleGlyph(TtGlyphBytes& record, const TtFontLimits& limits, const TtGlyphHeader& header,
                          TtSimpleGlyphOut& out) {
  out.pointCount = 0;
  if (!header.simple) return kTtGlyphOk;
  const int32_t contours = header.contourCount;
  if (contours < 1 || contours > limits.maxContours) return kTtBadContours;
  if (!glyphBytesLeft(record, 2 * int64_t{contours} + 2)) return kTtGlyphTooShort;
  const uint8_t* ends = record.cursor;
  record.cursor += 2 * contours;
  const uint16_t instructionLength = static_cast<uint16_t>(takeGlyphU16(record));
  if (!glyphBytesLeft(record, instructionLength)) return kTtGlyphTooShort;
  out.instructions = record.cursor;
  out.instructionLength = instructionLength;
  record.cursor += instructionLength;
  const uint32_t contourLimit = std::max(limits.maxContours, limits.maxCompositeContours);
  if (out.contourTotal + static_cast<uint32_t>(contours) > contourLimit ||
      static_cast<uint32_t>(contours) > out.contourCapacity)
    return kTtBadContours;
  out.contourTotal += static_cast<uint32_t>(contours);

  int32_t previous = -1;
  for (int32_t i = 0; i < contours; ++i) {
    const int32_t end = static_cast<int16_t>(loadBe16(ends + 2 * i));
    if (i > 0 && (end <= previous || previous >= limits.maxPoints)) return kTtBadPoints;
    out.contourStarts[i] = static_cast<uint16_t>(previous + 1);
    out.contourEnds[i] = static_cast<uint16_t>(end);
    previous = end;
  }
  if (previous < 0) return kTtBadPoints;
  const uint32_t n = static_cast<uint32_t>(previous) + 1;
  const uint32_t pointLimit = std::max(limits.maxPoints, limits.maxCompositePoints);
  if (out.pointTotal + n > pointLimit || n > out.pointCapacity) return kTtBadPoints;
  out.pointTotal += n;

  uint8_t* flags = out.onCurve;
  for (uint32_t i = 0; i < n;) {
    if (!glyphBytesLeft(record, 1)) return kTtGlyphTooShort;
    const uint8_t flag = static_cast<uint8_t>(takeGlyphU8(record));
    flags[i++] = flag;
    if (!(flag & 0x08)) continue;
    if (i == n) return kTtBadPoints;
    if (!glyphBytesLeft(record, 1)) return kTtGlyphTooShort;
    const uint32_t repeat = takeGlyphU8(record);
    if (repeat > n - i) return kTtGlyphTooShort;
    std::memset(flags + i, flag, repeat);
    i += repeat;
  }
  if (!readCoordinates(record, flags, n, 0x02, 0x10, out.x) ||
      !readCoordinates(record, flags, n, 0x04, 0x20, out.y))
    return kTtGlyphTooShort;
  for (uint32_t i = 0; i < n; ++i) flags[i] &= 1;
  out.pointCount = n;
  return kTtGlyphOk;
}

uint32_t parseComponent(TtGlyphBytes& record, TtComponent& component) {
  if (!glyphBytesLeft(record, 2)) return kTtGlyphTooShort;
  const uint32_t flags = loadBe16(record.cursor);
  const int64_t need = 6 + ((flags & 0x0001) ? 2 : 0) +
                       ((flags & 0x0080)   ? 8
                        : (flags & 0x0040) ? 4
                        : (flags & 0x0008) ? 2
                                           : 0);
  if (!glyphBytesLeft(record, need)) return kTtGlyphTooShort;
  record.cursor += 2;
  component.glyph = static_cast<uint16_t>(takeGlyphU16(record));
  component.argsAreOffsets = flags & 0x0002;
  component.roundToGrid = flags & 0x0004;
  component.isLast = !(flags & 0x0020);
  component.hasInstructions = flags & 0x0100;
  component.useMyMetrics = flags & 0x0200;
  if (flags & 0x0800) component.scaledOffset = true;
  if (flags & 0x1000) component.scaledOffset = false;
  int32_t first, second;
  if (flags & 0x0001) {
    first = takeGlyphS16(record);
    second = takeGlyphS16(record);
  } else if (component.argsAreOffsets) {
    first = static_cast<int8_t>(takeGlyphU8(record));
    second = static_cast<int8_t>(takeGlyphU8(record));
  } else {
    first = static_cast<int32_t>(takeGlyphU8(record));
    second = static_cast<int32_t>(takeGlyphU8(record));
  }
  component.dx = component.dy = 0;
  component.parentPoint = component.componentPoint = 0;
  if (component.argsAreOffsets) {
    component.dx = first;
    component.dy = second;
  } else {
    // Word point numbers are read as signed and kept as their 16 bits.
    component.parentPoint = static_cast<uint16_t>(first);
    component.componentPoint = static_cast<uint16_t>(second);
  }
  component.a = component.d = 0x10000;
  component.b = component.c = 0;
  component.hasTransform = (flags & (0x0080 | 0x0040 | 0x0008)) != 0;
  if (flags & 0x0080) {
    component.a = takeGlyphS16(record) * 4;
    component.b = takeGlyphS16(record) * 4;
    component.c = takeGlyphS16(record) * 4;
    component.d = takeGlyphS16(record) * 4;
  } else if (flags & 0x0040) {
    component.a = takeGlyphS16(record) * 4;
    component.d = takeGlyphS16(record) * 4;
  } else if (flags & 0x0008) {
    component.a = component.d = takeGlyphS16(record) * 4;
  }
  return kTtGlyphOk;
}

uint32_t readInstructions(TtGlyphBytes& record, const uint8_t*& instructions, uint16_t& length) {
  instructions = nullptr;
  length = 0;
  if (!glyphBytesLeft(record, 2)) return kTtGlyphTooShort;
  const uint16_t count = static_cast<uint16_t>(loadBe16(record.cursor));
  if (!glyphBytesLeft(record, 2 + int64_t{count})) return kTtGlyphTooShort;
  record.cursor += 2;
  instructions = record.cursor;
  length = count;
  record.cursor += count;
  return kTtGlyphOk;
}

uint32_t readCvt(TtFontData& font, int32_t* destination, uint32_t capacity, uint32_t& count) {
  count = 0;
  const uint32_t length = font.tables[kTtCvt].length;
  if (length == 0) return kTtGlyphOk;
  FetchedRange cvt(font, kTtCvt, 0, length);
  if (!cvt.bytes) return kTtNoTableData;
  count = std::min(length / 2, capacity);
  for (uint32_t i = 0; i < count; ++i) destination[i] = static_cast<int16_t>(loadBe16(cvt.bytes + 2 * i));
  return kTtGlyphOk;
}

uint32_t loadPrograms(TtFontData& font, uint8_t* fontProgram, uint8_t* controlValueProgram) {
  const int slots[2] = {kTtFpgm, kTtPrep};
  uint8_t* areas[2] = {fontProgram, controlValueProgram};
  for (int i = 0; i < 2; ++i) {
    const uint32_t length = font.tables[slots[i]].length;
    if (length == 0 || !areas[i]) continue;
    FetchedRange program(font, slots[i], 0, length);
    if (program.bytes) std::memcpy(areas[i], program.bytes, length);
  }
  return kTtGlyphOk;
}

void releaseGlyphData(TtFontData& font, TtGlyphBytes& record) {
  if (record.start) font.provider.release(font.provider.client, record.start);
  record = {};
}

}  // namespace fontengine
