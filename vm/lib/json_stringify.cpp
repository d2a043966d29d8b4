// The JSON writer. One Stringifier lives on the native stack per call; text goes straight into the
// output chain and becomes one string at the end. Script exceptions from toJSON methods, the replacer,
// getters and the stack check unwind through it as C++ exceptions: the chain and the visited set are
// released on the way, so nothing of a partial text survives. Results of the writers: kWritten,
// kNothing (the value writes no text: undefined, a function, a namespace, a key that is no name) and
// kCycle (an object reached again while it is being written).
//
// What a value's type decides is looked up once per type and call (TypeFacts): the toJSON bindings of its
// traits, whether it is a function or a vector, the fixed members it writes. Traits never change, so these
// stay right while toJSON methods and replacers run. The dynamic properties that can change are the value's
// own toJSON, looked up at every object, and its prototypes': that a prototype chain has no toJSON is kept
// only until the writer next does anything through which script may run (a toJSON method, the replacer, a
// getter, any object other than a plain Object or Array), and only for chains of such plain objects. So
// are what follows from it: that a plain Object or Array of a type and prototype found so has a toJSON
// only if its own table holds one, and that strings, booleans or numbers have none (without a replacer,
// those are written straight from the walk).
// A plain Object's table is walked lazily (InlineHashtable::Walk: through its slots, without making it an
// enumeration cache); before anything through which script may run, every table being walked gets the
// enumeration cache script could see.
#include "vm/lib/json_stringify.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vm/core/avm_core.h"
#include "vm/core/binding_calls.h"
#include "vm/core/class_closure.h"
#include "vm/core/constant_strings.h"
#include "vm/core/inline_hashtable.h"
#include "vm/core/multiname.h"
#include "vm/core/number_conversion.h"
#include "vm/core/pool_object.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/large_alloc.h"
#include "vm/gc/page_heap.h"
#include "vm/gc/platform.h"
#include "vm/lib/array_class.h"
#include "vm/lib/json_units.h"
#include "vm/lib/type_description.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

constexpr int32_t kJsonCyclicStructure = 1129;
// What the writer asks the type description for: the readable fixed properties and their metadata.
constexpr uint32_t kMemberFlags =
    kHideObject | kIncludeTraits | kIncludeMetadata | kIncludeAccessors | kIncludeVariables | kIncludeBases;
static_assert(kMemberFlags == 1370);

enum WriteResult { kWritten = 0, kNothing = 1, kCycle = 2 };

ScriptObject* objectOf(Atom a) {
  return reinterpret_cast<ScriptObject*>(atomPointer(a));
}

// The kind of a value that is no object, by which the writer keeps whether it has a toJSON: strings,
// namespaces, booleans, numbers.
constexpr uint32_t primitiveKind(Atom v) {
  return isString(v) ? 0 : isNamespace(v) ? 1 : isBoolean(v) ? 2 : 3;
}

class Stringifier {
 public:
  Stringifier(Toplevel* toplevel, ArrayObject* propertyList, ScriptObject* replacer, String* gap,
              Namespace* as3)
      : toplevel_(toplevel),
        core_(toplevel->core()),
        propertyList_(propertyList),
        replacer_(replacer),
        as3_(as3),
        toJSON_(core_->internStringLatin1("toJSON")),
        publicToJSON_(core_->findPublicNamespace(), toJSON_),
        describer_(toplevel) {
    for (int32_t i = 0; i < gap->length(); i++) {
      uint32_t c = gap->charAt(i);
      if (isSurrogateUnit(c) && !pairAt(gap, i)) {
        c = kReplacementUnit;
      } else if (isSurrogateUnit(c)) {
        gap_ += char16_t(c);
        c = gap->charAt(++i);
      }
      gap_ += char16_t(c);
    }
    functionTraits_ = core_->builtinTraits(kBuiltinFunction);
    arrayTraits_ = core_->builtinTraits(kBuiltinArray);
    for (int32_t type : {kBuiltinVectorInt, kBuiltinVectorUint, kBuiltinVectorDouble, kBuiltinVectorObject})
      if (Traits* t = core_->builtinTraits(type)) vectorTraits_.push_back(t);
    keepAlive_ = ArrayClass::of(toplevel)->newArray();
    if (as3_) {
      as3ToJSON_ = Multiname(as3_, toJSON_);
      as3ToJSONDynamic_ = as3ToJSON_.isValidDynamicName();
    }
    publicToJSONDynamic_ = publicToJSON_.isValidDynamicName();
  }

  JsonOutputChain& out() { return out_; }

  WriteResult writeValue(Atom v, Atom key, Atom holder, std::u16string_view prefix, bool writeKey) {
    core_->stackCheck(toplevel_);
    if (!isNullOrUndefined(v)) {
      Atom f = findToJSON(v);
      if (f != kUndefinedAtom && isFunction(f)) {
        Atom argv[2] = {v, keyString(key)->toAtom()};
        scriptMayRun();
        v = objectOf(f)->call(1, argv);
        scriptMayHaveRun();
      }
    }
    if (replacer_) {
      Atom argv[3] = {holder, keyString(key)->toAtom(), v};
      scriptMayRun();
      v = replacer_->call(2, argv);
      scriptMayHaveRun();
    }
    if (v == kUndefinedAtom || isNamespace(v)) return kNothing;
    if (isObject(v) && !isNull(v)) {
      // A plain Object or Array is neither a function nor a vector, and reading its length runs no script.
      ScriptObject* o = objectOf(v);
      ArrayObject* a = nullptr;
      if (o->vtable() == toplevel_->objectVTable() || (o->traits() == arrayTraits_ && (a = o->asArray()))) {
        writeRaw(prefix);
        if (writeKey) writeKeyPart(key);
        return a ? writeArray(a, a, a->getLengthProperty()) : writeObject(o);
      }
    }
    if (isFunction(v)) return kNothing;
    writeRaw(prefix);
    if (writeKey) writeKeyPart(key);
    if (writePrimitive(v)) return kWritten;
    ScriptObject* o = objectOf(v);
    if (!plainObject(o)) scriptMayRun();  // the length of an array-like object
    if (ArrayObject* a = o->asArray()) return writeArray(a, a, a->getLengthProperty());
    if (factsOf(o->traits()).isVector()) return writeArray(o, nullptr, o->getLengthProperty());
    return writeObject(o);
  }

