// Method records: creation and binding, the signature built from the method record and body header (weakly
// cached, rebuilt on demand), the method's text, and the argument-count error.
#include "vm/core/method_info.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/multiname.h"
#include "vm/core/platform_services.h"
#include "vm/core/pool_object.h"
#include "vm/core/scope_chain.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/traits_builder.h"
#include "vm/gc/alloca_array.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

constexpr uint32_t kRecordFlags =
    QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;
constexpr int32_t kArgumentCountError = 1063;

// The fixed body of a synthetic initializer: max_stack 2, one local, scope depths 1 and 1, one code byte
// (returnvoid).
const uint8_t kSyntheticInitBody[6] = {2, 1, 1, 1, 1, 0x47};

}  // namespace

// ---- MethodSignature

bool MethodSignature::gcTrace(QZgc::GC* gc, size_t cursor) {
  CachedRecord::gcTrace(gc, cursor);
  returnType_.trace(gc);
  const Atom* e = entries();
  int32_t typeCount = paramCount_ + 1;
  for (int32_t i = 0; i < typeCount; i++) gc->markItem(reinterpret_cast<void*>(e[i]));
  // Defaults are atoms of any kind (boxed doubles included); all of them must stay alive.
  for (uint32_t i = uint32_t(typeCount); i < entryCount_; i++) gc->markAtom(e[i]);
  return false;
}

// ---- MethodInfo

MethodInfo::MethodInfo(PoolObject* pool, int32_t methodId, uint32_t infoPosition, uint32_t flags)
    : infoPosition_(infoPosition), methodId_(methodId), flags_(flags) {
  pool_ = pool;
}

MethodInfo* MethodInfo::create(PoolObject* pool, int32_t methodId, uint32_t infoPosition, uint8_t flagsByte,
                               const NativeMethodEntry* entry) {
  AvmCore* core = pool->core();
  uint32_t flags = flagsByte;
  flags |= entry ? (kNativeEntryMark | kNativeEntryMark2) : kHasBody;
  auto* m = new (core->gc()->alloc(sizeof(MethodInfo), kRecordFlags))
      MethodInfo(pool, methodId, infoPosition, flags);
  if (entry) {
    m->extraFlags_ |= kNativeArgs;
    m->nativeEntry_ = entry->thunk.word;
    m->implementation_[0] = entry->implementation;
    m->implementation_[1] = entry->adjustment;
  }
  if (core->execution) core->execution->bindMethod(m, entry);
  return m;
}

MethodInfo* MethodInfo::createSyntheticInit(Traits* declarer) {
  AvmCore* core = declarer->core();
  auto* m = new (core->gc()->alloc(sizeof(MethodInfo), kRecordFlags))
      MethodInfo(declarer->pool(), kSyntheticId, kNoPosition, kHasBody | kSignatureResolved);
  m->declarer_ = reinterpret_cast<uintptr_t>(declarer);
  m->body_ = reinterpret_cast<uintptr_t>(kSyntheticInitBody);
  if (core->execution) core->execution->bindMethod(m, nullptr);
  return m;
}

bool MethodInfo::makeMethodOf(Traits* t) {
  extraFlags_ |= kExtraBoundAsMethod;
  if (declarer_ <= 1) {
    QZgc::GC::writeBarrierSlot(&declarer_, t);
    flags_ |= kBoundAsMethod;
    return true;
  }
  AvmCore* core = t->core();
  if (core->isVerboseFor(kVerboseParse, nullptr)) {
    StringUtf8Buffer name(getMethodName());
    std::string line = "WARNING: method " + std::string(name.c_str(), size_t(name.length())) +
                       " was already bound to " + declaringTraits()->dumpText() + "\n";
    consoleWrite(line.c_str());
  }
  return false;
}

void MethodInfo::makeIntoFunction(Toplevel* toplevel, ScopeDescription* scope) {
  if (extraFlags_ & kExtraBoundAsMethod) TraitsBuilder::fail(toplevel, kCorruptABCError);
  flags_ |= kBoundAsFunction;
  QZgc::GC::writeBarrierSlot(&declarer_, scope);
  declarer_ |= 1;
  resolveSignature(toplevel);
}

