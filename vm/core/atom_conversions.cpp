// The language's conversions and comparisons of atoms (ToNumber, ToInt32, ToBoolean, ToString, typeof,
// ==, ===, <, increments). Script objects take part through their own operations (the default value and
// the string conversion of script_object.h, which call valueOf and toString); namespaces through their uri;
// XML, XMLList and QName values by the E4X rules of equality.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "vm/core/avm_core.h"
#include "vm/core/namespace.h"
#include "vm/core/pool_object.h"
#include "vm/core/script_object.h"
#include "vm/core/traits.h"
#include "vm/lib/e4x_node.h"
#include "vm/lib/qname_object.h"
#include "vm/lib/vm_string.h"
#include "vm/lib/xml_object.h"
#include "vm/lib/xmllist_object.h"

namespace korvex {

namespace {

ScriptObject* objectOf(Atom a) {
  return reinterpret_cast<ScriptObject*>(atomPointer(a));
}

String* stringOf(Atom a) {
  return reinterpret_cast<String*>(atomPointer(a));
}

Namespace* namespaceOf(Atom a) {
  return reinterpret_cast<Namespace*>(atomPointer(a));
}

double nanValue() {
  double d;
  std::memcpy(&d, &kNaNBits, sizeof d);
  return d;
}

// The builtin type number of an object atom's traits; 0 for objects without traits and for other atoms.
int32_t builtinTypeOf(Atom a) {
  if (!isObject(a) || !atomPointer(a)) return 0;
  const Traits* t = objectOf(a)->traits();
  return t ? t->builtinType() : 0;
}

XMLObject* xmlOf(Atom a) {
  return builtinTypeOf(a) == kBuiltinXML ? static_cast<XMLObject*>(objectOf(a)) : nullptr;
}

bool hasSimpleContent(Atom a) {
  XMLObject* x = xmlOf(a);
  return x && x->node()->isSimpleContent();
}

// Attribute, text and CDATA nodes compare by their text with a value of simple content.
bool comparesByText(const XmlTreeNode* node) {
  return node->kind() & (kXmlAttribute | kXmlText | kXmlCData);
}

// The value of an integer or double atom.
double numberValue(Atom a) {
  return isInteger(a) ? static_cast<double>(atomInteger(a)) : atomDouble(a);
}

// Code-unit order: the first differing unit decides, else the shorter string is less.
bool stringLess(const String* a, const String* b) {
  int32_t n = a->length() < b->length() ? a->length() : b->length();
  for (int32_t i = 0; i < n; i++) {
    uint32_t x = a->charAt(i), y = b->charAt(i);
    if (x != y) return x < y;
  }
  return a->length() < b->length();
}

}  // namespace

double AvmCore::toNumber(Atom a) {
  for (;;) {
    if (isNull(a)) return 0;
    switch (atomTag(a)) {
      case QZgc::kAtomDouble:
        return atomDouble(a);
      case QZgc::kAtomInteger:
        return static_cast<double>(atomInteger(a));
      case QZgc::kAtomString:
        return stringOf(a)->toNumber();
      case QZgc::kAtomBoolean:
        return a == kTrueAtom ? 1 : 0;
      case QZgc::kAtomObject:
        a = objectOf(a)->defaultValue();
        continue;
      case QZgc::kAtomNamespace:
        a = namespaceOf(a)->uri()->toAtom();
        continue;
      default:
        return nanValue();
    }
  }
}

Atom AvmCore::numberAtom(Atom a) {
  if (isNull(a)) return intToAtom(0);
  switch (atomTag(a)) {
    case QZgc::kAtomDouble:
    case QZgc::kAtomInteger:
      return a;
    case QZgc::kAtomBoolean:
      return integerAtom(static_cast<int64_t>(a >> 3));
    case QZgc::kAtomString:
      return doubleToAtom(stringOf(a)->toNumber());
    case QZgc::kAtomUndefined:
      return nanAtom_;
    default:
      return doubleToAtom(toNumber(a));
  }
}

int32_t AvmCore::toInt32(Atom a) {
  if (isInteger(a) || isBoolean(a)) return static_cast<int32_t>(static_cast<uint32_t>(a >> 3));
  return korvex::doubleToInt32(toNumber(a));
}

bool AvmCore::toBoolean(Atom a) {
  if (a <= kUndefinedAtom) return false;
  switch (atomTag(a)) {
    case QZgc::kAtomString:
      return stringOf(a)->length() > 0;
    case QZgc::kAtomBoolean:
    case QZgc::kAtomInteger:
      return a > 7;
    case QZgc::kAtomDouble: {
      double d = atomDouble(a);
      return !(std::isnan(d) || d == 0);
    }
    default:
      return true;
  }
}

Atom AvmCore::toPrimitive(Atom a) {
  return isObject(a) ? objectOf(a)->defaultValue() : a;
}

String* AvmCore::atomToString(Atom a) {
  if (isNull(a)) return constant(ConstantString::null);
  switch (atomTag(a)) {
    case QZgc::kAtomUndefined:
      return constant(ConstantString::undefined);
    case QZgc::kAtomBoolean:
      return falseTrue_[a == kTrueAtom];
    case QZgc::kAtomString:
      return stringOf(a);
    case QZgc::kAtomNamespace:
      return namespaceOf(a)->uri();
    case QZgc::kAtomInteger: {
      char text[24];
      return newStringLatin1(text, formatInteger(atomInteger(a), text));
    }
    case QZgc::kAtomDouble:
      return doubleToString(atomDouble(a));
    default:
      return objectOf(a)->toString();
  }
}

String* AvmCore::internAtom(Atom a) {
  if (isNull(a)) return constant(ConstantString::null);
  switch (atomTag(a)) {
    case QZgc::kAtomUndefined:
      return constant(ConstantString::undefined);
    case QZgc::kAtomBoolean:
      return falseTrue_[a == kTrueAtom];
    case QZgc::kAtomString:
      return internString(stringOf(a));
    case QZgc::kAtomNamespace:
      return internString(namespaceOf(a)->uri());
    case QZgc::kAtomInteger: {
      int64_t v = atomInteger(a);
      if (v >= INT32_MIN && v <= INT32_MAX) return internInt(static_cast<int32_t>(v));
      char text[24];
      return internStringLatin1(text, formatInteger(v, text));
    }
    case QZgc::kAtomDouble:
      return internDouble(atomDouble(a));
    default:
      return internString(objectOf(a)->toString());
  }
}

String* AvmCore::internStringAtom(Atom a) {
  return internString(stringOf(a));
}

String* AvmCore::typeOf(Atom a) {
  if (isNull(a)) return constant(ConstantString::object);
  switch (atomTag(a)) {
    case QZgc::kAtomString:
      return constant(ConstantString::string);
    case QZgc::kAtomNamespace:
      return constant(ConstantString::object);
    case QZgc::kAtomUndefined:
      return constant(ConstantString::undefined);
    case QZgc::kAtomBoolean:
      return constant(ConstantString::boolean);
    case QZgc::kAtomInteger:
    case QZgc::kAtomDouble:
      return constant(ConstantString::number);
    default: {
      const int32_t type = builtinTypeOf(a);
      if (type == kBuiltinXML || type == kBuiltinXMLList) return constant(ConstantString::xml);
      return objectOf(a)->callEnvironment() ? constant(ConstantString::function)
                                            : constant(ConstantString::object);
    }
  }
}

namespace {

// Two distinct objects under ==: XML values by their text or their structure, QNames by uri and local name.
bool sameObjectValue(AvmCore* core, Atom a, Atom b) {
  int32_t type = builtinTypeOf(a);
  if (type != builtinTypeOf(b)) return false;
  if (type == kBuiltinXML) {
    XMLObject* x = static_cast<XMLObject*>(objectOf(a));
    XMLObject* y = static_cast<XMLObject*>(objectOf(b));
    if ((comparesByText(x->node()) && y->node()->isSimpleContent()) ||
        (comparesByText(y->node()) && x->node()->isSimpleContent()))
      return core->atomToString(a)->equals(core->atomToString(b));
    return sameContent(x->node(), y->node(), nullptr, x->publicNs());
  }
  if (type == kBuiltinQName) {
    auto* x = static_cast<QNameObject*>(objectOf(a));
    auto* y = static_cast<QNameObject*>(objectOf(b));
    return x->uri() == y->uri() && x->localName() == y->localName();
  }
  return false;
}

}  // namespace

Atom AvmCore::equals(Atom a, Atom b) {
  for (;;) {
    if (a < 4) a = 0;
    if (b < 4) b = 0;
    if (builtinTypeOf(a) == kBuiltinXMLList) return static_cast<XMLListObject*>(objectOf(a))->equalsValue(b);
    if (builtinTypeOf(b) == kBuiltinXMLList) return static_cast<XMLListObject*>(objectOf(b))->equalsValue(a);
    uint64_t ta = atomTag(a), tb = atomTag(b);
    if (ta == tb) {
      switch (ta) {
        case 0:
        case QZgc::kAtomUndefined:
          return kTrueAtom;
        case QZgc::kAtomObject:
          if (a == b) return kTrueAtom;
          return korvex::booleanAtom(sameObjectValue(this, a, b));
        case QZgc::kAtomString:
          return korvex::booleanAtom(stringOf(a)->equals(stringOf(b)));
        case QZgc::kAtomNamespace:
          return korvex::booleanAtom(namespaceOf(a)->equals(namespaceOf(b)));
        case QZgc::kAtomDouble:
          return korvex::booleanAtom(atomDouble(a) == atomDouble(b));
        default:
          return korvex::booleanAtom(a == b);
      }
    }
    if (a <= kUndefinedAtom && b <= kUndefinedAtom) return kTrueAtom;
    if (isNumber(a) && isNumber(b)) return korvex::booleanAtom(numberValue(a) == numberValue(b));
    if (isString(a) && isNumber(b)) return korvex::booleanAtom(toNumber(a) == numberValue(b));
    if (isNumber(a) && isString(b)) return korvex::booleanAtom(numberValue(a) == toNumber(b));
    if (hasSimpleContent(a) || hasSimpleContent(b))
      return korvex::booleanAtom(atomToString(a)->equals(atomToString(b)));
    if (isBoolean(a)) {
      a = integerAtom(static_cast<int64_t>(a >> 3));
      continue;
    }
    if (isBoolean(b)) {
      b = integerAtom(static_cast<int64_t>(b >> 3));
      continue;
    }
    // An object against a string or number compares by its primitive value.
    if (isObject(a) && (isString(b) || isNumber(b))) {
      a = toPrimitive(a);
      continue;
    }
    if (isObject(b) && (isString(a) || isNumber(a))) {
      b = toPrimitive(b);
      continue;
    }
    return kFalseAtom;
  }
}

Atom AvmCore::stricteq(Atom a, Atom b) {
  if (a < 4 || b < 4) return korvex::booleanAtom(a < 4 && b < 4);
  uint64_t ta = atomTag(a), tb = atomTag(b);
  if (ta == tb) {
    switch (ta) {
      case QZgc::kAtomObject: {
        if (a == b) return kTrueAtom;
        // Two handles on one node are one value.
        XMLObject* x = xmlOf(a);
        XMLObject* y = xmlOf(b);
        return korvex::booleanAtom(x && y && x->node() == y->node());
      }
      case QZgc::kAtomString:
        return korvex::booleanAtom(stringOf(a)->equals(stringOf(b)));
      case QZgc::kAtomDouble:
        return korvex::booleanAtom(atomDouble(a) == atomDouble(b));
      default:
        return korvex::booleanAtom(a == b);
    }
  }
  if (isNumber(a) && isNumber(b)) return korvex::booleanAtom(numberValue(a) == numberValue(b));
  return kFalseAtom;
}

Atom AvmCore::compare(Atom a, Atom b) {
  if (isInteger(a) && isInteger(b))
    return korvex::booleanAtom(static_cast<int64_t>(a) < static_cast<int64_t>(b));
  a = toPrimitive(a);
  b = toPrimitive(b);
  if (isString(a) && isString(b)) return korvex::booleanAtom(stringLess(stringOf(a), stringOf(b)));
  double x = toNumber(a), y = toNumber(b);
  if (std::isnan(x) || std::isnan(y)) return kUndefinedAtom;
  return korvex::booleanAtom(x < y);
}

Atom AvmCore::incrementAtom(Atom a, int32_t delta) {
  if (isInteger(a)) {
    int64_t v = atomInteger(a) + delta;
    if (fitsIntegerAtom(v)) return integerAtom(v);
    return doubleToAtom(static_cast<double>(v));
  }
  return doubleToAtom(atomDouble(a) + delta);
}

Atom AvmCore::incrementInt(Atom a, int32_t delta) {
  uint32_t v = static_cast<uint32_t>(toInt32(a)) + static_cast<uint32_t>(delta);
  return intToAtom(static_cast<int32_t>(v));
}

// For storage that is let go at once: the counts are dropped and the slots keep their atoms, so that a long
// run of dying storage is only read, not written back. A slice of numbers holds no count and is passed over
// after one pass without branches.
void AvmCore::releaseAtoms(Atom* atoms, int32_t count) {
  constexpr int32_t kSlice = 256;
  constexpr int32_t kAhead = 32;
  for (int32_t from = 0; from < count; from += kSlice) {
    const int32_t to = std::min(count, from + kSlice);
    if (QZgc::atomsShareAPointerFreeTag(atoms + from, size_t(to - from))) continue;
    for (int32_t i = from; i < to; i++) {
      // Each release reads its target's count word: the target a few atoms ahead is fetched first.
      if (i + kAhead < count && QZgc::atomIsCounted(atoms[i + kAhead]))
        __builtin_prefetch(reinterpret_cast<void*>(atomPointer(atoms[i + kAhead])));
      Atom a = atoms[i];
      releaseAtomSlot(&a);
    }
  }
}

void AvmCore::releaseAtomsToNull(Atom* atoms, int32_t count) {
  for (int32_t i = 0; i < count; i++) {
    releaseAtomSlot(&atoms[i]);
    atoms[i] = kNullObjectAtom;
  }
}

}  // namespace korvex