 private:
  // What writeValue does for null, or a string, boolean or number of a kind found without a toJSON while
  // epoch_ stands, when there is no replacer (nothing to look up or call); false, writing nothing, for any
  // other value.
  [[gnu::always_inline]] bool writeKnownPrimitive(Atom v, Atom key, std::u16string_view prefix,
                                                  bool writeKey) {
    if (isNull(v) ? replacer_ != nullptr : !((writtenWithout_ >> atomTag(v)) & 1)) return false;
    core_->stackCheck(toplevel_);
    writeRaw(prefix);
    if (writeKey) writeKeyPart(key);
    writePrimitive(v);
    return true;
  }

  // What writeValue does for a plain Object or Array of a type and prototype found without a toJSON while
  // epoch_ stands whose own table holds none either, when there is no replacer (no toJSON to call, no
  // function or vector to test): the stack check, the prefix, the key part and the composite's text, its
  // result in *r; false, writing nothing and running no script, for any other value. Its own table is
  // probed before the stack check here, which changes nothing: the probe only reads.
  [[gnu::always_inline]] bool writeKnownComposite(Atom v, Atom key, std::u16string_view prefix, bool writeKey,
                                                  WriteResult* r) {
    if (replacer_ || !isObject(v) || isNull(v)) return false;
    ScriptObject* o = objectOf(v);
    VTable* vtable = o->vtable();
    bool object = vtable == toplevel_->objectVTable();
    const PlainType& known = plainTypes_[object ? 0 : 1];
    if (known.vtable != vtable || known.chain != o->getDelegate() || known.epoch != epoch_) return false;
    ArrayObject* a = nullptr;
    if (!object && !(o->traits() == arrayTraits_ && (a = o->asArray()))) return false;
    if (plainHas(o, publicToJSON_)) return false;
    core_->stackCheck(toplevel_);
    writeRaw(prefix);
    if (writeKey) writeKeyPart(key);
    *r = a ? writeArray(a, a, a->getLengthProperty()) : writeObject(o);
    return true;
  }

  // null, a string, a boolean or a number; false, writing nothing, for an object.
  [[gnu::always_inline]] bool writePrimitive(Atom v) {
    if (isNull(v)) {
      writeRaw("null", 4);
      return true;
    }
    switch (atomTag(v)) {
      case QZgc::kAtomString:
        writeString(reinterpret_cast<String*>(atomPointer(v)));
        return true;
      case QZgc::kAtomBoolean:
        if (v == kTrueAtom)
          writeRaw("true", 4);
        else
          writeRaw("false", 5);
        return true;
      case QZgc::kAtomInteger:
        out_.writeInteger(atomInteger(v));
        return true;
      case QZgc::kAtomDouble:
        writeNumber(atomDouble(v));
        return true;
      default:
        return false;
    }
  }

  // What the writer asks of a type, each answer found on first use.
  class TypeFacts {
   public:
    Traits* traits = nullptr;

    void reset(Stringifier* owner, Traits* t) {
      *this = TypeFacts();
      owner_ = owner;
      traits = t;
    }
    bool isFunction() {
      if (!(known_ & kFunction)) {
        function_ = owner_->functionTraits_ && traits->subtypeof(owner_->functionTraits_);
        known_ |= kFunction;
      }
      return function_;
    }
    bool isVector() {
      if (!(known_ & kVector)) {
        for (Traits* t : owner_->vectorTraits_) vector_ = vector_ || traits->subtypeof(t);
        known_ |= kVector;
      }
      return vector_;
    }
    // The binding of toJSON in the public namespace and in AS3 (the toplevel's lookup, which may throw).
    Binding publicBinding() {
      if (!(known_ & kPublic)) {
        public_ = owner_->toplevel_->getBinding(traits, owner_->publicToJSON_);
        known_ |= kPublic;
      }
      return public_;
    }
    Binding as3Binding() {
      if (!(known_ & kAS3)) {
        as3_ = owner_->toplevel_->getBinding(traits, owner_->as3ToJSON_);
        known_ |= kAS3;
      }
      return as3_;
    }
    const std::vector<String*>* fixedMembers = nullptr;

   private:
    enum Known : uint8_t { kFunction = 1, kVector = 2, kPublic = 4, kAS3 = 8 };
    Stringifier* owner_ = nullptr;
    Binding public_ = 0;
    Binding as3_ = 0;
    uint8_t known_ = 0;
    bool function_ = false;
    bool vector_ = false;
  };

  // A small table by traits, inside the writer (so on the native stack, where the collector sees the
  // traits it names); a type that takes another's place is asked again.
  TypeFacts& factsOf(Traits* t) {
    TypeFacts& f = facts_[(reinterpret_cast<uintptr_t>(t) >> 4) % kFactSlots];
    if (f.traits != t) f.reset(this, t);
    return f;
  }

  bool isFunction(Atom v) { return isObject(v) && !isNull(v) && factsOf(objectOf(v)->traits()).isFunction(); }

