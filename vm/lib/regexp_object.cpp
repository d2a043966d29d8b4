// RegExp expressions: flags, compilation through the core's pattern cache, and the matching operations of
// RegExp and of String's match, replace, search and split.
#include "vm/lib/regexp_object.h"

#include <cstring>
#include <string>

#include "vm/core/avm_core.h"
#include "vm/core/constant_strings.h"
#include "vm/core/error_messages.h"
#include "vm/core/toplevel.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

// The length of the UTF-8 sequence that starts with lead (1 for a byte that starts none).
int32_t sequenceLength(uint8_t lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// TypeError: flags beside an expression given as the pattern.
constexpr int32_t kRegExpFlagsArgumentError = 1100;

// Named groups with a higher number make the match fail.
constexpr uint32_t kMaxNamedGroup = 48;

// Arguments of a replacement function kept on the stack (where the collector sees them) up to this count;
// beyond it they are held by an Array.
constexpr uint32_t kStackArguments = 64;

}  // namespace

// ---- construction

RegExpObject::RegExpObject(VTable* ivtable, ScriptObject* delegate, String* source, String* flags)
    : ScriptObject(ivtable, delegate) {
  setPattern(source, flags);
}

RegExpObject::RegExpObject(VTable* ivtable, ScriptObject* delegate, RegExpObject* other)
    : ScriptObject(ivtable, delegate) {
  copyPattern(other);
}

RegExpObject::RegExpObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate) {
  setPattern(core()->emptyString(), nullptr);
}

void RegExpObject::setPattern(String* source, String* flags) {
  source_ = source;
  holder_ = nullptr;
  lastIndex_ = 0;
  options_ = kRegexUtf;
  global_ = false;
  hasNamedGroups_ = false;
  AvmCore* c = core();
  String* flagText = flags;
  if (!c->regexCacheHit(source, flags)) {
    int32_t slashes = 0;
    int32_t flagStart = -1;
    int32_t n = source->length();
    for (int32_t i = 0; i < n; i++) {
      uint32_t u = source->charAt(i);
      if (u == 0) break;
      if (u == '(' && i + 3 < n && source->charAt(i + 1) == '?' && source->charAt(i + 2) == 'P' &&
          source->charAt(i + 3) == '<')
        hasNamedGroups_ = true;
      if (!flags && u == '/' && !(i > 0 && source->charAt(i - 1) == '\\') && ++slashes == 2 && flagStart < 0)
        flagStart = i + 1;
    }
    String* scanned = flagStart >= 0 ? source->substring(flagStart, n) : nullptr;
    readFlags(flags ? flags : scanned);
  }
  compilePattern(flagText);
}

void RegExpObject::copyPattern(RegExpObject* other) {
  source_ = other->source_.get();
  holder_ = other->holder_.get();
  lastIndex_ = 0;
  options_ = other->options_;
  global_ = other->global_;
  hasNamedGroups_ = other->hasNamedGroups_;
}

RegExpObject::~RegExpObject() = default;

void RegExpObject::readFlags(String* flags) {
  if (!flags) return;
  for (int32_t i = 0; i < flags->length(); i++) {
    switch (flags->charAt(i)) {
      case 'g':
        global_ = true;
        break;
      case 'i':
        options_ |= kRegexCaseless;
        break;
      case 'm':
        options_ |= kRegexMultiline | kRegexAllowEmptyClass;
        break;
      case 's':
        options_ |= kRegexDotAll;
        break;
      case 'x':
        options_ |= kRegexExtended;
        break;
      default:
        break;
    }
  }
}

