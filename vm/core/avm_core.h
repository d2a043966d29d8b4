// AvmCore: the VM's core object, one per script world. It is a root of its collector (the whole object is
// scanned, so every word it holds keeps its target alive) and the collector's client, so code that knows
// the collector finds the core. It owns what the VM shares: the constant strings and the one-character
// strings, the string intern table, the package-name table, the verbose switches and execution options, the
// interrupt word and the regular-expression cache; and it offers the atom conversions of the language.
// The host (the player) derives from it and supplies its pure virtual operations.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "vm/core/atom.h"
#include "vm/core/compatibility_flags.h"
#include "vm/core/constant_strings.h"
#include "vm/core/namespace.h"
#include "vm/core/namespace_intern_table.h"
#include "vm/core/string_intern_table.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_callback.h"
#include "vm/gc/gc_root.h"

class Telemetry;

namespace korvex {

class String;
class HeapHashtable;
class Debugger;
class CallStackNode;
class Exception;
class ExceptionFrame;
class MethodFrame;
class MethodEnv;
class MethodInfo;
class Sampler;
class StackTrace;
class Toplevel;
class Traits;
class BoundedCache;
class ExecutionHooks;
struct BuiltinLibrary;
class CodeContext;
class CodeContextFactory;
class Domain;
class DomainEnv;
class PoolEnv;
class PoolObject;
class PoolRecord;
class WorkerIsolate;

// What samples the script stack for telemetry: the core calls `sample` on its own thread at a safe point
// while its sample due flag is set; the sampler clears the flag.
class TelemetryStackSampler {
 public:
  virtual void sample() = 0;

 protected:
  ~TelemetryStackSampler() = default;
};

// Verbose categories of the core.
enum VerboseFlag : uint32_t {
  kVerboseParse = 0x40000000,
  kVerboseVerify = 0x20000000,
  kVerboseInterp = 0x10000000,
  kVerboseTraits = 0x04000000,
  kVerboseBuiltins = 0x80000000,
  kVerboseExecPolicy = 0x02000000,
};

// The execution options the host writes from its configuration.
struct ExecutionOptions {
  uint32_t verboseFlags = 0;
  const char* verboseOnly = nullptr;
  uint8_t reserved1 = 1;
  uint8_t reserved2 = 1;
  int32_t executionMode = 0;
  uint32_t osrThreshold = 0;
  uint8_t osrEnabled = 1;
  int32_t reserved3 = 0;
  uintptr_t reserved4 = 0;
  uint8_t reserved5 = 0;
  uint8_t eagerVerify = 0;
  uint8_t verifyOnly = 0;
  // A verification trace leaves out the type-check pass (its header stays) and shows the verify pass.
  uint8_t quietVerify = 0;
};

// Interrupt reasons (other threads store them; the script thread reads them at its polls).
enum InterruptReason : int32_t { kNoInterrupt = 0, kScriptTimeout = 1, kTermination = 2, kSafepoint = 3 };

class AvmCore : public QZgc::GCRoot, public QZgc::GCClient {
 public:
  AvmCore(QZgc::GC* gc, int32_t apiSeries);
  ~AvmCore() override;

  QZgc::GC* gc() const { return gc_; }
  // The core of a collector, null when no core registered with it.
  static AvmCore* fromGC(QZgc::GC* gc) {
    return static_cast<AvmCore*>(static_cast<QZgc::GCClient*>(gc->client()));
  }
  // The core of the collector that is current on the calling thread.
  static AvmCore* currentCore();

  // ---- virtual operations the host fills
  virtual void enterOutermostTry() {}
  virtual uintptr_t stackBoundary() { return 0; }
  virtual void setStackBoundary(uintptr_t) {}
  virtual void afterCatch(int32_t catchKind) {}
  virtual void presweep();
  virtual void postsweep();
  virtual int32_t defaultApiVersion() = 0;
  virtual void interrupt() = 0;
  virtual void stackOverflow() = 0;
  virtual int32_t languageIndex();
  virtual int32_t isolateId() { return 0; }
  // The worker isolate whose code this core runs (bound and counted by its aggregate); null for a core
  // outside every aggregate.
  WorkerIsolate* workerIsolate() const { return isolate_; }
  void setWorkerIsolate(WorkerIsolate* isolate) { isolate_ = isolate; }

