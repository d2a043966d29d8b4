// Construction and teardown of the VM core, its presweep work, the verbose switches, the bytecode integer
// reader and the regular-expression cache. String creation and interning are avm_core_strings.cpp; the atom
// conversions atom_conversions.cpp.
#include "vm/core/avm_core.h"

#include <cstdio>
#include <cstring>

#include "vm/core/api_versions.h"
#include "vm/core/bounded_cache.h"
#include "vm/core/inline_hashtable.h"
#include "vm/core/platform_services.h"
#include "vm/core/pool_records.h"
#include "vm/core/random_pool.h"
#include "vm/core/sampler.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/gc/page_heap.h"
#include "vm/lib/vm_string.h"

namespace korvex {

AvmCore::AvmCore(QZgc::GC* gc, int32_t apiSeries)
    : GCRoot(gc, this, sizeof(AvmCore)),
      gc_(gc),
      apiSeries_(apiSeries),
      apiSeriesBit_(1 << apiSeries),
      callback_(gc, this) {
  // Every guarded list and buffer the core makes checks its length against these cookies: they are drawn
  // before the first one exists.
  initRandomCookies();
  packageNames_ = HeapHashtable::create(gc, 2);
  bindingsCache_ = BoundedCache::create(gc, 32);
  metadataCache_ = BoundedCache::create(gc, 1);
  signatureCache_ = BoundedCache::create(gc, 32);
  emptySupertypes_ = Traits::allocSupertypeList(gc, 0);
  gc->setClient(this);
  String::reapDirectly(gc);
  strings_.init(StringInternTable::kInitialCapacity);
  namespaces_.init(NamespaceInternTable::kInitialCapacity);

  // Constants first, in field order: the empty string among them makes creation hand out shared strings
  // from then on. "<anonymous>" is a static string outside the table.
  for (int i = 0; i < kConstantStringCount; i++) {
    ConstantString c = static_cast<ConstantString>(i);
    String* s = isInternedConstant(c) ? internConstantString(kConstantStringTexts[i])
                                      : newConstantStringLatin1(kConstantStringTexts[i]);
    hold(s);
    constants_[i] = s;
  }
  double nan;
  std::memcpy(&nan, &kNaNBits, sizeof nan);
  nanAtom_ = boxDouble(gc, nan);

  for (uint32_t c = 0; c < 128; c++) {
    char text = static_cast<char>(c);
    String* s = internStringLatin1(&text, 1);
    hold(s);
    charStrings_[c] = s;
  }
  execPolicy_ = internConstantString("ExecPolicy");
  hold(execPolicy_);
  osr_ = internConstantString("OSR");
  hold(osr_);
  for (int i = 0; i < kWorkerStateCount; i++) {
    workerStates_[i] = internConstantString(kWorkerStateTexts[i]);
    hold(workerStates_[i]);
  }
  falseTrue_[0] = constant(ConstantString::false_);
  falseTrue_[1] = constant(ConstantString::true_);
  hold(falseTrue_[0]);
  hold(falseTrue_[1]);

  publicNamespace_ = internNamespace(newNamespaceForVersion(emptyString(), kPublicNamespace, 0));
  publicNamespace_->incrementRef();
  packageNames_->add(emptyString()->toAtom(), kTrueAtom);

  publicNamespaces_ = NamespaceSet::create(gc, kApiVersionCount);
  for (int32_t v = 0; v < kApiVersionCount; v++)
    publicNamespaces_->set(static_cast<uint32_t>(v),
                           internNamespace(newNamespaceForVersion(emptyString(), kPublicNamespace, v)));
}

AvmCore::~AvmCore() {
  advanceBindingEpoch();
  gc_->setClient(nullptr);
  releasePoolRecords(this);
  strings_.destroy();
  namespaces_.destroy();
  publicNamespaces_ = nullptr;
  for (int i = 127; i >= 0; i--) release(charStrings_[i]);
  release(osr_);
  release(execPolicy_);
  for (int i = kWorkerStateCount - 1; i >= 0; i--) release(workerStates_[i]);
  nanAtom_ = kUndefinedAtom;
  for (int i = kConstantStringCount - 1; i >= 0; i--) release(constants_[i]);
  if (publicNamespace_) publicNamespace_->decrementRef();
  publicNamespace_ = nullptr;
  release(falseTrue_[1]);
  release(falseTrue_[0]);
  for (RegexCacheEntry& e : regex_) clearRegexEntry(e);
  packageNames_ = nullptr;
  bindingsCache_ = nullptr;
  metadataCache_ = nullptr;
  signatureCache_ = nullptr;
  emptySupertypes_ = nullptr;
}

void AvmCore::setCacheSizes(uint16_t bindings, uint16_t metadata, uint16_t signatures) {
  if (options_.verboseFlags & kVerboseTraits) {
    char line[96];
    std::snprintf(line, sizeof line, "setCacheSize: bindings %u metadata %u\n", unsigned(bindings),
                  unsigned(metadata));
    consoleWrite(line);
  }
  bindingsCache_->setLimit(bindings);
  metadataCache_->setLimit(metadata);
  signatureCache_->setLimit(signatures);
}

AvmCore* AvmCore::currentCore() {
  QZgc::GC* gc = QZgc::GC::current();
  return gc ? fromGC(gc) : nullptr;
}

void AvmCore::hold(String* s) {
  if (s) s->incrementRef();
}

void AvmCore::release(String*& s) {
  if (s) s->decrementRef();
  s = nullptr;
}

int32_t AvmCore::languageIndex() {
  if (languageIndex_ < 0) languageIndex_ = 0;
  return languageIndex_;
}

Toplevel* AvmCore::createToplevel(PoolEnv*) {
  return Toplevel::create(this);
}

void AvmCore::presweep() {
  dropDeadPoolRecords(this);
  strings_.presweep();
  namespaces_.presweep();
  for (RegexCacheEntry& e : regex_) clearRegexEntry(e);
  regexLookups_ = regexSingleUseEvictions_ = regexEvictedUses_ = 0;
  regexDisabled_ = 0;
  if (sampler) sampler->presweep();
}

void AvmCore::postsweep() {
  if (sampler) sampler->postsweep();
}

// ---- verbose switches

uint32_t AvmCore::parseVerboseFlags(const char* text, const char** bad, size_t* badLength) {
  struct Name {
    const char* name;
    uint32_t bit;
  };
  static const Name kNames[] = {{"parse", kVerboseParse},
                                {"verify", kVerboseVerify},
                                {"interp", kVerboseInterp},
                                {"traits", kVerboseTraits},
                                {"builtins", kVerboseBuiltins},
                                {"execpolicy", kVerboseExecPolicy},
                                {"memstats", 0},
                                {"sweep", 0},
                                {"occupancy", 0}};
  if (bad) *bad = nullptr;
  if (badLength) *badLength = 0;
  uint32_t flags = 0;
  if (!text) return 0;
  // Bytes are compared signed: anything below 0x20 or above 0x7F ends a token and the whole text.
  auto ends = [](char c) { return static_cast<signed char>(c) < 0x20; };
  const char* p = text;
  for (;;) {
    const char* start = p;
    while (*p != ',' && !ends(*p)) p++;
    size_t n = static_cast<size_t>(p - start);
    if (n) {
      bool known = false;
      for (const Name& name : kNames) {
        size_t len = std::strlen(name.name);
        if (n >= len && std::memcmp(start, name.name, len) == 0) {
          flags |= name.bit;
          known = true;
          if (name.bit == 0 && std::strcmp(name.name, "memstats") == 0 && QZgc::GCHeap::instance())
            QZgc::GCHeap::instance()->config().gcStats = true;
          break;
        }
      }
      if (!known) {
        if (bad) *bad = start;
        if (badLength) *badLength = n;
      }
    }
    if (*p != ',') break;
    p++;
  }
  return flags;
}

bool AvmCore::isVerboseFor(uint32_t flags, const void* subject) const {
  bool answer = (options_.verboseFlags & flags) != 0;
  if (!subject || !answer) return answer;
  // Verbose-only rules name methods; until methods exist every subject is included.
  return true;
}

uint32_t AvmCore::readU32(const uint8_t*& p) {
  uint32_t v = p[0];
  if (!(v & 0x80)) {
    p += 1;
    return v;
  }
  v = (v & 0x7F) | uint32_t{p[1]} << 7;
  if (!(v & 0x4000)) {
    p += 2;
    return v;
  }
  v = (v & 0x3FFF) | uint32_t{p[2]} << 14;
  if (!(v & 0x200000)) {
    p += 3;
    return v;
  }
  v = (v & 0x1FFFFF) | uint32_t{p[3]} << 21;
  if (!(v & 0x10000000)) {
    p += 4;
    return v;
  }
  v = (v & 0x0FFFFFFF) | uint32_t{p[4]} << 28;
  p += 5;
  return v;
}

// ---- regular-expression cache

void AvmCore::clearRegexEntry(RegexCacheEntry& e) {
  release(e.pattern);
  release(e.options);
  if (e.expression) e.expression->decrementRef();
  uint64_t stamp = e.stamp;
  e = RegexCacheEntry();
  e.stamp = stamp;
}

AvmCore::RegexCacheEntry* AvmCore::regexCacheLookup(String* pattern, String* options, bool* hit) {
  *hit = false;
  if (regexDisabled_) return &regex_[0];
  RegexCacheEntry* entry = nullptr;
  for (RegexCacheEntry& e : regex_) {
    if (e.pattern == pattern && e.options == options && e.pattern) {
      entry = &e;
      *hit = true;
      break;
    }
  }
  if (!entry) {
    entry = &regex_[0];
    for (RegexCacheEntry& e : regex_)
      if (e.stamp < entry->stamp) entry = &e;
    if (entry->uses == 1) {
      regexSingleUseEvictions_++;
    } else if (entry->uses > 1) {
      regexEvictedUses_ += static_cast<uint64_t>(entry->uses - 1);
    }
    // Patterns that are almost never reused make the cache pure overhead: it turns itself off until the
    // next presweep.
    if (regexLookups_ > kRegexLookupsBeforeVerdict && regexEvictedUses_ * 10 < regexSingleUseEvictions_)
      regexDisabled_ = 1;
    clearRegexEntry(*entry);
  }
  regexLookups_++;
  entry->stamp = regexLookups_;
  entry->uses++;
  return entry;
}

bool AvmCore::regexCacheHit(String* pattern, String* options) const {
  if (regexDisabled_) return false;
  for (const RegexCacheEntry& e : regex_)
    if (e.pattern && e.pattern == pattern && e.options == options) return true;
  return false;
}

void AvmCore::regexCacheFill(RegexCacheEntry* entry, String* pattern, String* options,
                             QZgc::RCObject* expression) {
  if (regexDisabled_) return;
  hold(pattern);
  hold(options);
  if (expression) expression->incrementRef();
  entry->pattern = pattern;
  entry->options = options;
  entry->expression = expression;
}

}  // namespace korvex
