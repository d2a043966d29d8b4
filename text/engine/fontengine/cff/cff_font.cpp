#include "text/engine/fontengine/cff/cff_font.h"

#include <cstdint>
#include <initializer_list>

#include "text/engine/fontengine/core/operand_stack.h"

namespace fontengine {
namespace {

constexpr uint32_t kCffModule = 0x2D;

constexpr EngineError cffMalformed(uint32_t site) {
  return engineErrorCode(site, kCffModule, kKindMalformed);
}

constexpr int32_t kCffDefaultFontMatrix[6] = {1073742, 0, 0, 1073742, 0, 0};  // 0.001 as 2.30 fractions

// Operators as the DICT loop sees them: one-byte operators as they stand, escaped ones as 0x100 + second
// byte.
constexpr uint32_t cffEscaped(uint32_t op) {
  return 0x100 + op;
}

}  // namespace

OperandEntry cffReadReal(FontStream* stream, uint64_t end, EngineError* status) {
  constexpr EngineError kBadReal = cffMalformed(0x2DF);
  constexpr uint64_t kMantissaLimit = 214748364;
  uint64_t mantissa = 0;
  int64_t decimalExponent = 0;
  int64_t exponent = 0;
  bool negative = false, point = false, inExponent = false, negativeExponent = false, rounded = false;
  bool first = true, done = false;
  while (!done) {
    if (stream->tell() >= end || failed(status)) {
      setEngineError(status, kBadReal);
      return {0, kOperandFixed};
    }
    uint32_t byte = stream->readU8();
    for (uint32_t nibble : {byte >> 4, byte & 0xF}) {
      if (nibble == 0xF) {
        done = true;
        break;
      }
      if (nibble <= 9) {
        if (inExponent) {
          exponent = exponent * 10 + nibble;
          if (exponent > 214748363) {
            setEngineError(status, kBadReal);
            return {0, kOperandFixed};
          }
        } else if (!rounded && mantissa * 10 + nibble < kMantissaLimit) {
          mantissa = mantissa * 10 + nibble;
          if (point) --decimalExponent;
        } else {
          if (!rounded) {
            rounded = true;
            if (nibble >= 5) ++mantissa;
          }
          if (!point) ++decimalExponent;
        }
      } else if (nibble == 0xA) {
        if (point || inExponent) {
          setEngineError(status, kBadReal);
          return {0, kOperandFixed};
        }
        point = true;
      } else if (nibble == 0xB || nibble == 0xC) {
        if (inExponent) {
          setEngineError(status, kBadReal);
          return {0, kOperandFixed};
        }
        inExponent = true;
        negativeExponent = nibble == 0xC;
      } else if (nibble == 0xE && first) {
        negative = true;
      } else {
        setEngineError(status, kBadReal);
        return {0, kOperandFixed};
      }
      first = false;
    }
  }
  int64_t e = decimalExponent + (negativeExponent ? -exponent : exponent);
  if (e < -18) return {0, kOperandFixed};
  // The magnitude with 32 fraction bits.
  uint64_t magnitude;
  if (e >= 0) {
    for (; e > 0; --e) {
      mantissa *= 10;
      if (mantissa > 0x7FFFFFFF) {
        setEngineError(status, kBadReal);
        return {0, kOperandFixed};
      }
    }
    if (mantissa >= 32768) {
      int32_t v = static_cast<int32_t>(mantissa);
      return {negative ? -v : v, kOperandInteger};
    }
    magnitude = mantissa << 32;
  } else {
    magnitude = mantissa << 32;
    for (; e <= -5; e += 5) magnitude /= 100000;
    for (; e < 0; ++e) magnitude /= 10;
  }
  int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  // Each rounding goes to nearest with halves toward positive infinity (the shifts floor).
  if (magnitude >= uint64_t{32768} << 32)
    return {static_cast<int32_t>((value + (int64_t{1} << 31)) >> 32), kOperandInteger};
  if (magnitude < uint64_t{2} << 32 && (magnitude & 0xFFFF) != 0)
    return {static_cast<int32_t>((value + 2) >> 2), kOperandFraction};
  return {static_cast<int32_t>((value + (int64_t{1} << 15)) >> 16), kOperandFixed};
}

namespace {

// A delta array: at most `limit` operands from the bottom of the stack, summed into absolute 16.16 values.
void readCffDeltaArray(OperandStack* stack, CffBlues* out, uint32_t limit, bool even) {
  uint32_t n = stack->count() < limit ? stack->count() : limit;
  if (even) n &= ~1u;
  int32_t sum = 0;
  for (uint32_t i = 0; i < n; ++i) {
    sum = static_cast<int32_t>(static_cast<uint32_t>(sum) + static_cast<uint32_t>(stack->fixedAt(i)));
    out->values[i] = sum;
  }
  out->count = n;
}

}  // namespace

int32_t cffSubrBias(uint32_t count) {
  return count < 1240 ? 107 : count < 33900 ? 1131 : 32768;
}

CffFont* CffFont::open(EngineAllocator* allocator, EngineError* status, FontStream* stream) {
  CffFont* font = allocRecord<CffFont>(allocator);
  if (!font) {
    setEngineError(status, engineErrorCode(0xB0, kCffModule, kKindOutOfMemory));
    return nullptr;
  }
  font->allocator = allocator;
  font->status = status;
  font->stream = stream;
  font->base = stream->tell();
  font->resetPrivateDict();
  for (int i = 0; i < 6; ++i) font->fontMatrix[i] = kCffDefaultFontMatrix[i];
  font->fontDict = -1;

  font->majorVersion = stream->readU8();
  font->minorVersion = stream->readU8();
  font->headerSize = stream->readU8();
  font->offsetSize = stream->readU8();
  if (!failed(status) && font->majorVersion != 1) setEngineError(status, cffMalformed(0xD0));
  if (!failed(status)) {
    uint64_t next = font->readIndex(font->base + font->headerSize, &font->nameIndex);
    if (!failed(status) && font->nameIndex.count != 1) setEngineError(status, cffMalformed(0xD9));
    if (!failed(status)) next = font->readIndex(next, &font->topDictIndex);
    if (!failed(status)) next = font->readIndex(next, &font->stringIndex);
    if (!failed(status)) font->readIndex(next, &font->globalSubrs);
    font->globalBias = cffSubrBias(font->globalSubrs.count);
  }
  if (!failed(status)) {
    font->parseDict(font->indexEntry(font->topDictIndex, 0));
    if (!failed(status) && font->charStringsOffset == 0) setEngineError(status, cffMalformed(0xE6));
  }
  if (!failed(status)) {
    for (int i = 0; i < 6; ++i) font->topFontMatrix[i] = font->fontMatrix[i];
    font->readIndex(font->charStringsOffset, &font->charStrings);
  }
  if (!failed(status)) {
    if (font->cidKeyed) {
      if (font->fdArrayOffset != 0) font->readIndex(font->fdArrayOffset, &font->fdArray);
      if (!failed(status) && (font->fdArray.count < 1 || font->fdArray.count > 256))
        setEngineError(status, cffMalformed(0xFF));
    } else {
      font->loadPrivateDict();
    }
  }
  if (failed(status)) {
    font->close();
    return nullptr;
  }
  return font;
}

void CffFont::close() {
  releaseBlock(allocator, this);
}

void CffFont::resetPrivateDict() {
  blueValues.count = otherBlues.count = familyBlues.count = familyOtherBlues.count = 0;
  stemSnapH.count = stemSnapV.count = 0;
  blueScale = 2597;
  blueShift = 7 << 16;
  blueFuzz = 1 << 16;
  stdHW = stdVW = -1;
  languageGroup = 0;
  defaultWidthX = nominalWidthX = 0;
  localSubrsOffset = 0;
  localSubrs = CffIndex{};
  localBias = cffSubrBias(0);
}

uint64_t CffFont::readIndex(uint64_t position, CffIndex* index) {
  *index = CffIndex{};
  stream->seek(position);
  index->count = stream->readU16();
  if (failed(status) || index->count == 0) return position + 2;
  index->offsetSize = stream->readU8();
  if (index->offsetSize < 1 || index->offsetSize > 4) {
    setEngineError(status, cffMalformed(0x1F7));
    index->offsetSize = 1;
  }
  index->offsetArray = stream->tell();
  uint64_t afterOffsets = index->offsetArray + uint64_t{index->count + 1} * index->offsetSize;
  index->dataBase = afterOffsets - 1;
  stream->seek(index->offsetArray + uint64_t{index->count} * index->offsetSize);
  return index->dataBase + stream->readNumber(index->offsetSize);
}

CffRange CffFont::indexEntry(const CffIndex& index, uint32_t i) {
  if (i >= index.count) {
    setEngineError(status, cffMalformed(0x20D));
    return {0, 0};
  }
  stream->seek(index.offsetArray + uint64_t{i} * index.offsetSize);
  uint32_t start = stream->readNumber(index.offsetSize);
  uint32_t end = stream->readNumber(index.offsetSize);
  // Offsets that run backwards describe no bytes; the reads of such an entry find its end at once.
  return {index.dataBase + start, end > start ? uint64_t{end - start} : 0};
}

CffRange CffFont::subr(const CffIndex& index, int32_t number) {
  return indexEntry(index, number < 0 ? UINT32_MAX : static_cast<uint32_t>(number));
}

void CffFont::loadPrivateDict() {
  if (privateOffset == 0) {
    setEngineError(status, cffMalformed(0x1E0));
    return;
  }
  parseDict({privateOffset, privateSize});
  if (!failed(status) && localSubrsOffset != 0) {
    readIndex(localSubrsOffset, &localSubrs);
    localBias = cffSubrBias(localSubrs.count);
  }
}

int32_t CffFont::fdSelect(uint32_t glyph) {
  if (fdSelectOffset == 0) return 0;
  stream->seek(fdSelectOffset);
  uint32_t format = stream->readU8();
  if (format == 0) {
    stream->skip(glyph);
    return static_cast<int32_t>(stream->readU8());
  }
  if (format != 3) {
    setEngineError(status, cffMalformed(0x16D));
    return 0;
  }
  uint32_t ranges = stream->readU16();
  uint32_t first = stream->readU16();
  for (uint32_t r = 0; r < ranges && !failed(status); ++r) {
    uint32_t fd = stream->readU8();
    uint32_t next = stream->readU16();
    if (glyph >= first && glyph < next) return static_cast<int32_t>(fd);
    if (next >= glyphCount()) break;
    first = next;
  }
  setEngineError(status, cffMalformed(0x166));
  return 0;
}

bool CffFont::selectFontDict(uint32_t glyph) {
  int32_t fd = fdSelect(glyph);
  if (failed(status)) {
    fontDict = -1;
    return false;
  }
  if (fd == fontDict) return false;
  resetPrivateDict();
  for (int i = 0; i < 6; ++i) fontMatrix[i] = topFontMatrix[i];
  privateOffset = privateSize = 0;
  parseDict(indexEntry(fdArray, static_cast<uint32_t>(fd)));
  if (!failed(status)) loadPrivateDict();
  fontDict = failed(status) ? -1 : fd;
  return !failed(status);
}

void CffFont::parseDict(CffRange dict) {
  OperandStack* stack = OperandStack::create(allocator, status);
  if (!stack) {
    setEngineError(status, engineErrorCode(0x300, kCffModule, kKindOutOfMemory));
    return;
  }
  const uint64_t end = dict.start + dict.length;
  stream->seek(dict.start);
  auto offset = [&](uint64_t from) {
    int32_t v = stack->popInteger();
    return from + static_cast<uint32_t>(v);
  };
  while (!failed(status) && stream->tell() < end) {
    uint32_t b0 = stream->readU8();
    uint64_t left = end - stream->tell();
    auto need = [&](uint64_t n) {
      if (left < n) setEngineError(status, cffMalformed(0x442));
      return left >= n;
    };
    if (b0 >= 32 && b0 <= 246) {
      stack->pushInteger(static_cast<int32_t>(b0) - 139);
      continue;
    }
    if (b0 >= 247 && b0 <= 254) {
      if (!need(1)) break;
      uint32_t high = b0 <= 250 ? b0 - 247 : b0 - 251;
      int32_t v = static_cast<int32_t>(high * 256 + stream->readU8() + 108);
      stack->pushInteger(b0 <= 250 ? v : -v);
      continue;
    }
    if (b0 == 28) {
      if (!need(2)) break;
      stack->pushInteger(static_cast<int16_t>(stream->readU16()));
      continue;
    }
    if (b0 == 29) {
      if (!need(4)) break;
      stack->pushInteger(static_cast<int32_t>(stream->readU32()));
      continue;
    }
    if (b0 == 30) {
      OperandEntry e = cffReadReal(stream, end, status);
      if (e.type == kOperandInteger)
        stack->pushInteger(e.value);
      else if (e.type == kOperandFraction)
        stack->pushFraction(e.value);
      else
        stack->pushFixed(e.value);
      continue;
    }
    uint32_t op = b0;
    if (b0 == 12) {
      if (!need(1)) break;
      op = cffEscaped(stream->readU8());
    }
    switch (op) {
      case 0:
        versionSid = stack->popInteger();
        break;
      case 1:
        noticeSid = stack->popInteger();
        break;
      case 2:
        fullNameSid = stack->popInteger();
        break;
      case 3:
        familyNameSid = stack->popInteger();
        break;
      case 4:
        weightSid = stack->popInteger();
        break;
      case 5:
        for (int i = 3; i >= 0; --i) fontBBox[i] = stack->popFixed();
        break;
      case 6:
        readCffDeltaArray(stack, &blueValues, 14, true);
        break;
      case 7:
        readCffDeltaArray(stack, &otherBlues, 10, true);
        break;
      case 8:
        readCffDeltaArray(stack, &familyBlues, 14, true);
        break;
      case 9:
        readCffDeltaArray(stack, &familyOtherBlues, 10, true);
        break;
      case 10:
        stdHW = stack->popFixed();
        break;
      case 11:
        stdVW = stack->popFixed();
        break;
      case 13:
        uniqueId = stack->popInteger();
        break;
      case 14:
      case 15:
      case 16:
        break;
      case 17:
        charStringsOffset = offset(base);
        break;
      case 18:
        privateOffset = offset(base);
        privateSize = static_cast<uint32_t>(stack->popInteger());
        break;
      case 19:
        localSubrsOffset = offset(privateOffset);
        break;
      case 20:
        defaultWidthX = stack->popFixed();
        break;
      case 21:
        nominalWidthX = stack->popFixed();
        break;
      case cffEscaped(0):
        copyrightSid = stack->popInteger();
        break;
      case cffEscaped(1):
        isFixedPitch = stack->popInteger();
        break;
      case cffEscaped(2):
        italicAngle = stack->popFixed();
        break;
      case cffEscaped(3):
        underlinePosition = stack->popFixed();
        break;
      case cffEscaped(4):
        underlineThickness = stack->popFixed();
        break;
      case cffEscaped(5):
        paintType = stack->popInteger();
        break;
      case cffEscaped(6): {
        int32_t type = stack->popInteger();
        if (type != 2 && type != 3) setEngineError(status, cffMalformed(0x34D));
        break;
      }
      case cffEscaped(7):
        for (int i = 5; i >= 0; --i) fontMatrix[i] = stack->popFraction();
        break;
      case cffEscaped(8):
        strokeWidth = stack->popFixed();
        break;
      case cffEscaped(9): {
        int32_t scale = stack->popFixed();
        if (scale >= 0) blueScale = scale;
        break;
      }
      case cffEscaped(10):
        blueShift = stack->popFixed();
        break;
      case cffEscaped(11):
        blueFuzz = stack->popFixed();
        break;
      case cffEscaped(12):
        readCffDeltaArray(stack, &stemSnapH, 12, false);
        break;
      case cffEscaped(13):
        readCffDeltaArray(stack, &stemSnapV, 12, false);
        break;
      case cffEscaped(14):
      case cffEscaped(15):
      case cffEscaped(18):
      case cffEscaped(19):
      case cffEscaped(23):
      case cffEscaped(40):
      case cffEscaped(41):
        break;
      case cffEscaped(16):
        if (stack->popInteger() != -1) setEngineError(status, cffMalformed(0x3C7));
        break;
      case cffEscaped(17):
        languageGroup = stack->popInteger();
        break;
      case cffEscaped(20):
      case cffEscaped(39):
        setEngineError(status, cffMalformed(0x3C0));
        break;
      case cffEscaped(21):
        postScriptSid = stack->popInteger();
        break;
      case cffEscaped(22):
        baseFontNameSid = stack->popInteger();
        break;
      case cffEscaped(24):
        setEngineError(status, cffMalformed(0x3D0));
        break;
      case cffEscaped(30):
        supplement = stack->popInteger();
        orderingSid = stack->popInteger();
        registrySid = stack->popInteger();
        cidKeyed = true;
        break;
      case cffEscaped(31):
        cidFontVersion = stack->popFixed();
        break;
      case cffEscaped(32):
        cidFontRevision = stack->popInteger();
        break;
      case cffEscaped(33):
        if (stack->popInteger() != 0) setEngineError(status, cffMalformed(0x3A5));
        break;
      case cffEscaped(34):
        cidCount = stack->popInteger();
        break;
      case cffEscaped(35):
        uidBase = stack->popInteger();
        break;
      case cffEscaped(36):
        fdArrayOffset = offset(base);
        break;
      case cffEscaped(37):
        fdSelectOffset = offset(base);
        break;
      case cffEscaped(38):
        fontName = stack->popInteger();
        break;
      default:
        if (op > cffEscaped(24))
          setEngineError(status, cffMalformed(0x3EA));  // 12 25 to 12 29 and escapes above 41
        else
          setEngineError(status, cffMalformed(0x438));  // reserved one-byte operators
        break;
    }
    stack->clear();
  }
  OperandStack::destroy(stack);
}

}  // namespace fontengine
