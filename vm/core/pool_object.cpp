// Constant-pool entries resolved on demand: lazy strings, multiname entries, qualified names and defaults.
#include "vm/core/pool_object.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "vm/core/avm_core.h"
#include "vm/core/domain.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/multiname_table.h"
#include "vm/core/namespace.h"
#include "vm/core/pool_records.h"
#include "vm/core/traits.h"
#include "vm/gc/rc_object.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {
constexpr int32_t kClassNotFoundError = 1014;
constexpr int32_t kIllegalVoidError = 1022;
}  // namespace

PoolObject::PoolObject(AvmCore* core, const uint8_t* block, size_t length)
    : core_(core), block_(block, block + length) {}

PoolObject* PoolObject::create(AvmCore* core, const uint8_t* block, size_t length) {
  QZgc::GC* gc = core->gc();
  void* mem = gc->alloc(sizeof(PoolObject),
                        QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced);
  auto* pool = new (mem) PoolObject(core, block, length);
  pool->ownTraits_ = MultinameTraitsTable::create(gc, 8);
  pool->traitsCache_ = MultinameTraitsTable::create(gc, 8);
  pool->ownScripts_ = MultinameScriptTable::create(gc, 8);
  pool->scriptsCache_ = MultinameScriptTable::create(gc, 8);
  registerPool(core, pool);
  return pool;
}

PoolObject::~PoolObject() {
  advanceBindingEpoch();
  releaseOrigin();
  for (Namespace*& ns : namespaces_) {
    if (ns && isReleasable(ns)) ns->decrementRef();
    ns = nullptr;
  }
}

void PoolObject::addNamespace(Namespace* ns) {
  if (ns) ns->incrementRef();
  namespaces_.push_back(ns);
}

void PoolObject::addNamedTraits(Traits* instanceTraits) {
  namedTraits_.push_back(instanceTraits);
  namedTraitsByName_.emplace(instanceTraits->name(), instanceTraits);
}

Traits* PoolObject::findTypeName(uint32_t index) {
  if (index == 0 || index >= multinames_.size()) return nullptr;
  ExceptionFrame frame(core_, ExceptionFrame::kHandle);
  try {
    Multiname name;
    parseMultinameAt(index, name);
    frame.endTry();
    return findNamedTraits(name);
  } catch (const ScriptThrow&) {
    frame.beginCatch();
    return nullptr;
  }
}

void PoolObject::reindexNamedTraits() {
  namedTraitsByName_.clear();
  for (Traits* t : namedTraits_) namedTraitsByName_.emplace(t->name(), t);
}

Traits* PoolObject::findNamedTraits(const Multiname& name) {
  // Pool strings are interned, so the name's address is its key.
  auto [first, last] = namedTraitsByName_.equal_range(name.name());
  for (auto it = first; it != last; ++it) {
    Traits* t = it->second;
    if (t->name() != name.name()) continue;
    for (uint32_t i = 0, n = name.namespaceCount(); i < n; i++) {
      Namespace* ns = name.namespaceAt(i);
      if (ns == t->ns() || (ns && t->ns() && ns->uriWord() == t->ns()->uriWord())) return t;
    }
  }
  return resolver_ ? resolver_->findTraits(this, name) : nullptr;
}

Traits* PoolObject::instantiateVector(Traits* base, Traits* parameter) {
  if (!base || base != core_->builtinTraits(kBuiltinVector)) return nullptr;
  if (!parameter) return core_->builtinTraits(kBuiltinVectorObject);
  if (parameter == core_->builtinTraits(kBuiltinInt)) return core_->builtinTraits(kBuiltinVectorInt);
  if (parameter == core_->builtinTraits(kBuiltinNumber)) return core_->builtinTraits(kBuiltinVectorDouble);
  if (parameter == core_->builtinTraits(kBuiltinUint)) return core_->builtinTraits(kBuiltinVectorUint);
  return parameterizedVectorTraits(parameter);
}

String* vectorTypeName(Traits* element) {
  AvmCore* core = element->core();
  PoolObject* pool = element->pool();
  std::string name = "Vector.<";
  Namespace* ns = element->ns();
  if (ns && ns->kind() == kPrivateNamespace) {
    // Private element types of one name are told apart by their namespace's place in the defining pool.
    int32_t index = -1;
    for (uint32_t i = 1; pool && i < pool->namespaceCount(); i++)
      if (pool->getNamespace(i) == ns) {
        index = int32_t(i);
        break;
      }
    name += "_PrivateNS_" + std::to_string(index);
  }
  StringUtf8Buffer qualified(element->formattedName());
  name.append(qualified.c_str(), size_t(qualified.length()));
  name += ">";
  return core->internStringUTF8(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()));
}

