#include "text/engine/fontengine/platform/fallback_fonts.h"

#include <cstring>
#include <initializer_list>

#include "text/engine/fontengine/face/char_data.h"

namespace fontengine {

namespace {

constexpr uint32_t kModule = 0x36;
constexpr EngineError kTableOutOfMemory = engineErrorCode(0x10D, kModule, kKindOutOfMemory);
constexpr EngineError kLocaleNodeOutOfMemory = engineErrorCode(0x148, kModule, kKindOutOfMemory);
constexpr EngineError kEntryNodeOutOfMemory = engineErrorCode(0x128, kModule, kKindOutOfMemory);
constexpr EngineError kIteratorOutOfMemory = engineErrorCode(0x0E2, kModule, kKindOutOfMemory);

void add(FallbackFontTable* table, FallbackLocaleNode** list, const LocaleRecord* locale, const void* entry) {
  FallbackLocaleNode* node = *list;
  while (node && node->locale != locale) node = node->next;
  if (!node) {
    node = allocRecord<FallbackLocaleNode>(table->allocator);
    if (!node) {
      setEngineError(&table->status, kLocaleNodeOutOfMemory);
      return;
    }
    node->locale = locale;
    node->next = *list;
    *list = node;
  }
  auto* item = allocRecord<FallbackEntryNode>(table->allocator);
  if (!item) {
    setEngineError(&table->status, kEntryNodeOutOfMemory);
    return;
  }
  item->entry = entry;
  FallbackEntryNode** tail = &node->entries;
  while (*tail) tail = &(*tail)->next;
  *tail = item;
}

void releaseEntries(EngineAllocator* allocator, FallbackEntryNode* node,
                    void (*release)(EngineAllocator* allocator, const void* entry)) {
  while (node) {
    FallbackEntryNode* next = node->next;
    if (release) release(allocator, node->entry);
    releaseBlock(allocator, node);
    node = next;
  }
}

void releaseList(EngineAllocator* allocator, FallbackLocaleNode* node,
                 void (*release)(EngineAllocator* allocator, const void* entry)) {
  while (node) {
    FallbackLocaleNode* next = node->next;
    releaseEntries(allocator, node->entries, release);
    releaseBlock(allocator, node);
    node = next;
  }
}

// Walks the locale chain over one list until an entry chain is found.
void searchList(FallbackFontIterator* it, FallbackLocaleNode* list) {
  while (!it->current && it->chainPosition) {
    for (FallbackLocaleNode* node = list; node; node = node->next) {
      if (node->locale == it->chainPosition) {
        it->current = node->entries;
        break;
      }
    }
    it->chainPosition = parentLocale(it->chainPosition);
  }
}

void refill(FallbackFontIterator* it) {
  if (it->current) return;
  if (it->script >= 0 && it->script < static_cast<int32_t>(kFallbackScriptCount)) {
    searchList(it, it->table->scriptLists[it->script]);
    if (it->current || it->chainPosition) return;
    it->script = kFallbackScriptCount;
    it->chainPosition = it->locale;
  }
  if (it->characterClass >= 0 && it->characterClass < static_cast<int32_t>(kFallbackClassCount)) {
    searchList(it, it->table->classLists[it->characterClass]);
  } else {
    it->chainPosition = nullptr;
  }
}

}  // namespace

FallbackFontTable* FallbackFontTable::create(EngineAllocator* allocator, EngineError* status,
                                             FallbackFontOwner* owner) {
  auto* table = allocRecord<FallbackFontTable>(allocator);
  if (!table) {
    setEngineError(status, kTableOutOfMemory);
    return nullptr;
  }
  table->allocator = allocator;
  table->owner = owner;
  return table;
}

void FallbackFontTable::addByScript(FallbackFontTable* table, uint32_t script, const LocaleRecord* locale,
                                    const void* entry) {
  if (script < kFallbackScriptCount) add(table, &table->scriptLists[script], locale, entry);
}

void FallbackFontTable::addByClass(FallbackFontTable* table, uint32_t characterClass,
                                   const LocaleRecord* locale, const void* entry) {
  if (characterClass < kFallbackClassCount) add(table, &table->classLists[characterClass], locale, entry);
}

void FallbackFontTable::destroy(FallbackFontTable* table,
                                void (*release)(EngineAllocator* allocator, const void* entry)) {
  if (!table) return;
  EngineAllocator* allocator = table->allocator;
  releaseEntries(allocator, table->preferred, release);
  for (FallbackLocaleNode* list : table->scriptLists) releaseList(allocator, list, release);
  for (FallbackLocaleNode* list : table->classLists) releaseList(allocator, list, release);
  releaseBlock(allocator, table);
}

FallbackFontIterator* FallbackFontIterator::createForClass(FallbackFontTable* table, int32_t script,
                                                           int32_t characterClass, const LocaleRecord* locale,
                                                           void* client, EngineError* status) {
  auto* it = allocRecord<FallbackFontIterator>(table->allocator);
  if (!it) {
    setEngineError(status, kIteratorOutOfMemory);
    return nullptr;
  }
  it->allocator = table->allocator;
  it->table = table;
  it->script = script;
  it->characterClass = characterClass;
  it->locale = locale;
  it->chainPosition = locale;
  it->client = client;
  it->current = table->preferred;
  refill(it);
  return it;
}

FallbackFontIterator* FallbackFontIterator::create(FallbackFontTable* table, int32_t script,
                                                   int32_t character, const LocaleRecord* locale,
                                                   void* client, EngineError* status) {
  return createForClass(table, script, fallbackClass(character), locale, client, status);
}

bool FallbackFontIterator::hasMore(const FallbackFontIterator* iterator) {
  return iterator && iterator->current;
}

const void* FallbackFontIterator::nextEntry(FallbackFontIterator* iterator) {
  if (!hasMore(iterator)) return nullptr;
  const void* entry = iterator->current->entry;
  iterator->current = iterator->current->next;
  refill(iterator);
  return entry;
}

void* FallbackFontIterator::next(FallbackFontIterator* iterator) {
  if (!hasMore(iterator)) return nullptr;
  const void* entry = nextEntry(iterator);
  FallbackFontOwner* owner = iterator->table->owner;
  if (!owner || !owner->makeFont) return nullptr;
  return owner->makeFont(owner, iterator->allocator, &iterator->status, entry, iterator->client);
}

void FallbackFontIterator::destroy(FallbackFontIterator* iterator) {
  if (iterator) releaseBlock(iterator->allocator, iterator);
}

// --- The platform's names
// ------------------------------------------------------------------------------------

namespace {

#define TARRO_FALLBACK_NAME(text)                                       \
  FallbackFontName {                                                    \
    reinterpret_cast<const uint16_t*>(u##text), sizeof(u##text) / 2 - 1 \
  }

const FallbackFontName kTimes = TARRO_FALLBACK_NAME("Times New Roman");
const FallbackFontName kArialUnicode = TARRO_FALLBACK_NAME("Arial Unicode MS");
const FallbackFontName kSdGothic = TARRO_FALLBACK_NAME("AppleSDGothicNeo-Regular");
const FallbackFontName kThonburi = TARRO_FALLBACK_NAME("Thonburi");
const FallbackFontName kHeitiTC = TARRO_FALLBACK_NAME("Heiti TC");
const FallbackFontName kHeitiSC = TARRO_FALLBACK_NAME("Heiti SC");
const FallbackFontName kHeitiJ = TARRO_FALLBACK_NAME("Heiti J");
const FallbackFontName kHeitiK = TARRO_FALLBACK_NAME("Heiti K");
const FallbackFontName kHiragino = TARRO_FALLBACK_NAME("Hiragino Kaku Gothic ProN");
const FallbackFontName kIndic[9] = {
    TARRO_FALLBACK_NAME("Devanagari Sangam MN"), TARRO_FALLBACK_NAME("Bangla Sangam MN"),
    TARRO_FALLBACK_NAME("Gurmukhi MN"),          TARRO_FALLBACK_NAME("Gujarati Sangam MN"),
    TARRO_FALLBACK_NAME("Oriya Sangam MN"),      TARRO_FALLBACK_NAME("Tamil Sangam MN"),
    TARRO_FALLBACK_NAME("Telugu Sangam MN"),     TARRO_FALLBACK_NAME("Kannada Sangam MN"),
    TARRO_FALLBACK_NAME("Malayalam Sangam MN")};

#undef TARRO_FALLBACK_NAME

}  // namespace

void fillFallbackFonts(FallbackFontTable* table, EngineError* status) {
  if (!table) return;
  const LocaleRecord* hk = localeForTag("zh_HK", 5);
  const LocaleRecord* tw = localeForTag("zh_TW", 5);
  const LocaleRecord* mo = localeForTag("zh_MO", 5);
  const LocaleRecord* cn = localeForTag("zh_CN", 5);
  const LocaleRecord* ja = localeForTag("ja", 2);
  const LocaleRecord* ko = localeForTag("ko", 2);
  const LocaleRecord* root = localeForTag("", 0);

  for (uint32_t script : {1u, 13u, 20u, 26u, 35u})
    FallbackFontTable::addByScript(table, script, root, &kTimes);
  for (uint32_t script : {2u, 17u, 34u}) FallbackFontTable::addByScript(table, script, root, &kArialUnicode);
  FallbackFontTable::addByScript(table, 23, root, &kSdGothic);
  FallbackFontTable::addByScript(table, 23, root, &kTimes);
  FallbackFontTable::addByScript(table, 60, root, &kThonburi);
  FallbackFontTable::addByScript(table, 60, root, &kArialUnicode);

  for (uint32_t c : {0u, 1u, 2u, 5u}) FallbackFontTable::addByClass(table, c, root, &kTimes);
  FallbackFontTable::addByClass(table, 6, root, &kTimes);
  FallbackFontTable::addByClass(table, 6, root, &kArialUnicode);
  for (uint32_t i = 0; i < 9; ++i) FallbackFontTable::addByClass(table, 10 + i, root, &kIndic[i]);
  FallbackFontTable::addByClass(table, 20, root, &kThonburi);
  FallbackFontTable::addByClass(table, 20, root, &kArialUnicode);
  for (uint32_t c : {21u, 48u}) FallbackFontTable::addByClass(table, c, root, &kArialUnicode);
  for (uint32_t c : {53u, 58u}) FallbackFontTable::addByClass(table, c, root, &kHiragino);
  FallbackFontTable::addByClass(table, 57, cn, &kHeitiSC);
  FallbackFontTable::addByClass(table, 57, root, &kHeitiTC);

  for (uint32_t c : {44u, 45u, 46u, 47u, 52u, 55u, 56u, 60u, 61u, 96u}) {
    for (const LocaleRecord* traditional : {hk, tw, mo})
      FallbackFontTable::addByClass(table, c, traditional, &kHeitiTC);
    FallbackFontTable::addByClass(table, c, cn, &kHeitiSC);
    FallbackFontTable::addByClass(table, c, ja, &kHiragino);
    FallbackFontTable::addByClass(table, c, ja, &kHeitiJ);
    FallbackFontTable::addByClass(table, c, ko, &kSdGothic);
    FallbackFontTable::addByClass(table, c, ko, &kHeitiK);
    const bool twoTimes = c == 46 || c == 47;
    const bool withArial = c == 44 || c == 45 || c == 60 || twoTimes;
    FallbackFontTable::addByClass(table, c, root, &kTimes);
    if (twoTimes) FallbackFontTable::addByClass(table, c, root, &kTimes);
    for (const FallbackFontName* name : {&kHeitiTC, &kHeitiSC, &kHiragino}) {
      FallbackFontTable::addByClass(table, c, root, name);
    }
    if (withArial) FallbackFontTable::addByClass(table, c, root, &kArialUnicode);
  }
  if (table->status) setEngineError(status, table->status);
}

}  // namespace fontengine
