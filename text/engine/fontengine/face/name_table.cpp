// Name records and the family-name walk. The preferred US-English Windows name comes first, then every other
// Windows family name in stored order; the Macintosh name serves only a font that has no Windows one.
#include "text/engine/fontengine/face/name_table.h"

#include <initializer_list>

#include "text/engine/fontengine/face/font_face.h"

namespace fontengine {

namespace {

constexpr uint32_t kNameTableModule = 0x4D;
constexpr uint32_t kFamilyNameId = 1;

// Mac OS Roman 0x80 to 0xFF.
constexpr uint16_t kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x2126, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xE0F0, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

struct NameRecord {
  uint32_t platform, encoding, language, nameId, length, offset;
};

NameRecord recordAt(const uint8_t* first, uint32_t i) {
  const uint8_t* p = first + 12 * static_cast<size_t>(i);
  return {loadBe16(p), loadBe16(p + 2), loadBe16(p + 4), loadBe16(p + 6), loadBe16(p + 8), loadBe16(p + 10)};
}

// The record's string, none when it ends past the span.
const uint8_t* recordString(const ByteSpan* span, uint32_t stringOffset, const NameRecord& r) {
  int64_t end = int64_t{stringOffset} + r.offset + r.length;
  return end <= span->length ? span->bytes + stringOffset + r.offset : nullptr;
}

struct FamilyWalk {
  EngineError* status;
  FamilyNameVisitor* visitor;
  int bold, italic;
  bool havePreferred;
  NameRecord preferred;
  uint32_t delivered;
  uint16_t units[kNameCapacity];
};

// Step 5: 0 when the visitor stopped the walk.
int deliver(FamilyWalk* walk, const uint8_t* bytes, uint32_t length, int macRoman) {
  uint32_t count = nameToUtf16(walk->status, bytes, length, macRoman, walk->units, kNameCapacity);
  if (count > kNameCapacity) return 1;
  ++walk->delivered;
  int result = walk->visitor->visit(walk->visitor, walk->units, count, walk->bold, walk->italic,
                                    kNameCapacity, nullptr);
  if (result >= 2) {
    setEngineError(walk->status, engineErrorCode(0x4FE, 0x06, kKindArgument));
    return 1;
  }
  return result;
}

int visitWindowsFamilyName(uint32_t platform, uint32_t encoding, uint32_t language, uint32_t,
                           const uint8_t* string, uint32_t length, void* userData) {
  auto* walk = static_cast<FamilyWalk*>(userData);
  if (platform != 3 || encoding > 1) return 1;
  if (walk->havePreferred && platform == walk->preferred.platform && encoding == walk->preferred.encoding &&
      language == walk->preferred.language) {
    return 1;
  }
  return deliver(walk, string, length, 0);
}

}  // namespace

void readNameHeader(EngineError* status, const ByteSpan* span, uint32_t* outCount, uint32_t* outStringOffset,
                    const uint8_t** outFirstRecord) {
  *outCount = 0;
  *outStringOffset = 0;
  *outFirstRecord = nullptr;
  if (!span->bytes || span->length <= 5) {
    setEngineError(status, engineErrorCode(0x59, kNameTableModule, kKindMalformed));
    return;
  }
  uint32_t count = loadBe16(span->bytes + 2);
  if (6 + 12 * int64_t{count} > span->length) {
    setEngineError(status, engineErrorCode(0x59, kNameTableModule, kKindMalformed));
    return;
  }
  *outCount = count;
  *outStringOffset = loadBe16(span->bytes + 4);
  *outFirstRecord = span->bytes + 6;
}

int forEachNameRecord(EngineError* status, const ByteSpan* span, uint32_t nameId, NameRecordVisitor visitor,
                      void* userData) {
  uint32_t count, stringOffset;
  const uint8_t* first;
  readNameHeader(status, span, &count, &stringOffset, &first);
  for (uint32_t i = 0; i < count; ++i) {
    NameRecord r = recordAt(first, i);
    if (nameId != 0xFFFF && r.nameId != nameId) continue;
    const uint8_t* string = recordString(span, stringOffset, r);
    if (!string) {
      setEngineError(status, engineErrorCode(0x8A, kNameTableModule, kKindMalformed));
      return 1;
    }
    if (!visitor(r.platform, r.encoding, r.language, r.nameId, string, r.length, userData)) return 0;
  }
  return 1;
}

const uint8_t* findNameRecord(const ByteSpan* span, EngineError* status, uint32_t platform, uint32_t encoding,
                              uint32_t language, uint32_t nameId, uint32_t* outLength) {
  if (failed(status)) return nullptr;
  uint32_t count, stringOffset;
  const uint8_t* first;
  readNameHeader(status, span, &count, &stringOffset, &first);
  for (uint32_t i = 0; i < count; ++i) {
    NameRecord r = recordAt(first, i);
    if (r.platform != platform || r.encoding != encoding || r.language != language || r.nameId != nameId)
      continue;
    const uint8_t* string = recordString(span, stringOffset, r);
    if (!string) {
      setEngineError(status, kKindMalformed);
      return nullptr;
    }
    if (outLength) *outLength = r.length;
    return string;
  }
  return nullptr;
}

uint32_t nameToUtf16(EngineError*, const uint8_t* bytes, uint32_t length, int macRoman, uint16_t* out,
                     uint32_t capacity) {
  if (macRoman) {
    if (length <= capacity) {
      for (uint32_t i = 0; i < length; ++i) out[i] = bytes[i] < 0x80 ? bytes[i] : kMacRoman[bytes[i] - 0x80];
    }
    return length;
  }
  uint32_t count = length / 2;
  if (count <= capacity && length >= 2) {
    for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<uint16_t>(loadBe16(bytes + 2 * i));
  }
  return count;
}

int FontFace::enumerateFamilyNames(EngineError* status, FontFace* face, FamilyNameVisitor* visitor) {
  ByteSource* name = face ? face->tables.name : nullptr;
  if (!name) return 1;
  ByteSpan span{nullptr, -1, 0, nullptr};
  name->lockSpan(name, status, &span);
  if (!span.holder) return 1;
  FamilyWalk walk{};
  walk.status = status;
  walk.visitor = visitor;
  walk.bold = face->macStyle & 1;
  walk.italic = (face->macStyle >> 1) & 1;
  int result = 1;
  uint32_t length = 0;
  for (uint32_t encoding : {1u, 0u}) {
    const uint8_t* preferred = findNameRecord(&span, status, 3, encoding, 1033, kFamilyNameId, &length);
    if (!preferred) continue;
    walk.havePreferred = true;
    walk.preferred = {3, encoding, 1033, kFamilyNameId, length, 0};
    result = deliver(&walk, preferred, length, 0);
    break;
  }
  if (result != 0) {
    result = forEachNameRecord(status, &span, kFamilyNameId, visitWindowsFamilyName, &walk);
    if (result != 0 && walk.delivered == 0) {
      const uint8_t* mac = findNameRecord(&span, status, 1, 0, 0, kFamilyNameId, &length);
      if (mac) result = deliver(&walk, mac, length, 1);
    }
  }
  name->unlockSpan(name, &span);
  return result;
}

}  // namespace fontengine