  // ---- error texts (avm_core_errors.cpp)
  // "Error #<id>", followed by ": " and the id's message when a debugger is attached and the id is known.
  virtual String* getErrorMessage(int32_t id);
  // getErrorMessage with "%1".."%3" replaced by the arguments (each may be null).
  String* formatErrorMessage(int32_t id, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr);
  // In the verify-only mode a VerifyError ends the process: "VERIFY FAILED: " and the formatted message
  // go to the console and the exit status is 1. Otherwise nothing happens.
  void exitIfVerifyOnly(int32_t id, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr);
  // The script value of an error of the given class (ErrorKind of exceptions.h) with its text and
  // id; until the script error classes exist (the toplevel overrides this) the value is the text itself.
  virtual Atom createErrorObject(int32_t errorClass, String* message, int32_t id);
  // Formats the message and throws the error object.
  [[noreturn]] void throwErrorOfClass(int32_t errorClass, int32_t id, String* a1 = nullptr,
                                      String* a2 = nullptr, String* a3 = nullptr);
  Debugger* debugger() const { return debugger_; }
  void setDebugger(Debugger* d) { debugger_ = d; }

  // ---- the builtin library and the pools (vm/exec/builtin_bootstrap.cpp)
  // Set-up right after construction: the execution manager, the debugger and its companion, the builtin
  // domain, the default compatibility record, and the builtin library's pool (every method flagged
  // builtin). The library's tables come from the library's own code (the script library links them).
  void setupBuiltins(const BuiltinLibrary& library, uint32_t options);
  // The first toplevel over the builtin library: the Object and Class bootstrap, the script environments
  // and, unless verification defers or skips them, the builtin initialisers. factory may be null (no code
  // context).
  Toplevel* initToplevel(CodeContextFactory* factory);
  // Loads the dependent compiled libraries of every live pool that came from a compiled-code record.
  void loadDependentLibraries(Toplevel* toplevel, DomainEnv* domainEnv, CodeContext* codeContext);
  // Factories of the set-up (the execution manager's is createExecutionManager below); the base makes no
  // debugger or companion.
  virtual Debugger* createDebugger(uint32_t options) { return nullptr; }
  virtual void* createDebuggerCompanion() { return nullptr; }
  // The toplevel of a pool environment's scripts (the base: a plain Toplevel).
  virtual Toplevel* createToplevel(PoolEnv* poolEnv);
  PoolObject* builtinPool() const { return builtinPool_; }
  Domain* builtinDomain() const { return builtinDomain_; }
  const CompatibilityFlags& defaultCompatibility() const { return compatibility_; }
  void* debuggerCompanion() const { return debuggerCompanion_; }
  // The pools this core parsed, newest first (vm/core/pool_records.h).
  PoolRecord* poolRecords = nullptr;

  // ---- strings held by the core
  String* constant(ConstantString s) const { return constants_[static_cast<int>(s)]; }
  // Null until construction made it; string creation hands these out once it exists.
  String* emptyString() const { return constants_[static_cast<int>(ConstantString::empty)]; }
  // The shared string of a code unit below 128 (null before construction made them).
  String* charString(uint32_t unit) const { return unit < 128 ? charStrings_[unit] : nullptr; }
  String* booleanString(bool b) const { return falseTrue_[b]; }
  String* workerStateName(int32_t state) const { return workerStates_[state]; }
  Atom nanAtom() const { return nanAtom_; }

  // ---- string creation (not interned)
  String* newStringLatin1(const char* chars, int32_t length = -1, int32_t width = 0, bool isStatic = false);
  String* newConstantStringLatin1(const char* text);
  String* newStringUTF8(const uint8_t* bytes, int32_t length, bool strict = false);
  String* newStringUTF8Cstr(const char* text);
  String* newStringUTF16(const char16_t* units, int32_t length);
  // Units in the other byte order unless nativeOrder.
  String* newStringUTF16Swapped(const char16_t* units, int32_t length, bool nativeOrder);
  String* intToString(int32_t v);
  String* uintToString(uint32_t v);
  String* doubleToString(double d);
  String* concatStrings(String* a, String* b);

  // ---- interning
  String* internString(String* s);
  String* internStringLatin1(const char* chars, int32_t length = -1);
  String* internStringUTF16(const char16_t* units, int32_t length = -1);
  String* internStringUTF8(const uint8_t* bytes, int32_t length, bool strict = false);
  String* internSubstring(String* s, int32_t start, int32_t end);
  String* internConstantString(const char* text);
  String* internInt(int32_t v);
  String* internUint(uint32_t v);
  String* internDouble(double d);
  bool findInternedUint(uint32_t v, String** out);
  String* findInternedUTF8(const uint8_t* bytes, int32_t length);
  // When the last unit of s is a version mark: s loses it (the empty string when nothing remains) and
  // version receives it.
  bool stripVersionMark(String** s, int32_t* version);
  void registerPackageNames(const char* const* names);
  bool isPackageName(Atom name);
  const StringInternTable& stringTable() const { return strings_; }

