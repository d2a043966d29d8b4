// The type describer. A description is built in one pass over the described traits: the root object,
// then (on request) the traits object with its member arrays. Members come from a flattened copy of the
// binding tables, root type first so that a derived binding replaces its base's; interface aliases of
// public methods are blanked so each method is listed once under its public name.
#include "vm/lib/type_description.h"

#include <unordered_map>
#include <vector>

#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname_table.h"
#include "vm/core/namespace.h"
#include "vm/core/pool_object.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/lib/array_class.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

const char* const kKeyText[TypeDescriber::kKeyCount] = {
    "access",     "accessors", "API",      "*",          "bases",     "constructor", "declaredBy", "",
    "interfaces", "isDynamic", "isFinal",  "isStatic",   "key",       "metadata",    "method",     "methods",
    "name",       "native",    "optional", "parameters", "readonly",  "readwrite",   "returnType", "traits",
    "type",       "uri",       "value",    "variables",  "writeonly",
};

constexpr int64_t kIntTypeLow = -(int64_t{1} << 28);
constexpr int64_t kIntTypeHigh = (int64_t{1} << 28) - 1;

// A u30 of the block at position, or false when it runs past the block (the describer then stops
// reading that list; the loader checked the lists it uses itself).
bool readU30(const PoolObject* pool, uint32_t& position, uint32_t* out) {
  const uint8_t* block = pool->blockStart();
  size_t length = pool->blockLength();
  uint32_t result = 0;
  for (int shift = 0; shift < 35; shift += 7) {
    if (position >= length) return false;
    uint8_t b = block[position++];
    result |= uint32_t(b & 0x7F) << shift;
    if (!(b & 0x80)) break;
  }
  *out = result;
  return true;
}

Atom boolAtom(bool b) {
  return b ? kTrueAtom : kFalseAtom;
}

Atom atomOf(ScriptObject* o) {
  return o ? o->toAtom() : kNullObjectAtom;
}

struct BindingKey {
  String* name;
  Namespace* ns;
  bool operator==(const BindingKey& o) const { return name == o.name && ns == o.ns; }
};
struct BindingKeyHash {
  size_t operator()(const BindingKey& k) const {
    return std::hash<const void*>()(k.name) * 31 + std::hash<const void*>()(k.ns);
  }
};

// The flattened member table in first-insertion order (any fixed order serves its readers).
struct FlatEntry {
  String* name;
  Namespace* ns;
  Binding binding;
};

class FlatTable {
 public:
  void put(String* name, Namespace* ns, Binding b) {
    auto [it, inserted] = index_.try_emplace(BindingKey{name, ns}, entries_.size());
    if (inserted)
      entries_.push_back(FlatEntry{name, ns, b});
    else
      entries_[it->second].binding = b;
  }
  const std::vector<FlatEntry>& entries() const { return entries_; }

 private:
  std::vector<FlatEntry> entries_;
  std::unordered_map<BindingKey, size_t, BindingKeyHash> index_;
};

// Every level of a binding chain, root first.
std::vector<TraitsBindings*> levelsRootFirst(TraitsBindings* tb) {
  std::vector<TraitsBindings*> levels;
  for (; tb; tb = tb->base()) levels.push_back(tb);
  return {levels.rbegin(), levels.rend()};
}

template <typename Visit>
void forEachEntry(TraitsBindings* level, Visit visit) {
  MultinameBindingTable* table = level->table();
  if (!table) return;
  for (uint32_t i = table->nextIndex(0); i != 0; i = table->nextIndex(i)) {
    const MultinameQuad& q = table->at(i - 1);
    if (q.name) visit(q);
  }
}

}  // namespace

TypeDescriber::TypeDescriber(Toplevel* toplevel) : toplevel_(toplevel), core_(toplevel->core()) {}

String* TypeDescriber::key(Key k) {
  if (!keys_[k]) keys_[k] = core_->internStringLatin1(kKeyText[k]);
  return keys_[k];
}

ScriptObject* TypeDescriber::newObject() {
  return ScriptObject::create(toplevel_->objectVTable(), toplevel_->objectClass()->prototypePtr());
}

ArrayObject* TypeDescriber::newArray() {
  return ArrayClass::of(toplevel_)->newArray();
}

String* TypeDescriber::typeName(Traits* t) {
  return t ? t->formattedName() : key(kAny);
}

