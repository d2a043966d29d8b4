// The core's string creation and interning. Every intern operation probes the table with the raw text
// first, so interning a name that exists allocates nothing; only a miss creates the string that becomes the
// entry.
#include <cstring>

#include "vm/core/api_versions.h"
#include "vm/core/avm_core.h"
#include "vm/core/inline_hashtable.h"
#include "vm/core/pool_object.h"
#include "vm/core/script_object.h"
#include "vm/core/traits.h"
#include "vm/core/utf.h"
#include "vm/lib/qname_object.h"
#include "vm/lib/string_text.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

template <class F>
auto withUnits(const String* s, int32_t start, F f) {
  return s->is8Bit() ? f(s->chars8() + start) : f(s->chars16() + start);
}

// Names that share a prefix differ mostly at their end, so the last unit is compared first.
template <class Unit>
bool sameUnits(const String* s, const Unit* units, int32_t n) {
  if (s->length() != n) return false;
  return withUnits(s, 0, [&](auto a) {
    return (n == 0 || static_cast<uint32_t>(a[n - 1]) == static_cast<uint32_t>(units[n - 1])) &&
           text::equalUnits(a, units, n);
  });
}

// A temporary unit buffer: on the native stack when small, on the collector's alloca stack beyond.
class UnitBuffer {
 public:
  UnitBuffer(QZgc::GC* gc, size_t units) {
    if (units * 2 <= sizeof local_) {
      data_ = local_;
    } else {
      data_ = static_cast<char16_t*>(gc->allocaPush(units * 2, mark_));
    }
  }
  ~UnitBuffer() {
    if (data_ != local_) mark_.gc->allocaPopTo(mark_.top);
  }
  char16_t* data() { return data_; }

 private:
  char16_t local_[2000];
  char16_t* data_;
  QZgc::AllocaMark mark_{};
};

}  // namespace

template <class Match, class Make>
String* AvmCore::intern(int32_t hash, const Match& match, const Make& make) {
  bool found;
  int32_t slot = strings_.probe(hash, match, &found);
  if (found) return strings_.at(slot);
  strings_.prefetchForStore(slot);
  const void* before = strings_.slots();
  String* s = make();
  if (strings_.slots() != before) {
    slot = strings_.probeNoGrow(hash, match, &found);
    if (found) {
      s->decrementRef();
      return strings_.at(slot);
    }
  }
  strings_.adopt(slot, s, hash);
  return s;
}

namespace {

// An existing string as the maker of a new entry: it takes one reference for the table to adopt.
String* held(String* s) {
  s->incrementRef();
  return s;
}

}  // namespace

// ---- creation

String* AvmCore::newStringLatin1(const char* chars, int32_t length, int32_t width, bool isStatic) {
  return String::createLatin1(this, chars, length, width, isStatic);
}

String* AvmCore::newConstantStringLatin1(const char* text) {
  return String::createLatin1(this, text, -1, String::k8, true);
}

String* AvmCore::newStringUTF8(const uint8_t* bytes, int32_t length, bool strict) {
  return String::createUTF8(this, bytes, length, String::kAuto, false, strict);
}

String* AvmCore::newStringUTF8Cstr(const char* text) {
  if (!text) return emptyString();
  return String::createUTF8(this, reinterpret_cast<const uint8_t*>(text), -1, String::kAuto, false, false);
}

String* AvmCore::newStringUTF16(const char16_t* units, int32_t length) {
  return String::createUTF16(this, units, length, String::kAuto, false, false);
}

String* AvmCore::newStringUTF16Swapped(const char16_t* units, int32_t length, bool nativeOrder) {
  if (!units) return emptyString();
  if (length < 0) length = checkedWcslen16(units);
  if (length == 0) return emptyString();
  if (nativeOrder) return newStringUTF16(units, length);
  UnitBuffer swapped(gc_, static_cast<size_t>(length));
  for (int32_t i = 0; i < length; i++)
    swapped.data()[i] = static_cast<char16_t>((units[i] >> 8) | (units[i] << 8));
  return newStringUTF16(swapped.data(), length);
}

String* AvmCore::intToString(int32_t v) {
  char text[12];
  return newStringLatin1(text, formatInteger(v, text));
}

String* AvmCore::uintToString(uint32_t v) {
  char text[12];
  return newStringLatin1(text, formatUnsigned(v, text));
}