Traits* MethodInfo::declaringTraits() const {
  if (declarer_ <= 1) return nullptr;
  if (declarer_ & 1) return reinterpret_cast<ScopeDescription*>(declarer_ & ~uintptr_t{1})->traits();
  return reinterpret_cast<Traits*>(declarer_);
}

ScopeDescription* MethodInfo::declaringScope() const {
  if (declarer_ <= 1 || !(declarer_ & 1)) return nullptr;
  return reinterpret_cast<ScopeDescription*>(declarer_ & ~uintptr_t{1});
}

Traits* MethodInfo::activationTraits() const {
  if (activation_ <= 1) return nullptr;
  if (activation_ & 1) return reinterpret_cast<ScopeDescription*>(activation_ & ~uintptr_t{1})->traits();
  return reinterpret_cast<Traits*>(activation_);
}

ScopeDescription* MethodInfo::activationScope() const {
  if (activation_ <= 1 || !(activation_ & 1)) return nullptr;
  return reinterpret_cast<ScopeDescription*>(activation_ & ~uintptr_t{1});
}

void MethodInfo::setActivationTraits(Traits* t) {
  QZgc::GC::writeBarrierSlot(&activation_, t);
}

void MethodInfo::setActivationScope(ScopeDescription* scope) {
  QZgc::GC::writeBarrierSlot(&activation_, scope);
  activation_ |= 1;
}

bool MethodInfo::isInitializer() const {
  Traits* t = declaringTraits();
  return t && t->init() == this;
}

// The signature was collected (or never built): made again and cached.
MethodSignature* MethodInfo::buildSignatureAgain() {
  MethodSignature* s = buildSignature(nullptr);
  signature_ = s;
  pool_->core()->signatureCache()->add(s);
  return s;
}

void MethodInfo::resolveSignature(Toplevel* toplevel) {
  if (flags_ & kSignatureResolved) {
    if (!signature_.get()) getMethodSignature();
    return;
  }
  MethodSignature* s = buildSignature(toplevel);
  if (!(flags_ & kNative) && (s->frameSize_ < 0 || s->localCount_ < 0 || s->maxScope_ < 0))
    TraitsBuilder::fail(toplevel, kCorruptABCError);
  if (s->paramType(0) && s->paramType(0)->isInterface()) flags_ &= ~kHasBody;
  flags_ |= kSignatureResolved;
  signature_ = s;
  AvmCore* core = pool_->core();
  core->signatureCache()->add(s);
  if (core->execution) core->execution->notifyMethodResolved(this, s);
}

