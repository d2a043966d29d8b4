// The parse of one bytecode block: constant pool, methods, metadata, instances, classes, scripts and
// method bodies, each section read once, in order, with every index checked against its table.
#include "vm/exec/abc_parser.h"

#include <cstring>
#include <string>

#include "vm/core/api_versions.h"
#include "vm/core/avm_core.h"
#include "vm/core/builtin_classes.h"
#include "vm/core/debugger.h"
#include "vm/core/definition_lookup.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_info.h"
#include "vm/core/namespace.h"
#include "vm/core/namespace_ops.h"
#include "vm/core/platform_services.h"
#include "vm/core/pool_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/exec/abc_decoder.h"
#include "vm/exec/library_initializer.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

enum ParseError : int32_t {
  kMethodIndexError = 1027,
  kIndexError = 1032,
  kWrongTypeError = 1033,
  kTraitKindError = 1045,
  kUndefinedMethodError = 1046,
  kClassUndefinedError = 1059,
  kClassIndexError = 1060,
  kAlreadyBoundError = 1071,
  kNativeNotAllowedError = 1079,
  kNamespaceError = 1080,
  kFinalBaseError = 1103,
  kCorruptError = 1107,
  kCannotExtendError = 1110,
  kCannotImplementError = 1111,
  kDuplicateBodyError = 1121,
  kInterfaceBodyError = 1122,
};

enum MultinameKind : uint8_t {
  kQName = 0x07,
  kQNameA = 0x0D,
  kRtqName = 0x0F,
  kRtqNameA = 0x10,
  kRtqNameL = 0x11,
  kRtqNameLA = 0x12,
  kMultiname = 0x09,
  kMultinameA = 0x0E,
  kMultinameL = 0x1B,
  kMultinameLA = 0x1C,
  kTypeName = 0x1D,
};

constexpr uint8_t kInstanceSealed = 0x01;
constexpr uint8_t kInstanceFinal = 0x02;
constexpr uint8_t kInstanceInterface = 0x04;
constexpr uint8_t kInstanceProtectedNs = 0x08;
constexpr uint32_t kMaxInterfaces = 0x0FFFFFFF;

// A canonical decimal array index: 1 to 10 digits, no leading zero but "0" itself, at most 2^32 - 2.
bool canonicalIndex(String* s, uint32_t* out) {
  if (!s) return false;
  int32_t n = s->length();
  if (n < 1 || n > 10) return false;
  uint64_t v = 0;
  for (int32_t i = 0; i < n; i++) {
    uint32_t c = s->charAt(i);
    if (c < '0' || c > '9') return false;
    if (i == 0 && c == '0' && n > 1) return false;
    v = v * 10 + (c - '0');
  }
  if (v > 4294967294u) return false;
  *out = uint32_t(v);
  return true;
}

const char* namespaceKindName(uint8_t kind) {
  switch (kind) {
    case 0x05:
      return "private";
    case 0x17:
      return "internal";
    case 0x18:
      return "protected";
    case 0x19:
      return "explicit";
    case 0x1A:
      return "staticprotected";
    default:
      return "namespace";
  }
}

const char* multinameKindName(uint8_t kind) {
  switch (kind) {
    case kQName:
      return "qname";
    case kQNameA:
      return "@qname";
    case kRtqName:
      return "rtqname";
    case kRtqNameA:
      return "@rtqname";
    case kRtqNameL:
      return "rtqnamelate";
    case kRtqNameLA:
      return "@rtqnamelate";
    case kMultiname:
      return "multiname";
    case kMultinameA:
      return "@multiname";
    case kMultinameL:
      return "multinamelate";
    case kMultinameLA:
      return "@multinamelate";
    default:
      return "typename";
  }
}

const char* const kTraitKindNames[] = {"slot", "method", "getter", "setter", "class", "", "const"};

std::string utf8(String* s) {
  if (!s) return std::string();
  StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

std::string num(uint64_t v) {
  return std::to_string(v);
}

}  // namespace

void AbcParser::line(const std::string& text) {
  std::string out = text + "\n";
  consoleWrite(out.c_str());
}

std::string AbcParser::nameText(uint32_t index) {
  if (index == 0 || index >= pool_->multinameCount()) return "*";
  Multiname name;
  pool_->parseMultinameAt(index, name);
  std::string out;
  name.print(out);
  return out;
}

AbcParser::AbcParser(AvmCore* core, const uint8_t* block, size_t length, Toplevel* toplevel,
                     AbcDefinitions* domain, LibraryInitializer* binder)
    : core_(core),
      start_(block),
      length_(length > 0xFFFFFFF0u ? 0 : uint32_t(length)),
      position_(length_ >= 4 ? 4 : length_),
      toplevel_(toplevel),
      domain_(domain),
      binder_(binder) {
  execPolicyName_ = core->internStringLatin1("ExecPolicy");
  osrName_ = core->internStringLatin1("OSR");
  version_ = length_ >= 4 ? uint32_t(block[0]) | uint32_t(block[1]) << 8 | uint32_t(block[2]) << 16 |
                                uint32_t(block[3]) << 24
                          : 0;
}

