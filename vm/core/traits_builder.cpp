// Building bindings and metadata from a type's trait list, the slot layout, and resolution with its
// override, signature and interface checks.
#include "vm/core/traits_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/platform_services.h"
#include "vm/core/pool_object.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

constexpr int32_t kIllegalOverrideError = 1053;
constexpr int32_t kSlotInInterfaceError = 1057;
constexpr uint32_t kInstanceHasProtectedNs = 0x08;

}  // namespace

BlockReader::BlockReader(PoolObject* pool, uint32_t position, Toplevel* toplevel, bool* overrun)
    : pool_(pool),
      p_(pool->blockStart() + position),
      end_(pool->blockStart() + pool->blockLength()),
      toplevel_(toplevel),
      overrun_(overrun) {
  if (position > pool->blockLength()) p_ = end_;
}

uint8_t BlockReader::u8() {
  if (p_ >= end_) {
    if (overrun_) {
      *overrun_ = true;
      return 0;
    }
    TraitsBuilder::fail(toplevel_, kCorruptABCError);
  }
  return *p_++;
}

uint32_t BlockReader::u30() {
  uint32_t v = 0;
  for (int shift = 0; shift < 35; shift += 7) {
    uint8_t b = u8();
    v |= uint32_t(b & 0x7F) << shift;
    if (!(b & 0x80)) return v;
  }
  return v;
}

uint32_t BlockReader::position() const {
  return uint32_t(p_ - pool_->blockStart());
}

namespace {

void verboseLine(const std::string& text) {
  consoleWrite(text.c_str());
}

std::string utf8(const String* s) {
  if (!s) return std::string();
  StringUtf8Buffer b(const_cast<String*>(s));
  return std::string(b.c_str(), size_t(b.length()));
}

bool accessorKind(uint8_t kind) {
  return kind == kTraitGetter || kind == kTraitSetter;
}

SlotStorage storageOf(const Traits* type) {
  if (!type) return kSlotAtom;
  switch (type->builtinType()) {
    case kBuiltinObject:
    case kBuiltinVoid:
      return kSlotAtom;
    case kBuiltinString:
      return kSlotString;
    case kBuiltinNamespace:
      return kSlotNamespace;
    case kBuiltinInt:
      return kSlotInt32;
    case kBuiltinUint:
      return kSlotUint32;
    case kBuiltinBoolean:
      return kSlotBool32;
    case kBuiltinNumber:
      return kSlotDouble;
    default:
      return kSlotObject;
  }
}

}  // namespace

void TraitsBuilder::fail(Toplevel* toplevel, int32_t id, String* a1, String* a2) {
  if (!toplevel) {
    // Only data that was checked with a toplevel before is rebuilt without one.
    std::fprintf(stderr, "korvex: traits data failed again while being rebuilt (error %d)\n", id);
    std::abort();
  }
  toplevel->throwVerifyError(id, a1, a2);
}

std::vector<uint32_t> TraitsBuilder::interfaceIndices(Traits* t) {
  std::vector<uint32_t> out;
  if (t->posKind() != kInstanceTraits && t->posKind() != kInterfaceTraits) return out;
  if (t->traitsPosition() == Traits::kNoPosition) return out;
  // Read at creation, before any toplevel can check the record: a record cut short yields the indices
  // read so far (the checked reading of the trait list reports the fault).
  bool overrun = false;
  BlockReader r(t->pool(), t->traitsPosition(), nullptr, &overrun);
  r.u30();
  r.u30();
  if (r.u8() & kInstanceHasProtectedNs) r.u30();
  uint32_t count = r.u30();
  for (uint32_t i = 0; i < count && !overrun; i++) {
    uint32_t index = r.u30();
    if (!overrun) out.push_back(index);
  }
  return out;
}