  // toJSON in the public namespace, else in AS3 (primitive values search their class's prototype): the
  // toplevel's hasProperty then getProperty, with the traits' part of hasProperty answered by TypeFacts.
  Atom findToJSON(Atom v) {
    if (isObject(v)) {
      ScriptObject* o = objectOf(v);
      VTable* vtable = o->vtable();
      const PlainType& known = plainTypes_[vtable == toplevel_->objectVTable() ? 0 : 1];
      if (known.vtable == vtable && known.chain == o->getDelegate() && known.epoch == epoch_ &&
          !plainHas(o, publicToJSON_))
        return kUndefinedAtom;
      Atom f = findToJSONOf(v, vtable);
      if (f == kUndefinedAtom) noteWithout(o, vtable);
      return f;
    }
    // A primitive value's toJSON depends on its kind only: one found absent stays so until script runs.
    if ((tagsWithout_ >> atomTag(v)) & 1) return kUndefinedAtom;
    uint64_t epoch = epoch_;
    Atom f = findToJSONOf(v, toVTable(toplevel_, v));
    if (f == kUndefinedAtom && epoch == epoch_) {
      // The tags of the value's kind: strings, namespaces, booleans, numbers (integers and doubles).
      static constexpr uint8_t kTagsOfKind[4] = {1 << QZgc::kAtomString, 1 << QZgc::kAtomNamespace,
                                                 1 << QZgc::kAtomBoolean,
                                                 (1 << QZgc::kAtomInteger) | (1 << QZgc::kAtomDouble)};
      uint8_t tags = kTagsOfKind[primitiveKind(v)];
      tagsWithout_ |= tags;
      if (!replacer_) writtenWithout_ |= tags & uint8_t(~(1 << QZgc::kAtomNamespace));
    }
    return f;
  }

  Atom findToJSONOf(Atom v, VTable* vtable) {
    TypeFacts& facts = factsOf(vtable->traits());
    if (hasToJSON(v, facts.publicBinding(), publicToJSON_, publicToJSONDynamic_, kPublicName))
      return getToJSON(v, publicToJSON_, vtable);
    if (as3_ && hasToJSON(v, factsOf(vtable->traits()).as3Binding(), as3ToJSON_, as3ToJSONDynamic_, kAS3Name))
      return getToJSON(v, as3ToJSON_, vtable);
    return kUndefinedAtom;
  }

  // After findToJSONOf found no toJSON for a plain object (and ran no script): keeps its type, when the
  // traits bind toJSON in no namespace asked, with its prototype, when the chain from there was found
  // without it for every name asked. The own table of an object of that type and prototype answers for
  // both names (one key, the interned name), so findToJSON asks only that table while epoch_ stands.
  [[gnu::noinline]] void noteWithout(ScriptObject* o, VTable* vtable) {
    if (!plainObject(o)) return;
    TypeFacts& facts = factsOf(vtable->traits());
    if (facts.publicBinding() || (as3_ && facts.as3Binding())) return;
    ScriptObject* start = o->getDelegate();
    uint8_t needed = (publicToJSONDynamic_ ? kPublicName : 0) | (as3_ && as3ToJSONDynamic_ ? kAS3Name : 0);
    const ChainFacts& chain = chains_[(reinterpret_cast<uintptr_t>(start) >> 4) % kChainSlots];
    if (!start || !needed || chain.start != start || chain.epoch != epoch_ ||
        (chain.absent & needed) != needed)
      return;
    plainTypes_[vtable == toplevel_->objectVTable() ? 0 : 1] = PlainType{vtable, start, epoch_};
  }

  Atom getToJSON(Atom v, const Multiname& name, VTable* vtable) {
    scriptMayRun();
    Atom f = toplevel_->getProperty(v, name, vtable);
    scriptMayHaveRun();  // a getter
    return f;
  }

  // Toplevel::hasProperty for a name whose binding in the value's traits is given: the value itself (an
  // object), then its prototypes.
  bool hasToJSON(Atom v, Binding b, const Multiname& name, bool dynamicName, uint8_t which) {
    if (b) return bindingKind(b) != 4;
    if (!dynamicName) return false;
    if (!isObject(v)) return chainHas(toplevel_->toPrototype(v), name, which);
    ScriptObject* o = objectOf(v);
    bool has;
    if (plainObject(o)) {
      has = plainHas(o, name);
    } else {
      scriptMayRun();
      has = o->hasMultinameProperty(&name);
      scriptMayHaveRun();
    }
    return has || chainHas(o->getDelegate(), name, which);
  }

  // hasMultinameProperty of a plain Object or Array for a valid dynamic name that is no index (toJSON):
  // its own table holding the interned name, which is that name's normal form.
  static bool plainHas(ScriptObject* o, const Multiname& name) {
    InlineHashtable* table = o->traits()->isDynamic() ? o->existingTable() : nullptr;
    return table && table->contains(name.name()->toAtom());
  }

  // Whether the objects from start on along the delegates have the name. An answer of no for a chain of
  // plain objects is kept until script may run.
  bool chainHas(ScriptObject* start, const Multiname& name, uint8_t which) {
    if (!start) return false;
    ChainFacts& known = chains_[(reinterpret_cast<uintptr_t>(start) >> 4) % kChainSlots];
    bool current = known.start == start && known.epoch == epoch_;
    if (current && (known.absent & which)) return false;
    bool plain = true;
    for (ScriptObject* o = start; o; o = o->getDelegate()) {
      bool plainOne = plainObject(o);
      if (!plainOne) scriptMayRun();
      bool has = plainOne ? plainHas(o, name) : o->hasMultinameProperty(&name);
      if (!plainOne) {
        plain = false;
        scriptMayHaveRun();
      }
      if (has) return true;
    }
    if (plain) {
      if (!current) known = ChainFacts{start, epoch_, 0};
      known.absent |= which;
    }
    return false;
  }