void RegExpObject::compilePattern(String* flags) {
  AvmCore* c = core();
  bool hit = false;
  AvmCore::RegexCacheEntry* entry = c->regexCacheLookup(source_, flags, &hit);
  if (hit) {
    global_ = entry->global;
    options_ = entry->optionFlags;
    hasNamedGroups_ = entry->namedGroups;
    holder_ = static_cast<CompiledPatternHolder*>(entry->expression);
    return;
  }
  CompiledPatternHolder* holder = CompiledPatternHolder::create(c->gc());
  holder_ = holder;
  StringUtf8Buffer text(source_);
  holder->pattern().compile(toplevel(), text.bytes(), size_t(text.length()), uint32_t(options_));
  if (c->regexCacheDisabled()) return;
  c->regexCacheFill(entry, source_, flags, holder);
  entry->optionFlags = options_;
  entry->global = global_;
  entry->namedGroups = hasNamedGroups_;
}

// ---- matching

int32_t RegExpObject::matchOnce(const StringUtf8Indexer& utf8, int32_t start, RegexMatch& m) const {
  const CompiledPattern* p = pattern();
  if (!p || start < 0 || start > utf8.length()) return -1;
  return p->match(utf8.bytes(), size_t(utf8.length()), size_t(start), kRegexNoUtfCheck, m);
}

ArrayObject* RegExpObject::execAt(String* subject, StringUtf8Indexer& utf8, int32_t start,
                                  int32_t* matchStart, int32_t* matchLength) {
  *matchStart = *matchLength = 0;
  RegexMatch m;
  int32_t pairs = matchOnce(utf8, start, m);
  if (pairs < 0) return nullptr;
  AvmCore* c = core();
  const uint8_t* bytes = utf8.bytes();
  size_t s0 = 0, e0 = 0;
  m.group(0, &s0, &e0);

  ArrayObject* result = ArrayClass::of(toplevel())->newArray(uint32_t(pairs));
  result->setAtomProperty(c->constant(ConstantString::index)->toAtom(),
                          AvmCore::intToAtom(utf8.toUtf16Index(int32_t(s0))));
  result->setAtomProperty(c->constant(ConstantString::input)->toAtom(), subject->toAtom());
  for (uint32_t i = 0; i < uint32_t(pairs); i++) {
    size_t s, e;
    result->push(m.group(i, &s, &e) ? c->newStringUTF8(bytes + s, int32_t(e - s))->toAtom() : kUndefinedAtom);
  }

  const CompiledPattern* p = pattern();
  uint32_t names = hasNamedGroups_ ? p->nameCount() : 0;
  if (names) {
    uint32_t entrySize = p->nameEntrySize();
    const uint8_t* table = p->nameTable();
    for (uint32_t k = 0; k < names; k++) {
      const uint8_t* entry = table + size_t(k) * entrySize;
      uint32_t group = uint32_t(entry[0]) << 8 | entry[1];
      if (group > kMaxNamedGroup) return nullptr;
      const char* name = reinterpret_cast<const char*>(entry + 2);
      String* key = c->internStringUTF8(entry + 2, checkedStrlen(name));
      size_t s, e;
      Atom value = m.group(group, &s, &e) ? c->newStringUTF8(bytes + s, int32_t(e - s))->toAtom()
                                          : c->emptyString()->toAtom();
      result->setAtomProperty(key->toAtom(), value);
    }
  }
  *matchStart = int32_t(s0);
  *matchLength = int32_t(e0 - s0);
  return result;
}

Atom RegExpObject::execWithLastIndex(String* subject, StringUtf8Indexer& utf8) {
  int32_t start = global_ ? utf8.toUtf8Index(lastIndex_) : 0;
  int32_t matchStart, matchLength;
  ArrayObject* result = execAt(subject, utf8, start, &matchStart, &matchLength);
  if (global_) lastIndex_ = result ? utf8.toUtf16Index(matchStart + matchLength) : 0;
  return result ? result->toAtom() : kNullObjectAtom;
}

Atom RegExpObject::exec(String* subject) {
  if (!subject) subject = core()->constant(ConstantString::null);
  StringUtf8Indexer utf8(subject);
  return execWithLastIndex(subject, utf8);
}

Atom RegExpObject::call(int32_t argc, Atom* argv) {
  return exec(argc > 0 ? core()->atomToString(argv[1]) : core()->emptyString());
}