  // ---- namespaces
  Namespace* internNamespace(Namespace* ns) { return namespaces_.intern(ns); }
  Namespace* findNamespace(uintptr_t uriWord, int32_t apiVersion) {
    return namespaces_.find(uriWord, apiVersion);
  }
  // A new namespace (not interned) whose API version is the effective version of v in the core's series.
  Namespace* newNamespaceForVersion(String* uri, NamespaceKind kind, int32_t v);
  // API 78 for the public kind, else 0.
  Namespace* newPublicNamespace(String* uri, NamespaceKind kind);
  // From a namespace (its prefix and uri), a QName with a uri (that uri, no prefix) or any other value (its
  // interned text as uri).
  Namespace* newNamespace(Atom value, NamespaceKind kind);
  // From a prefix and a uri (a QName with a uri gives that uri, any other value its interned text). An empty
  // uri takes the empty prefix, and is refused (null) with a prefix whose text is not empty; a non-empty uri
  // keeps an undefined prefix undefined, keeps the core's empty string and prefixes that are XML names
  // (interned), and gives every other prefix undefined.
  Namespace* newNamespaceWithPrefix(Atom prefix, Atom uri, NamespaceKind kind);
  // The API version of the running code: the host's default until script frames exist.
  int32_t currentApiVersion() { return defaultApiVersion(); }
  bool isNamespaceVisible(const Namespace* ns) { return currentApiVersion() >= ns->apiVersion(); }
  // The same package namespace for another API version (other namespaces are returned unchanged).
  Namespace* versionedNamespace(Namespace* ns, int32_t v);
  Namespace* publicNamespace() const { return publicNamespace_; }
  // Entry i: the public namespace that code of API version i sees.
  NamespaceSet* publicNamespaces() const { return publicNamespaces_; }
  Namespace* findPublicNamespace() {
    return publicNamespaces_->at(static_cast<uint32_t>(currentApiVersion()));
  }
  const NamespaceInternTable& namespaceTable() const { return namespaces_; }

  // ---- the object model's shared records (traits.h, method_info.h)
  static constexpr int32_t kBuiltinTraitsCount = 27;
  // The builtin library's traits by builtin type number; null until the builtin classes are set up.
  Traits* builtinTraits(int32_t type) const {
    return type >= 0 && type < kBuiltinTraitsCount ? builtinTraits_[type] : nullptr;
  }
  void setBuiltinTraits(int32_t type, Traits* traits) { builtinTraits_[type] = traits; }
  // The builtin library's class traits the core keeps by name (BuiltinClassTraits of builtin_classes.h).
  static constexpr int32_t kBuiltinClassTraitsCount = 9;
  Traits* builtinClassTraits(int32_t i) const {
    return i >= 0 && i < kBuiltinClassTraitsCount ? builtinClassTraits_[i] : nullptr;
  }
  void setBuiltinClassTraits(int32_t i, Traits* traits) { builtinClassTraits_[i] = traits; }
  // The bounded caches that keep recently built bindings, metadata and method signatures alive.
  BoundedCache* bindingsCache() const { return bindingsCache_; }
  BoundedCache* metadataCache() const { return metadataCache_; }
  BoundedCache* signatureCache() const { return signatureCache_; }
  // New limits for the three caches (each is flushed).
  void setCacheSizes(uint16_t bindings, uint16_t metadata, uint16_t signatures);
  // The shared empty extra-supertype list (a single terminating null).
  Traits** emptySupertypeList() const { return emptySupertypes_; }
  // The execution manager; null until one is installed (nothing is told then).
  ExecutionHooks* execution = nullptr;
  // Makes the core's execution manager and installs it as execution (the builtin bootstrap calls it); a
  // core has one, so a later call answers the installed one. Defined with the manager, in vm/exec.
  ExecutionHooks* createExecutionManager();
  // The telemetry object metrics are reported to; null while telemetry is off.
  Telemetry* telemetry = nullptr;
  // The holder of the weak list of domain environments (domain_env.h), kept alive by the core's scan.
  QZgc::GCObject* domainEnvList = nullptr;
  // The definition lookup (definition_lookup.h, DomainLookup::of), likewise.
  QZgc::GCObject* domainLookup = nullptr;

