// The collected UTF-16 text nodes. Concatenation is lazy: a node made by append keeps only the appended
// units and a pointer to the text before them. Flattening copies every suffix of the chain into one block at
// its position and drops the chain, so k appends cost one pass over all units when first read.
#include "player/core/util/vexil_string16.h"

#include <locale.h>
#include <clocale>
#include <cstring>
#include <cwctype>

#include "player/core/util/code_page.h"
#include "player/core/util/number_utils.h"
#include "player/core/util/utf16.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

using QZgc::GC;

StringRep16* newNode(GC* gc) {
  void* memory = gc->alloc(sizeof(StringRep16),
                           QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced);
  return new (memory) StringRep16;
}

// The Unicode case mapping of one unit. The C library's full mapping of the UTF-8 C locale stands in for the
// script library's tables; a unit without a single-unit mapping (or a surrogate) stays as it is.
char16_t mapUnicodeUnit(char16_t u, bool upper) {
  static locale_t utf8Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (!utf8Locale || (u >= 0xD800 && u <= 0xDFFF)) return u;
  wint_t mapped = upper ? towupper_l(u, utf8Locale) : towlower_l(u, utf8Locale);
  return mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : u;
}

char16_t asciiCase(char16_t u, bool upper) {
  if (upper) return u >= 'a' && u <= 'z' ? static_cast<char16_t>(u - 32) : u;
  return u >= 'A' && u <= 'Z' ? static_cast<char16_t>(u + 32) : u;
}

bool holdsNonAscii(const char16_t* units, size_t n) {
  for (size_t i = 0; i < n; i++) {
    if (units[i] >= 128) return true;
  }
  return false;
}

}  // namespace

char16_t* allocUnits(GC* gc, size_t n) {
  if (n >= (uint64_t{1} << 31)) QZgc::abortTooLargeAllocation();
  return static_cast<char16_t*>(gc->alloc(n * 2, QZgc::kZero));
}

StringRep16::~StringRep16() {
  qzFree(extraCache_);
  qzFree(utf8Cache_);
}

bool StringRep16::gcTrace(GC* gc, size_t cursor) {
  chars_.trace(gc);
  prefix_.trace(gc);
  lowercaseKey_.trace(gc);
  return false;
}

const char16_t* StringRep16::chars() {
  if (!prefix_.get()) return chars_.get();
  GC* gc = QZgc::gcOf(this);
  char16_t* flat = allocUnits(gc, size_t{length_} + 1);
  flat[length_] = 0;
  StringRep16* node = this;
  // Each node's suffix goes after the text of its prefix; the innermost node is flat and goes to 0.
  while (StringRep16* prefix = node->prefix_.get()) {
    std::memcpy(flat + prefix->length_, node->chars_.get(), size_t{node->length_ - prefix->length_} * 2);
    node = prefix;
  }
  std::memcpy(flat, node->chars_.get(), size_t{node->length_} * 2);
  chars_ = flat;
  prefix_ = nullptr;
  return flat;
}

StringRep16* VexilString16::newFlatNode(GC* gc, const char16_t* units, size_t n, bool isCodePage) {
  if (n >= 0x7FFFFFFF) QZgc::abortTooLargeAllocation();
  char16_t* block = allocUnits(gc, n + 1);
  if (n) std::memcpy(block, units, n * 2);
  block[n] = 0;
  StringRep16* node = newNode(gc);
  node->chars_ = block;
  node->length_ = static_cast<uint32_t>(n);
  node->isCodePage_ = isCodePage;
  return node;
}

VexilString16 VexilString16::initEmpty(String16Owner& player) {
  return VexilString16(player.emptyString16());
}

VexilString16 VexilString16::fromUtf8(String16Owner& player, const char* text, int contentVersion) {
  if (!text || !*text) return initEmpty(player);
  GC* gc = player.collector();
  if (contentVersion >= 6) {
    char16_t* units = utf8ToUtf16(text);
    if (!units) return initEmpty(player);
    size_t n = wideStringLength(units);
    StringRep16* node = n ? newFlatNode(gc, units, n, false) : player.emptyString16();
    qzFree(units);
    return VexilString16(node);
  }
  // Code-page characters: one unit per byte, or lead and trail byte of a double-byte character in one.
  size_t bytes = std::strlen(text);
  char16_t* units = allocUnitsPlain(bytes + 1);
  size_t n = 0;
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  for (size_t i = 0; i < bytes; i++) {
    if (isDoubleByteLeadByte(p[i]) && p[i + 1]) {
      units[n++] = static_cast<char16_t>((p[i] << 8) | p[i + 1]);
      i++;
    } else {
      units[n++] = p[i];
    }
  }
  StringRep16* node = newFlatNode(gc, units, n, true);
  qzFree(units);
  return VexilString16(node);
}