Traits* parameterizedVectorTraits(Traits* element) {
  AvmCore* core = element->core();
  Traits* templ = core->builtinTraits(kBuiltinVectorObject);
  PoolObject* pool = element->pool();
  Domain* domain = pool ? pool->domain() : nullptr;
  if (!templ || !domain) return nullptr;
  String* name = vectorTypeName(element);
  Namespace* ns = templ->ns();
  if (uintptr_t found = domain->namedTraits()->get(name, ns)) {
    if (found != MultinameTableBase::kAmbiguous) return reinterpret_cast<Traits*>(found);
    return nullptr;
  }
  Traits* t = Traits::createParameterizedVector(templ, templ, element, ns, name);
  domain->namedTraits()->put(name, ns, reinterpret_cast<uintptr_t>(t));
  return t;
}

Traits* PoolObject::resolveTypeName(uint32_t index, Toplevel* toplevel, bool allowVoid) {
  if (index == 0) return nullptr;
  if (index >= multinames_.size())
    verifyError(toplevel, kCpoolIndexRangeError, core_->uintToString(index),
                core_->uintToString(uint32_t(multinames_.size())));
  Multiname name;
  uint32_t parameter = parseMultiname(multinames_[index], name);
  auto nameText = [&] {
    std::string text;
    name.printForMessage(text);
    return core_->newStringUTF8Cstr(text.c_str());
  };
  Traits* t = findNamedTraits(name);
  if (t && name.isParameterizedType()) {
    if (parameter >= multinames_.size() || parameter == index) verifyError(toplevel, kCorruptABCError);
    t = instantiateVector(t, resolveTypeName(parameter, toplevel));
  }
  if (!t) verifyError(toplevel, kClassNotFoundError, nameText());
  if (!allowVoid && t == core_->builtinTraits(kBuiltinVoid)) verifyError(toplevel, kIllegalVoidError);
  return t;
}

bool PoolObject::hasMetadataName(uint32_t position, String* name) {
  uint32_t count = readU30(position);
  for (uint32_t i = 0; i < count; i++) {
    uint32_t entry = readU30(position);
    if (entry >= metadata_.size()) return false;
    uint32_t at = metadata_[entry];
    uint32_t nameIndex = readU30(at);
    if (nameIndex > 0 && nameIndex < strings_.size() && getString(nameIndex) == name) return true;
  }
  return false;
}

void PoolObject::setMethodNameEntry(uint32_t method, int32_t entry) {
  if (method >= methodNames_.size()) methodNames_.resize(size_t(method) + 1, 0);
  methodNames_[method] = entry;
}

String* PoolObject::methodName(uint32_t method) {
  if (method >= methodNames_.size()) return nullptr;
  int32_t entry = methodNames_[method];
  if (entry >= 0)
    return entry > 0 && uint32_t(entry) < strings_.size() ? getString(uint32_t(entry)) : nullptr;
  uint32_t index = uint32_t(-int64_t(entry));
  if (index >= multinames_.size()) return nullptr;
  prepareMultinames();
  const Multiname& m = prepared_[index];
  std::string text;
  Multiname::printQualified(text, m.hasNamespaceSet() ? nullptr : m.namespaceAt(0), m.name());
  return core_->newStringUTF8Cstr(text.c_str());
}

void PoolObject::prepareMultinames() {
  if (!prepared_.empty()) return;
  std::vector<Multiname> prepared(multinames_.size());
  // Entries were checked when the block was parsed; one that still fails stays empty.
  ExceptionFrame frame(core_, ExceptionFrame::kHandle);
  try {
    for (size_t i = 1; i < multinames_.size(); i++) parseMultiname(multinames_[i], prepared[i]);
    frame.endTry();
  } catch (const ScriptThrow&) {
    frame.beginCatch();
  }
  prepared_ = std::move(prepared);
  preparedNames_ = prepared_.data();
  preparedCount_ = uint32_t(prepared_.size());
}

bool PoolObject::gcTrace(QZgc::GC* gc, size_t) {
  for (MethodInfo* m : methods_) gc->markItem(m);
  for (Traits* t : classes_) gc->markItem(t);
  for (Traits* t : namedTraits_) gc->markItem(t);
  for (Traits* t : scripts_) gc->markItem(t);
  for (uintptr_t s : strings_)
    if (s && !(s & kLazyBit)) gc->markItem(reinterpret_cast<void*>(s));
  for (Namespace* ns : namespaces_) gc->markItem(ns);
  for (NamespaceSet* set : sets_) gc->markItem(set);
  domain_.trace(gc);
  ownTraits_.trace(gc);
  traitsCache_.trace(gc);
  ownScripts_.trace(gc);
  scriptsCache_.trace(gc);
  return false;
}