std::vector<TraitRecord> TraitsBuilder::readTraits() {
  std::vector<TraitRecord> out;
  PoolObject* pool = t_->pool();
  uint32_t position = t_->traitsPosition();
  if (position == Traits::kNoPosition) return out;
  BlockReader r(pool, position, toplevel_);
  switch (t_->posKind()) {
    case kClassTraits:
    case kScriptTraits:
      r.u30();
      break;
    case kInstanceTraits:
    case kInterfaceTraits: {
      r.u30();
      r.u30();
      if (r.u8() & kInstanceHasProtectedNs) r.u30();
      for (uint32_t i = 0, n = r.u30(); i < n; i++) r.u30();
      r.u30();
      break;
    }
    case kActivationTraits:
      break;
    default:
      return out;
  }
  uint32_t count = r.u30();
  // Each record takes at least two bytes: a count beyond the block is corrupt, not a reason to reserve.
  if (count > pool->blockLength()) fail(toplevel_, kCorruptABCError);
  out.reserve(count);
  for (uint32_t i = 0; i < count; i++) {
    TraitRecord rec;
    rec.nameIndex = r.u30();
    uint8_t kindByte = r.u8();
    rec.kind = kindByte & 0x0F;
    rec.attrs = kindByte & 0xF0;
    switch (rec.kind) {
      case kTraitSlot:
      case kTraitConst:
        rec.slotId = r.u30();
        rec.typeIndex = r.u30();
        rec.valueIndex = r.u30();
        if (rec.valueIndex) rec.valueKind = r.u8();
        break;
      case kTraitMethod:
      case kTraitGetter:
      case kTraitSetter:
        r.u30();
        rec.methodIndex = r.u30();
        break;
      case kTraitClass:
        rec.slotId = r.u30();
        rec.classIndex = r.u30();
        break;
      case kTraitFunction:
        break;
      default:
        fail(toplevel_, kCorruptABCError);
    }
    if (rec.attrs & kTraitAttrMetadata) {
      rec.metadataPosition = r.position();
      for (uint32_t m = 0, n = r.u30(); m < n; m++) r.u30();
    }
    out.push_back(rec);
  }
  return out;
}

TraitsBuilder::Name TraitsBuilder::traitName(uint32_t index) {
  Multiname mn;
  t_->pool()->resolveQName(index, mn, toplevel_);
  Namespace* ns = mn.namespaceAt(0);
  if (mn.namespaceCount() >= 2) {
    // A versioned name binds under its first namespace at the smallest version the set allows.
    int32_t smallest = ns->apiVersion();
    for (uint32_t i = 1; i < mn.namespaceCount(); i++)
      if (mn.namespaceAt(i)->apiVersion() < smallest) smallest = mn.namespaceAt(i)->apiVersion();
    ns = t_->core()->versionedNamespace(ns, smallest);
  }
  return {mn.name(), ns};
}