AbcParser::~AbcParser() {
  if (pool_ && !complete_ && pool_->origin()) unregisterParsedPool(pool_);
}

void AbcParser::fail(int32_t id, String* a1, String* a2) {
  if (toplevel_) toplevel_->throwVerifyError(id, a1, a2);
  core_->throwErrorOfClass(kVerifyErrorClass, id, a1, a2);
}

void AbcParser::failIndex(int32_t id, uint32_t index, uint32_t count) {
  fail(id, core_->uintToString(index), core_->uintToString(count));
}

void AbcParser::corrupt() {
  fail(kCorruptError);
}

uint8_t AbcParser::readU8() {
  if (position_ >= length_) corrupt();
  return start_[position_++];
}

// The variable 32-bit integer: up to five bytes, the fifth contributing its low four bits.
uint32_t AbcParser::readU32() {
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) {
    uint8_t b = readU8();
    v |= uint32_t(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) return v;
  }
  return v | uint32_t(readU8() & 0x0F) << 28;
}

uint32_t AbcParser::readU30() {
  uint32_t v = readU32();
  if (v & 0xC0000000u) corrupt();
  return v;
}

double AbcParser::readDouble() {
  if (left() < 8) corrupt();
  double d;
  std::memcpy(&d, start_ + position_, 8);
  position_ += 8;
  return d;
}

void AbcParser::skip(uint64_t bytes) {
  if (bytes > left()) corrupt();
  position_ += uint32_t(bytes);
}

String* AbcParser::readString() {
  uint32_t i = readU30();
  if (i == 0 || i >= stringCount_) failIndex(kIndexError, i, stringCount_);
  return pool_->getString(i);
}

String* AbcParser::readOptionalString() {
  uint32_t i = readU30();
  if (i == 0) return nullptr;
  if (i >= stringCount_) failIndex(kIndexError, i, stringCount_);
  return pool_->getString(i);
}

Namespace* AbcParser::readNamespace() {
  uint32_t i = readU30();
  if (i == 0) return nullptr;
  if (i >= namespaceCount_) failIndex(kIndexError, i, namespaceCount_);
  return pool_->getNamespace(i);
}

uint32_t AbcParser::readTypeName() {
  uint32_t i = readU30();
  if (i != 0 && i >= multinameCount_) failIndex(kIndexError, i, multinameCount_);
  return i;
}

uint32_t AbcParser::readQName(Multiname& out) {
  uint32_t i = readU30();
  if (i == 0 || i >= multinameCount_) failIndex(kIndexError, i, multinameCount_);
  pool_->parseMultinameAt(i, out);
  bool ok = !out.isAttribute() && !out.isRuntimeNamespace() && !out.isRuntimeName() && out.name() &&
            !out.isAnyNamespace() &&
            (out.isQualified() || (pool_->isNativeLibrary() && out.hasNamespaceSet()));
  if (!ok) fail(kWrongTypeError, core_->uintToString(i));
  return i;
}

MethodInfo* AbcParser::readMethod() {
  uint32_t i = readU30();
  if (i >= methodCount_) failIndex(kMethodIndexError, i, methodCount_);
  MethodInfo* m = pool_->getMethod(i);
  if (!m) fail(kUndefinedMethodError, core_->uintToString(i));
  return m;
}

PoolObject* AbcParser::parse(int32_t apiVersion) {
  if (core_->bindingsCache()) core_->bindingsCache()->flush();
  if (core_->metadataCache()) core_->metadataCache()->flush();

  pool_ = PoolObject::create(core_, start_, length_);
  pool_->setApiVersion(apiVersion);
  if (Domain* d = domain_ ? domain_->domain() : nullptr) {
    pool_->setDomain(d);
    pool_->setTypeNameResolver(DomainLookup::of(core_)->typeNameResolver());
  }
  if (binder_->hasNatives()) pool_->setNativeLibrary(true);
  if (binder_->record()) registerParsedPool(binder_->record(), pool_);
  pool_->setVerboseFlags(core_->options().verboseFlags);
  dump_ = core_->isVerboseFor(kVerboseParse, nullptr);

  parseConstantPool();
  parseMethodInfos();
  parseMetadataInfos();
  parseInstanceInfos();
  // The builtin library (parsed while the core has no Class type yet) gets its builtin types around its
  // class records: the type numbers and the singleton types before, the class types the core keeps after.
  bool builtinSetup = !core_->builtinTraits(kBuiltinClass);
  if (builtinSetup) {
    Traits* voidTraits = createSingletonTraits(core_, pool_, toplevel_);
    assignBuiltinTypes(core_, instances_.data(), uint32_t(instances_.size()));
    pool_->reindexNamedTraits();
    Namespace* pub = core_->publicNamespaces()->at(0);
    if (domain_ && pub->prefix() >= 4) domain_->addDomainTraits(pool_, pub, voidTraits->name(), voidTraits);
  }
  parseClassInfos();
  if (builtinSetup) assignBuiltinClassTraits(core_, pool_);
  parseScriptInfos();
  parseMethodBodies();
  // An attached debugger learns the pool's source files and lines from its compiled-code record's debug
  // table when the record has one, else from its bodies' debug instructions.
  if (Debugger* debugger = core_->debugger()) {
    CompiledLibraryRecord* record = binder_ ? binder_->record() : nullptr;
    if (record && record->debugTable)
      debugger->attachDebugTable(pool_, record->debugTable, record->methodCount);
    else
      debugger->processPool(pool_);
  }
  complete_ = true;
  return pool_;
}