int32_t RegExpObject::search(String* subject) {
  StringUtf8Indexer utf8(subject);
  RegexMatch m;
  size_t s, e;
  if (matchOnce(utf8, 0, m) < 0 || !m.group(0, &s, &e)) return -1;
  return utf8.toUtf16Index(int32_t(s));
}

Atom RegExpObject::match(String* subject) {
  StringUtf8Indexer utf8(subject);
  if (!global_) return execWithLastIndex(subject, utf8);
  int32_t old = lastIndex_;
  lastIndex_ = 0;
  ArrayObject* result = ArrayClass::of(toplevel())->newArray();
  int32_t previous = 0;
  for (;;) {
    int32_t matchStart, matchLength;
    ArrayObject* one = execAt(subject, utf8, utf8.toUtf8Index(previous), &matchStart, &matchLength);
    lastIndex_ = one ? utf8.toUtf16Index(matchStart + matchLength) : 0;
    if (!one || lastIndex_ == previous) break;
    result->push(one->getUintProperty(0));
    previous = lastIndex_;
  }
  if (lastIndex_ == old) lastIndex_ = old + 1;
  return result->toAtom();
}

ArrayObject* RegExpObject::split(String* subject, uint32_t limit) {
  AvmCore* c = core();
  ArrayObject* result = ArrayClass::of(toplevel())->newArray();
  if (limit == 0) return result;
  StringUtf8Indexer utf8(subject);
  const uint8_t* bytes = utf8.bytes();
  const int32_t length = utf8.length();
  bool emptySource = source_->length() == 0;
  uint32_t k = 0;
  int32_t position = 0;
  RegexMatch m;
  auto text = [&](size_t from, size_t to) {
    return c->newStringUTF8(bytes + from, int32_t(to - from))->toAtom();
  };
  while (matchOnce(utf8, position, m) >= 0) {
    size_t start = 0, end = 0;
    m.group(0, &start, &end);
    bool one = false;
    if (start == end) {
      if (!emptySource) break;
      end = start + size_t(sequenceLength(bytes[start]));
      one = true;
    }
    if (end > size_t(length)) {
      position = int32_t(end);
      break;
    }
    result->push(one ? text(start, end) : text(size_t(position), start));
    if (++k >= limit) return result;
    for (uint32_t g = 1; g < m.pairs(); g++) {
      size_t s, e;
      result->push(m.group(g, &s, &e) ? text(s, e) : kUndefinedAtom);
      if (++k >= limit) return result;
    }
    position = int32_t(end);
  }
  if (k < limit && position <= length) result->push(text(size_t(position), size_t(length)));
  return result;
}