Traits* TypeDescriber::chooseType(Atom value) {
  if (value == kUndefinedAtom) return core_->builtinTraits(kBuiltinVoid);
  if (isNull(value)) return core_->builtinTraits(kBuiltinNull);
  if (isInteger(value) && atomInteger(value) >= kIntTypeLow && atomInteger(value) <= kIntTypeHigh)
    return core_->builtinTraits(kBuiltinInt);
  return toplevel_->toTraits(value);
}

String* TypeDescriber::qualifiedClassName(Atom value) {
  Traits* t = chooseType(value);
  return t ? t->formattedName() : nullptr;
}

String* TypeDescriber::qualifiedSuperclassName(Atom value) {
  Traits* t = chooseType(value);
  if (!t) return nullptr;
  if (t->instanceTraits()) t = t->instanceTraits();
  Traits* base = t->base();
  if (!base || base == core_->builtinTraits(kBuiltinClass)) return nullptr;
  return base->formattedName();
}

Atom TypeDescriber::describe(Atom value, uint32_t flags) {
  Traits* t = chooseType(value);
  if (t && (flags & kUseITraits)) t = t->instanceTraits();
  if (!t) return kNullObjectAtom;
  t->resolve(toplevel_);
  ScriptObject* root = newObject();
  root->setAtomProperty(key(kName)->toAtom(), typeName(t)->toAtom());
  root->setAtomProperty(key(kIsDynamic)->toAtom(), boolAtom(t->isDynamic()));
  root->setAtomProperty(key(kIsFinal)->toAtom(), boolAtom(t->isFinal()));
  root->setAtomProperty(key(kIsStatic)->toAtom(), boolAtom(t->instanceTraits() != nullptr));
  root->setAtomProperty(key(kTraits)->toAtom(),
                        flags & kIncludeTraits ? describeTraits(t, flags) : kNullObjectAtom);
  return root->toAtom();
}

Atom TypeDescriber::describeTraits(Traits* t, uint32_t flags) {
  ScriptObject* traits = newObject();
  ArrayObject* metadata = nullptr;
  ArrayObject* bases = nullptr;
  ArrayObject* interfaces = nullptr;
  ArrayObject* constructor = nullptr;
  ArrayObject* accessors = nullptr;
  ArrayObject* methods = nullptr;
  ArrayObject* variables = nullptr;

  if (flags & kIncludeMetadata) {
    metadata = newArray();
    TraitsMetadata* tm = t->getTraitsMetadata();
    uint32_t position = t->metadataPosition();
    if (position == Traits::kNoPosition && tm) position = tm->classPosition();
    if (position != Traits::kNoPosition) appendMetadataList(metadata, t->pool(), position);
  }
  if (flags & kIncludeBases) {
    bases = newArray();
    for (Traits* b = t->base(); b; b = b->base()) bases->push(b->formattedName()->toAtom());
  }
  if (flags & kIncludeInterfaces) {
    interfaces = newArray();
    if (Traits** list = t->extraSupertypes())
      for (; *list; list++)
        if ((*list)->isInterface()) interfaces->push((*list)->formattedName()->toAtom());
  }
  if ((flags & kIncludeConstructor) && t->init()) {
    t->init()->resolveSignature(toplevel_);
    if (t->init()->getMethodSignature()->paramCount() > 0) constructor = parameters(t->init());
  }
  if (flags & (kIncludeVariables | kIncludeAccessors | kIncludeMethods))
    describeMembers(t, flags, &accessors, &methods, &variables);

  traits->setAtomProperty(key(kBases)->toAtom(), atomOf(bases));
  traits->setAtomProperty(key(kInterfaces)->toAtom(), atomOf(interfaces));
  traits->setAtomProperty(key(kMetadata)->toAtom(), atomOf(metadata));
  traits->setAtomProperty(key(kAccessors)->toAtom(), atomOf(accessors));
  traits->setAtomProperty(key(kMethods)->toAtom(), atomOf(methods));
  traits->setAtomProperty(key(kVariables)->toAtom(), atomOf(variables));
  traits->setAtomProperty(key(kConstructor)->toAtom(), atomOf(constructor));
  return traits->toAtom();
}