// ---- constant pool

void AbcParser::parseConstantPool() {
  uint32_t count = readU30();
  checkCount(count);
  for (uint32_t i = 1, first = position_; i < count; i++) {
    uint32_t at = position_;
    int32_t v = int32_t(readU32());
    pool_->addInt(v);
    if (dump_) line("    " + num(at - first) + ":cpool_int[" + num(i) + "]=int " + std::to_string(v));
  }

  count = readU30();
  checkCount(count);
  for (uint32_t i = 1, first = position_; i < count; i++) {
    uint32_t at = position_;
    uint32_t v = readU32();
    pool_->addUint(v);
    if (dump_) line("    " + num(at - first) + ":cpool_uint[" + num(i) + "]=uint " + num(v));
  }

  count = readU30();
  checkCount(count);
  for (uint32_t i = 1, first = position_; i < count; i++) {
    uint32_t at = position_;
    double d = readDouble();
    pool_->addDouble(d);
    if (dump_)
      line("    " + num(at - first) + ":cpool_double[" + num(i) + "]=double " +
           utf8(core_->doubleToString(d)));
  }

  count = readU30();
  checkCount(count);
  for (uint32_t i = 1, first = position_; i < count; i++) {
    uint32_t at = position_;
    uint32_t n = readU30();
    // The text must end before the block does: something always follows the string table.
    if (uint64_t(n) >= left()) corrupt();
    position_ += n;
    pool_->addStringEntry(at);
    if (dump_)
      line("    " + num(at - first) + ":cpool_string[" + num(i) + "]=utf8 " + utf8(pool_->getString(i)));
  }
  stringCount_ = count ? count : 1;

  count = readU30();
  checkCount(count);
  namespaceCount_ = count ? count : 1;
  for (uint32_t i = 1, first = position_; i < count; i++) {
    uint32_t at = position_;
    uint8_t kind = readU8();
    NamespaceKind nsKind;
    switch (kind) {
      case 0x05:
        nsKind = kPrivateNamespace;
        break;
      case 0x08:
      case 0x16:
        nsKind = kPublicNamespace;
        break;
      case 0x17:
        nsKind = kPackageInternalNamespace;
        break;
      case 0x18:
        nsKind = kProtectedNamespace;
        break;
      case 0x19:
        nsKind = kExplicitNamespace;
        break;
      case 0x1A:
        nsKind = kStaticProtectedNamespace;
        break;
      default:
        fail(kWrongTypeError, core_->uintToString(i));
    }
    String* uri = readOptionalString();
    Namespace* ns;
    if (nsKind == kPrivateNamespace) {
      ns = core_->newNamespaceForVersion(uri ? uri : core_->emptyString(), kPrivateNamespace, 0);
    } else if (!uri) {
      ns = core_->internNamespace(core_->newNamespace(kUndefinedAtom, nsKind));
    } else {
      int32_t marked = 0;
      bool hasMark = core_->stripVersionMark(&uri, &marked);
      bool isPublic = nsKind == kPublicNamespace;
      int32_t version = 0;
      if (!pool_->isNativeLibrary() && isPublic)
        version = pool_->apiVersion();
      else if (hasMark)
        version = marked;
      else if (pool_->isNativeLibrary() && isPublic && core_->isPackageName(uri->toAtom()))
        version = kApiVersionMax;
      ns = core_->internNamespace(core_->newNamespaceForVersion(uri, nsKind, version));
    }
    pool_->addNamespace(ns);
    if (dump_) {
      std::string text;
      printNamespace(text, ns);
      line("    " + num(at - first) + ":cpool_ns[" + num(i) + "]=" + namespaceKindName(kind) + " " + text);
    }
  }

  count = readU30();
  checkCount(count);
  setCount_ = count ? count : 1;
  for (uint32_t i = 1, first = position_; i < count; i++) {
    uint32_t at = position_;
    uint32_t members = readU30();
    checkCount(members);
    NamespaceSet* set = NamespaceSet::create(core_->gc(), members);
    // Stored before it is filled so the pool's tracer holds it while members are read.
    pool_->addNamespaceSet(set);
    for (uint32_t j = 0; j < members; j++) {
      Namespace* ns = readNamespace();
      if (!ns) fail(kNamespaceError);
      set->set(j, ns);
    }
    if (dump_) {
      std::string text;
      printNamespaceSet(text, set);
      line("    " + num(at - first) + ":cpool_ns_set[" + num(i) + "]=namespaceset " + text);
    }
  }

  count = readU30();
  checkCount(count);
  multinameCount_ = count ? count : 1;
  std::vector<uint8_t> kinds(multinameCount_, 0);
  std::vector<uint32_t> bases(multinameCount_, 0), params(multinameCount_, 0), offsets(multinameCount_, 0);
  bool anyTypeName = false;
  auto readSet = [&] {
    uint32_t s = readU30();
    if (s == 0 || s >= setCount_) failIndex(kIndexError, s, setCount_);
  };
  for (uint32_t i = 1; i < count; i++) {
    offsets[i] = position_;
    pool_->addMultinameEntry(position_);
    uint8_t kind = readU8();
    kinds[i] = kind;
    switch (kind) {
      case kQName:
      case kQNameA:
        readNamespace();
        readOptionalString();
        break;
      case kRtqName:
      case kRtqNameA:
        readOptionalString();
        break;
      case kRtqNameL:
      case kRtqNameLA:
        break;
      case kMultiname:
      case kMultinameA:
        readOptionalString();
        readSet();
        break;
      case kMultinameL:
      case kMultinameLA:
        readSet();
        break;
      case kTypeName: {
        uint32_t base = readU30();
        if (base == 0 || base >= multinameCount_) failIndex(kIndexError, base, multinameCount_);
        if (readU30() != 1) corrupt();
        uint32_t param = readU30();
        if (param >= multinameCount_) failIndex(kIndexError, param, multinameCount_);
        bases[i] = base;
        params[i] = param;
        anyTypeName = true;
        break;
      }
      default:
        fail(kWrongTypeError, core_->uintToString(i));
    }
  }
  if (anyTypeName) checkTypeNameCycles(kinds, bases, params);
  if (dump_)
    for (uint32_t i = 1; i < count; i++)
      line("    " + num(offsets[i] - 4) + ":cpool_mn[" + num(i) + "]=" + multinameKindName(kinds[i]) + " " +
           nameText(i));
}