String* TraitsBuilder::qualifiedName(const Name& n) {
  std::string text;
  Multiname::printQualified(text, n.ns, n.name);
  return t_->core()->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

std::string TraitsBuilder::typeText() const {
  return utf8(t_->formattedName());
}

Traits* TraitsBuilder::slotDeclaredType(const TraitRecord& r) {
  if (r.kind == kTraitClass) {
    Traits* c = t_->pool()->getClassTraits(r.classIndex);
    if (!c) fail(toplevel_, kCorruptABCError);
    return c;
  }
  return t_->pool()->resolveTypeName(r.typeIndex, toplevel_);
}

Binding TraitsBuilder::overrideCheck(TraitsBindings* base, const Name& n, uint8_t kind, uint8_t attrs) {
  Binding b = kBindNone;
  if (base) {
    const Namespace* ns = n.ns;
    Traits* baseTraits = base->owner();
    if (t_->protectedNamespace() && n.ns == t_->protectedNamespace() && baseTraits->protectedNamespace())
      ns = baseTraits->protectedNamespace();
    b = base->findBinding(n.name, ns);
  }
  BindingKind bk = b == kBindingAmbiguous ? kBindVar : bindingKind(b);
  bool isMethod = kind == kTraitMethod, isGetter = kind == kTraitGetter, isSetter = kind == kTraitSetter;
  bool allowed = false, overrideWanted = false;
  switch (bk) {
    case kBindNone:
      allowed = true;
      overrideWanted = false;
      break;
    case kBindMethod:
      allowed = isMethod;
      overrideWanted = true;
      break;
    case kBindGet:
      allowed = isGetter || isSetter;
      overrideWanted = isGetter;
      break;
    case kBindSet:
      allowed = isGetter || isSetter;
      overrideWanted = isSetter;
      break;
    case kBindGetSet:
      allowed = isGetter || isSetter;
      overrideWanted = true;
      break;
    default:
      allowed = false;
      break;
  }
  bool marked = (attrs & kTraitAttrOverride) != 0;
  if (allowed && marked == overrideWanted) return b;
  AvmCore* core = t_->core();
  if (core->isVerboseFor(kVerboseTraits, nullptr))
    verboseLine("illegal override in " + typeText() + ": " + utf8(qualifiedName(n)) + "\n");
  if (toplevel_) fail(toplevel_, kIllegalOverrideError, qualifiedName(n), t_->formattedName());
  return kBindNone;
}

TraitsBindings* TraitsBuilder::buildBindings(bool tables) {
  Traits* t = t_;
  AvmCore* core = t->core();
  QZgc::GC* gc = core->gc();
  PoolObject* pool = t->pool();
  if (core->isVerboseFor(kVerboseTraits, nullptr))
    verboseLine("Generate TraitsBindings for " + typeText() + "\n");
  uint32_t capacity = t->sizeHint_ ? (1u << t->sizeHint_) : 2;
  MultinameBindingTable* table = MultinameBindingTable::create(gc, capacity);
  TraitsBindings* result = nullptr;

  if (t->posKind() == kCatchTraits) {
    Traits* type = t->catchSlotType();
    if (t->traitsPosition() != Traits::kNoPosition) {
      BlockReader r(pool, t->traitsPosition(), toplevel_);
      type = pool->resolveTypeName(r.u30(), toplevel_);
    }
    table->put(t->name(), t->ns(), makeBinding(0, kBindVar));
    result = TraitsBindings::create(gc, t, nullptr, table, 1, 0, true);
    SlotStorage kind = storageOf(type);
    result->slots()[0].type = type;
    result->slots()[0].offsetAndKind = (uint32_t(t->nativeSize()) << 2) | kind;
    result->slotAreaSize_ = (kind == kSlotInt32 || kind == kSlotUint32 || kind == kSlotBool32) ? 4 : 8;
  } else {
    TraitsBindings* baseTB = t->base() ? t->base()->getTraitsBindings(toplevel_) : nullptr;
    Traits* baseTraits = t->base();
    if (baseTB && baseTraits->protectedNamespace() && t->protectedNamespace()) {
      MultinameBindingTable* bt = baseTB->table();
      for (uint32_t i = bt->nextIndex(0); i; i = bt->nextIndex(i)) {
        const MultinameQuad& q = bt->at(i - 1);
        if (q.ns == baseTraits->protectedNamespace()) table->put(q.name, t->protectedNamespace(), q.value);
      }
    }

    // Interfaces were looked up without faults at creation; a first build reports a bad one.
    if (toplevel_)
      for (uint32_t index : interfaceIndices(t)) pool->resolveTypeName(index, toplevel_);
    std::vector<TraitRecord> records = readTraits();
    uint32_t baseSlots = baseTB ? baseTB->slotCount() : 0;
    uint32_t slotCount = baseSlots;
    uint32_t methodCount = baseTB ? baseTB->methodCount() : 0;
    // Compiler slot ids hold only while every base with slots comes from this pool.
    bool useIds = true;
    for (TraitsBindings* b = baseTB; b && b->slotCount(); b = b->base())
      if (b->owner()->pool() != pool) {
        useIds = false;
        break;
      }
    auto slotIndex = [&](uint32_t id, uint32_t& running) {
      if (useIds && id) {
        if (id > running) running = id;
        return id - 1;
      }
      return running++;
    };
    uint32_t fourByte = 0, references = 0, doubles = 0, declaredSlots = 0;
    std::vector<Name> names(records.size());
    for (size_t k = 0; k < records.size(); k++) {
      const TraitRecord& rec = records[k];
      if (rec.kind == kTraitFunction) continue;
      Name n = traitName(rec.nameIndex);
      names[k] = n;
      switch (rec.kind) {
        case kTraitSlot:
        case kTraitConst:
        case kTraitClass: {
          // An id past the inherited slots and this list's traits cannot be a slot of this type (and would
          // size the slot table by the id): refused on every build.
          if (useIds && rec.slotId > baseSlots + records.size()) fail(toplevel_, kCorruptABCError);
          uint32_t index = slotIndex(rec.slotId, slotCount);
          if (toplevel_) {
            if (index < baseSlots)
              fail(toplevel_, kIllegalOverrideError, qualifiedName(n), t->formattedName());
            if (table->get(n.name, n.ns)) fail(toplevel_, kCorruptABCError);
            if (t->isInterface()) fail(toplevel_, kSlotInInterfaceError, t->formattedName());
          }
          table->put(n.name, n.ns, makeBinding(index, rec.kind == kTraitSlot ? kBindVar : kBindConst));
          declaredSlots++;
          if (tables) {
            SlotStorage kind = storageOf(slotDeclaredType(rec));
            if (kind == kSlotDouble)
              doubles++;
            else if (kind >= kSlotInt32)
              fourByte++;
            else
              references++;
          }
          break;
        }
        case kTraitGetter:
        case kTraitSetter: {
          Binding b = table->get(n.name, n.ns);
          if (!b) b = overrideCheck(baseTB, n, rec.kind, rec.attrs);
          if (!b) {
            table->put(n.name, n.ns,
                       makeBinding(methodCount, rec.kind == kTraitGetter ? kBindGet : kBindSet));
            methodCount += 2;
          } else if (isAccessorBinding(b)) {
            BindingKind k = bindingKind(b);
            bool pair =
                (rec.kind == kTraitGetter && k == kBindSet) || (rec.kind == kTraitSetter && k == kBindGet);
            table->put(n.name, n.ns, pair ? makeBinding(bindingId(b), kBindGetSet) : b);
          } else {
            fail(toplevel_, kCorruptABCError);
          }
          break;
        }
        case kTraitMethod: {
          Binding b = overrideCheck(baseTB, n, rec.kind, rec.attrs);
          if (!b) {
            table->put(n.name, n.ns, makeBinding(methodCount, kBindMethod));
            methodCount++;
          } else if (bindingKind(b) == kBindMethod) {
            table->put(n.name, n.ns, b);
          } else {
            fail(toplevel_, kCorruptABCError);
          }
          break;
        }
        default:
          break;
      }
    }

    result = TraitsBindings::create(gc, t, baseTB, table, slotCount, methodCount, tables);
    if (tables) {
      if (baseTB && baseTB->hasTables()) {
        for (uint32_t i = 0; i < baseSlots; i++) result->slots()[i] = baseTB->slots()[i];
        for (uint32_t i = 0; i < baseTB->methodCount(); i++) result->methods()[i] = baseTB->method(i);
      }
      // Slot-id gaps become untyped slots after the declared reference slots.
      references += slotCount - baseSlots - declaredSlots;
      // The own slots start after the native part and after everything the base places: a native class
      // whose native part is no larger than its base's (an alias of the same native type) must not lay
      // its slots over the base's script slots.
      uint32_t d = t->fixedSlotStart();
      if (t->base())
        d = std::max(
            d, t->base()->dynamicTableOffset() ? t->base()->dynamicTableOffset() : t->base()->instanceSize());
      uint32_t g = d + 4 * fourByte;
      uint32_t refStart = references ? (g + 7) & ~7u : g;
      uint32_t e = refStart + 8 * references;
      uint32_t dblStart = doubles ? (e + 7) & ~7u : e;
      uint32_t end = dblStart + 8 * doubles;
      uint32_t c4 = d, cRef = refStart, cDbl = dblStart;
      uint32_t running = baseSlots;
      auto place = [&](uint32_t index, Traits* type) {
        if (index >= slotCount || result->slots()[index].placed()) fail(toplevel_, kCorruptABCError);
        SlotStorage kind = storageOf(type);
        uint32_t offset;
        if (kind == kSlotDouble) {
          offset = cDbl;
          cDbl += 8;
        } else if (kind >= kSlotInt32) {
          offset = c4;
          c4 += 4;
        } else {
          offset = cRef;
          cRef += 8;
        }
        result->slots()[index].type = type;
        result->slots()[index].offsetAndKind = (offset << 2) | kind;
      };
      for (size_t k = 0; k < records.size(); k++) {
        const TraitRecord& rec = records[k];
        switch (rec.kind) {
          case kTraitSlot:
          case kTraitConst:
          case kTraitClass:
            place(slotIndex(rec.slotId, running), slotDeclaredType(rec));
            break;
          case kTraitMethod:
          case kTraitGetter:
          case kTraitSetter: {
            Binding b = table->get(names[k].name, names[k].ns);
            uint32_t id = bindingId(b) + (rec.kind == kTraitSetter ? 1 : 0);
            MethodInfo* m = pool->getMethod(rec.methodIndex);
            if (!m || id >= methodCount) fail(toplevel_, kCorruptABCError);
            if (baseTB && id < baseTB->methodCount() && baseTB->hasTables()) {
              MethodInfo* overridden = baseTB->method(id);
              if (overridden && overridden->isFinal()) {
                if (core->isVerboseFor(kVerboseTraits, nullptr))
                  verboseLine("illegal override of final " + utf8(overridden->getMethodName()) + " in " +
                              typeText() + "\n");
                fail(toplevel_, kIllegalOverrideError, qualifiedName(names[k]), t->formattedName());
              }
            }
            uint32_t methodFlags = 0;
            if (rec.attrs & kTraitAttrFinal) methodFlags |= MethodInfo::kFinal;
            if (rec.kind == kTraitGetter) methodFlags |= MethodInfo::kIsGetter;
            if (rec.kind == kTraitSetter) methodFlags |= MethodInfo::kIsSetter;
            if (rec.attrs & kTraitAttrOverride) methodFlags |= MethodInfo::kOverride;
            m->addFlags(methodFlags);
            if (!m->declaringTraits()) m->makeMethodOf(t);
            result->methods()[id] = m;
            break;
          }
          default:
            break;
        }
      }
      for (uint32_t i = baseSlots; i < slotCount; i++) {
        if (result->slots()[i].placed()) continue;
        if (core->isVerboseFor(kVerboseTraits, nullptr))
          verboseLine("WARNING: slot " + std::to_string(i + 1) + " on " + typeText() +
                      " not defined by compiler.  Using *\n");
        place(i, nullptr);
      }
      if (end < d || cDbl != end || c4 != g || cRef != e) fail(toplevel_, kCorruptABCError);
      result->slotAreaSize_ = int32_t(end - d) + (baseTB ? baseTB->slotAreaSize() : 0);
    }
    if (!t->isInterface() && (t->flags() & kTraitsHasInterfaces)) interfaceBindings(table, baseTB);
  }

  result->slotAreaSize_ = (result->slotAreaSize_ + 7) & ~7;
  if (!t->sizeHint_) {
    uint8_t e = 1;
    while ((1u << e) < table->capacity()) e++;
    t->sizeHint_ = e;
  }
  if (core->isVerboseFor(kVerboseTraits, nullptr)) {
    std::string text = typeText() + " bindings\n";
    for (uint32_t i = table->nextIndex(0); i; i = table->nextIndex(i)) {
      const MultinameQuad& q = table->at(i - 1);
      text += utf8(q.name) + ":" + std::to_string(uint64_t(q.value)) + "\n";
    }
    text += typeText() + " end bindings \n";
    verboseLine(text);
  }
  t->bindings_ = result;
  core->bindingsCache()->add(result);
  return result;
}

void TraitsBuilder::interfaceBindings(MultinameBindingTable* table, TraitsBindings* baseTB) {
  Traits* t = t_;
  auto compatible = [](Binding have, Binding want) {
    if (!have || have == kBindingAmbiguous) return false;
    if (bindingKind(want) == kBindMethod) return bindingKind(have) == kBindMethod;
    return isAccessorBinding(have) && isAccessorBinding(want);
  };
  auto chainLookup = [&](String* name, const Namespace* ns) {
    if (Binding b = table->get(name, ns)) return b;
    return baseTB ? baseTB->findBinding(name, ns) : Binding(kBindNone);
  };
  Namespace* publicNs = t->core()->findPublicNamespace();
  for (Traits** p = t->extraSupertypes(); p && *p; p++) {
    Traits* itf = *p;
    if (!itf->isInterface() || (t->base() && t->base()->subtypeof(itf))) continue;
    MultinameBindingTable* it = itf->getTraitsBindings()->table();
    for (uint32_t i = it->nextIndex(0); i; i = it->nextIndex(i)) {
      const MultinameQuad& q = it->at(i - 1);
      if (compatible(chainLookup(q.name, q.ns), q.value)) continue;
      Binding pub = chainLookup(q.name, publicNs);
      if (compatible(pub, q.value)) table->put(q.name, q.ns, pub);
    }
  }
}

TraitsMetadata* TraitsBuilder::buildMetadata() {
  Traits* t = t_;
  AvmCore* core = t->core();
  if (core->isVerboseFor(kVerboseTraits, nullptr))
    verboseLine("Generate TraitsMetadata for " + typeText() + "\n");
  TraitsBindings* tb = t->getTraitsBindings();
  TraitsMetadata* base = t->base() ? t->base()->getTraitsMetadata() : nullptr;
  TraitsMetadata* md = TraitsMetadata::create(core->gc(), base, t->pool(), tb->slotCount(), tb->methodCount(),
                                              t->metadataPosition());
  std::vector<TraitRecord> records = readTraits();
  uint32_t baseSlots = tb->base() ? tb->base()->slotCount() : 0, running = baseSlots;
  bool useIds = true;
  for (TraitsBindings* b = tb->base(); b && b->slotCount(); b = b->base())
    if (b->owner()->pool() != t->pool()) useIds = false;
  for (const TraitRecord& rec : records) {
    bool slot = rec.kind == kTraitSlot || rec.kind == kTraitConst || rec.kind == kTraitClass;
    uint32_t index = 0;
    if (slot) {
      if (useIds && rec.slotId) {
        index = rec.slotId - 1;
        if (rec.slotId > running) running = rec.slotId;
      } else {
        index = running++;
      }
    }
    if (!(rec.attrs & kTraitAttrMetadata)) continue;
    if (slot) {
      if (index < md->slotCount_) md->slotPositions()[index] = rec.metadataPosition;
    } else if (rec.kind == kTraitMethod || accessorKind(rec.kind)) {
      Name n = traitName(rec.nameIndex);
      Binding b = tb->findBinding(n.name, n.ns);
      uint32_t id = bindingId(b) + (rec.kind == kTraitSetter ? 1 : 0);
      if (b && b != kBindingAmbiguous && id < md->methodCount_)
        md->methodPositions()[id] = rec.metadataPosition;
    }
  }
  t->metadata_ = md;
  core->metadataCache()->add(md);
  return md;
}

bool TraitsBuilder::checkOverride(AvmCore* core, MethodInfo* virt, MethodInfo* over) {
  if (virt == over) return true;
  MethodSignature* vs = virt->getMethodSignature();
  MethodSignature* os = over->getMethodSignature();
  std::string vName = utf8(virt->getMethodName()), oName = utf8(over->getMethodName());
  auto typeName = [&](Traits* type) { return utf8(Traits::formatName(core, type)); };
  auto report = [&](const std::string& what, const std::string& v, const std::string& o) {
    consoleWrite(
        ("\n" + what + "   virt " + v + " " + vName + "\n   over " + o + " " + oName + "\n").c_str());
  };
  if (vs->returnType() != os->returnType()) {
    report("return types dont match\n", typeName(vs->returnType()), typeName(os->returnType()));
    return false;
  }
  if (vs->paramCount() != os->paramCount() || vs->optionalCount() != os->optionalCount()) {
    auto counts = [](MethodSignature* s) {
      return "params=" + std::to_string(s->paramCount()) + " optional=" + std::to_string(s->optionalCount());
    };
    report("param count mismatch\n", counts(vs), counts(os));
    Traits* declarer = virt->declaringTraits();
    bool geometry = declarer && declarer->ns() && declarer->ns()->uri() &&
                    declarer->ns()->uri()->equalsLatin1("vexil.geom");
    if (!(geometry && vs->requiredParamCount() == os->requiredParamCount())) return false;
  }
  Traits* overDeclarer = over->declaringTraits();
  Traits* virtReceiver = vs->paramType(0);
  bool receiverOk = overDeclarer && overDeclarer->subtypeof(virtReceiver) &&
                    Traits::isMachineCompatible(overDeclarer, virtReceiver);
  if (!receiverOk) {
    bool plain = overDeclarer && Traits::isPlainReference(overDeclarer) && virtReceiver &&
                 virtReceiver->builtinType() == kBuiltinObject;
    if (!plain) {
      report("param 0 incompatible\n", typeName(virtReceiver), typeName(overDeclarer));
      return false;
    }
    over->addFlags(MethodInfo::kNeedsReceiverCoercion);
  }
  int32_t n = vs->paramCount() < os->paramCount() ? vs->paramCount() : os->paramCount();
  for (int32_t i = 1; i <= n; i++) {
    if (vs->paramType(i) != os->paramType(i)) {
      report("param " + std::to_string(i) + " incompatible\n", typeName(vs->paramType(i)),
             typeName(os->paramType(i)));
      return false;
    }
  }
  if (virt->flags() & MethodInfo::kNeedsReceiverCoercion) over->addFlags(MethodInfo::kNeedsReceiverCoercion);
  return true;
}

namespace {

// Whether a declared initial value differs from the natural default of its type (so the type needs an
// initializer to store it).
bool needsInitialization(PoolObject* pool, Toplevel* toplevel, const TraitRecord& rec, Traits* type) {
  if (!rec.valueIndex) return false;
  int32_t builtin = type ? int32_t(type->builtinType()) : int32_t(kBuiltinAny);
  if (builtin == kBuiltinAny || builtin == kBuiltinObject) return true;
  DeclaredType declared{builtin, type ? type->name() : nullptr, type != nullptr};
  Atom v = pool->getLegalDefaultValue(toplevel, rec.valueIndex, rec.valueKind, declared);
  switch (builtin) {
    case kBuiltinBoolean:
      return v != kFalseAtom;
    case kBuiltinInt:
    case kBuiltinUint:
    case kBuiltinNumber: {
      if (isInteger(v)) return atomInteger(v) != 0;
      if (!isDouble(v)) return true;
      double d = atomDouble(v);
      return !(d == 0 && !std::signbit(d));
    }
    default:
      return !isNull(v);
  }
}

}  // namespace

void Traits::resolveOne(Toplevel* toplevel) {
  AvmCore* core = core_;
  bindings_ = nullptr;
  TraitsBuilder builder(this, toplevel);
  TraitsBindings* tb = builder.buildBindings(true);

  if (!init_ && posKind_ != kCatchTraits) {
    for (const TraitRecord& rec : builder.readTraits()) {
      if (rec.kind != kTraitSlot && rec.kind != kTraitConst) continue;
      if (needsInitialization(pool_, toplevel, rec, pool_->resolveTypeName(rec.typeIndex, toplevel))) {
        init_ = MethodInfo::createSyntheticInit(this);
        break;
      }
    }
  }

  int32_t ownedArea = 0;
  switch (posKind_) {
    case kInstanceTraits:
    case kClassTraits:
    case kScriptTraits:
    case kCatchTraits:
    case kActivationTraits:
    case kInterfaceTraits: {
      TraitsBindings* b = tb->base();
      if (!b) {
        ownedArea = tb->slotAreaSize();
      } else if (b->owner()->nativeSize() == nativeSize_) {
        TraitsBindings* last = b;
        while (last->base() && last->base()->owner()->nativeSize() == nativeSize_) last = last->base();
        if (!last->base()) {
          ownedArea = tb->slotAreaSize();
        } else {
          ownedArea = tb->slotAreaSize() - last->slotAreaSize();
        }
      }
      instanceSize_ = nativeSize_ + uint32_t(ownedArea);
      // Slots that follow a native part (the generated manifests place a native class's script slots after
      // its native members) lie beyond the native size: the instance reaches at least to the last of them.
      if (tb->hasTables())
        for (uint32_t i = 0; i < tb->slotCount(); i++) {
          const auto& slot = tb->slots()[i];
          if (!slot.placed()) continue;
          uint32_t width =
              (slot.kind() == kSlotInt32 || slot.kind() == kSlotUint32 || slot.kind() == kSlotBool32) ? 4 : 8;
          instanceSize_ = std::max(instanceSize_, slot.offset() + width);
        }
      break;
    }
    default:
      instanceSize_ = nativeSize_;
      break;
  }
  Traits* base = base_;
  if (isDynamic() || (base && base->base_ && base->dynamicTableOffset_ && builtinType_ != kBuiltinXML &&
                      builtinType_ != kBuiltinXMLList)) {
    dynamicTableOffset_ = (instanceSize_ + 7) & ~7u;
    instanceSize_ = dynamicTableOffset_ + 16;
  }

  for (uint32_t i = 0; i < tb->methodCount(); i++)
    if (MethodInfo* m = tb->method(i)) m->resolveSignature(toplevel);
  if (init_) init_->resolveSignature(toplevel);

  bool ok = true;
  TraitsBindings* baseTB = tb->base();
  if (baseTB && baseTB->hasTables())
    for (uint32_t i = 0; ok && i < baseTB->methodCount(); i++) {
      MethodInfo* v = baseTB->method(i);
      MethodInfo* o = tb->method(i);
      if (v && o && v != o) ok = TraitsBuilder::checkOverride(core, v, o);
    }
  if (ok && !isInterface()) {
    for (Traits** p = extraSupertypes_; ok && p && *p; p++) {
      Traits* itf = *p;
      if (!itf->isInterface()) continue;
      TraitsBindings* ib = itf->getTraitsBindings();
      MultinameBindingTable* it = ib->table();
      for (uint32_t i = it->nextIndex(0); ok && i; i = it->nextIndex(i)) {
        const MultinameQuad& q = it->at(i - 1);
        Binding want = q.value;
        Binding have = tb->findBinding(q.name, q.ns);
        if (!have || have == kBindingAmbiguous) {
          ok = false;
          break;
        }
        if (bindingKind(want) == kBindMethod) {
          if (bindingKind(have) != kBindMethod) {
            ok = false;
            break;
          }
          if (ib->hasTables() && ib->method(bindingId(want)))
            ok = TraitsBuilder::checkOverride(core, ib->method(bindingId(want)), tb->method(bindingId(have)));
        } else if (isAccessorBinding(want)) {
          if (!isAccessorBinding(have)) {
            ok = false;
            break;
          }
          if (ib->hasTables())
            for (uint32_t half = 0; ok && half < 2; half++) {
              MethodInfo* v = ib->method(bindingId(want) + half);
              MethodInfo* o = tb->method(bindingId(have) + half);
              if (v && o) ok = TraitsBuilder::checkOverride(core, v, o);
            }
        }
      }
    }
  }
  if (!ok) {
    if (!toplevel) {
      std::fprintf(stderr, "korvex: a type that resolved before failed its checks again\n");
      std::abort();
    }
    std::string qualified;
    Multiname::printQualified(qualified, ns_, name_);
    toplevel->throwVerifyError(
        kIllegalOverrideError,
        core->newStringUTF8(reinterpret_cast<const uint8_t*>(qualified.data()), int32_t(qualified.size())),
        formattedName());
  }

  // Every slot past the native part is traced and released by the instance's traits, whichever class
  // declared it: a subclass with the same native type (SimpleButton of InteractiveObject) owns none of its
  // base's slots but holds them all the same.
  buildSlotDestroyInfo(tb);
  flags_ |= kTraitsResolved;
  if (core->isVerboseFor(kVerboseTraits, nullptr)) verboseLine("Resolved " + dumpText() + "\n");
}

}  // namespace korvex
