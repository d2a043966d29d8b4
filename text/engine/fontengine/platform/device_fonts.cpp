#include "text/engine/fontengine/platform/device_fonts.h"

#include <cstring>
#include <memory>
#include <string>

#include "platform/host/config/text_encoding.h"
#include "platform/host/gfx/cg_font.h"
#include "text/engine/fontengine/face/byte_source.h"

namespace fontengine {

namespace {

constexpr EngineError kNameStringFailed = engineErrorCode(0xEF, 0x3C, 0x10);
constexpr EngineError kFontNotInstalled = engineErrorCode(0xF5, 0x3C, 0x10);
constexpr EngineError kUnsupportedOutlines = engineErrorCode(0x10E, 0x3C, kKindMalformed);
constexpr EngineError kSourceOutOfMemory = engineErrorCode(0x115, 0x3C, kKindOutOfMemory);
constexpr EngineError kRefetchFailed = engineErrorCode(0x30, 0x3C, 0x10);
constexpr EngineError kTableNodeOutOfMemory = engineErrorCode(0x56, 0x3C, kKindOutOfMemory);
constexpr EngineError kCacheOutOfMemory = engineErrorCode(0x5A, 0x1C, kKindOutOfMemory);
constexpr EngineError kEntryOutOfMemory = engineErrorCode(0x64, 0x1C, kKindOutOfMemory);
constexpr EngineError kCharactersOutOfMemory = engineErrorCode(0x6F, 0x1C, kKindOutOfMemory);

DeviceFontSource* asDevice(FontSource* source) {
  return reinterpret_cast<DeviceFontSource*>(source);
}

// UTF-16 to UTF-8 (unpaired surrogates become U+FFFD); a name with a zero unit has no UTF-8 form here.
bool utf8Name(const DeviceFontName* name, std::string* out) {
  for (uint32_t i = 0; i < name->length; ++i) {
    if (name->characters[i] == 0) return false;
  }
  *out =
      host::utf16ToUtf8(reinterpret_cast<const uint8_t*>(name->characters), size_t{name->length} * 2, false);
  return true;
}

DeviceTableNode* findTable(DeviceFontSource* source, uint32_t tag) {
  for (DeviceTableNode* node = source->tables; node; node = node->next) {
    if (node->tag == tag) return node;
  }
  return nullptr;
}

const uint8_t* deviceTableData(EngineError* status, FontSource* base, uint32_t, uint32_t tag,
                               int64_t* outLength) {
  *outLength = 0;
  if (failed(status)) return nullptr;
  DeviceFontSource* source = asDevice(base);
  DeviceTableNode* node = findTable(source, tag);
  if (!node) {
    auto font = host::cg::Font::withName(source->name);
    if (!font) {
      setEngineError(status, kRefetchFailed);
      return nullptr;
    }
    auto table = font->copyTable(tag);
    if (!table) return nullptr;
    node = allocRecord<DeviceTableNode>(source->allocator);
    uint8_t* bytes = node && !table->empty()
                         ? static_cast<uint8_t*>(source->allocator->alloc(source->allocator, table->size()))
                         : nullptr;
    if (!node || (!table->empty() && !bytes)) {
      releaseBlock(source->allocator, node);
      setEngineError(status, kTableNodeOutOfMemory);
      return nullptr;
    }
    if (bytes) std::memcpy(bytes, table->data(), table->size());
    node->tag = tag;
    node->bytes = bytes;
    node->length = static_cast<int64_t>(table->size());
    node->next = source->tables;
    source->tables = node;
    ++source->fetches;
  }
  *outLength = node->length;
  return node->bytes;
}

int deviceHasTable(EngineError*, FontSource* base, uint32_t, uint32_t tag) {
  auto font = host::cg::Font::withName(asDevice(base)->name);
  if (!font) return 0;
  for (uint32_t t : font->tableTags()) {
    if (t == tag) return 1;
  }
  return 0;
}

int64_t deviceTableLength(EngineError* status, FontSource* base, uint32_t faceIndex, uint32_t tag) {
  int64_t length = 0;
  deviceTableData(status, base, faceIndex, tag, &length);
  return length;
}

void flushTables(FontSource* base) {
  DeviceFontSource::releaseTables(asDevice(base));
}

void releaseDeviceSource(FontSource* base) {
  DeviceFontSource::destroy(asDevice(base));
}

}  // namespace

DeviceFontSource* DeviceFontSource::create(EngineAllocator* allocator, EngineError* status,
                                           const DeviceFontName* name) {
  if (!name || (!name->characters && name->length > 0)) {
    setEngineError(status, kNameStringFailed);
    return nullptr;
  }
  std::string text;
  auto font = utf8Name(name, &text) ? host::cg::Font::withName(text) : nullptr;
  if (!font) {
    setEngineError(status, kFontNotInstalled);
    return nullptr;
  }
  const auto tags = font->tableTags();
  bool outlines = false;
  for (uint32_t tag : tags) {
    if (tag == fontTag('C', 'F', 'F', ' ') || tag == fontTag('g', 'l', 'y', 'f')) {
      outlines = true;
      break;
    }
  }
  if (!outlines) {
    setEngineError(status, kUnsupportedOutlines);
    return nullptr;
  }
  auto* source = allocRecord<DeviceFontSource>(allocator);
  char* copy = source ? static_cast<char*>(allocator->alloc(allocator, text.size() + 1)) : nullptr;
  if (!source || !copy) {
    releaseBlock(allocator, source);
    setEngineError(status, kSourceOutOfMemory);
    return nullptr;
  }
  std::memcpy(copy, text.c_str(), text.size() + 1);
  FontSource& base = source->base;
  base.isDeviceFont = 1;
  base.accessMode = 0;
  base.getTableData = deviceTableData;
  base.hasTable = deviceHasTable;
  base.tableLength = deviceTableLength;
  base.openTable = openTableByteSource;
  base.flush = flushTables;
  base.release = releaseDeviceSource;
  base.allocator = allocator;
  source->allocator = allocator;
  source->name = copy;
  return source;
}

void DeviceFontSource::releaseTables(DeviceFontSource* source) {
  DeviceTableNode* node = source->tables;
  while (node) {
    DeviceTableNode* next = node->next;
    releaseBlock(source->allocator, node->bytes);
    releaseBlock(source->allocator, node);
    node = next;
  }
  source->tables = nullptr;
}

void DeviceFontSource::destroy(DeviceFontSource* source) {
  if (!source) return;
  releaseTables(source);
  releaseBlock(source->allocator, source->name);
  releaseBlock(source->allocator, source);
}

int DeviceFontSource::cgFont(FontFace* face, std::shared_ptr<host::cg::Font>* outFont) {
  if (!face || !face->source || face->source->release != releaseDeviceSource) return 0;
  *outFont = host::cg::Font::withName(asDevice(face->source)->name);
  return *outFont ? 1 : 0;
}

// --- PostScript names
// ----------------------------------------------------------------------------------------

namespace {

struct PsRow {
  const char* family;
  const char* styles[4];  // regular, bold, italic, bold italic
};

const PsRow kPsNames[] = {
    {"American Typewriter", {"AmericanTypewriter", "AmericanTypewriter-Bold", nullptr, nullptr}},
    {"Arial", {"ArialMT", "Arial-BoldMT", "Arial-ItalicMT", "Arial-BoldItalicMT"}},
    {"Arial Hebrew", {"ArialHebrew", "ArialHebrew-Bold", nullptr, nullptr}},
    {"Arial Rounded MT Bold", {"ArialRoundedMTBold", nullptr, nullptr, nullptr}},
    {"Arial Unicode MS", {"ArialUnicodeMS", nullptr, nullptr, nullptr}},
    {"Courier", {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"}},
    {"Courier New",
     {"CourierNewPSMT", "CourierNewPS-BoldMT", "CourierNewPS-ItalicMT", "CourierNewPS-BoldItalicMT"}},
    {"DB LCD Temp", {"DBLCDTempBlack", nullptr, nullptr, nullptr}},
    {"Geeza Pro", {"GeezaPro", "GeezaPro-Bold", nullptr, nullptr}},
    {"Georgia", {"Georgia", "Georgia-Bold", "Georgia-Italic", "Georgia-BoldItalic"}},
    {"Heiti J", {"STHeitiJ-Light", "STHeitiJ-Medium", nullptr, nullptr}},
    {"Heiti K", {"STHeitiK-Light", "STHeitiK-Medium", nullptr, nullptr}},
    {"Heiti SC", {"STHeitiSC-Light", "STHeitiSC-Medium", nullptr, nullptr}},
    {"Heiti TC", {"STHeitiTC-Light", "STHeitiTC-Medium", nullptr, nullptr}},
    {"Helvetica", {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"}},
    {"Helvetica Neue", {"HelveticaNeue", "HelveticaNeue-Bold", nullptr, nullptr}},
    {"Hiragino Kaku Gothic ProN", {"HiraKakuProN-W3", "HiraKakuProN-W6", nullptr, nullptr}},
    {"Marker Felt", {"MarkerFelt-Thin", "MarkerFelt-Wide", nullptr, nullptr}},
    {"SFUIText", {".SFUIText-Regular", ".SFUIText-Bold", ".SFUIText-Italic", ".SFUIText-BoldItalic"}},
    {"Thonburi", {"Thonburi", "Thonburi-Bold", nullptr, nullptr}},
    {"Times New Roman",
     {"TimesNewRomanPSMT", "TimesNewRomanPS-BoldMT", "TimesNewRomanPS-ItalicMT",
      "TimesNewRomanPS-BoldItalicMT"}},
    {"Trebuchet MS", {"TrebuchetMS", "TrebuchetMS-Bold", "TrebuchetMS-Italic", "Trebuchet-BoldItalic"}},
    {"Verdana", {"Verdana", "Verdana-Bold", "Verdana-Italic", "Verdana-BoldItalic"}},
};
constexpr int kPsRowCount = sizeof(kPsNames) / sizeof(kPsNames[0]);

}  // namespace

const char* psNameForFamily(const char* family, uint32_t bold, uint32_t italic) {
  if (!family) return nullptr;
  int low = 0;
  int high = kPsRowCount;
  while (low < high) {
    const int middle = (low + high) / 2;
    const int order = std::strcmp(family, kPsNames[middle].family);
    if (order == 0) return kPsNames[middle].styles[(bold ? 1 : 0) + (italic ? 2 : 0)];
    if (order < 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return nullptr;
}

const char* psNameOrSelf(const char* name, uint32_t bold, uint32_t italic) {
  const char* ps = psNameForFamily(name, bold, italic);
  return ps ? ps : name;
}

// --- The cache
// -------------------------------------------------------------------------------------------------

DeviceFontCache* DeviceFontCache::create(EngineAllocator* allocator, EngineError* status) {
  auto* cache = allocRecord<DeviceFontCache>(allocator);
  auto* buffer = cache ? allocRecord<DeviceNameBuffer>(allocator) : nullptr;
  if (!cache || !buffer) {
    releaseBlock(allocator, cache);
    setEngineError(status, kCacheOutOfMemory);
    return nullptr;
  }
  buffer->allocator = allocator;
  cache->allocator = allocator;
  cache->nameBuffer = buffer;
  return cache;
}

FontFace* DeviceFontCache::fontForName(EngineError* status, DeviceFontCache* cache,
                                       const DeviceFontName* name) {
  if (!cache || !name || (!name->characters && name->length > 0)) return nullptr;
  DeviceFontName request = *name;
  // Map a short ASCII family name with its style to the PostScript name.
  if (cache->nameBuffer && request.length <= 31) {
    char ascii[32];
    bool plain = true;
    for (uint32_t i = 0; i < request.length; ++i) {
      if (request.characters[i] >= 128) {
        plain = false;
        break;
      }
      ascii[i] = static_cast<char>(request.characters[i]);
    }
    ascii[request.length] = 0;
    const char* ps = plain ? psNameForFamily(ascii, request.bold, request.italic) : nullptr;
    if (ps) {
      const size_t length = std::strlen(ps);
      for (size_t i = 0; i < length; ++i) cache->nameBuffer->characters[i] = static_cast<uint8_t>(ps[i]);
      request.characters = cache->nameBuffer->characters;
      request.length = static_cast<uint32_t>(length);
    }
  }
  for (DeviceFontEntry* entry = cache->entries; entry; entry = entry->next) {
    if (entry->length == request.length && entry->bold == request.bold && entry->italic == request.italic &&
        std::memcmp(entry->characters, request.characters, request.length * sizeof(uint16_t)) == 0) {
      return entry->face;
    }
  }
  DeviceFontSource* source = DeviceFontSource::create(cache->allocator, status, &request);
  FontFace* face = nullptr;
  if (source) {
    const FaceOpenOptions options{request.characters, request.length, request.bold, request.italic};
    face = FontFace::open(cache->allocator, status, &source->base, 0, &options);
  }
  if (failed(status)) {
    if (face) FontFace::close(face);
    DeviceFontSource::destroy(source);
    return nullptr;
  }
  auto* entry = allocRecord<DeviceFontEntry>(cache->allocator);
  uint16_t* characters =
      entry ? static_cast<uint16_t*>(cache->allocator->alloc(cache->allocator, (request.length + 1) * 2))
            : nullptr;
  if (!entry || !characters) {
    setEngineError(status, entry ? kCharactersOutOfMemory : kEntryOutOfMemory);
    releaseBlock(cache->allocator, entry);
    FontFace::close(face);
    DeviceFontSource::destroy(source);
    return nullptr;
  }
  std::memcpy(characters, request.characters, request.length * sizeof(uint16_t));
  entry->characters = characters;
  entry->length = request.length;
  entry->bold = request.bold;
  entry->italic = request.italic;
  entry->source = source;
  entry->face = face;
  entry->next = cache->entries;
  cache->entries = entry;
  return face;
}

void DeviceFontCache::flushFaces(DeviceFontCache* cache) {
  if (!cache) return;
  for (DeviceFontEntry* list : {cache->entries, cache->otherEntries}) {
    for (DeviceFontEntry* entry = list; entry; entry = entry->next) FontFace::flushTables(entry->face);
  }
}

void DeviceFontCache::destroy(DeviceFontCache* cache) {
  if (!cache) return;
  EngineAllocator* allocator = cache->allocator;
  for (DeviceFontEntry* list : {cache->entries, cache->otherEntries}) {
    while (list) {
      DeviceFontEntry* next = list->next;
      releaseBlock(allocator, list->characters);
      FontFace::close(list->face);
      DeviceFontSource::destroy(list->source);
      releaseBlock(allocator, list);
      list = next;
    }
  }
  releaseBlock(allocator, cache->nameBuffer);
  if (cache->plainTable) {
    for (uint32_t i = 0; i < cache->plainCount; ++i) releaseBlock(allocator, cache->plainTable[i]);
    releaseBlock(allocator, cache->plainTable);
  }
  if (cache->fivePointerTable) {
    for (uint32_t i = 0; i < cache->fivePointerCount; ++i) {
      releaseBlock(allocator, cache->fivePointerTable[i][0]);
      releaseBlock(allocator, cache->fivePointerTable[i][3]);
    }
    releaseBlock(allocator, cache->fivePointerTable);
  }
  releaseBlock(allocator, cache);
}

}  // namespace fontengine