// A type name's base must not be a type name, and its chain of parameters must not come back to an entry
// it passed. Entries whose chain was checked are not walked again, so the check stays linear.
void AbcParser::checkTypeNameCycles(const std::vector<uint8_t>& kinds, const std::vector<uint32_t>& bases,
                                    const std::vector<uint32_t>& params) {
  enum : uint8_t { kUnseen, kOnPath, kChecked };
  std::vector<uint8_t> state(kinds.size(), kUnseen);
  std::vector<uint32_t> path;
  for (uint32_t i = 1; i < kinds.size(); i++) {
    if (kinds[i] != kTypeName) continue;
    if (kinds[bases[i]] == kTypeName) corrupt();
    uint32_t at = i;
    while (kinds[at] == kTypeName && state[at] != kChecked) {
      if (state[at] == kOnPath) corrupt();
      state[at] = kOnPath;
      path.push_back(at);
      at = params[at];
    }
    for (uint32_t p : path) state[p] = kChecked;
    path.clear();
  }
}

// ---- methods and metadata

bool AbcParser::returnsNumber(uint32_t typeIndex) {
  if (typeIndex == 0) return false;
  Traits* number = core_->builtinTraits(kBuiltinNumber);
  Multiname name;
  pool_->parseMultinameAt(typeIndex, name);
  if (name.isRuntimeName() || name.isRuntimeNamespace()) return false;
  // While the builtin library itself is parsed its types are not entered yet: its own Number is the
  // public one (the compiled methods of the library that return Number need the double entry too).
  String* numberName = number ? number->name() : core_->constant(ConstantString::Number);
  if (name.name() != numberName) return false;
  for (uint32_t i = 0, n = name.namespaceCount(); i < n; i++) {
    Namespace* ns = name.namespaceAt(i);
    if (!ns) continue;
    if (number ? number->ns() && ns->uriWord() == number->ns()->uriWord() : ns->isPublic()) return true;
  }
  return false;
}