  // An Object or an Array of the builtin classes themselves: reading, enumerating and searching their
  // properties runs no script.
  bool plainObject(ScriptObject* o) const {
    return o->vtable() == toplevel_->objectVTable() || (o->traits() == arrayTraits_ && o->asArray());
  }

  // Script may have run, and changed any prototype: what the chains were found to lack is asked again.
  void scriptMayHaveRun() {
    epoch_++;
    tagsWithout_ = writtenWithout_ = 0;
  }
  // Script may run next: the tables being walked get the enumeration cache script may see.
  void scriptMayRun() { walks_.cacheAll(); }

  // A key as the script sees it: a string, or an index turned into its decimal text.
  String* keyString(Atom key) {
    if (isString(key)) return reinterpret_cast<String*>(atomPointer(key));
    return core_->atomToString(key);
  }

  // ASCII text the writer made.
  [[gnu::always_inline]] void writeRaw(const char* text, size_t n) { out_.writeAscii(text, n); }
  // A prefix or separator: most often one unit (",") or none.
  [[gnu::always_inline]] void writeRaw(std::u16string_view s) {
    if (s.size() == 1) return out_.writeUnit(s[0]);
    if (!s.empty()) out_.write(s.data(), s.size());
  }

  static bool isSurrogateUnit(uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
  // Whether the unit at i of a 16-bit string is a high surrogate with its low one after it.
  static bool pairAt(const String* s, int32_t i) {
    return s->charAt(i) <= 0xDBFF && i + 1 < s->length() && s->charAt(i + 1) >= 0xDC00 &&
           s->charAt(i + 1) <= 0xDFFF;
  }

  // The key part: the key quoted (an index as its decimal text), ":" and, with a gap, a space. A name's
  // part is made once per call and kept in a slot by the name (the slot's pointer keeps the name alive:
  // the writer is on the scanned native stack).
  [[gnu::always_inline]] void writeKeyPart(Atom key) {
    if (isString(key)) {
      auto* name = reinterpret_cast<String*>(atomPointer(key));
      KeyPart& part = keyParts_[(reinterpret_cast<uintptr_t>(name) >> 4) % kKeyPartSlots];
      if (part.name == name && part.length != 0)
        return out_.writeKnownBlocks(part.units, part.length, part.bits);
    }
    writeNewKeyPart(key);
  }
  // An index's part, or a name's part not kept yet (made now) or too long to keep.
  [[gnu::noinline]] void writeNewKeyPart(Atom key) {
    if (isInteger(key)) {
      char text[24];
      text[0] = '"';
      int32_t n = formatInteger(atomInteger(key), text + 1);
      text[n + 1] = '"';
      text[n + 2] = ':';
      text[n + 3] = ' ';
      return out_.writeAsciiBlocks(text, size_t(n) + (gap_.empty() ? 3 : 4));
    }
    String* name = keyString(key);
    KeyPart& part = keyParts_[(reinterpret_cast<uintptr_t>(name) >> 4) % kKeyPartSlots];
    if (part.name != name) {
      part.name = name;
      UnitBuffer buffer(part.units);
      writeString(buffer, name);
      buffer.write(':');
      if (!gap_.empty()) buffer.write(' ');
      part.length = buffer.overflowed() ? 0 : buffer.length();
      part.bits = buffer.bits();
    }
    if (part.length == 0) {
      writeString(name);
      out_.write(':');
      if (!gap_.empty()) out_.write(' ');
      return;
    }
    out_.writeKnownBlocks(part.units, part.length, part.bits);
  }

  void writeNumber(double d) {
    if (!std::isfinite(d)) return writeRaw("null", 4);
    char text[kDoubleTextCapacity];
    int32_t n = formatDoubleShortest(d, text);
    out_.writeAsciiBlocks(text, size_t(n));
  }

  // Where a key part is made: up to kKeyPartUnits units, then only a note that more did not fit.
  class UnitBuffer {
   public:
    explicit UnitBuffer(char16_t* units) : units_(units) {}
    template <class Unit>
    void write(const Unit* units, size_t count) {
      if (count > kKeyPartUnits - length_) {
        overflowed_ = true;
        return;
      }
      for (size_t i = 0; i < count; i++) {
        units_[length_ + i] = char16_t(units[i]);
        bits_ |= units[i];
      }
      length_ += uint32_t(count);
    }
    void write(char c) { write(reinterpret_cast<const uint8_t*>(&c), 1); }
    void writeAscii(const char* text, size_t count) { write(reinterpret_cast<const uint8_t*>(text), count); }
    // The units up to the first one a JSON string escapes (at most count); answers how many.
    template <class Unit>
    uint32_t writePlain(const Unit* units, uint32_t count) {
      uint32_t n = json::nextSpecialUnit(units, 0, count);
      write(units, n);
      return n;
    }
    uint32_t length() const { return length_; }
    // The union of the bits of the units written.
    uint32_t bits() const { return bits_; }
    bool overflowed() const { return overflowed_; }

   private:
    char16_t* units_;
    uint32_t length_ = 0;
    uint32_t bits_ = 0;
    bool overflowed_ = false;
  };

  // A quotation mark, the units with control characters, the quotation mark and the backslash escaped and
  // a surrogate without its other half written as U+FFFD, a quotation mark (into the output or a buffer).
  template <class Sink>
  static void writeString(Sink& sink, String* s) {
    sink.write('"');
    if (s->is8Bit()) {
      writeEscaped(sink, s->chars8(), uint32_t(s->length()), s);
    } else {
      writeEscaped(sink, s->chars16(), uint32_t(s->length()), s);
    }
    sink.write('"');
  }
  void writeString(String* s) { writeString(out_, s); }

  // The runs between units that need escaping go out whole (the sink's writePlain); units are s's.
  template <class Sink, class Unit>
  static void writeEscaped(Sink& sink, const Unit* units, uint32_t n, const String* s) {
    for (uint32_t i = sink.writePlain(units, n); i < n; i += sink.writePlain(units + i, n - i)) {
      uint32_t c = units[i];
      if (sizeof(Unit) > 1 && isSurrogateUnit(c)) {
        if (pairAt(s, int32_t(i))) {
          sink.write(units + i, 2);
          i += 2;
        } else {
          const char16_t replacement = kReplacementUnit;
          sink.write(&replacement, 1);
          i++;
        }
      } else {
        writeEscape(sink, uint8_t(c));
        i++;
      }
    }
  }

  template <class Sink>
  static void writeEscape(Sink& sink, uint8_t c) {
    char e = 0;
    switch (c) {
      case '\b':
        e = 'b';
        break;
      case '\t':
        e = 't';
        break;
      case '\n':
        e = 'n';
        break;
      case '\f':
        e = 'f';
        break;
      case '\r':
        e = 'r';
        break;
      case '"':
        e = '"';
        break;
      case '\\':
        e = '\\';
        break;
      default: {
        static const char kHex[] = "0123456789abcdef";
        const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        return sink.writeAscii(u, 6);
      }
    }
    const char pair[2] = {'\\', e};
    sink.writeAscii(pair, 2);
  }

  // Separators of one composite level: without a gap the first member has no prefix, the later ones ",";
  // with one, each member starts on a new line indented by the gap once more than the enclosing level, and
  // the closing bracket of a level with members on a new line indented as the enclosing level.
  struct Level {
    explicit Level(Stringifier* s) : owner(s) {
      if (s->gap_.empty()) {
        later = u",";
        return;
      }
      indented(s);
    }
    [[gnu::noinline]] void indented(Stringifier* s) {
      std::u16string_view text = s->separator(++s->depth_);
      first = text.substr(1);
      later = text;
    }
    [[gnu::always_inline]] void finish(bool any, char close) {
      if (owner->gap_.empty()) return owner->out_.write(close);
      finishIndented(any, close);
    }
    [[gnu::noinline]] void finishIndented(bool any, char close) {
      size_t depth = owner->depth_--;
      if (any) owner->writeRaw(owner->separator(depth - 1).substr(1));
      owner->out_.write(close);
    }
    Stringifier* owner;
    std::u16string_view first;
    std::u16string_view later;
  };

  // ",\n" and the gap depth times, made once per depth and call.
  std::u16string_view separator(size_t depth) {
    while (separators_.size() <= depth) {
      std::u16string text = separators_.empty() ? std::u16string(u",\n") : separators_.back() + gap_;
      separators_.push_back(std::move(text));
    }
    return separators_[depth];
  }

  // The set of objects being written: the path from the root, searched directly while short.
  bool enter(ScriptObject* o) {
    size_t n = std::min(path_.size(), kShortPath);
    for (size_t i = 0; i < n; i++)
      if (path_[i] == o) return false;
    if (path_.size() >= kShortPath && !deepPath_.insert(o).second) return false;
    path_.push_back(o);
    return true;
  }
  void leave() {
    if (path_.size() > kShortPath) deepPath_.erase(path_.back());
    path_.pop_back();
  }

  // array is a as an Array when it is one (its indexed read is final, so called directly).
  WriteResult writeArray(ScriptObject* a, ArrayObject* array, uint32_t length) {
    bool plain = plainObject(a);
    if (!plain) scriptMayHaveRun();  // the length
    if (!enter(a)) return kCycle;
    out_.write('[');
    Level level(this);
    const std::u16string_view* prefix = &level.first;
    Atom holder = a->toAtom();
    for (uint32_t i = 0; i < length; i++) {
      if (!plain) scriptMayRun();
      Atom element = array ? array->getUintProperty(i) : a->getUintProperty(i);
      if (!plain) scriptMayHaveRun();
      WriteResult r = kWritten;
      if (!writeKnownPrimitive(element, kUndefinedAtom, *prefix, false) &&
          !writeKnownComposite(element, kUndefinedAtom, *prefix, false, &r))
        r = writeValue(element, core_->uintToAtom(i), holder, *prefix, false);
      if (r == kCycle) return r;
      if (r == kNothing) {
        writeRaw(*prefix);
        writeRaw("null", 4);
      }
      prefix = &level.later;
    }
    level.finish(length > 0, ']');
    leave();
    return kWritten;
  }

  WriteResult writeObject(ScriptObject* o) {
    if (!enter(o)) return kCycle;
    out_.write('{');
    Level level(this);
    const std::u16string_view* prefix = &level.first;
    bool any = false;
    auto member = [&](WriteResult r) {
      if (r == kWritten) {
        prefix = &level.later;
        any = true;
      }
      return r == kCycle;
    };
    if (propertyList_) {
      uint32_t n = propertyList_->getLengthProperty();
      for (uint32_t i = 0; i < n; i++) {
        Atom entry = propertyList_->getUintProperty(i);
        WriteResult r = isString(entry)
                            ? writeByName(o, reinterpret_cast<String*>(atomPointer(entry)), *prefix)
                            : writeByKey(o, entry, *prefix);
        if (member(r)) return kCycle;
      }
    } else if (o->vtable() == toplevel_->objectVTable()) {
      // A plain Object: no fixed members, and what the enumeration gives is the table's own entry (its
      // string keys enumerable, its value the one reading the key finds, unless the entry holds none).
      // The table's own walk, step for step what nextNameIndex, nextName and nextValue answer.
      bool cycle = false;
      if (InlineHashtable* table = o->existingTable()) {
        InlineHashtable::LazyWalks::Entry walking(&walks_, table);
        Atom holder = o->toAtom();
        walking.walk.run([&](Atom name, Atom v) {
          if (isNullOrUndefined(name)) name = v = kNullStringAtom;
          if (!v) v = o->getAtomProperty(name);
          if (!writableKey(name)) return true;
          if (writeKnownPrimitive(v, name, *prefix, true)) {
            member(kWritten);
            return true;
          }
          WriteResult r;
          if (!writeKnownComposite(v, name, *prefix, true, &r))
            r = writeValue(v, name, holder, *prefix, true);
          cycle = member(r);
          return !cycle;
        });
      }
      if (cycle) return kCycle;
    } else {
      scriptMayRun();
      for (String* name : fixedMembers(o))
        if (member(writeByName(o, name, *prefix))) return kCycle;
      for (int32_t i = o->nextNameIndex(0); i > 0; i = o->nextNameIndex(i)) {
        scriptMayHaveRun();
        Atom name = o->nextName(i);
        scriptMayHaveRun();
        if (isString(name) && !o->getAtomPropertyIsEnumerable(name)) continue;
        scriptMayHaveRun();
        if (member(writeByKey(o, name, *prefix))) return kCycle;
      }
    }
    level.finish(any, '}');
    leave();
    return kWritten;
  }

  WriteResult writeByName(ScriptObject* o, String* name, std::u16string_view prefix) {
    name = core_->internString(name);
    Multiname m(core_->findPublicNamespace(), name);
    scriptMayRun();
    Atom v = toplevel_->getProperty(o->toAtom(), m, o->vtable());
    scriptMayHaveRun();  // a getter
    return writeValue(v, name->toAtom(), o->toAtom(), prefix, true);
  }

  // Keys that are neither strings nor indexes write nothing.
  static bool writableKey(Atom key) {
    if (isInteger(key)) return atomInteger(key) >= 0 && atomInteger(key) <= int64_t{0xFFFFFFFF};
    return isString(key);
  }

  WriteResult writeByKey(ScriptObject* o, Atom key, std::u16string_view prefix) {
    if (!writableKey(key)) return kNothing;
    if (!plainObject(o)) scriptMayRun();
    Atom v = o->getAtomProperty(key);
    if (!plainObject(o)) scriptMayHaveRun();
    return writeValue(v, key, o->toAtom(), prefix, true);
  }

  // The names of a typed object's readable fixed properties that are not [Transient]: variables first,
  // then accessors. One description per type and call; the names and an instance of the type are kept in
  // a script array so neither goes while the call runs.
  const std::vector<String*>& fixedMembers(ScriptObject* o) {
    Traits* t = o->traits();
    TypeFacts& facts = factsOf(t);
    if (facts.fixedMembers) return *facts.fixedMembers;
    auto found = fixed_.find(t);
    if (found != fixed_.end()) {
      facts.fixedMembers = &found->second;
      return found->second;
    }
    std::vector<String*>& names = fixed_[t];
    facts.fixedMembers = &names;
    keepAlive_->push(o->toAtom());
    Atom d = describer_.describe(o->toAtom(), kMemberFlags);
    scriptMayHaveRun();
    if (!isObject(d)) return names;
    Atom traits = objectOf(d)->getAtomProperty(describer_.key(TypeDescriber::kTraits)->toAtom());
    if (!isObject(traits)) return names;
    for (TypeDescriber::Key list : {TypeDescriber::kVariables, TypeDescriber::kAccessors}) {
      Atom members = objectOf(traits)->getAtomProperty(describer_.key(list)->toAtom());
      if (!isObject(members)) continue;
      ScriptObject* array = objectOf(members);
      uint32_t n = array->getLengthProperty();
      for (uint32_t i = 0; i < n; i++) {
        Atom entry = array->getUintProperty(i);
        if (!isObject(entry) || !readable(objectOf(entry)) || transient(objectOf(entry))) continue;
        Atom name = objectOf(entry)->getAtomProperty(describer_.key(TypeDescriber::kName)->toAtom());
        if (!isString(name)) continue;
        keepAlive_->push(name);
        names.push_back(reinterpret_cast<String*>(atomPointer(name)));
      }
    }
    return names;
  }

  bool readable(ScriptObject* entry) {
    Atom access = entry->getAtomProperty(describer_.key(TypeDescriber::kAccess)->toAtom());
    if (!isString(access)) return false;
    String* s = reinterpret_cast<String*>(atomPointer(access));
    return s->length() > 0 && s->charAt(0) == 'r';
  }

  bool transient(ScriptObject* entry) {
    Atom metadata = entry->getAtomProperty(describer_.key(TypeDescriber::kMetadata)->toAtom());
    if (!isObject(metadata)) return false;
    ScriptObject* items = objectOf(metadata);
    uint32_t n = items->getLengthProperty();
    for (uint32_t i = 0; i < n; i++) {
      Atom item = items->getUintProperty(i);
      if (!isObject(item)) continue;
      Atom name = objectOf(item)->getAtomProperty(describer_.key(TypeDescriber::kName)->toAtom());
      if (isString(name) && reinterpret_cast<String*>(atomPointer(name))->equalsLatin1("Transient"))
        return true;
    }
    return false;
  }

  Toplevel* toplevel_;
  AvmCore* core_;
  ArrayObject* propertyList_;
  ScriptObject* replacer_;
  Namespace* as3_;
  String* toJSON_;
  Multiname publicToJSON_;
  Multiname as3ToJSON_;
  bool publicToJSONDynamic_ = false;
  bool as3ToJSONDynamic_ = false;
  TypeDescriber describer_;
  Traits* functionTraits_ = nullptr;
  Traits* arrayTraits_ = nullptr;
  std::vector<Traits*> vectorTraits_;
  // Prototype chains found without a toJSON (kPublicName, kAS3Name) while epoch_ stood where it stands.
  static constexpr uint8_t kPublicName = 1;
  static constexpr uint8_t kAS3Name = 2;
  struct ChainFacts {
    ScriptObject* start;
    uint64_t epoch;
    uint8_t absent;
  };
  static constexpr size_t kChainSlots = 16;
  ChainFacts chains_[kChainSlots] = {};
  uint64_t epoch_ = 1;
  // An Object's and an Array's type whose traits bind toJSON in no namespace asked, with a prototype found
  // without it for every name asked while epoch_ stood at epoch (noteWithout).
  struct PlainType {
    VTable* vtable;
    ScriptObject* chain;
    uint64_t epoch;
  };
  PlainType plainTypes_[2] = {};
  // The atom tags of the kinds of value (strings, namespaces, booleans, numbers) found without a toJSON while
  // epoch_ stands, and those of them writeKnownPrimitive writes (none with a replacer, never namespaces).
  uint8_t tagsWithout_ = 0;
  uint8_t writtenWithout_ = 0;
  static constexpr char16_t kReplacementUnit = 0xFFFD;
  std::u16string gap_;  // the gap's units, a surrogate without its other half as U+FFFD
  // The depth of the composite being written (with a gap) and the separators by depth (a deque: the views
  // handed out stay valid as it grows).
  size_t depth_ = 0;
  std::deque<std::u16string> separators_;
  // The objects and arrays being written, outermost first (the first kShortPath of them are searched one by
  // one, the rest are also in deepPath_); each is also held by a frame of the writer's recursion.
  static constexpr size_t kShortPath = 32;
  std::vector<ScriptObject*> path_;
  std::unordered_set<ScriptObject*> deepPath_;
  static constexpr size_t kFactSlots = 32;
  TypeFacts facts_[kFactSlots];
  std::unordered_map<Traits*, std::vector<String*>> fixed_;
  ArrayObject* keepAlive_ = nullptr;
  // Key parts of names written lately; a part longer than kKeyPartUnits is written each time.
  static constexpr uint32_t kKeyPartUnits = 64;
  static constexpr size_t kKeyPartSlots = 32;
  struct KeyPart {
    String* name = nullptr;
    uint32_t length = 0;
    uint32_t bits = 0;
    char16_t units[kKeyPartUnits];
  };
  KeyPart keyParts_[kKeyPartSlots];
  // The plain Objects' tables being walked lazily, innermost first.
  InlineHashtable::LazyWalks walks_;
  JsonOutputChain out_;
};

}  // namespace