void TypeDescriber::describeMembers(Traits* t, uint32_t flags, ArrayObject** accessors, ArrayObject** methods,
                                    ArrayObject** variables) {
  TraitsBindings* tb = t->getTraitsBindings(toplevel_);
  if (!tb->hasTables()) return;
  int32_t apiVersion = core_->currentApiVersion();
  FlatTable flat;
  std::vector<TraitsBindings*> levels = levelsRootFirst(tb);
  for (size_t i = 0; i < levels.size(); i++) {
    if (i == 0 && (flags & kHideObject) && !levels[i]->owner()->isInterface()) continue;
    forEachEntry(levels[i], [&](const MultinameQuad& q) {
      if (q.apiVersion() <= apiVersion) flat.put(q.name, q.ns, q.value);
    });
  }
  // A class's public methods are also bound under each implemented interface's namespace; those aliases
  // describe nothing.
  if (Traits** list = t->extraSupertypes())
    for (; *list; list++) {
      if (!(*list)->isInterface()) continue;
      forEachEntry((*list)->getTraitsBindings(toplevel_),
                   [&](const MultinameQuad& q) { flat.put(q.name, q.ns, kBindNone); });
    }
  // By uri, not by namespace object: a member of a later API version is bound in its own versioned copy of
  // the namespace, which has the same uri.
  std::vector<String*> baseUris;
  auto usedByBase = [&](const Namespace* ns) {
    String* uri = ns->uri();
    if (!uri || uri->length() == 0) return false;
    for (String* u : baseUris)
      if (u == uri || u->equals(uri)) return true;
    return false;
  };
  if (flags & kHideNsuriMethods)
    for (Traits* b = t->base(); b; b = b->base())
      for (TraitsBindings* level = b->getTraitsBindings(toplevel_); level; level = level->base())
        forEachEntry(level, [&](const MultinameQuad& q) {
          if (q.ns && !usedByBase(q.ns) && q.ns->uri() && q.ns->uri()->length() > 0)
            baseUris.push_back(q.ns->uri());
        });

  TraitsMetadata* tm = (flags & kIncludeMetadata) ? t->getTraitsMetadata() : nullptr;
  for (const FlatEntry& e : flat.entries()) {
    if (!e.ns || e.ns->kind() != kPublicNamespace) continue;
    if (usedByBase(e.ns)) continue;
    Binding b = e.binding;
    if (b == kBindingAmbiguous) continue;
    ScriptObject* member = nullptr;
    ArrayObject** list = nullptr;
    ArrayObject* metadata = nullptr;
    auto addMetadata = [&](uint32_t position, PoolObject* pool) {
      if (position == TraitsMetadata::kNoPosition || !pool) return;
      if (!metadata) metadata = newArray();
      appendMetadataList(metadata, pool, position);
    };
    BindingKind kind = bindingKind(b);
    if (kind == kBindGet || kind == kBindSet || kind == kBindGetSet) {
      if (!(flags & kIncludeAccessors)) continue;
      uint32_t id = bindingId(b);
      bool hasGetter = kind != kBindSet;
      bool hasSetter = kind != kBindGet;
      MethodInfo* m = tb->method(hasGetter ? id : id + 1);
      m->resolveSignature(toplevel_);
      MethodSignature* sig = m->getMethodSignature();
      member = newObject();
      member->setAtomProperty(key(kDeclaredBy)->toAtom(), typeName(m->declaringTraits())->toAtom());
      Key access = hasGetter && hasSetter ? kReadwrite : hasGetter ? kReadonly : kWriteonly;
      member->setAtomProperty(key(kAccess)->toAtom(), key(access)->toAtom());
      Traits* type = hasGetter ? sig->returnType() : (sig->paramCount() >= 1 ? sig->paramType(1) : nullptr);
      member->setAtomProperty(key(kType)->toAtom(), typeName(type)->toAtom());
      if (tm) {
        PoolObject* pool = nullptr;
        if (hasGetter) {
          uint32_t position = tm->methodMetadata(id, &pool);
          addMetadata(position, pool);
        }
        if (hasSetter) {
          pool = nullptr;
          uint32_t position = tm->methodMetadata(id + 1, &pool);
          addMetadata(position, pool);
        }
      }
      list = accessors;
    } else if (kind == kBindMethod) {
      if (!(flags & kIncludeMethods)) continue;
      MethodInfo* m = tb->method(bindingId(b));
      m->resolveSignature(toplevel_);
      member = newObject();
      member->setAtomProperty(key(kDeclaredBy)->toAtom(), typeName(m->declaringTraits())->toAtom());
      member->setAtomProperty(key(kReturnType)->toAtom(),
                              typeName(m->getMethodSignature()->returnType())->toAtom());
      member->setAtomProperty(key(kParameters)->toAtom(), parameters(m)->toAtom());
      if (tm) {
        PoolObject* pool = nullptr;
        uint32_t position = tm->methodMetadata(bindingId(b), &pool);
        addMetadata(position, pool);
      }
      list = methods;
    } else if (kind == kBindVar || kind == kBindConst) {
      if (!(flags & kIncludeVariables)) continue;
      member = newObject();
      member->setAtomProperty(key(kAccess)->toAtom(),
                              key(kind == kBindConst ? kReadonly : kReadwrite)->toAtom());
      member->setAtomProperty(key(kType)->toAtom(), typeName(tb->slotType(bindingId(b)))->toAtom());
      if (tm) {
        PoolObject* pool = nullptr;
        uint32_t position = tm->slotMetadata(bindingId(b), &pool);
        addMetadata(position, pool);
      }
      list = variables;
    } else {
      continue;
    }
    member->setAtomProperty(key(kName)->toAtom(), e.name->toAtom());
    String* uri = e.ns->uri();
    member->setAtomProperty(key(kUri)->toAtom(), uri && uri->length() > 0 ? uri->toAtom() : kNullObjectAtom);
    member->setAtomProperty(key(kMetadata)->toAtom(), atomOf(metadata));
    if (!*list) *list = newArray();
    (*list)->push(member->toAtom());
  }
}