  // ---- atoms and conversions
  static constexpr Atom intToAtom(int32_t v) { return korvex::intToAtom(v); }
  static constexpr Atom uintToAtom(uint32_t v) { return korvex::uintToAtom(v); }
  Atom doubleToAtom(double d) { return korvex::doubleToAtom(gc_, d); }
  static double toNumber(Atom a);
  Atom numberAtom(Atom a);
  static int32_t toInt32(Atom a);
  static uint32_t toUint32(Atom a) { return static_cast<uint32_t>(toInt32(a)); }
  static int32_t doubleToInt32(double d) { return korvex::doubleToInt32(d); }
  static bool toBoolean(Atom a);
  static Atom booleanAtom(Atom a) { return korvex::booleanAtom(toBoolean(a)); }
  static Atom toPrimitive(Atom a);
  // The type test: t null (any) accepts everything; primitives by their kind's builtin types and, for
  // numbers, by range for int and uint; objects by the subtype test of their traits.
  static bool istype(Atom a, Traits* t);
  String* atomToString(Atom a);
  String* atomToStringOrNull(Atom a) { return isNullOrUndefined(a) ? nullptr : atomToString(a); }
  String* internAtom(Atom a);
  String* internStringAtom(Atom a);
  String* typeOf(Atom a);
  Atom equals(Atom a, Atom b);
  static Atom stricteq(Atom a, Atom b);
  static Atom compare(Atom a, Atom b);
  Atom incrementAtom(Atom a, int32_t delta);
  static Atom incrementInt(Atom a, int32_t delta);
  static void atomWriteBarrier(QZgc::GC* gc, const void* container, Atom* slot, Atom value) {
    QZgc::atomWriteBarrier(gc, container, slot, value);
  }
  static void initAtomSlot(QZgc::GC* gc, const void* container, Atom* slot, Atom value) {
    QZgc::atomWriteBarrierEmptySlot(gc, container, slot, value);
  }
  static void releaseAtoms(Atom* atoms, int32_t count);

  // ---- XML text of atoms (xml_text.cpp)
  // ToXMLString: "null", "undefined", an XML value's own text, the escaped element text of other objects,
  // strings and namespaces, the plain text of booleans and numbers.
  String* toXMLString(Atom a);
  // Element text: "&", "<", ">" and the control characters other than tab and line feed escaped; with trim,
  // leading and trailing XML whitespace dropped.
  String* escapeElementValue(String* s, bool trim);
  // Attribute text: "&", "<", the double quote and every control character escaped.
  String* escapeAttributeValue(Atom a);
  // Whether the value's text is an XML name without a prefix (XML 1.0 letters, digits, combining
  // characters and extenders; no colon).
  bool isXMLName(Atom a);
  static void releaseAtomsToNull(Atom* atoms, int32_t count);

  // ---- options, verbose switches, interrupts
  ExecutionOptions& options() { return options_; }
  // Parses a comma-separated list of verbose categories; an unrecognised token (the last) goes to bad.
  static uint32_t parseVerboseFlags(const char* text, const char** bad, size_t* badLength);
  bool isVerboseFor(uint32_t flags, const void* subject) const;
  // Any thread. While a safepoint request is pending the new reason waits as the deferred one.
  void raiseInterrupt(InterruptReason reason);
  int32_t interruptReason() const { return interrupt_.load(std::memory_order_acquire); }
  int32_t deferredInterrupt() const { return deferredInterrupt_.load(std::memory_order_acquire); }
  // Leaves the deferred reason alone.
  void clearInterrupt() { interrupt_.store(kNoInterrupt, std::memory_order_release); }
  void setSampleDue() { sampleDue_.store(1, std::memory_order_release); }
  void clearSampleDue() { sampleDue_.store(0, std::memory_order_release); }
  bool sampleDue() const { return sampleDue_.load(std::memory_order_acquire) != 0; }
  // Stores the telemetry sampler (null detaches it) and clears the due flag; while one is attached and no
  // VM sampler owns the collector's allocation check, allocations watch the due flag too.
  void attachTelemetrySampler(TelemetryStackSampler* sampler);
  TelemetryStackSampler* telemetrySampler() const { return telemetrySampler_; }
  int32_t apiSeries() const { return apiSeries_; }
  int32_t randomDelayMicros() const { return randomDelayMicros_; }
  void setRandomDelayMicros(int32_t micros) { randomDelayMicros_ = micros; }
  // The bound (microseconds; 0: none) of the random busy wait around the clock reads a script observes
  // (getTimer, a Date of the current time). A host whose setting depends on its content answers it itself.
  virtual int32_t clockJitterMicros() { return clockJitterMicros_; }
  void setClockJitterMicros(int32_t micros) { clockJitterMicros_ = micros; }

