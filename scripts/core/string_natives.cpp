// The natives of String: the length getter, search, extraction and case methods (with the private integer
// twins the script half calls), fromCharCode, and the private statics behind match, replace, search and
// split. Positions given as Numbers are made integers the way the language does (NaN 0, fraction dropped)
// and then clipped, so nothing here fails on an out-of-range argument.
#include <algorithm>
#include <cmath>

#include "scripts/core/builtin_glue.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/number_conversion.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/class_glue.h"
#include "vm/lib/array_class.h"
#include "vm/lib/regexp_object.h"
#include "vm/lib/string_text.h"

namespace scripts_core {

using korvex::Atom;
using korvex::String;

namespace {

// The compatibility bit that makes localeCompare of null and undefined compare their names.
constexpr uint32_t kLocaleCompareConvertsNull = 1u << 13;

korvex::AvmCore* coreOf(const void* collected) {
  return korvex::AvmCore::fromGC(QZgc::gcOf(collected));
}

// The compatibility bits of the newest running script code (the core's default when none runs).
uint32_t runningCompatibility(korvex::AvmCore* core) {
  for (korvex::MethodFrame* f = core->currentMethodFrame; f; f = f->link())
    if (korvex::MethodEnv* env = f->env()) return env->toplevel()->compatibilityBits();
  return core->defaultCompatibility().bits();
}

// A position counted from the end when negative (at least 0), else clipped to the length.
double fromEnd(double v, double length) {
  return v < 0 ? std::max(v + length, 0.0) : std::min(v, length);
}

String* clippedRange(String* s, double start, double end) {
  if (end <= start) return coreOf(s)->emptyString();
  return s->substring(int32_t(start), int32_t(end));
}

bool isFunction(korvex::Toplevel* toplevel, Atom a) {
  korvex::ClassClosure* function = toplevel->functionClass();
  return korvex::isObject(a) && function && function->isType(a);
}

korvex::ScriptObject* asObject(Atom a) {
  return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a));
}

// new RegExp(ToString(pattern)) unless pattern is an expression already.
korvex::RegExpObject* toRegExp(korvex::Toplevel* toplevel, Atom pattern) {
  if (korvex::RegExpObject* re = korvex::RegExpClass::asRegExp(pattern)) return re;
  korvex::AvmCore* core = toplevel->core();
  return korvex::RegExpClass::of(toplevel)->newRegExp(core->atomToString(pattern), core->emptyString());
}

}  // namespace

namespace glue {

korvex::ClassClosure* create_String(korvex::VTable* classVTable) {
  return korvex::createNativeClass<korvex::StringClass, korvex::createUnreachableInstance>(classVTable);
}

}  // namespace glue