MethodSignature* MethodInfo::buildSignature(Toplevel* toplevel) {
  AvmCore* core = pool_->core();
  QZgc::GC* gc = core->gc();
  Traits* declarer = declaringTraits();
  if (infoPosition_ == kNoPosition) {
    // The synthetic initializer: returns void, receives its type, no parameters.
    auto* s = new (gc->alloc(sizeof(MethodSignature) + sizeof(Atom), kRecordFlags)) MethodSignature();
    s->returnType_ = core->builtinTraits(kBuiltinVoid);
    s->entryCount_ = 1;
    s->entries()[0] = reinterpret_cast<Atom>(declarer);
    s->maxStack_ = 2;
    s->localCount_ = 1;
    s->maxScope_ = 0;
    s->frameSize_ = 3;
    s->argumentAreaSize_ = 8;
    return s;
  }
  BlockReader r(pool_, infoPosition_, toplevel);
  uint32_t n = r.u30();
  // Every parameter takes at least one byte of the record: a larger count is corrupt.
  if (n > pool_->blockLength()) TraitsBuilder::fail(toplevel, kCorruptABCError);
  uint32_t returnIndex = r.u30();
  Traits* returnType = returnIndex ? pool_->resolveTypeName(returnIndex, toplevel) : nullptr;
  std::vector<Traits*> types(n + 1);
  types[0] = (flags_ & kBoundAsMethod) ? declarer : core->builtinTraits(kBuiltinObject);
  uint32_t untyped = 0;
  for (uint32_t i = 1; i <= n; i++) {
    types[i] = pool_->resolveTypeName(r.u30(), toplevel);
    if (!types[i]) untyped++;
  }
  r.u30();  // name
  r.u8();   // flags byte (already in flags_)
  if (untyped == n) flags_ |= kAllParamsUntyped;
  if (toplevel && (flags_ & kBoundAsFunction)) {
    if (n == 0)
      flags_ |= kAcceptsExtraArgs;
    else if (untyped == n && !returnType && !(flags_ & kHasOptional)) {
      flags_ |= kAcceptsExtraArgs | kHasOptional;
      extraFlags_ |= kAllOptionalUndefined;
    }
  }
  bool allUndefined = extraFlags_ & kAllOptionalUndefined;
  uint32_t optional = 0;
  // New default numbers wait where collections see them while the next defaults and the signature are made.
  QZgc::AllocaArray<Atom> defaults(gc, n);
  if (allUndefined) {
    optional = n;
    std::fill(defaults.begin(), defaults.end(), kUndefinedAtom);
  } else if (flags_ & kHasOptional) {
    optional = r.u30();
    if (optional > n) TraitsBuilder::fail(toplevel, kCorruptABCError);
    for (uint32_t k = 0; k < optional; k++) {
      uint32_t index = r.u30();
      uint8_t kind = r.u8();
      Traits* type = types[n - optional + k + 1];
      DeclaredType declared{type ? int32_t(type->builtinType()) : int32_t(kBuiltinAny),
                            type ? type->name() : nullptr, type != nullptr};
      defaults[k] = pool_->getLegalDefaultValue(toplevel, index, kind, declared);
    }
  }

  uint32_t count = n + 1 + optional;
  auto* s = new (gc->alloc(sizeof(MethodSignature) + count * sizeof(Atom), kRecordFlags)) MethodSignature();
  s->returnType_ = returnType;
  s->paramCount_ = int32_t(n);
  s->optionalCount_ = optional;
  s->argumentAreaSize_ = 8 * (n + 1);
  s->native_ = (flags_ & kNative) ? 1 : 0;
  s->acceptsExtra_ = (flags_ & (kNeedArguments | kNeedRest | kAcceptsExtraArgs)) ? 1 : 0;
  s->entryCount_ = count;
  for (uint32_t i = 0; i <= n; i++) s->entries()[i] = reinterpret_cast<Atom>(types[i]);
  for (uint32_t k = 0; k < optional; k++) {
    QZgc::atomWriteBarrierEmptySlot(gc, s, &s->entries()[n + 1 + k], defaults[k]);
  }
  if (!(flags_ & kNative) && body_ != kNoPosition) {
    BlockReader b(pool_, uint32_t(body_), toplevel);
    s->maxStack_ = int32_t(b.u30());
    s->localCount_ = int32_t(b.u30());
    int32_t initScope = int32_t(b.u30());
    int32_t maxScope = int32_t(b.u30());
    // Figures of an unverified body: the verifier refuses any out of its bounds, so they only saturate here.
    auto saturated = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    s->maxScope_ = saturated(int64_t{maxScope} - initScope);
    b.u30();  // code length
    s->codePosition_ = b.position();
    s->frameSize_ = saturated(int64_t{s->localCount_} + s->maxScope_ + s->maxStack_);
  }
  return s;
}

