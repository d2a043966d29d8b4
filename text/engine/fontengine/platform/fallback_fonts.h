// The fallback font table: device font names listed by script code and by character class, each list keyed
// by locale, and the iterator that offers them for one character (the locale first, then each parent up to
// the root; the script lists before the class lists). Module 0x36.
//
// Locales are locale-table rows (face/locale_table.h), compared by identity; the root is row 0. Entries are
// opaque to the table; the owner's makeFont turns one into a font. `fillFallbackFonts` fills a table with
// the platform's names as `FallbackFontName` entries (static data: destroy the table with a null release).
#pragma once

#include <cstdint>

#include "text/engine/fontengine/core/engine_allocator.h"
#include "text/engine/fontengine/core/engine_error.h"
#include "text/engine/fontengine/face/locale_table.h"

namespace fontengine {

constexpr uint32_t kFallbackScriptCount = 126;
constexpr uint32_t kFallbackClassCount = 97;

// An entry of the platform table: a device font family name in UTF-16.
struct FallbackFontName {
  const uint16_t* name;
  uint32_t length;
};

struct FallbackEntryNode {
  const void* entry;
  FallbackEntryNode* next;
};

struct FallbackLocaleNode {
  const LocaleRecord* locale;
  FallbackEntryNode* entries;
  FallbackLocaleNode* next;
};

// What turns an entry into a font: the first member of the table's owner.
struct FallbackFontOwner {
  void* (*makeFont)(FallbackFontOwner* owner, EngineAllocator* allocator, EngineError* status,
                    const void* entry, void* client);
};

struct FallbackFontTable {
  EngineError status;
  EngineAllocator* allocator;
  FallbackFontOwner* owner;
  FallbackEntryNode* preferred;
  FallbackLocaleNode* scriptLists[kFallbackScriptCount];
  FallbackLocaleNode* classLists[kFallbackClassCount];

  static FallbackFontTable* create(EngineAllocator* allocator, EngineError* status, FallbackFontOwner* owner);
  // Codes above 125 are ignored.
  static void addByScript(FallbackFontTable* table, uint32_t script, const LocaleRecord* locale,
                          const void* entry);
  // Classes above 96 are ignored.
  static void addByClass(FallbackFontTable* table, uint32_t characterClass, const LocaleRecord* locale,
                         const void* entry);
  // Calls release(allocator, entry) for every entry when given; frees every node and the table.
  static void destroy(FallbackFontTable* table,
                      void (*release)(EngineAllocator* allocator, const void* entry));
};

struct FallbackFontIterator {
  EngineAllocator* allocator;
  EngineError status;  // makeFont's failures
  FallbackFontTable* table;
  int32_t script;  // 126 once the script lists are done
  int32_t characterClass;
  FallbackEntryNode* current;
  const LocaleRecord* locale;
  const LocaleRecord* chainPosition;
  void* client;

  // The class of the character comes from `fallbackClass` (face/char_data.h).
  static FallbackFontIterator* create(FallbackFontTable* table, int32_t script, int32_t character,
                                      const LocaleRecord* locale, void* client, EngineError* status);
  // As create, with the fallback class given.
  static FallbackFontIterator* createForClass(FallbackFontTable* table, int32_t script,
                                              int32_t characterClass, const LocaleRecord* locale,
                                              void* client, EngineError* status);
  static bool hasMore(const FallbackFontIterator* iterator);
  // The next entry's font (none when makeFont gave none: keep calling while hasMore).
  static void* next(FallbackFontIterator* iterator);
  // The next entry itself, without making a font.
  static const void* nextEntry(FallbackFontIterator* iterator);
  static void destroy(FallbackFontIterator* iterator);
};

// The platform's fallback names (the table of the fallback font Part): the seven locales, then every row.
void fillFallbackFonts(FallbackFontTable* table, EngineError* status);

}  // namespace fontengine