String* AvmCore::doubleToString(double d) {
  char text[32];
  return newStringLatin1(text, formatDoubleShortest(d, text));
}

String* AvmCore::concatStrings(String* a, String* b) {
  if (!a) a = constant(ConstantString::null);
  if (!b) b = constant(ConstantString::null);
  return String::concat(a, b);
}

// ---- interning

String* AvmCore::internString(String* s) {
  if (!s || s->isInterned()) return s;
  return intern(
      s->hashCode(), [&](String* e) { return e->equals(s); },
      [&] {
        // A short name must not keep a long master text alive.
        s->compactDependent();
        return held(s);
      });
}

String* AvmCore::internStringLatin1(const char* chars, int32_t length) {
  if (length < 0) length = checkedStrlen(chars);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(chars);
  return intern(
      text::hashUnits(bytes, length), [&](String* e) { return sameUnits(e, bytes, length); },
      [&] {
        // The empty text and a unit below 128 answer the core's shared strings, which exist already.
        if (chars && (length >= 2 || (length == 1 && !charString(static_cast<uint8_t>(chars[0])))))
          return String::createDynamic(gc_, chars, length, String::k8, false, 0, true);
        return held(String::createLatin1(this, chars, length, String::k8, false));
      });
}

String* AvmCore::internConstantString(const char* text) {
  int32_t length = checkedStrlen(text);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
  return intern(
      text::hashUnits(bytes, length), [&](String* e) { return sameUnits(e, bytes, length); },
      [&] { return held(String::createLatin1(this, text, length, String::k8, true)); });
}

String* AvmCore::internStringUTF16(const char16_t* units, int32_t length) {
  if (length < 0) length = checkedWcslen16(units);
  return intern(
      text::hashUnits(units, length), [&](String* e) { return sameUnits(e, units, length); },
      [&] {
        if (units) return String::createDynamic(gc_, units, length, String::k16, false, 0, true);
        return held(String::createUTF16(this, units, length, String::k16, false, false));
      });
}

String* AvmCore::internStringUTF8(const uint8_t* bytes, int32_t length, bool strict) {
  // The string is made first; an existing entry wins and the new string is left to the reaper.
  String* s = String::createUTF8(this, bytes, length, String::kAuto, false, strict);
  return s ? internString(s) : nullptr;
}

String* AvmCore::internSubstring(String* s, int32_t start, int32_t end) {
  if (start == 0 && end == s->length()) return internString(s);
  if (start < 0) start = 0;
  if (end > s->length()) end = s->length();
  int32_t n = end > start ? end - start : 0;
  int32_t hash = withUnits(s, start, [&](auto a) { return text::hashUnits(a, n); });
  auto match = [&](String* e) {
    return e->length() == n && withUnits(s, start, [&](auto a) {
             return withUnits(e, 0, [&](auto b) { return text::equalUnits(a, b, n); });
           });
  };
  return intern(hash, match, [&] {
    String* sub = s->substringHeld(start, end);
    sub->compactDependent();
    return sub;
  });
}

String* AvmCore::internInt(int32_t v) {
  char text[12];
  return internStringLatin1(text, formatInteger(v, text));
}

String* AvmCore::internUint(uint32_t v) {
  char text[32];
  int32_t n = v < 0x80000000u ? formatUnsigned(v, text) : formatDoubleShortest(static_cast<double>(v), text);
  return internStringLatin1(text, n);
}

String* AvmCore::internDouble(double d) {
  char text[32];
  return internStringLatin1(text, formatDoubleShortest(d, text));
}

bool AvmCore::findInternedUint(uint32_t v, String** out) {
  strings_.judgeBeforeUse();
  bool found;
  int32_t slot;
  if (v >= 0x80000000u) {
    char text[32];
    int32_t n = formatDoubleShortest(static_cast<double>(v), text);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    slot = strings_.probeNoGrow(
        text::hashUnits(bytes, n), [&](String* e) { return sameUnits(e, bytes, n); }, &found);
  } else {
    slot = strings_.probeNoGrow(
        String::hashUint(v),
        [&](String* e) {
          uint32_t index;
          return e->parseArrayIndex(&index) && index == v;
        },
        &found);
  }
  if (!found) return false;
  *out = strings_.at(slot);
  return true;
}