  // ---- exceptions, interrupts, stack checks (avm_core_exceptions.cpp)
  // Per-thread execution state; the frames and the throw path keep it consistent at every call that can
  // throw.
  MethodFrame* currentMethodFrame = nullptr;
  CallStackNode* callStack = nullptr;
  ExceptionFrame* exceptionFrame = nullptr;
  Exception* exceptionAddr = nullptr;  // the latest thrown record (kept alive by the core's scan)
  Sampler* sampler = nullptr;
  uint8_t reportCaughtExceptions = 0;  // 0: the debugger hears of uncaught exceptions only
  // Set: values given to E4X child insertion and replace are taken as they are, never converted to XML.
  uint8_t legacyValues = 0;

  // Offers the exception to an attached debugger and reports it to telemetry (".as.exception"), then
  // throws it.
  [[noreturn]] void throwException(Exception* e);
  [[noreturn]] void throwAtom(Atom a);
  StackTrace* newStackTrace();
  bool willExceptionBeCaught(Exception* e);
  // Whether the script frame of node has a handler for e (catch kind 4): a compiled frame with a position
  // record counts as catching; a bytecode frame catches when its method's handler table has a handler for
  // the recorded position (the node's first extra word points at the frame's current bytecode offset).
  virtual bool scriptFrameCatches(const CallStackNode* node, Exception* e);
  // The trace an Error value (an instance of the core's Error type) captured at its construction; null for
  // other values (error_object.cpp).
  virtual StackTrace* capturedStackTrace(Atom value);
  // The method's text for traces and messages (the empty string for null) and its debugger text (or null).
  virtual String* methodNameString(const MethodInfo* m);
  virtual String* methodDebugText(const MethodInfo* m) { return nullptr; }
  // The methods of the method-frame chain's script frames, newest first (code-context frames skipped), for
  // traces without a call stack and for telemetry: the count stored into out, or capacity + 1 when the
  // chain holds more.
  int32_t methodFrameMethods(MethodInfo** out, int32_t capacity) const;
  // Whether the method-frame chain holds a script method.
  bool runsScriptMethod() const;
  // The default XML namespace of the running code: the newest method frame that set one or whose scope
  // chain carries one (code-context frames are skipped); the public namespace when no frame runs, none
  // when frames run but none gives one.
  virtual Namespace* currentDefaultXmlNamespace();
  // The code context of the running code: the newest method frame that has one (a code-context frame
  // holds it, a script method's comes from its pool environment; the builtin library's frames give none);
  // null when no frame gives one.
  CodeContext* codeContext() const;
  // The compatibility flags of the running code: its code context's, else the core's default.
  const CompatibilityFlags& currentCompatibilityFlags() const;
  // Takes the samples of the VM sampler and of the telemetry sampler that are due.
  void takeDueSample();
  // The collector's allocation check: the sampler's due flag is the word that asks for it.
  void allocationCheck() override { takeDueSample(); }

  // Below the effective limit the stack is too deep (or an interrupt wants attention).
  void stackCheck(Toplevel* toplevel) {
    volatile char here = 0;
    if (reinterpret_cast<uintptr_t>(&here) + 8 < stackLimit_) handleStackOrInterrupt(toplevel);
  }
  void handleStackOrInterrupt(Toplevel* toplevel);
  void setStackLimit(uintptr_t limit);
  uintptr_t stackLimit() const { return stackLimit_; }
  // The limit for the calling thread's stack with reserve bytes kept free above its end.
  static uintptr_t threadStackLimit(size_t reserve);
  void handleInterrupt(Toplevel* toplevel, bool mayThrow);
  // The interrupt handling of a running script method: it may throw unless the method is flagged builtin.
  void handleInterruptMethodEnv(MethodEnv* env);
  // The interrupt poll of script code: methods flagged builtin (0x800) never act on it.
  void pollInterrupt(uint32_t methodFlags) {
    if (!(methodFlags & kBuiltinMethodFlag) && interruptReason() != kNoInterrupt)
      handleInterrupt(nullptr, true);
  }
  // The reason interrupt() is being called for.
  int32_t raisedInterruptReason() const { return raisedInterrupt_; }
  static constexpr uint32_t kBuiltinMethodFlag = 0x800;