// A node's text is left unset: only its used units are read.
JsonOutputChain::Node* JsonOutputChain::newNode() {
  Node* n = new Node;
  n->next = nullptr;
  n->used = 0;
  return n;
}

JsonOutputChain::JsonOutputChain() {
  first_ = last_ = newNode();
  enter(first_);
}

JsonOutputChain::~JsonOutputChain() {
  for (Node* n = first_; n;) {
    Node* next = n->next;
    delete n;
    n = next;
  }
  releaseTail();
}

void JsonOutputChain::releaseTail() {
  if (tail_) QZgc::releaseAddressSpace(tail_, tailBytes_);
  tail_ = nullptr;
  tailText_ = nullptr;
}

void JsonOutputChain::enter(Node* node) {
  last_ = node;
  enter(node->text, node->text, node->text + kNodeText);
}

void JsonOutputChain::enter(char16_t* start, char16_t* at, char16_t* end) {
  start_ = start;
  at_ = at;
  end_ = end;
  // Below kMaxOutput - 1 units in all, writes that fit leave the total below kMaxOutput.
  uint64_t left = kMaxOutput - 1 - before_;
  room_ = start + std::min<uint64_t>(uint64_t(end - start), left);
}

void JsonOutputChain::extend() {
  if (tail_) return growTail();
  last_->used = kNodeText;
  before_ += kNodeText;
  if (nodes_ >= kTailNodes && startTail()) return;
  last_->next = newNode();
  nodes_++;
  enter(last_->next);
}