void AbcParser::parseMethodInfos() {
  uint32_t count = readU30();
  methodCount_ = count;
  uint32_t n = count ? count : 1;
  if (left() < n) corrupt();
  if (dump_) line("method_count=" + num(count));
  for (uint32_t i = 0, first = position_; i < count; i++) {
    uint32_t at = position_;
    uint32_t paramCount = readU30();
    uint32_t returnType = readTypeName();
    std::string text;
    if (dump_)
      text = "    " + num(at - first) + ":method[" + num(i) +
             "]\n        returnType=" + nameText(returnType) + "\n        param_count=" + num(paramCount) +
             "\n";
    for (uint32_t p = 0; p < paramCount; p++) {
      uint32_t type = readTypeName();
      if (dump_) text += "            paramType[" + num(p + 1) + "]=" + nameText(type) + "\n";
    }
    uint32_t nameAt = position_;
    String* name = readOptionalString();
    uint8_t flags = readU8();
    uint32_t afterFlags = position_;
    position_ = nameAt;
    uint32_t nameIndex = readU30();
    position_ = afterFlags;
    if (dump_) {
      text += "        name_index=" + num(nameIndex);
      if (name) text += " \"" + utf8(name) + "\"";
      line(text + "\n\n        flags=" + num(flags));
    }

    const NativeMethodEntry* entry = nullptr;
    if (flags & MethodInfo::kNative) {
      entry = binder_->methodEntry(i);
      if (!entry) {
        if (core_->options().verifyOnly)
          pool_->setNativeLibrary(true);
        else
          fail(kNativeNotAllowedError);
      }
    }
    NativeMethodEntry synthetic{};
    CompiledMethodAdapter code = nullptr;
    if (!entry && binder_->lookupCompiledMethod(i, &synthetic, &code, returnsNumber(returnType)))
      entry = &synthetic;

    uint32_t optionCount = (flags & MethodInfo::kHasOptional) ? readU30() : 0;
    MethodInfo* m = MethodInfo::create(pool_, int32_t(i), at, flags, entry);
    pool_->addMethod(m);
    pool_->setMethodNameEntry(i, int32_t(nameIndex));
    if (code) m->setCompiledImplementation(reinterpret_cast<const void*>(code));
    if (binder_->hasMethodMark(i)) m->addExtraFlags(MethodInfo::kFromCompiledRecord);

    if (flags & MethodInfo::kHasOptional) {
      if (optionCount == 0 || optionCount > paramCount) corrupt();
      for (uint32_t o = 0; o < optionCount; o++) {
        readU30();
        readU8();
      }
    }
    if (flags & MethodInfo::kHasParamNames)
      for (uint32_t p = 0; p < paramCount; p++) readU30();
  }
}

void AbcParser::parseMetadataInfos() {
  uint32_t count = readU30();
  checkCount(count);
  metadataNames_.reserve(count);
  if (dump_) line("metadata_count=" + num(count));
  for (uint32_t i = 0; i < count; i++) {
    pool_->addMetadataPosition(position_);
    metadataNames_.push_back(readString());
    uint32_t items = readU30();
    std::string text;
    if (dump_) text = "    " + utf8(metadataNames_.back());
    for (uint32_t k = 0; k < items; k++) {
      uint32_t key = readU30();
      uint32_t value = readU30();
      if (!dump_) continue;
      text += k ? ' ' : '(';
      text += num(key);
      text += ',';
      text += num(value);
    }
    if (dump_) line(items ? text + ")" : text);
  }
}

// ---- instances, classes, scripts

void AbcParser::parseInstanceInfos() {
  uint32_t count = readU30();
  classCount_ = count;
  if (count == 0) return;
  checkCount(count);
  instances_.reserve(count);
  if (dump_) line("class_count=" + num(count));
  for (uint32_t i = 0, first = position_; i < count; i++) {
    uint32_t at = position_;
    Multiname qname;
    uint32_t nameIndex = readQName(qname);
    // The first member of an API-versioned set, or the one namespace.
    Namespace* ns = qname.namespaceAt(0);
    if (!ns) fail(kNamespaceError);
    String* name = qname.name();

    uint32_t baseIndex = readTypeName();
    Traits* base = pool_->resolveTypeName(baseIndex, toplevel_);
    if (base) {
      bool forbidden = base->isFinal() || base == core_->builtinTraits(kBuiltinClass) ||
                       (!pool_->isNativeLibrary() && base == core_->builtinTraits(kBuiltinFunction));
      if (forbidden) {
        if (dump_) line(utf8(name) + " can't extend final class " + nameText(baseIndex));
        fail(kFinalBaseError, name);
      }
      if (base->isInterface()) fail(kCannotExtendError, name, Traits::formatName(core_, base));
    }

    uint8_t flags = readU8();
    Namespace* protectedNs = (flags & kInstanceProtectedNs) ? readNamespace() : nullptr;

    uint32_t interfaces = readU30();
    if (interfaces > kMaxInterfaces) corrupt();
    uint32_t interfacesAt = position_;
    for (uint32_t k = 0; k < interfaces; k++) {
      uint32_t index = readTypeName();
      Traits* itf = pool_->findTypeName(index);
      if (!itf || !itf->isInterface()) {
        std::string text = "*";
        if (index) {
          Multiname itfName;
          pool_->parseMultinameAt(index, itfName);
          text.clear();
          itfName.printForMessage(text);
        }
        fail(kCannotImplementError, name, core_->newStringUTF8Cstr(text.c_str()));
      }
    }
    MethodInfo* iinit = readMethod();
    if (dump_)
      line("    " + num(at - first) + ":instance[" + num(i) + "] " + nameText(nameIndex) +
           (baseIndex ? " extends " + nameText(baseIndex) : std::string()) +
           " interface_count=" + num(interfaces) + " iinit_index=" + num(uint32_t(iinit->methodId())));

    uint16_t size = 32, offset = 0;
    const ClassManifestEntry* entry = binder_->classEntry(i);
    if (entry && entry->instanceSize != 0) {
      size = entry->instanceSize;
      offset = entry->instanceSlotStart;
    } else {
      for (Traits* b = base; b; b = b->base())
        if (b->nativeSize() > 32) {
          size = b->nativeSize();
          break;
        }
    }

    bool isInterface = flags & kInstanceInterface;
    Traits* t =
        parseTraits(size, offset, base, ns, name, nullptr, at,
                    isInterface ? kInterfaceTraits : kInstanceTraits, protectedNs, flags & kInstanceFinal);
    if (dump_) {
      uint32_t after = position_;
      position_ = interfacesAt;
      for (uint32_t k = 0; k < interfaces; k++)
        line("        interface[" + num(k) + "]=" + nameText(readU30()));
      position_ = after;
    }
    if (!base && !core_->builtinTraits(kBuiltinObject)) {
      core_->setBuiltinTraits(kBuiltinObject, t);
      t->setBuiltinType(kBuiltinObject);
    }
    t->setFlag(kTraitsDynamic, !(flags & kInstanceSealed));
    if (Traits* bound = iinit->declaringTraits())
      fail(kAlreadyBoundError, iinit->getMethodName(), Traits::formatName(core_, bound));
    iinit->makeMethodOf(t);
    t->setInitMethod(iinit);
    instances_.push_back(t);
    pool_->addNamedTraits(t);
  }
}