void PoolObject::verifyError(Toplevel* toplevel, int32_t id, String* a1, String* a2) {
  if (!toplevel) {
    // Reached only for data that was verified with a toplevel before.
    std::fprintf(stderr, "korvex: verified pool data failed again (error %d)\n", id);
    std::abort();
  }
  core_->throwErrorOfClass(kVerifyErrorClass, id, a1, a2);
}

uint32_t PoolObject::readU30(uint32_t& position) const {
  uint32_t result = 0;
  for (int shift = 0; shift < 35; shift += 7) {
    if (position >= block_.size()) core_->throwErrorOfClass(kVerifyErrorClass, kCorruptABCError);
    uint8_t b = block_[position++];
    result |= uint32_t(b & 0x7F) << shift;
    if (!(b & 0x80)) break;
  }
  return result;
}

String* PoolObject::getString(uint32_t index) {
  if (index >= strings_.size()) return nullptr;
  uintptr_t entry = strings_[index];
  if (!(entry & kLazyBit)) return reinterpret_cast<String*>(entry);
  uint32_t position = static_cast<uint32_t>(entry & ~kLazyBit);
  uint32_t length = readU30(position);
  if (length > block_.size() - position) core_->throwErrorOfClass(kVerifyErrorClass, kCorruptABCError);
  // The text is copied: a pool string outlives the block whenever anything still holds it.
  String* s = core_->internStringUTF8(block_.data() + position, static_cast<int32_t>(length));
  uint32_t* word = QZgc::RCObject::wordOf(s);
  if (*word & QZgc::rc_word::kInTable) {
    QZgc::gcOf(s)->zct().clearEntry(*word);
    *word &= ~(QZgc::rc_word::kInTable | QZgc::rc_word::kIndexMask);
  }
  *word |= QZgc::rc_word::kSticky;
  strings_[index] = reinterpret_cast<uintptr_t>(s);
  if (core_->gc()->isMarking()) core_->gc()->markItem(s);
  return s;
}

void PoolObject::makeStringsIndependent() {
  for (uintptr_t e : strings_) {
    if (!e || (e & kLazyBit)) continue;
    String* s = reinterpret_cast<String*>(e);
    if (s->length()) s->detachFromRange(block_.data(), block_.size());
  }
}

uint32_t PoolObject::parseMultiname(uint32_t position, Multiname& out) {
  auto corrupt = [&] { core_->throwErrorOfClass(kVerifyErrorClass, kCorruptABCError); };
  if (position >= block_.size()) corrupt();
  uint8_t kind = block_[position++];
  auto string = [&](uint32_t i) -> String* {
    if (i >= strings_.size()) corrupt();
    return i ? getString(i) : nullptr;
  };
  auto nsAt = [&](uint32_t i) -> Namespace* {
    if (i >= namespaces_.size()) corrupt();
    return namespaces_[i];
  };
  auto setAt = [&](uint32_t i) -> NamespaceSet* {
    if (i == 0 || i >= sets_.size()) corrupt();
    return sets_[i];
  };
  out = Multiname();
  uint32_t attr = 0;
  switch (kind) {
    case 0x0D:
      attr = Multiname::kAttribute;
      [[fallthrough]];
    case 0x07: {
      Namespace* ns = nsAt(readU30(position));
      out.setName(string(readU30(position)));
      out.setNamespace(ns);
      out.setFlags(Multiname::kQualified | attr);
      return 0;
    }
    case 0x10:
      attr = Multiname::kAttribute;
      [[fallthrough]];
    case 0x0F:
      out.setName(string(readU30(position)));
      out.setFlags(Multiname::kQualified | Multiname::kRuntimeNamespace | attr);
      return 0;
    case 0x12:
      attr = Multiname::kAttribute;
      [[fallthrough]];
    case 0x11:
      out.setFlags(Multiname::kQualified | Multiname::kRuntimeNamespace | Multiname::kRuntimeName | attr);
      return 0;
    case 0x0E:
      attr = Multiname::kAttribute;
      [[fallthrough]];
    case 0x09: {
      String* name = string(readU30(position));
      out.setName(name);
      out.setNamespaceSet(setAt(readU30(position)));
      out.setFlags(out.flags() | attr);
      return 0;
    }
    case 0x1C:
      attr = Multiname::kAttribute;
      [[fallthrough]];
    case 0x1B:
      out.setNamespaceSet(setAt(readU30(position)));
      out.setFlags(out.flags() | Multiname::kRuntimeName | attr);
      return 0;
    case 0x1D: {
      uint32_t base = readU30(position);
      if (base == 0 || base >= multinames_.size() || multinames_[base] == position - 1) corrupt();
      readU30(position);  // parameter count, always one
      uint32_t parameter = readU30(position);
      if (block_[multinames_[base]] == 0x1D) corrupt();  // a type name of a type name
      parseMultiname(multinames_[base], out);
      out.setTypeParameter(parameter);
      out.setFlags(out.flags() | Multiname::kParameterizedType);
      return parameter;
    }
    default:
      corrupt();
  }
  return 0;
}