// The tail's first unit goes where it will lie in a large collected buffer: after the nodes' units, from
// the buffer's offset in its first page.
bool JsonOutputChain::startTail() {
  char* map = static_cast<char*>(QZgc::mapPages(kTailFirstBytes));
  if (!map) return false;
  tail_ = map;
  tailBytes_ = kTailFirstBytes;
  tailText_ = reinterpret_cast<char16_t*>(map + (QZgc::kLargeHeaderSize + 2 * before_) % QZgc::kPageSize);
  enter(tailText_, tailText_, reinterpret_cast<char16_t*>(map + tailBytes_));
  return true;
}

namespace {

// Memory the system refuses the tail is the heap's out-of-memory abort (without a heap, a failed allocation).
[[noreturn]] void tailMemoryRefused() {
  if (QZgc::GCHeap* heap = QZgc::GCHeap::instance()) heap->abortOutOfMemory(false);
  throw std::bad_alloc();
}

}  // namespace

void JsonOutputChain::growTail() {
  char* map = static_cast<char*>(QZgc::resizePages(tail_, tailBytes_, 2 * tailBytes_));
  if (!map) tailMemoryRefused();
  size_t used = size_t(at_ - tailText_);
  tailText_ = reinterpret_cast<char16_t*>(map + (reinterpret_cast<char*>(tailText_) - tail_));
  tail_ = map;
  tailBytes_ *= 2;
  enter(tailText_, tailText_ + used, reinterpret_cast<char16_t*>(map + tailBytes_));
}