void AbcParser::parseClassInfos() {
  for (uint32_t i = 0, first = position_; i < classCount_; i++) {
    uint32_t at = position_;
    Traits* itraits = instances_[i];
    MethodInfo* cinit = readMethod();
    if (dump_) {
      std::string ns;
      printNamespace(ns, itraits->ns());
      line("    " + num(at - first) + ":class[" + num(i) + "] " + ns + "::" + utf8(itraits->name()) +
           " cinit_index=" + num(uint32_t(cinit->methodId())));
    }
    uint16_t size = 48, offset = 48;
    const ClassManifestEntry* entry = binder_->classEntry(i);
    if (entry && entry->classObjectSize != 0) {
      size = entry->classObjectSize;
      offset = entry->classSlotStart;
    }
    String* name = core_->internString(core_->concatStrings(itraits->name(), core_->charString('$')));
    Traits* ct = parseTraits(size, offset, core_->builtinTraits(kBuiltinClass), itraits->ns(), name, nullptr,
                             at, kClassTraits, itraits->protectedNamespace(), false);
    if (entry) {
      ct->setFlag(0xE0, false);
      ct->setFlag(uint16_t((entry->constructFlags & 7) << 5));
      if (entry->restricted & 1) itraits->setFlag(0x80);
      if (entry->abstractFlags) itraits->setFlag(uint16_t(entry->abstractFlags << 8));
      ct->setClassCreateProc(entry->create);
    }
    if (Traits* bound = cinit->declaringTraits())
      fail(kAlreadyBoundError, cinit->getMethodName(), Traits::formatName(core_, bound));
    cinit->makeMethodOf(ct);
    ct->setInitMethod(cinit);
    ct->setInstanceTraits(itraits);
    ct->setFlag(kTraitsDynamic);
    cinit->addFlags(kClassOrScriptInit);
    pool_->addClass(ct);
  }
}

void AbcParser::parseScriptInfos() {
  uint32_t count = readU30();
  if (count == 0) return;
  checkCount(count);
  int32_t api = pool_->apiVersion();
  Namespace* publicNs = api >= 0 && api < kApiVersionCount ? core_->publicNamespaces()->at(uint32_t(api))
                                                           : core_->publicNamespace();
  if (dump_) line("script_count=" + num(count));
  for (uint32_t i = 0, first = position_; i < count; i++) {
    uint32_t at = position_;
    MethodInfo* init = readMethod();
    if (dump_)
      line("    " + num(at - first) + ":script[" + num(i) +
           "] init_index=" + num(uint32_t(init->methodId())));
    if (Traits* bound = init->declaringTraits())
      fail(kAlreadyBoundError, init->getMethodName(), Traits::formatName(core_, bound));
    Traits* t = parseTraits(32, 32, core_->builtinTraits(kBuiltinObject), publicNs,
                            core_->constant(ConstantString::global), init, at, kScriptTraits, nullptr, false);
    t->setFlag(kTraitsDynamic);
    init->makeMethodOf(t);
    t->setInitMethod(init);
    init->addFlags(kClassOrScriptInit);
    pool_->addScript(t);
  }
}

// ---- method bodies