String* MethodInfo::getMethodName() {
  if (nameCache_) return nameCache_;
  AvmCore* core = pool_->core();
  std::string text;
  String* own = nullptr;
  if (infoPosition_ != kNoPosition) {
    // The record's own name: after the parameter count, return type and parameter types.
    bool overrun = false;
    BlockReader r(pool_, infoPosition_, nullptr, &overrun);
    uint32_t n = r.u30();
    r.u30();
    for (uint32_t i = 0; i < n && !overrun; i++) r.u30();
    uint32_t nameIndex = r.u30();
    if (!overrun) own = pool_->getString(nameIndex);
    if (own && own->length() == 0) own = core->constant(ConstantString::anonymous);
  }
  Traits* t = declaringTraits();
  if (t && t->name()) {
    StringUtf8Buffer typeName(t->formattedName());
    text.append(typeName.c_str(), size_t(typeName.length()));
    if (t->init() == this) {
      if (t->posKind() == kClassTraits)
        text += "cinit";
      else if (t->posKind() == kScriptTraits)
        text += "$init";
      return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
    }
    text += (flags_ & kIsGetter) ? "/get " : (flags_ & kIsSetter) ? "/set " : "/";
  }
  if (own) {
    StringUtf8Buffer b(own);
    text.append(b.c_str(), size_t(b.length()));
  } else if (text.empty()) {
    text = "MethodInfo-" + std::to_string(methodId_);
  }
  return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

Atom MethodInfo::boxOneLocal(const uint64_t* frame, int32_t index, const uint8_t* kinds) const {
  uint64_t w = frame[index];
  if (!(flags_ & kNativeFrames)) return w;
  switch (kinds[index]) {
    case kSlotString:
      return w ? (w | QZgc::kAtomString) : kNullStringAtom;
    case kSlotNamespace:
      return w ? (w | QZgc::kAtomNamespace) : kNullNamespaceAtom;
    case kSlotObject:
      return w ? (w | QZgc::kAtomObject) : kNullObjectAtom;
    case kSlotInt32:
      return intToAtom(static_cast<int32_t>(w));
    case kSlotUint32:
      return uintToAtom(static_cast<uint32_t>(w));
    case kSlotBool32:
      return booleanAtom(static_cast<uint32_t>(w) != 0);
    case kSlotDouble: {
      double d;
      std::memcpy(&d, &w, sizeof d);
      return pool_->core()->doubleToAtom(d);
    }
    default:
      return w;
  }
}

void MethodInfo::unboxOneLocal(Atom value, uint64_t* frame, int32_t index, const uint8_t* kinds) const {
  if (!(flags_ & kNativeFrames)) {
    frame[index] = value;
    return;
  }
  // A value of another kind than the slot's (the debugger's mistake) reads as NaN, never as a pointer.
  auto number = [&] {
    if (isInteger(value)) return double(atomInteger(value));
    if (isDouble(value)) return atomDouble(value);
    return std::numeric_limits<double>::quiet_NaN();
  };
  switch (kinds[index]) {
    case kSlotInt32:
    case kSlotUint32:
      frame[index] = static_cast<uint32_t>(isInteger(value) ? static_cast<int32_t>(atomInteger(value))
                                                            : AvmCore::doubleToInt32(number()));
      return;
    case kSlotBool32:
      frame[index] = value > 7 ? 1 : 0;  // not null, undefined or false
      return;
    case kSlotDouble: {
      double d = number();
      std::memcpy(&frame[index], &d, sizeof d);
      return;
    }
    case kSlotString:
    case kSlotNamespace:
    case kSlotObject:
      frame[index] = isNull(value) ? 0 : (value & ~Atom{7});
      return;
    default:
      frame[index] = value;
      return;
  }
}

void MethodInfo::boxLocals(const uint64_t* frame, int32_t start, const uint8_t* kinds, Atom* out,
                           int32_t count) const {
  for (int32_t i = 0; i < count; i++) out[i] = boxOneLocal(frame, start + i, kinds);
}

void MethodInfo::unboxLocals(const Atom* in, uint64_t* frame, int32_t start, const uint8_t* kinds,
                             int32_t count) const {
  for (int32_t i = 0; i < count; i++) unboxOneLocal(in[i], frame, start + i, kinds);
}

void MethodInfo::argumentCountError(Toplevel* toplevel, int32_t argc) {
  MethodSignature* s = getMethodSignature();
  AvmCore* core = pool_->core();
  toplevel->throwArgumentError(kArgumentCountError, getMethodName(),
                               core->intToString(s->requiredParamCount()), core->intToString(argc));
}

bool MethodInfo::gcTrace(QZgc::GC* gc, size_t) {
  if (!(flags_ & kNative)) gc->markItem(reinterpret_cast<void*>(implementation_[0]));
  gc->markItem(reinterpret_cast<void*>(activation_ & ~uintptr_t{1}));
  gc->markItem(reinterpret_cast<void*>(declarer_ & ~uintptr_t{1}));
  nameCache_.trace(gc);
  signature_.trace(gc);
  pool_.trace(gc);
  return false;
}

}  // namespace korvex