namespace {

template <class Unit>
void appendUnits(Unit const*& units, char16_t* to, uint32_t n, uint32_t& bits) {
  uint32_t b = 0;
  for (uint32_t i = 0; i < n; i++) {
    to[i] = char16_t(units[i]);
    b |= units[i];
  }
  bits |= b;
  units += n;
}

}  // namespace

template <class Unit>
void JsonOutputChain::writeUnits(const Unit* units, size_t count) {
  if (length() + count >= kMaxOutput) QZgc::abortTooLargeAllocation();
  while (count > 0) {
    if (at_ == end_) extend();
    uint32_t n = uint32_t(std::min<size_t>(count, size_t(end_ - at_)));
    appendUnits(units, at_, n, bits_);
    at_ += n;
    count -= n;
  }
}

template void JsonOutputChain::writeUnits(const uint8_t* units, size_t count);
template void JsonOutputChain::writeUnits(const char16_t* units, size_t count);

void JsonOutputChain::flatten(char16_t* out) const {
  for (const Node* n = first_; n; n = n->next) {
    uint32_t used = n == last_ && !tail_ ? uint32_t(at_ - n->text) : n->used;
    std::memcpy(out, n->text, size_t(used) * sizeof(char16_t));
    out += used;
  }
  if (tail_) std::memcpy(out, tailText_, size_t(at_ - tailText_) * sizeof(char16_t));
}