void AbcParser::parseMethodBodies() {
  uint32_t count = readU30();
  if (dump_) line("bodies_count=" + num(count));
  for (uint32_t i = 0, first = position_; i < count; i++) {
    uint32_t at = position_;
    MethodInfo* m = readMethod();
    uint32_t bodyPosition = position_;
    uint32_t figures[4];
    for (uint32_t& f : figures) f = readU30();
    uint32_t codeLength = readU30();
    if (uint64_t(position_) + codeLength >= length_) corrupt();
    position_ += codeLength;
    uint32_t exceptions = readU30();
    if (dump_)
      line("    " + num(at - first) + ":method[" + num(uint32_t(m->methodId())) +
           "] max_stack=" + num(figures[0]) + " local_count=" + num(figures[1]) +
           " init_scope_depth=" + num(figures[2]) + " max_scope_depth=" + num(figures[3]) +
           " code_length=" + num(codeLength) + " exception_count=" + num(exceptions));
    if (exceptions) m->addFlags(kHasExceptions);
    for (uint32_t e = 0; e < exceptions; e++) {
      uint32_t from = readU30();
      uint32_t to = readU30();
      uint32_t target = readU30();
      uint32_t type = readTypeName();
      uint32_t var = readU30();
      if (var && var >= multinameCount_) failIndex(kIndexError, var, multinameCount_);
      if (dump_)
        line("            exception[" + num(e) + "] from=" + num(from) + " to=" + num(to) +
             " target=" + num(target) + " type=" + nameText(type) +
             " name=" + (var ? nameText(var) : std::string("(none)")));
    }
    if (m->flags() & MethodInfo::kHasBody) {
      Traits* declarer = m->declaringTraits();
      if (declarer && declarer->isInterface()) fail(kInterfaceBodyError, m->getMethodName());
      if (m->body() != MethodInfo::kNoPosition) fail(kDuplicateBodyError, m->getMethodName());
      m->setBodyPosition(bodyPosition);
    }
    uint32_t traitsAt = position_;
    uint32_t traitCount = readU30();
    if (traitCount > 0 || (m->flags() & MethodInfo::kNeedActivation)) {
      position_ = traitsAt;
      Traits* activation = parseTraits(32, 32, nullptr, nullptr, nullptr, nullptr, traitsAt,
                                       kActivationTraits, nullptr, false);
      m->setActivationTraits(activation);
    }
  }
}

// ---- trait lists

Traits* AbcParser::parseTraits(uint16_t size, uint16_t offset, Traits* base, Namespace* ns, String* name,
                               MethodInfo* script, uint32_t position, uint8_t kind, Namespace* protectedNs,
                               bool isFinal) {
  uint32_t count = readU30();
  checkCount(count);
  if (base && kind == kInterfaceTraits) fail(kCannotExtendError, name, Traits::formatName(core_, base));

  Traits* t = Traits::create(pool_, base, size, offset, position, TraitsPosKind(kind));
  t->setNames(ns, name);
  t->setProtectedNamespace(protectedNs);
  std::vector<MethodInfo*> bound;
  bound.reserve(count < 128 ? count : 128);
  if (dump_) line("        trait_count=" + num(count));

  for (uint32_t i = 0; i < count; i++) {
    Multiname qname;
    uint32_t nameIndex = readQName(qname);
    NamespaceSet* set;
    if (qname.hasNamespaceSet() && qname.namespaceCount() >= 2) {
      set = qname.namespaceSet();
    } else {
      Namespace* only = qname.namespaceAt(0);
      if (!only) fail(kNamespaceError);
      set = script ? NamespaceSet::create(core_->gc(), only) : nullptr;
    }
    uint8_t kindByte = readU8();
    uint8_t traitKind = kindByte & 0x0F;
    if (traitKind == kTraitFunction || traitKind > kTraitConst)
      fail(kTraitKindError, core_->uintToString(traitKind));

    MethodInfo* method = nullptr;
    uint32_t classIndex = 0;
    std::string text;
    if (dump_)
      text = std::string("            ") + kTraitKindNames[traitKind] + " name=" + nameText(nameIndex);
    switch (traitKind) {
      case kTraitSlot:
      case kTraitConst: {
        uint32_t slot = readU30();
        uint32_t type = readTypeName();
        uint32_t value = readU30();
        if (value) readU8();
        if (dump_)
          line(text + " slot_id=" + num(slot) + " value_index=" + num(value) + " type=" + nameText(type));
        break;
      }
      case kTraitClass: {
        uint32_t slot = readU30();
        classIndex = readU30();
        if (dump_) {
          Traits* ct = pool_->getClassTraits(classIndex);
          line(text + " slot_id=" + num(slot) + " type=" + (ct ? ct->dumpText() : std::string("?")));
        }
        break;
      }
      default: {
        uint32_t disp = readU30();
        method = readMethod();
        if (dump_)
          line(text + " disp_id=" + num(disp) +
               " (ignored) method_index=" + num(uint32_t(method->methodId())) +
               " attr=" + ((kindByte & kTraitAttrFinal) ? "final" : "virtual") +
               ((kindByte & kTraitAttrOverride) ? "|override" : ""));
        break;
      }
    }

    uint32_t metadataAt = Traits::kNoPosition;
    uint32_t policy = Traits::kNoPosition;
    bool needsDxns = false;
    if (kindByte & kTraitAttrMetadata) {
      metadataAt = position_;
      uint32_t n = readU30();
      for (uint32_t k = 0; k < n; k++) {
        uint32_t index = readU30();
        if (index >= pool_->metadataCount()) corrupt();
        String* mdName = metadataNames_[index];
        if (dump_) line("            [" + utf8(mdName) + "]");
        if (mdName == execPolicyName_) policy = pool_->metadataPosition(index);
        if (mdName == core_->constant(ConstantString::NeedsDxns)) needsDxns = true;
      }
    }

    if (method) {
      // Trace names of trait-bound methods come from the trait's name.
      pool_->setMethodNameEntry(uint32_t(method->methodId()), -int32_t(nameIndex));
      bound.push_back(method);
      if (traitKind == kTraitGetter) method->addFlags(MethodInfo::kIsGetter);
      if (traitKind == kTraitSetter) method->addFlags(MethodInfo::kIsSetter);
      if ((kindByte & kTraitAttrFinal) || isFinal) method->addFlags(MethodInfo::kFinal);
      if (kindByte & kTraitAttrOverride) method->addFlags(MethodInfo::kOverride);
      if (needsDxns) method->addFlags(kNeedsDxns);
      if (policy != Traits::kNoPosition) parseExecPolicy(policy, method);
      if (script) addScriptDefinition(set, qname.name(), script);
    } else {
      if (script) addScriptDefinition(set, qname.name(), script);
      if (traitKind == kTraitClass) {
        if (classIndex >= classCount_) failIndex(kClassIndexError, classIndex, classCount_);
        Traits* ct = pool_->getClassTraits(classIndex);
        if (!ct) fail(kClassUndefinedError, core_->uintToString(classIndex));
        if (script) addScriptClassDefinition(set, qname.name(), ct->instanceTraits());
        if (metadataAt != Traits::kNoPosition) {
          if (script)
            ct->instanceTraits()->setMetadataPosition(metadataAt);
          else
            ct->setMetadataPosition(metadataAt);
        }
      }
    }
  }

  if (isFinal) t->setFlag(kTraitsFinal);
  for (MethodInfo* m : bound)
    if (!m->makeMethodOf(t)) corrupt();
  return t;
}

