// The first engine's names: interning C strings and UTF-16 texts into the player's name table, the constant
// names filled at construction, and the table's weak clearing in each sweep. The table is open-addressed
// (probe steps 7, 8, 9, ...); each slot keeps the string with the low three bits of its first unit as a quick
// filter, 1 for a deleted entry. It holds its strings weakly: whatever nothing else keeps leaves the table
// once the sweep's marks are final, before the sweep frees it.
#include <cstring>

#include "player/core/legacy/clip_properties.h"
#include "player/core/player/core_player.h"
#include "player/movie/timeline/script_player.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_object.h"

namespace coreplayer {

namespace {

constexpr uintptr_t kDeletedName = 1;

int32_t hashUnits(const char16_t* units, uint32_t length) {
  int32_t h = 0;
  for (uint32_t i = 0; i < length; i++) {
    h = static_cast<int32_t>(units[i]) ^ static_cast<int32_t>(static_cast<uint32_t>(h) << 4) ^ (h >> 28);
  }
  return h;
}

uintptr_t filterBits(const char16_t* units, uint32_t length) {
  return length ? (units[0] & 7) : 0;
}

char16_t foldAscii(char16_t c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : c;
}

bool sameText(StringRep16* s, const char16_t* units, uint32_t length, bool ignoreCase) {
  if (s->length() != length) return false;
  const char16_t* t = s->chars();
  if (!ignoreCase) return std::memcmp(t, units, length * sizeof(char16_t)) == 0;
  for (uint32_t i = 0; i < length; i++) {
    if (foldAscii(t[i]) != foldAscii(units[i])) return false;
  }
  return true;
}

bool isMarked(const void* object) {
  return (*QZgc::bitsOf(object) & QZgc::kFreeItem) == QZgc::kMarked;
}

}  // namespace

const char* const kConstantNameTexts[kConstantNameCount] = {
    "",         "null",      "undefined", "boolean",     "string",       "object",     "movieclip",
    "function", "number",    "false",     "true",        "callee",       "caller",     "prototype",
    "this",     "super",     "Object",    "constructor", "__proto__",    "arguments",  "__constructor__",
    "Function", "__resolve", "length",    "scroll",      "$version",     "_global",    "_parent",
    "hitArea",  "_root",     "maxscroll", "_listeners",  "deleteStream", "closeStream"};

const char* const kEventNameTexts[kEventNameCount] = {
    "onLoad",           "onEnterFrame", "onUnload",   "onMouseMove",  "onMouseDown",    "onMouseUp",
    "onKeyDown",        "onKeyUp",      "onData",     "onInitialize", "onPress",        "onRelease",
    "onReleaseOutside", "onRollOver",   "onRollOut",  "onDragOver",   "onDragOut",      "",
    "onConstruct",      "onChanged",    "onScroller", "onLoadStart",  "onLoadComplete", "onLoadError",
    "onLoadProgress",   "onLoadInit"};

void CorePlayer::internConstants() {
  for (int i = 0; i < kConstantNameCount; i++) constantNames[i] = internName(kConstantNameTexts[i]);
  booleanNames[0] = constantNames[kNameFalse];
  booleanNames[1] = constantNames[kNameTrue];
  for (int i = 0; i < kEventNameCount; i++) eventNames[i] = internName(kEventNameTexts[i]);
  // The built-in clip properties, numbered from 1 (0 answers "none").
  for (int32_t i = 0; i < kBuiltinPropertyCount; i++)
    propertyNames->insertString(builtinPropertyName(i), i + 1);
}

int32_t CorePlayer::propertyIndex(const char* name) const {
  uintptr_t index = 0;
  if (!name || !propertyNames || !propertyNames->lookupString(name, &index)) return 0;
  return static_cast<int32_t>(index);
}

ScriptAtom CorePlayer::internName(const char* text) {
  if (!text || !*text) return internString(emptyText);
  int version = versionMovie ? static_cast<int>(versionMovie->getSwfVersion()) : 0;
  VexilString16 s = VexilString16::fromUtf8(*this, text, version);
  return internString(s.rep());
}

ScriptAtom CorePlayer::internString(StringRep16* text) {
  const char16_t* units = text->chars();
  uint32_t length = text->length();
  int32_t slot = findNameSlot(units, length, hashUnits(units, length));
  uintptr_t word = nameTable_[slot];
  if (word > kDeletedName) return nameAtom(reinterpret_cast<StringRep16*>(word & ~uintptr_t{7}));
  return insertName(text, slot);
}

StringRep16* CorePlayer::internString16(StringRep16* s) {
  return strings16_->internString16(s);
}

int32_t CorePlayer::findNameSlot(const char16_t* units, uint32_t length, int32_t hash) {
  if (namesDue_) sweepNames();
  if ((static_cast<int64_t>(nameCount_) + nameDeleted_) * 5 + 5 > static_cast<int64_t>(nameCapacity_) * 4) {
    rehashNames(nameCapacity_ < 2 * static_cast<int64_t>(nameCount_) ? int64_t{nameCapacity_} * 2
                                                                     : nameCapacity_);
  }
  const uint32_t mask = static_cast<uint32_t>(nameCapacity_ - 1);
  const uintptr_t filter = filterBits(units, length);
  const bool ignoreCase = contentVersion() < 6;
  uint32_t index = static_cast<uint32_t>(hash) & mask & 0x7FFFFFFF;
  uint32_t step = 7;
  int32_t firstDeleted = -1;
  // The rehash above keeps a fifth of the slots empty, and the probe sequence visits every slot of a
  // power-of-two table, so an empty slot ends the walk.
  for (int32_t visited = 0; visited < nameCapacity_; visited++) {
    uintptr_t word = nameTable_[index];
    if (word == 0) break;
    if (word == kDeletedName) {
      if (firstDeleted < 0 && nameDeleted_ > 0) firstDeleted = static_cast<int32_t>(index);
    } else if ((word & 7) == filter &&
               sameText(reinterpret_cast<StringRep16*>(word & ~uintptr_t{7}), units, length, ignoreCase)) {
      return static_cast<int32_t>(index);
    }
    index = (index + step) & mask;
    step++;
  }
  return firstDeleted >= 0 ? firstDeleted : static_cast<int32_t>(index);
}

ScriptAtom CorePlayer::insertName(StringRep16* s, int32_t slot) {
  if (nameTable_[slot] == kDeletedName) nameDeleted_--;
  nameTable_[slot] = reinterpret_cast<uintptr_t>(s) | filterBits(s->chars(), s->length());
  nameCount_++;
  return nameAtom(s);
}

void CorePlayer::rehashNames(int64_t capacity) {
  if (capacity < 0 || capacity > 0x1FFFFFFF) QZgc::abortTooLargeAllocation();
  QZgc::FixedMalloc* fm = QZgc::FixedMalloc::instance();
  auto* fresh = static_cast<uintptr_t*>(
      fm->alloc(static_cast<size_t>(capacity) * sizeof(uintptr_t), QZgc::FixedMalloc::kZero));
  uintptr_t* old = nameTable_;
  int32_t oldCapacity = nameCapacity_;
  nameTable_ = fresh;
  nameCapacity_ = static_cast<int32_t>(capacity);
  nameDeleted_ = 0;
  const uint32_t mask = static_cast<uint32_t>(capacity - 1);
  for (int32_t i = 0; i < oldCapacity; i++) {
    uintptr_t word = old[i];
    if (word <= kDeletedName) continue;
    auto* s = reinterpret_cast<StringRep16*>(word & ~uintptr_t{7});
    uint32_t index = static_cast<uint32_t>(hashUnits(s->chars(), s->length())) & mask & 0x7FFFFFFF;
    uint32_t step = 7;
    while (fresh[index] != 0) {
      index = (index + step) & mask;
      step++;
    }
    fresh[index] = word;
  }
  fm->free(old);
}

void CorePlayer::sweepNames() {
  namesDue_ = false;
  for (int32_t i = 0; i < nameCapacity_; i++) {
    uintptr_t word = nameTable_[i];
    if (word <= kDeletedName || isMarked(reinterpret_cast<void*>(word & ~uintptr_t{7}))) continue;
    nameTable_[i] = kDeletedName;
    nameCount_--;
    nameDeleted_++;
  }
  if (!nameTableSmall_) return;
  for (int i = 0; i < 100; i++) {
    if (nameTableSmall_[i] && !isMarked(nameTableSmall_[i])) nameTableSmall_[i] = nullptr;
  }
}

}  // namespace coreplayer