  // Reads one variable-length unsigned 32-bit value of the bytecode format and advances past it.
  static uint32_t readU32(const uint8_t*& p);

  // ---- the regular-expression cache (four entries; the RegExp class compiles and fills a cleared one)
  struct RegexCacheEntry {
    String* pattern = nullptr;
    String* options = nullptr;
    QZgc::RCObject* expression = nullptr;
    uint64_t stamp = 0;
    int32_t uses = 0;
    int32_t optionFlags = 0;
    uint8_t global = 0;
    uint8_t namedGroups = 0;
  };
  static constexpr int kRegexCacheSize = 4;
  static constexpr uint64_t kRegexLookupsBeforeVerdict = 1000;
  // The entry for (pattern, options), compared by identity; a miss clears and answers the entry to fill
  // (the first entry, untouched, while the cache is off).
  RegexCacheEntry* regexCacheLookup(String* pattern, String* options, bool* hit);
  bool regexCacheHit(String* pattern, String* options) const;
  // Fills a cleared entry after a miss (nothing while the cache is off).
  void regexCacheFill(RegexCacheEntry* entry, String* pattern, String* options, QZgc::RCObject* expression);
  bool regexCacheDisabled() const { return regexDisabled_ != 0; }

 private:
  class SweepCallback : public QZgc::GCCallback {
   public:
    SweepCallback(QZgc::GC* gc, AvmCore* core) : GCCallback(gc), core_(core) {}
    void presweep() override { core_->presweep(); }
    void marksFinal(bool aborted) override {
      core_->strings_.marksFinal(aborted);
      core_->namespaces_.marksFinal(aborted);
    }
    void postsweep() override { core_->postsweep(); }

   private:
    AvmCore* core_;
  };

  // The interned string of a text with this hash: match(String*) compares an entry's text; on a miss make()
  // answers the new entry carrying one reference for its maker, which the table takes over.
  template <class Match, class Make>
  String* intern(int32_t hash, const Match& match, const Make& make);
  void clearRegexEntry(RegexCacheEntry& e);
  void reportToTelemetry(Exception* e);
  static void hold(String* s);
  static void release(String*& s);

  QZgc::GC* gc_;
  int32_t apiSeries_;
  int32_t apiSeriesBit_;
  std::atomic<int32_t> interrupt_{kNoInterrupt};
  std::atomic<int32_t> deferredInterrupt_{kNoInterrupt};
  std::atomic<int32_t> sampleDue_{0};
  TelemetryStackSampler* telemetrySampler_ = nullptr;
  uintptr_t stackLimit_ = 0;
  uintptr_t realStackLimit_ = 0;
  int32_t languageIndex_ = -1;
  Debugger* debugger_ = nullptr;
  void* debuggerCompanion_ = nullptr;
  PoolObject* builtinPool_ = nullptr;
  Domain* builtinDomain_ = nullptr;
  CompatibilityFlags compatibility_{CompatibilityFlags::kNewestVersion};
  int32_t raisedInterrupt_ = kNoInterrupt;
  WorkerIsolate* isolate_ = nullptr;
  ExecutionOptions options_;
  int32_t randomDelayMicros_ = 0;
  int32_t clockJitterMicros_ = 0;
  SweepCallback callback_;
  StringInternTable strings_;
  NamespaceInternTable namespaces_;
  HeapHashtable* packageNames_ = nullptr;
  Namespace* publicNamespace_ = nullptr;
  NamespaceSet* publicNamespaces_ = nullptr;

  RegexCacheEntry regex_[kRegexCacheSize];
  uint64_t regexLookups_ = 0;
  uint64_t regexSingleUseEvictions_ = 0;
  uint64_t regexEvictedUses_ = 0;
  uint8_t regexDisabled_ = 0;

  String* falseTrue_[2] = {};
  String* constants_[kConstantStringCount] = {};
  Atom nanAtom_ = kUndefinedAtom;
  Traits* builtinTraits_[kBuiltinTraitsCount] = {};
  Traits* builtinClassTraits_[kBuiltinClassTraitsCount] = {};
  BoundedCache* bindingsCache_ = nullptr;
  BoundedCache* metadataCache_ = nullptr;
  BoundedCache* signatureCache_ = nullptr;
  Traits** emptySupertypes_ = nullptr;
  String* workerStates_[kWorkerStateCount] = {};
  String* execPolicy_ = nullptr;
  String* osr_ = nullptr;
  String* charStrings_[128] = {};
};

}  // namespace korvex