void AbcParser::parseExecPolicy(uint32_t metadataPosition, MethodInfo* method) {
  uint32_t saved = position_;
  position_ = metadataPosition;
  readU30();
  uint32_t items = readU30();
  uint32_t threshold = 0;
  bool found = false;
  for (uint32_t k = 0; k < items; k++) {
    uint32_t key = readU30();
    uint32_t value = readU30();
    if (key >= stringCount_ || value >= stringCount_) corrupt();
    if (pool_->getString(key) != osrName_) continue;
    String* text = pool_->getString(value);
    if (text != lastPolicyText_ || !lastPolicyText_) {
      if (!canonicalIndex(text, &lastPolicyValue_)) corrupt();
      lastPolicyText_ = text;
    }
    threshold = lastPolicyValue_;
    found = true;
  }
  position_ = saved;
  if (!found || !core_->options().osrEnabled || method->isNative()) return;
  if (core_->isVerboseFor(kVerboseExecPolicy, nullptr)) {
    StringUtf8Buffer name(method->getMethodName());
    std::string line = "execpolicy OSR=" + std::to_string(threshold) + " (" +
                       std::to_string(method->methodId()) + ") " +
                       std::string(name.c_str(), size_t(name.length())) + "\n";
    consoleWrite(line.c_str());
  }
  method->setOsrThreshold(threshold);
  if (threshold)
    method->addExtraFlags(MethodInfo::kOsrEnabled);
  else
    method->clearExtraFlags(MethodInfo::kOsrEnabled);
}

// ---- script definitions

// A non-private name is re-issued for the smallest API version its namespace set admits.
Namespace* AbcParser::scriptNamespace(NamespaceSet* set) {
  Namespace* ns = set->at(0);
  if (ns->prefix() < 4) return ns;
  int32_t version = kApiVersionMax;
  for (uint32_t i = 0; i < set->count(); i++) {
    int32_t v = effectiveApiVersion(set->at(i)->apiVersion(), core_->apiSeries());
    if (v < version) version = v;
  }
  return core_->internNamespace(core_->newNamespaceForVersion(ns->uri(), ns->kind(), version));
}

void AbcParser::addScriptDefinition(NamespaceSet* set, String* name, MethodInfo* script) {
  if (!domain_) return;
  domain_->addNamedScript(pool_, scriptNamespace(set), name, script);
}

void AbcParser::addScriptClassDefinition(NamespaceSet* set, String* name, Traits* instanceTraits) {
  if (!domain_) return;
  domain_->addDomainTraits(pool_, scriptNamespace(set), name, instanceTraits);
}

void DomainDefinitions::addNamedScript(PoolObject* pool, Namespace* ns, String* name,
                                       MethodInfo* scriptInit) {
  DomainLookup::of(pool->core())->addNamedScript(pool, name, ns, scriptInit);
}

void DomainDefinitions::addDomainTraits(PoolObject* pool, Namespace* ns, String* name,
                                        Traits* instanceTraits) {
  DomainLookup::of(pool->core())->addDomainTraits(pool, name, ns, instanceTraits);
}

}  // namespace korvex