String* AvmCore::findInternedUTF8(const uint8_t* bytes, int32_t length) {
  int32_t n = utf8ToUtf16(bytes, length, nullptr, 0, false);
  if (n < 0) return nullptr;
  UnitBuffer units(gc_, static_cast<size_t>(n) + 1);
  utf8ToUtf16(bytes, length, units.data(), n, false);
  units.data()[n] = 0;
  strings_.judgeBeforeUse();
  bool found;
  int32_t slot = strings_.probeNoGrow(
      text::hashUnits(units.data(), n), [&](String* e) { return sameUnits(e, units.data(), n); }, &found);
  return found ? strings_.at(slot) : nullptr;
}

bool AvmCore::stripVersionMark(String** s, int32_t* version) {
  String* str = *s;
  if (!str || str->length() == 0) return false;
  uint32_t last = str->charAt(str->length() - 1);
  if (!isVersionMark(last)) return false;
  *version = static_cast<int32_t>(last - kVersionMarkFirst);
  *s = str->length() == 1 ? emptyString() : internSubstring(str, 0, str->length() - 1);
  return true;
}

void AvmCore::registerPackageNames(const char* const* names) {
  for (; *names; names++) packageNames_->add(internStringLatin1(*names)->toAtom(), kTrueAtom);
}

bool AvmCore::isPackageName(Atom name) {
  return isString(name) && packageNames_->get(name) == kTrueAtom;
}

// ---- namespaces

namespace {

Atom prefixFor(AvmCore* core, String* uri) {
  return uri->length() ? kUndefinedAtom : core->emptyString()->toAtom();
}

}  // namespace

Namespace* AvmCore::newNamespaceForVersion(String* uri, NamespaceKind kind, int32_t v) {
  return Namespace::create(gc_, prefixFor(this, uri), uri, kind, effectiveApiVersion(v, apiSeries_));
}

Namespace* AvmCore::newPublicNamespace(String* uri, NamespaceKind kind) {
  return Namespace::create(gc_, prefixFor(this, uri), uri, kind,
                           kind == kPublicNamespace ? kApiVersionMax : 0);
}

namespace {

// The uri of a QName value that names one, else null.
String* qnameUri(Atom value) {
  if (!isObject(value) || !atomPointer(value)) return nullptr;
  auto* o = reinterpret_cast<ScriptObject*>(atomPointer(value));
  if (!o->traits() || o->traits()->builtinType() != kBuiltinQName) return nullptr;
  return static_cast<QNameObject*>(o)->uri();
}

}  // namespace

Namespace* AvmCore::newNamespace(Atom value, NamespaceKind kind) {
  if (isNamespace(value)) {
    Namespace* ns = reinterpret_cast<Namespace*>(atomPointer(value));
    return Namespace::create(gc_, ns->prefix(), ns->uri(), kind, currentApiVersion());
  }
  if (String* uri = qnameUri(value))
    return Namespace::create(gc_, kUndefinedAtom, uri, kind, currentApiVersion());
  String* uri = internString(atomToString(value));
  return Namespace::create(gc_, prefixFor(this, uri), uri, kind, currentApiVersion());
}

Namespace* AvmCore::newNamespaceWithPrefix(Atom prefix, Atom uriValue, NamespaceKind kind) {
  String* uri = qnameUri(uriValue);
  uri = uri ? internString(uri) : internString(atomToString(uriValue));
  Atom p = kUndefinedAtom;
  if (uri->length() == 0) {
    if (prefix != kUndefinedAtom && atomToString(prefix)->length() != 0) return nullptr;
    p = emptyString()->toAtom();
  } else if (prefix == emptyString()->toAtom() || (prefix != kUndefinedAtom && isXMLName(prefix))) {
    p = internString(atomToString(prefix))->toAtom();
  }
  return Namespace::create(gc_, p, uri, kind, currentApiVersion());
}

Namespace* AvmCore::versionedNamespace(Namespace* ns, int32_t v) {
  if (ns->kind() != kPublicNamespace || !isPackageName(ns->uri()->toAtom())) return ns;
  if (Namespace* found = findNamespace(ns->uriWord(), v)) return found;
  return internNamespace(newNamespaceForVersion(ns->uri(), kPublicNamespace, v));
}

}  // namespace korvex