String* RegExpObject::replaceWithString(String* subject, String* replacement) {
  // No script runs until the result is made: the subject's own characters may serve.
  StringUtf8Indexer utf8(subject, StringUtf8Buffer::kBorrowSevenBit);
  StringUtf8Buffer with(replacement);
  const char* s = utf8.c_str();
  const size_t length = size_t(utf8.length());
  const char* r = with.c_str();
  const size_t rLength = size_t(with.length());
  // A replacement without "$" is copied whole at each match.
  const bool plain = std::memchr(r, '$', rLength) == nullptr;
  std::string out;
  out.reserve(length);
  size_t position = 0;
  RegexMatch m;
  while (position <= length) {
    int32_t pairs = matchOnce(utf8, int32_t(position), m);
    if (pairs < 0) break;
    size_t start = 0, end = 0;
    m.group(0, &start, &end);
    out.append(s + position, start - position);
    if (plain) out.append(r, rLength);
    for (size_t i = 0; !plain && i < rLength; i++) {
      char ch = r[i];
      if (ch != '$' || i + 1 >= rLength) {
        out += ch;
        continue;
      }
      char next = r[i + 1];
      if (next == '$') {
        out += '$';
        i++;
      } else if (next == '&') {
        out.append(s + start, end - start);
        i++;
      } else if (next == '`') {
        out.append(s, start);
        i++;
      } else if (next == '\'') {
        out.append(s + end, length - end);
        i++;
      } else if (next >= '0' && next <= '9') {
        uint32_t n = uint32_t(next - '0');
        size_t used = 1;
        if (i + 2 < rLength && r[i + 2] >= '0' && r[i + 2] <= '9' &&
            n * 10 + uint32_t(r[i + 2] - '0') < uint32_t(pairs)) {
          n = n * 10 + uint32_t(r[i + 2] - '0');
          used = 2;
        }
        if (n > 0 && n < uint32_t(pairs)) {
          size_t gs, ge;
          if (m.group(n, &gs, &ge)) out.append(s + gs, ge - gs);
          i += used;
        } else {
          out += '$';
        }
      } else {
        out += '$';
      }
    }
    if (!global_) {
      position = end;
      break;
    }
    if (start == end) {
      // An empty match: the character after it goes to the output as it is, so the next match starts
      // beyond it.
      if (end < length) {
        size_t n = size_t(sequenceLength(uint8_t(s[end])));
        if (end + n > length) n = length - end;
        out.append(s + end, n);
        position = end + n;
      } else {
        position = end + 1;
      }
    } else {
      position = end;
    }
  }
  if (position < length) out.append(s + position, length - position);
  // When every unit of the subject and the replacement is below 0x80 (one byte each in UTF-8), the output
  // reads the same as Latin-1: it is copied without a decoding pass.
  if (utf8.length() == subject->length() && (!replacement || with.length() == replacement->length()))
    return core()->newStringLatin1(out.data(), int32_t(out.size()));
  return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(out.data()), int32_t(out.size()));
}

String* RegExpObject::replaceWithFunction(String* subject, ScriptObject* function) {
  AvmCore* c = core();
  if (!function) toplevel()->throwTypeError(kCallOfNonFunctionError, c->newStringLatin1("value"));
  StringUtf8Indexer utf8(subject);
  const uint8_t* bytes = utf8.bytes();
  const size_t length = size_t(utf8.length());
  std::string out;
  out.reserve(length);
  size_t position = 0;
  RegexMatch m;
  Atom stackArgs[kStackArguments + 4];
  auto text = [&](size_t from, size_t to) {
    return c->newStringUTF8(bytes + from, int32_t(to - from))->toAtom();
  };
  while (position < length) {
    int32_t pairs = matchOnce(utf8, int32_t(position), m);
    if (pairs < 0) break;
    size_t start = 0, end = 0;
    m.group(0, &start, &end);
    // An empty match at the very end is not handed to the function.
    if (start >= length) break;
    out.append(reinterpret_cast<const char*>(bytes) + position, start - position);
    // receiver, the match, its groups, the position and the subject
    uint32_t argc = uint32_t(pairs) + 2;
    ArrayObject* held = argc > kStackArguments ? ArrayClass::of(toplevel())->newArray(argc + 1) : nullptr;
    auto put = [&](uint32_t i, Atom a) {
      if (held)
        held->setUintProperty(i, a);
      else
        stackArgs[i] = a;
    };
    put(0, kUndefinedAtom);
    for (uint32_t g = 0; g < uint32_t(pairs); g++) {
      size_t gs, ge;
      put(g + 1, m.group(g, &gs, &ge) ? text(gs, ge) : c->emptyString()->toAtom());
    }
    put(uint32_t(pairs) + 1, c->uintToAtom(uint32_t(utf8.toUtf16Index(int32_t(start)))));
    put(uint32_t(pairs) + 2, subject->toAtom());
    Atom result;
    if (held) {
      Atom* argv = held->denseCopy();  // collected, reachable from this frame
      result = function->call(int32_t(argc), argv);
    } else {
      result = function->call(int32_t(argc), stackArgs);
    }
    StringUtf8Buffer piece(c->atomToString(result));
    out.append(piece.c_str(), size_t(piece.length()));
    if (!global_) {
      position = end;
      break;
    }
    if (start == end) {
      if (end < length) {
        size_t n = size_t(sequenceLength(bytes[end]));
        if (end + n > length) n = length - end;
        out.append(reinterpret_cast<const char*>(bytes) + end, n);
        position = end + n;
      } else {
        position = end + 1;
      }
    } else {
      position = end;
    }
  }
  if (position < length) out.append(reinterpret_cast<const char*>(bytes) + position, length - position);
  return c->newStringUTF8(reinterpret_cast<const uint8_t*>(out.data()), int32_t(out.size()));
}