void PoolObject::resolveQName(uint32_t index, Multiname& out, Toplevel* toplevel) {
  if (index == 0 || index >= multinames_.size())
    verifyError(toplevel, kCpoolIndexRangeError, core_->uintToString(index),
                core_->uintToString(uint32_t(multinames_.size())));
  parseMultinameAt(index, out);
  uint32_t bad = Multiname::kAttribute | Multiname::kRuntimeNamespace | Multiname::kRuntimeName;
  if ((out.flags() & bad) || !out.name() || !out.namespaceAt(0) || (!out.isQualified() && !nativeLibrary_))
    verifyError(toplevel, kCpoolEntryWrongTypeError, core_->uintToString(index));
}

namespace {
bool suits(Atom v, int32_t builtin) {
  switch (builtin) {
    case kBuiltinAny:
      return true;
    case kBuiltinBoolean:
      return isBoolean(v);
    case kBuiltinInt:
    case kBuiltinUint: {
      double d;
      if (isInteger(v))
        d = static_cast<double>(atomInteger(v));
      else if (isDouble(v))
        d = atomDouble(v);
      else
        return false;
      if (d != std::floor(d)) return false;
      return builtin == kBuiltinInt ? d >= -2147483648.0 && d <= 2147483647.0 : d >= 0 && d <= 4294967295.0;
    }
    case kBuiltinNamespace:
      return isNamespace(v) || isNull(v);
    case kBuiltinNumber:
      return isNumber(v);
    case kBuiltinObject:
      return v != kUndefinedAtom;
    case kBuiltinString:
      return isString(v) || isNull(v);
    default:
      return isNull(v);
  }
}
}  // namespace

Atom PoolObject::getLegalDefaultValue(Toplevel* toplevel, uint32_t index, uint8_t valueKind,
                                      const DeclaredType& type) {
  int32_t builtin = type.hasType ? type.builtin : kBuiltinAny;
  if (index == 0) {
    switch (builtin) {
      case kBuiltinAny:
        return kUndefinedAtom;
      case kBuiltinBoolean:
        return kFalseAtom;
      case kBuiltinInt:
      case kBuiltinUint:
        return intToAtom(0);
      case kBuiltinNamespace:
        return kNullNamespaceAtom;
      case kBuiltinNumber:
        return core_->nanAtom();
      case kBuiltinString:
        return kNullStringAtom;
      default:
        return kNullObjectAtom;
    }
  }
  auto range = [&](size_t count) {
    if (index >= count)
      verifyError(toplevel, kCpoolIndexRangeError, core_->uintToString(index),
                  core_->uintToString(static_cast<uint32_t>(count)));
  };
  Atom value = kUndefinedAtom;
  bool known = true;
  switch (valueKind) {
    case 0x01:
      range(strings_.size());
      value = getString(index)->toAtom();
      break;
    case 0x03:
      range(ints_.size());
      value = core_->doubleToAtom(ints_[index]);
      break;
    case 0x04:
      range(uints_.size());
      value = core_->doubleToAtom(uints_[index]);
      break;
    case 0x06:
      range(doubles_.size());
      value = core_->doubleToAtom(doubles_[index]);
      break;
    case 0x05:
    case 0x08:
    case 0x16:
    case 0x17:
    case 0x18:
    case 0x19:
    case 0x1A:
      range(namespaces_.size());
      value = namespaces_[index] ? namespaces_[index]->toAtom() : kNullNamespaceAtom;
      break;
    case 0x0A:
      value = kFalseAtom;
      break;
    case 0x0B:
      value = kTrueAtom;
      break;
    case 0x0C:
      value = kNullObjectAtom;
      break;
    default:
      known = false;
  }
  if (known && suits(value, builtin)) return value;
  if (!type.hasType) verifyError(toplevel, kCorruptABCError);
  verifyError(toplevel, kIllegalDefaultValueError, type.name);
}

}  // namespace korvex