void JsonOutputChain::flatten(uint8_t* out) const {
  for (const Node* n = first_; n; n = n->next) {
    uint32_t used = n == last_ && !tail_ ? uint32_t(at_ - n->text) : n->used;
    for (uint32_t i = 0; i < used; i++) *out++ = uint8_t(n->text[i]);
  }
  if (tail_)
    for (const char16_t* u = tailText_; u < at_; u++) *out++ = uint8_t(*u);
}

bool JsonOutputChain::moveInto(char16_t* out, bool mayMovePages) {
  auto* to = reinterpret_cast<char*>(out + before_);
  auto* from = reinterpret_cast<char*>(tailText_);
  size_t bytes = size_t(at_ - tailText_) * sizeof(char16_t);
  auto offset = [](const char* p) { return reinterpret_cast<uintptr_t>(p) % QZgc::kPageSize; };
  if (!tail_ || !mayMovePages || bytes < kMoveFromBytes || offset(to) != offset(from)) {
    flatten(out);
    return false;
  }
  // Only pages the tail's units cover whole are moved, into pages the buffer's units cover whole; the
  // partial pages at either end are copied.
  size_t head = (QZgc::kPageSize - offset(to)) % QZgc::kPageSize;
  size_t body = (bytes - head) / QZgc::kPageSize * QZgc::kPageSize;
  std::memcpy(to, from, head);
  std::memcpy(to + head + body, from + head + body, bytes - head - body);
  if (!QZgc::movePages(from + head, to + head, body)) {
    // A refused move may have taken the buffer's pages away: they are committed again (zeroes) before the
    // copy, and memory refused for that is the heap's out-of-memory abort.
    if (!QZgc::commitPages(to + head, body)) tailMemoryRefused();
    flatten(out);
    return false;
  }
  // What is left of the mapping on either side of the moved pages goes back now: the moved range may be
  // mapped again by anyone.
  char* end = tail_ + tailBytes_;
  if (from + head > tail_) QZgc::releaseAddressSpace(tail_, size_t(from + head - tail_));
  if (from + head + body < end)
    QZgc::releaseAddressSpace(from + head + body, size_t(end - (from + head + body)));
  tail_ = nullptr;
  tailText_ = nullptr;
  at_ = start_ = end_ = room_ = nullptr;
  // The nodes' units, before the tail's.
  char16_t* node = out;
  for (const Node* n = first_; n; n = n->next) {
    std::memcpy(node, n->text, size_t(n->used) * sizeof(char16_t));
    node += n->used;
  }
  return true;
}

String* stringifyJson(Toplevel* toplevel, Atom value, ArrayObject* propertyList, ScriptObject* replacer,
                      String* gap, Namespace* as3) {
  AvmCore* core = toplevel->core();
  Stringifier s(toplevel, propertyList, replacer, gap ? gap : core->constant(ConstantString::empty), as3);
  String* empty = core->constant(ConstantString::empty);
  ScriptObject* holder =
      ScriptObject::create(toplevel->objectVTable(), toplevel->objectClass()->prototypePtr());
  holder->setAtomProperty(empty->toAtom(), value);
  value = holder->getAtomProperty(empty->toAtom());
  WriteResult r = s.writeValue(value, empty->toAtom(), holder->toAtom(), std::u16string_view(), false);
  if (r == kNothing) return nullptr;
  if (r == kCycle) toplevel->throwTypeError(kJsonCyclicStructure);
  JsonOutputChain& out = s.out();
  auto length = int32_t(out.length());
  // The text goes straight into the result's characters (nothing allocates between the two steps).
  if (out.fitsLatin1()) {
    if (length == 1) {
      uint8_t c = 0;
      out.flatten(&c);
      if (String* text = core->charString(c)) return text;
    }
    String* text = String::createDynamic(core->gc(), nullptr, length, String::k8, out.sevenBit(), 0);
    out.flatten(const_cast<uint8_t*>(text->chars8()));
    return text;
  }
  String* text = String::createDynamic(core->gc(), nullptr, length, String::k16, false, 0);
  s.out().moveInto(const_cast<char16_t*>(text->chars16()), core->gc()->heap()->config().useVirtualMemory);
  return text;
}

}  // namespace korvex