ArrayObject* TypeDescriber::parameters(MethodInfo* m) {
  MethodSignature* sig = m->getMethodSignature();
  int32_t count = sig->paramCount();
  int32_t firstOptional = count - int32_t(sig->optionalCount());
  ArrayObject* out = newArray();
  for (int32_t i = 1; i <= count; i++) {
    ScriptObject* p = newObject();
    p->setAtomProperty(key(kType)->toAtom(), typeName(sig->paramType(i))->toAtom());
    p->setAtomProperty(key(kOptional)->toAtom(), boolAtom(i > firstOptional));
    out->push(p->toAtom());
  }
  return out;
}

String* TypeDescriber::poolString(PoolObject* pool, uint32_t index) {
  String* s = index > 0 && index < pool->stringCount() ? pool->getString(index) : nullptr;
  return s ? s : key(kEmpty);
}

bool TypeDescriber::appendMetadataList(ArrayObject* out, PoolObject* pool, uint32_t position) {
  uint32_t count = 0;
  if (!readU30(pool, position, &count)) return false;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t index = 0;
    if (!readU30(pool, position, &index)) break;
    if (index >= pool->metadataCount()) continue;
    Atom item = metadataItem(pool, index);
    if (item != kUndefinedAtom) out->push(item);
  }
  return true;
}

// One metadata entry: its name, then its pairs (every key first, then every value, as the block stores
// them). The builtin libraries' own bookkeeping tags are left out.
Atom TypeDescriber::metadataItem(PoolObject* pool, uint32_t index) {
  uint32_t position = pool->metadataPosition(index);
  uint32_t nameIndex = 0, pairs = 0;
  if (!readU30(pool, position, &nameIndex) || !readU30(pool, position, &pairs)) return kUndefinedAtom;
  String* name = poolString(pool, nameIndex);
  if (pool->isNativeLibrary() && (name == key(kApi) || name == key(kNative) || name->equalsLatin1("Version")))
    return kUndefinedAtom;
  // A pair count beyond what the rest of the block could hold is a damaged entry.
  if (pairs > pool->blockLength() - position) pairs = 0;
  std::vector<uint32_t> words(size_t(pairs) * 2, 0);
  for (uint32_t& w : words)
    if (!readU30(pool, position, &w)) break;
  ArrayObject* values = newArray();
  for (uint32_t i = 0; i < pairs; i++) {
    ScriptObject* pair = newObject();
    pair->setAtomProperty(key(kKey)->toAtom(), poolString(pool, words[i])->toAtom());
    pair->setAtomProperty(key(kValue)->toAtom(), poolString(pool, words[pairs + i])->toAtom());
    values->push(pair->toAtom());
  }
  ScriptObject* item = newObject();
  item->setAtomProperty(key(kName)->toAtom(), name->toAtom());
  item->setAtomProperty(key(kValue)->toAtom(), values->toAtom());
  return item->toAtom();
}

}  // namespace korvex