namespace natives {

int32_t String_get_length(String* self) {
  return self->length();
}

int32_t String_private__indexOf(String* self, String* s, int32_t i) {
  return self->indexOf(s, i);
}

int32_t String_AS3_indexOf(String* self, String* s, double i) {
  double start = std::clamp(korvex::doubleToInteger(i), 0.0, double(self->length()));
  return self->indexOf(s, int32_t(start));
}

int32_t String_private__lastIndexOf(String* self, String* s, int32_t i) {
  return self->lastIndexOf(s, i);
}

int32_t String_AS3_lastIndexOf(String* self, String* s, double i) {
  double length = self->length();
  int32_t start;
  if (i <= -1)
    start = -1;
  else if (std::isnan(i) || i >= length)
    start = self->length();
  else
    start = int32_t(korvex::doubleToInteger(i));
  return self->lastIndexOf(s, start);
}

String* String_AS3_charAt(String* self, double i) {
  korvex::AvmCore* core = coreOf(self);
  double at = korvex::doubleToInteger(i);
  if (at < 0 || at >= self->length()) return core->emptyString();
  uint32_t unit = self->charAt(int32_t(at));
  if (String* shared = core->charString(unit)) return shared;
  char16_t u = char16_t(unit);
  return core->newStringUTF16(&u, 1);
}

double String_AS3_charCodeAt(String* self, double i) {
  double at = korvex::doubleToInteger(i);
  if (at < 0 || at >= self->length()) return std::nan("");
  return self->charAt(int32_t(at));
}

int32_t String_AS3_localeCompare(String* self, Atom other) {
  korvex::AvmCore* core = coreOf(self);
  String* that;
  if (korvex::isString(other) && other != korvex::kNullStringAtom) {
    that = reinterpret_cast<String*>(korvex::atomPointer(other));
  } else if (korvex::isNullOrUndefined(other) && !(runningCompatibility(core) & kLocaleCompareConvertsNull)) {
    return self->length() == 0 ? 1 : 0;
  } else {
    that = core->atomToString(other);
  }
  // The range compare treats an empty range as shorter than anything, an empty text included.
  if (self->length() == 0) return that->length() == 0 ? 0 : -1;
  return that->compareRange(self, 0, self->length());
}

String* String_private__slice(String* self, int32_t start, int32_t end) {
  return self->slice(start, end);
}

String* String_AS3_slice(String* self, double start, double end) {
  double length = self->length();
  return clippedRange(self, fromEnd(korvex::doubleToInteger(start), length),
                      fromEnd(korvex::doubleToInteger(end), length));
}

String* String_private__substring(String* self, int32_t start, int32_t end) {
  int32_t length = self->length();
  start = std::clamp(start, 0, length);
  end = std::clamp(end, 0, length);
  if (start > end) std::swap(start, end);
  return self->substring(start, end);
}

String* String_AS3_substring(String* self, double start, double end) {
  double length = self->length();
  double a = std::clamp(korvex::doubleToInteger(start), 0.0, length);
  double b = std::clamp(korvex::doubleToInteger(end), 0.0, length);
  if (a > b) std::swap(a, b);
  return self->substring(int32_t(a), int32_t(b));
}

String* String_private__substr(String* self, int32_t start, int32_t length) {
  // The sum is formed in double precision, so a start and a count near the int limits cannot overflow.
  double size = self->length();
  double from = fromEnd(start, size);
  return clippedRange(self, from, fromEnd(from + double(length), size));
}

String* String_AS3_substr(String* self, double start, double length) {
  double size = self->length();
  double from = fromEnd(korvex::doubleToInteger(start), size);
  return clippedRange(self, from, fromEnd(from + korvex::doubleToInteger(length), size));
}

String* String_AS3_toLowerCase(String* self) {
  return self->toLowerCase();
}

String* String_AS3_toUpperCase(String* self) {
  return self->toUpperCase();
}

String* String_static_AS3_fromCharCode(korvex::StringClass* self, Atom* rest, uint32_t restCount) {
  String* result = self->core()->emptyString();
  for (uint32_t i = 0; i < restCount; i++) {
    uint32_t unit = uint32_t(korvex::AvmCore::toInt32(rest[i])) & 0xFFFF;
    if (unit < 256) {
      uint8_t u = uint8_t(unit);
      result = String::appendChars(result, nullptr, &u, 1, String::k8);
    } else {
      char16_t u = char16_t(unit);
      result = String::appendChars(result, nullptr, &u, 1, String::k16);
    }
  }
  return result;
}

korvex::ArrayObject* String_static_private__match(korvex::StringClass* self, String* s, Atom pattern) {
  Atom result = toRegExp(self->toplevel(), pattern)->match(s);
  return korvex::isObject(result) ? static_cast<korvex::ArrayObject*>(asObject(result)) : nullptr;
}

String* String_static_private__replace(korvex::StringClass* self, String* s, Atom pattern, Atom replacement) {
  korvex::Toplevel* toplevel = self->toplevel();
  korvex::AvmCore* core = self->core();
  if (!s) s = core->constant(korvex::ConstantString::null);
  bool function = isFunction(toplevel, replacement);
  String* with = function ? nullptr : core->atomToString(replacement);
  if (korvex::RegExpObject* re = korvex::RegExpClass::asRegExp(pattern))
    return function ? re->replaceWithFunction(s, asObject(replacement)) : re->replaceWithString(s, with);
  String* p = core->atomToString(pattern);
  int32_t at = s->indexOf(p, 0);
  if (at < 0) return s;
  if (function) {
    Atom argv[4] = {korvex::kUndefinedAtom, p->toAtom(), core->uintToAtom(uint32_t(at)), s->toAtom()};
    with = core->atomToString(asObject(replacement)->call(3, argv));
  }
  String* before = s->substring(0, at);
  String* after = s->substring(at + p->length(), s->length());
  return String::concat(String::concat(before, with), after);
}

int32_t String_static_private__search(korvex::StringClass* self, String* s, Atom pattern) {
  if (!s) s = self->core()->constant(korvex::ConstantString::null);
  return toRegExp(self->toplevel(), pattern)->search(s);
}

korvex::ArrayObject* String_static_private__split(korvex::StringClass* self, String* s, Atom delimiter,
                                                  uint32_t limit) {
  korvex::Toplevel* toplevel = self->toplevel();
  korvex::AvmCore* core = self->core();
  korvex::ArrayObject* result = korvex::ArrayClass::of(toplevel)->newArray();
  if (limit == 0) return result;
  if (!s) s = core->constant(korvex::ConstantString::null);
  if (s->length() == 0) {
    result->push(s->toAtom());
    return result;
  }
  if (korvex::RegExpObject* re = korvex::RegExpClass::asRegExp(delimiter)) return re->split(s, limit);
  String* d = core->atomToString(delimiter);
  int32_t length = s->length();
  // Each element goes in as a store by index: the array's storage grows as the parts come.
  if (d->length() == 0) {
    uint32_t count = std::min(uint32_t(length), limit);
    for (uint32_t i = 0; i < count; i++) result->push(s->substring(int32_t(i), int32_t(i) + 1)->toAtom());
    return result;
  }
  // Every occurrence of the delimiter at or after `from`, in order, to `cut` while it answers true. Nothing
  // allocates during a scan, so the characters stay where they are.
  auto eachCut = [&](int32_t from, auto cut) {
    if (d->length() == 1) {
      if (s->is8Bit())
        korvex::text::forEachUnit(s->chars8(), from, length, d->charAt(0), cut);
      else
        korvex::text::forEachUnit(s->chars16(), from, length, d->charAt(0), cut);
    } else {
      for (int32_t at = s->indexOf(d, from); at >= 0 && cut(at); at = s->indexOf(d, at + d->length())) {
      }
    }
  };
  // The parts go in by batches held on the stack, where the collector sees them: the ends of up to a batch
  // of parts are found from where the last part ended, and a batch that finds fewer occurrences than it
  // wants ends with the text after the last one.
  constexpr uint32_t kBatch = 64;
  Atom batch[kBatch];
  int32_t starts[kBatch];
  int32_t ends[kBatch];
  int32_t position = 0;
  for (uint32_t made = 0; made < limit;) {
    uint32_t want = std::min(kBatch, limit - made);
    uint32_t n = 0;
    eachCut(position, [&](int32_t at) {
      ends[n++] = at;
      return n < want;
    });
    const bool last = n < want;
    if (last) ends[n++] = length;
    // Each part is made holding the reference the array keeps, so that no part passes through the
    // zero-count table.
    for (uint32_t i = 0; i < n; i++) {
      starts[i] = position;
      position = ends[i] + d->length();
    }
    s->substringsHeld(starts, ends, n, batch);
    result->pushHeldAsStores(batch, int32_t(n));
    if (last) break;
    made += n;
  }
  return result;
}

}  // namespace natives

}  // namespace scripts_core