VexilString16 VexilString16::fromUtf16(String16Owner& player, const char16_t* units, int contentVersion) {
  return fromUtf16WithLength(player, units, -1, contentVersion);
}

VexilString16 VexilString16::fromUtf16WithLength(String16Owner& player, const char16_t* units, int32_t length,
                                                 int contentVersion) {
  if (!units) return initEmpty(player);
  size_t n = 0;
  size_t limit = length < 0 ? SIZE_MAX : static_cast<size_t>(length);
  while (n < limit && units[n]) n++;
  if (n == 0) return initEmpty(player);
  return VexilString16(newFlatNode(player.collector(), units, n, contentVersion < 6));
}

VexilString16 VexilString16::append(String16Owner& player, const VexilString16& a, const VexilString16& b) {
  if (a.isEmpty() || b.isEmpty()) return b.isEmpty() ? a : b;
  uint64_t sum = uint64_t{a.length()} + b.length();
  if (sum >= 0x7FFFFFFF) return initEmpty(player);
  GC* gc = player.collector();
  // The node holds b's units as its suffix; a's text stays where it is.
  const char16_t* suffix = b.chars();
  char16_t* block = allocUnits(gc, size_t{b.length()} + 1);
  std::memcpy(block, suffix, size_t{b.length()} * 2);
  StringRep16* node = newNode(gc);
  node->chars_ = block;
  node->prefix_ = a.rep_;
  node->length_ = static_cast<uint32_t>(sum);
  node->isCodePage_ = a.rep_->isCodePage_;
  return VexilString16(node);
}

int VexilString16::compare(const VexilString16& a, const VexilString16& b) {
  if (a.rep_ == b.rep_) return 0;
  if (!b.rep_) return a.isEmpty() ? 0 : 1;
  if (a.isEmpty() || b.isEmpty()) return a.isEmpty() && b.isEmpty() ? 0 : 1;
  return compareWithUnits(a, b.rep_->chars(), b.rep_->isCodePage());
}

int VexilString16::compareWithUnits(const VexilString16& a, const char16_t* units, bool isCodePage) {
  size_t n = units ? wideStringLength(units) : 0;
  if (a.isEmpty() || n == 0) return a.isEmpty() && n == 0 ? 0 : 1;
  const char16_t* mine = a.rep_->chars();
  if (a.isCodePage() != isCodePage && (holdsNonAscii(mine, a.length()) || holdsNonAscii(units, n))) return 1;
  if (n != a.length()) return 1;
  return std::memcmp(mine, units, n * 2) == 0 ? 0 : 1;
}

namespace {

VexilString16 mapCase(String16Owner& player, const VexilString16& s, bool upper) {
  if (s.isEmpty()) return s;
  uint32_t n = s.length();
  StringRep16* node = VexilString16::newFlatNode(player.collector(), s.chars(), n, s.isCodePage());
  char16_t* units = const_cast<char16_t*>(node->chars());
  uint32_t i = 0;
  for (; i < n && units[i] >= 1 && units[i] <= 127; i++) units[i] = asciiCase(units[i], upper);
  for (; i < n; i++) units[i] = mapUnicodeUnit(units[i], upper);
  return VexilString16(node);
}

}  // namespace

VexilString16 VexilString16::toLowerCase(String16Owner& player, const VexilString16& s) {
  return mapCase(player, s, false);
}

VexilString16 VexilString16::toUpperCase(String16Owner& player, const VexilString16& s) {
  return mapCase(player, s, true);
}

VexilString16 VexilString16::lowercaseKey(String16Owner& player, const VexilString16& s) {
  if (!s.rep_) return initEmpty(player);
  if (StringRep16* key = s.rep_->lowercaseKey_.get()) return VexilString16(key);
  const char16_t* units = s.rep_->chars();
  bool lowerAscii = true;
  for (uint32_t i = 0; i < s.length() && lowerAscii; i++)
    lowerAscii = units[i] < 128 && !(units[i] >= 'A' && units[i] <= 'Z');
  StringRep16* key = s.rep_;
  if (!lowerAscii) {
    key = player.internString16(toLowerCase(player, s).rep_);
    key->lowercaseKey_ = key;
  }
  s.rep_->lowercaseKey_ = key;
  return VexilString16(key);
}

VexilString16 VexilString16::substring(String16Owner& player, const VexilString16& s, int32_t start,
                                       int32_t end) {
  int32_t length = static_cast<int32_t>(s.length());
  // A negative start or an end past the text would read outside it: they give the empty node too.
  if (start < 0 || start >= length || start == end || s.isEmpty()) return initEmpty(player);
  if (end == -1 || end > length) end = length;
  if (end - start <= 0) return initEmpty(player);
  return VexilString16(
      newFlatNode(player.collector(), s.chars() + start, static_cast<size_t>(end - start), s.isCodePage()));
}