bool RegExpObject::gcTrace(QZgc::GC* gc, size_t) {
  traceInstance(gc);
  source_.trace(gc);
  holder_.trace(gc);
  return false;
}

// ---- the class

RegExpClass::RegExpClass(VTable* cvtable) : ClassClosure(cvtable) {
  ClassClosure* objectClass = toplevel()->objectClass();
  ScriptObject* objectPrototype = objectClass ? objectClass->prototypePtr() : nullptr;
  AvmCore* c = core();
  setPrototypePtr(ScriptObject::createOf<RegExpObject>(ivtable(), objectPrototype,
                                                       c->newConstantStringLatin1("(?:)"), c->emptyString()));
}

RegExpClass* RegExpClass::of(Toplevel* toplevel) {
  auto* c = dynamic_cast<RegExpClass*>(toplevel->builtinClass(kRegExpClassIndex));
  if (!c) toplevel->throwVerifyError(kCorruptABCError);
  return c;
}

RegExpObject* RegExpClass::asRegExp(Atom value) {
  if (!isObject(value)) return nullptr;
  return dynamic_cast<RegExpObject*>(reinterpret_cast<ScriptObject*>(atomPointer(value)));
}

RegExpObject* RegExpClass::newRegExp(String* source, String* flags) {
  return ScriptObject::createOf<RegExpObject>(ivtable(), prototypePtr(), source, flags);
}

namespace {

// The expression given as the pattern (null when it is none); flags beside one are TypeError 1100.
RegExpObject* patternExpression(Toplevel* toplevel, Atom pattern, Atom flags) {
  RegExpObject* other = RegExpClass::asRegExp(pattern);
  if (other && flags != kUndefinedAtom) toplevel->throwTypeError(kRegExpFlagsArgumentError);
  return other;
}

String* sourceText(AvmCore* c, Atom pattern) {
  return pattern == kUndefinedAtom ? c->emptyString() : c->atomToString(pattern);
}

String* flagText(AvmCore* c, Atom flags) {
  return flags == kUndefinedAtom ? nullptr : c->atomToString(flags);
}

}  // namespace

Atom RegExpClass::construct(int32_t argc, Atom* argv) {
  Atom pattern = argc > 0 ? argv[1] : kUndefinedAtom;
  Atom flags = argc > 1 ? argv[2] : kUndefinedAtom;
  if (RegExpObject* other = patternExpression(toplevel(), pattern, flags))
    return ScriptObject::createOf<RegExpObject>(ivtable(), prototypePtr(), other)->toAtom();
  AvmCore* c = core();
  return newRegExp(sourceText(c, pattern), flagText(c, flags))->toAtom();
}

void RegExpClass::initialize(RegExpObject* re, Atom pattern, Atom flags) {
  if (RegExpObject* other = patternExpression(re->toplevel(), pattern, flags)) return re->copyPattern(other);
  AvmCore* c = re->core();
  re->setPattern(sourceText(c, pattern), flagText(c, flags));
}

Atom RegExpClass::call(int32_t argc, Atom* argv) {
  if (argc > 0 && asRegExp(argv[1]) && (argc < 2 || argv[2] == kUndefinedAtom)) return argv[1];
  return construct(argc, argv);
}

}  // namespace korvex