bool VexilString16::regionMatches(String16Owner& player, const VexilString16& s, int32_t start, int32_t end,
                                  const VexilString16& other) {
  int32_t length = static_cast<int32_t>(s.length());
  if (start >= length || start == end || s.isEmpty()) return other.isEmpty();
  if (end == -1) end = length;
  if (start < 0 || end > length || end - start != static_cast<int32_t>(other.length())) return false;
  if (s.isCodePage() || other.isCodePage()) return compare(substring(player, s, start, end), other) == 0;
  return std::memcmp(s.chars() + start, other.chars(), size_t(end - start) * 2) == 0;
}

double VexilString16::charCodeAt(const VexilString16& s, int32_t index) {
  if (index < 0) return doubleNaN();
  if (static_cast<uint32_t>(index) >= s.length()) return s.isCodePage() ? 0 : doubleNaN();
  return s.chars()[index];
}

bool VexilString16::startsWithAscii(const VexilString16& s, const char* text) {
  const char16_t* units = s.chars();
  uint32_t n = s.length();
  for (uint32_t i = 0; text[i]; i++) {
    if (i >= n) return true;
    if (units[i] != static_cast<uint8_t>(text[i])) return false;
  }
  return true;
}

int32_t VexilString16::indexOf(const VexilString16& s, char16_t unit, int32_t fromIndex) {
  if (fromIndex < 0) fromIndex = 0;
  const char16_t* units = s.chars();
  // Every unit up to and including the last one is searched.
  for (uint32_t i = static_cast<uint32_t>(fromIndex); i < s.length(); i++) {
    if (units[i] == unit) return static_cast<int32_t>(i) - fromIndex;
  }
  return -1;
}

const char* VexilString16::cachedUtf8() const {
  if (!rep_->utf8Cache_) rep_->utf8Cache_ = utf16ToUtf8(rep_->chars(), false);
  return rep_->utf8Cache_;
}

char* VexilString16::duplicateUtf8() const {
  if (isEmpty()) return nullptr;
  if (!isCodePage()) {
    const char* utf8 = cachedUtf8();
    return fixedDuplicate(utf8, std::strlen(utf8));
  }
  const char16_t* units = rep_->chars();
  char* bytes = static_cast<char*>(qzMalloc(size_t{length()} * 2 + 1));
  size_t n = 0;
  for (uint32_t i = 0; i < length(); i++) {
    if (units[i] >= 256) bytes[n++] = static_cast<char>(units[i] >> 8);
    bytes[n++] = static_cast<char>(units[i]);
  }
  bytes[n] = 0;
  return bytes;
}

char* VexilString16::duplicateUtf8Cached() const {
  if (!rep_) return fixedDuplicate("", 0);
  const char* utf8 = cachedUtf8();
  return fixedDuplicate(utf8, std::strlen(utf8));
}

void Utf16Buffer::appendString16(const VexilString16& s) {
  appendUnits(s.chars(), static_cast<int32_t>(s.length()));
}

String16Table::String16Table(GC* gc) : gc_(gc), root_(gc, this) {
  empty_ = VexilString16::newFlatNode(gc, u"", 0, false);
}

String16Table::~String16Table() = default;

StringRep16* String16Table::internString16(StringRep16* s) {
  uintptr_t found = 0;
  if (interned_.lookup(reinterpret_cast<uintptr_t>(s), &found)) return reinterpret_cast<StringRep16*>(found);
  interned_.insert(reinterpret_cast<uintptr_t>(s), reinterpret_cast<uintptr_t>(s));
  return s;
}

bool String16Table::Root::gcTrace(GC* gc, size_t cursor) {
  gc->markItem(table_->empty_);
  table_->interned_.forEach(
      [](uintptr_t value, void* user) { static_cast<GC*>(user)->markItem(reinterpret_cast<void*>(value)); },
      gc);
  return false;
}

uintptr_t String16Table::InternTable::hash(uintptr_t key) const {
  auto* s = reinterpret_cast<StringRep16*>(key);
  const char16_t* units = s->chars();
  uint32_t h = 0;
  for (uint32_t i = 0; i < s->length(); i++) h = (h << 5) - h + units[i];
  return h;
}

bool String16Table::InternTable::equals(uintptr_t storedKey, uintptr_t key) const {
  return VexilString16::compare(VexilString16(reinterpret_cast<StringRep16*>(storedKey)),
                                VexilString16(reinterpret_cast<StringRep16*>(key))) == 0;
}

}  // namespace coreplayer
