// LegacyBridge: the core player's side of the first script engine: value conversions by content version,
// string and name atoms with the integer-name cache, loose equality, target paths, property reads along
// prototype chains (getters, "__resolve", clip names, version visibility), variable reads and writes along
// scope chains, and function calls with their depth limit, activations and the calls held back while the
// debugger holds the player. The player is seen through LegacyHost; the core player owns one bridge and
// its operations of the same names delegate here.
//
// Conversions never raise script errors: they give a fallback and, for the three "no longer coerced"
// cases, a diagnostic line. Texts they return are new C strings from QZgc::systemAlloc (free with
// QZgc::systemFree). Player thread only, inside the player's collector guard.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "legacy/object/name_table.h"
#include "legacy/object/script_object.h"
#include "player/core/legacy/action_stack.h"
#include "player/core/legacy/legacy_host.h"
#include "player/core/util/vexil_string.h"
#include "vm/gc/gc_callback.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_root.h"

namespace coreplayer {

class BridgePropertyStore;
class ScriptThread;
class SObject;
struct MATRIX;
struct SRECT;

// The names the bridge compares and stores by identity, interned at its construction.
enum BridgeName : int32_t {
  kBnEmpty,
  kBnNull,
  kBnUndefined,
  kBnTrue,
  kBnFalse,
  kBnProto,
  kBnPrototype,
  kBnConstructor,
  kBnConstructorInternal,
  kBnResolve,
  kBnValueOf,
  kBnToString,
  kBnScroll,
  kBnMaxscroll,
  kBnGlobal,
  kBnParent,
  kBnRoot,
  kBnThis,
  kBnArguments,
  kBnSuper,
  kBnMovieClip,
  kBnNumber,
  kBnString,
  kBnBoolean,
  kBnBroadcastMessage,
  kBnXmouse,
  kBnYmouse,
  kBnLength,
  kBridgeNameCount
};

// Flags of the property and variable reads.
enum LookupFlag : uint32_t { kLookupResolve = 1, kLookupHolder = 2 };
// Flags of resolveTarget.
enum TargetFlag : uint32_t { kTargetColonIsChar = 1, kTargetNoObjects = 2 };
// Modes of callFunction.
enum CallMode : int32_t { kCallPlain = 0, kCallConstructNode = 1, kCallWithTimingSetup = 2 };

// An entry of the queue of held calls that is not a plain function call (an interval timer's call, for
// instance): it replays itself and says when it has finished.
class DeferredItem {
 public:
  virtual ~DeferredItem() = default;
  virtual void replay() = 0;
  virtual bool finished() const { return false; }
};

class LegacyBridge {
 public:
  static constexpr size_t kMaxDeferredCalls = 2048;
  static constexpr int32_t kMaxPrototypeLinks = 256;
  static constexpr int32_t kMaxGetterDepth = 64;
  static constexpr size_t kStackArgumentLimit = 500;

  // Call inside a GCEnterGuard of the host's collector.
  explicit LegacyBridge(LegacyHost& host);
  ~LegacyBridge();
  LegacyBridge(const LegacyBridge&) = delete;
  LegacyBridge& operator=(const LegacyBridge&) = delete;

  LegacyHost& host() { return host_; }
  ScriptAtom name(BridgeName n) const { return names_[n]; }

  // ---- value conversions (value_conversions.cpp)
  bool atomToBoolean(ScriptAtom a);
  double toNumber(ScriptAtom a, bool strict);
  double coerceToNumber(ScriptAtom a, bool strict);
  int32_t atomToInt(ScriptAtom a);
  char* atomToCString(ScriptAtom a);
  char* coerceToCString(ScriptAtom a);
  bool toObjectAtom(ScriptAtom a, ScriptAtom* out);
  ScriptObject* toScriptObject(ScriptAtom a);
  ScriptObject* coerceToScriptObject(ScriptAtom a);
  ScriptAtom toNameAtom(ScriptAtom a);
  ScriptAtom coerceToNameAtom(ScriptAtom a);
  void objectToNameAtom(ScriptAtom* a);
  ScriptAtom internText16(const char16_t* units, uint32_t length);

  // ---- names, string atoms and small conversions (name_atoms.cpp)
  ScriptAtom toStringAtom(ScriptAtom a);
  // A movie-clip reference to the node's object (made on first use), undefined when the node has none.
  void setMovieClip(ScriptAtom* out, SObject* node);
  ScriptAtom coerceToStringAtom(ScriptAtom a);
  // Decimal names, cached for 0..999999; the cache grows by a quarter for a number just past its end.
  ScriptAtom intToNameAtom(int32_t n);
  size_t integerNameCacheSize() const { return intNames_.size(); }
  ScriptAtom numberToNameAtom(double d);
  // Version above 5 reads UTF-8, else the system code page; null or empty gives the empty name.
  ScriptAtom cstringToNameAtom(const char* text, int32_t version);
  ScriptAtom numberToAtom(double d);
  static uint32_t toUint32(double d);
  void atomToVexilString(ScriptAtom a, VexilString& out);
  // Hint 1 calls "valueOf" on an object; true when the result is not an object.
  bool toPrimitive(ScriptAtom a, ScriptAtom* out, int32_t hint);
  bool valuesEqual(ScriptAtom a, ScriptAtom b);
  static bool sameKindGroup(ScriptAtom a, ScriptAtom b);
  bool wrapPrimitive(ScriptAtom a, ScriptAtom* out);
  // A new object with the current security context, room for capacity properties.
  ScriptObject* createScriptObject(uint32_t capacity = 0);
  void toClipOrLevel(ScriptObject* start, ScriptAtom* value);
  void toObjectOrNull(ScriptAtom* value);
  bool broadcastMessage(ScriptObject* source, ScriptAtom message, const ScriptAtom* args, int32_t count,
                        bool check);
  void pushBroadcastArgument(ScriptAtom a);
  bool isTrueText(const char* text);
  // True when both are the same word; without exact also when their texts match without ASCII case.
  static bool namesMatch(ScriptAtom a, ScriptAtom b, bool exact);

  // ---- structures, arrays and UTF-16 texts (structure_conversions.cpp)
  // Each reads named number properties of an object value and stops with false at the first missing one
  // (and for anything that is not an object).
  bool objectToRect(ScriptAtom value, SRECT* out);
  // As objectToRect, but a property holding an object is refused with a diagnostic.
  bool safeToRect(ScriptAtom value, SRECT* out);
  bool objectToPoint(ScriptAtom value, int32_t* x, int32_t* y);
  // "tx" and "ty" are pixels, the translation twips.
  bool objectToMatrix(ScriptAtom value, MATRIX* out);
  // An object of the array kind with 3 more property slots than asked.
  ScriptObject* newArray(int32_t extra);
  // Replaces value by a new array holding the source's elements, objects turned into numbers; the
  // element count, or -1 (value null) when the source died during the copy. count -1: all elements.
  int32_t copyArrayAsNumbers(ScriptAtom* value, int32_t count);
  void copyArrayAsNumbersAll(ScriptAtom* value, int32_t count);
  // Replaces value by a new array object with the number of each named property the source has.
  void numbersFromProperties(ScriptAtom* value, const char* const* names, int32_t count);
  void rectToArray(ScriptAtom* value);
  void pointToArray(ScriptAtom* value);
  void matrixToArray(ScriptAtom* value);
  // A new list of the source's elements; object elements become plain objects with the texts of their
  // "description" and "extension" (both or neither) and "macType". Non-objects stay as they are.
  void copyFileFilters(ScriptAtom* value);
  // A string or name value's own text, a cached integer name or a String wrapper's string when its
  // code-page mark fits the content version; else the value's text as a new string.
  VexilString16 atomToString16(ScriptAtom a);
  VexilString16 coerceToString16(ScriptAtom a);
  // Elements by index and the "length" property.
  int32_t arrayLength(ScriptObject* array);
  void setElement(ScriptObject* array, int32_t index, ScriptAtom value);

  // ---- target paths (target_resolution.cpp)
  ScriptObject* resolveTarget(ScriptObject* start, const char* path, uint32_t flags, QZgc::GCObject* context);
  ScriptThread* findTarget(ScriptThread* start, const char* path, int32_t accessKind,
                           QZgc::GCObject* context);
  ScriptThread* findTargetFromNode(SObject* start, const char* path, QZgc::GCObject* context);
  // The character that separates path and variable, or null.
  const char* findVariableSeparator(const char* text);
  const char16_t* findVariableSeparator16(const char16_t* text);
  ScriptThread* resolveFrameTarget(const char* text, ScriptThread* start, int32_t* frame);
  ScriptThread* splitFrameTarget(const char* text, ScriptThread* start, VexilString* rest);

  // ---- property and variable access (property_access.cpp)
  bool canAccessScriptObject(ScriptObject* object, int32_t accessKind);
  // 1 found, 0 not found; holder (with kLookupHolder) receives the object the property was found on.
  int32_t getProperty(ScriptObject* object, ScriptAtom name, ScriptAtom* out, uint32_t flags,
                      ScriptObject** holder);
  int32_t getPropertyCaseSensitive(ScriptObject* object, ScriptAtom name, ScriptAtom* out, uint32_t flags,
                                   ScriptObject** holder);
  // The read of the current movie's case rule.
  int32_t readProperty(ScriptObject* object, ScriptAtom name, ScriptAtom* out, uint32_t flags,
                       ScriptObject** holder);
  int32_t getPropertyByName(ScriptObject* object, const char* name, ScriptAtom* out, uint32_t flags,
                            ScriptObject** holder);
  // The object a property of `holder` names; null for a null holder, a missing property or a value that is
  // no object.
  ScriptObject* objectProperty(ScriptObject* holder, const char* name);
  bool getVariable(ScriptObject* startClip, ScriptAtom name, ScriptObject** holder, ScriptAtom* out,
                   uint32_t flags);
  char* getVariableString(ScriptObject* startClip, ScriptAtom name);
  char* getVariableStringByName(ScriptObject* startClip, const char* name);
  char* coerceVariableString(ScriptObject* startClip, ScriptAtom name);
  bool setVariable(ScriptObject* startClip, ScriptAtom name, ScriptAtom value);
  bool setVariableString(ScriptObject* startClip, const char* name, const char* value);
  bool callMethodByName(ScriptObject* thisObject, const char* name, int32_t argc, int32_t mode);
  // callFunction, then the entered body runs to its end; the result stays on the action stack.
  bool callAndRun(ScriptObject* thisObject, ScriptObject* targetClip, ScriptAtom function, int32_t argc,
                  bool construct, ScriptObject* functionObject, int32_t mode);
  bool broadcastMessageByName(ScriptObject* source, const char* message, const ScriptAtom* args,
                              int32_t count, bool check);
  void attachClass(ScriptObject* object, ScriptAtom className, bool prototypeFlag);
  void attachClassByName(ScriptObject* object, const char* className, bool prototypeFlag);
  void finishActionBatch();

  // ---- function calls (function_calls.cpp)
  // Arguments are on the action stack, the first on top; the result is left there. True when a script
  // body was entered and must now be run (callAndRun does).
  bool callFunction(ScriptObject* thisObject, ScriptObject* targetClip, ScriptAtom function, int32_t argc,
                    bool construct, ScriptObject* functionObject, int32_t mode);
  void defineNativeFunction(ScriptObject* object, ScriptAtom name, NativeHandler fn, uint64_t data);
  // The legacy event of the input layer and the stage ("Mouse" "onMouseMove", "Stage" "onResize", a dotted
  // object name is followed through properties) told to the listeners in every security context's global
  // object; true when some listener answered true.
  bool broadcastLegacyEvent(const char* objectName, const char* methodName, const ScriptAtom* args,
                            int32_t count, uint32_t flags, bool sameContextOnly, void* window);
  // A new display node's object: its class constructor runs (Button, TextField, Video, or the class
  // registered for a sprite's symbol, else MovieClip is attached without a constructor).
  void constructNodeObject(ScriptObject* clip);
  // Queues and runs the DoAction tags of the clip's frame n (0-based); false for a missing clip or frame.
  bool callFrame(ScriptObject* clip, int32_t frame);
  int32_t legacyEventTime = 0;
  // A native function of an arbitrary handler with the method index (no prototype links).
  ScriptObject* newNativeFunction(NativeHandler fn, uint64_t data);
  // A native function of a table class: its dispatcher and the method index, "constructor" Function and
  // "__proto__" Function.prototype; with constructor set also a "prototype" object whose "constructor" is
  // the function. A class number outside the table leaves out unchanged and answers false.
  bool newNativeFunction(uint32_t classId, uint64_t index, bool constructor, ScriptAtom* out);
  // A constructor of an arbitrary handler with its "prototype" object, linked as newNativeFunction links.
  ScriptObject* defineNativeClass(NativeHandler fn, uint64_t index);
  // The handler of the global "ASnative" (method 0) and "ASconstructor" (method 1).
  static void nativeFunctionFactory(NativeCallInfo& call);
  // The position of a class number in the native table through the per-player cache (misses cached too),
  // and the number of scans of the table the cache made.
  int32_t nativeClassPosition(uint32_t classId);
  int32_t nativeClassScans() const { return nativeClassScans_; }
  // The bridge whose property store serves the collector, null without one.
  static LegacyBridge* of(QZgc::GC* gc);
  // The current security context's class of a symbol name, null when none is registered.
  ScriptObject* registeredClass(ScriptAtom symbolName);
  bool registerClass(ScriptAtom symbolName, ScriptObject* classFunction);
  void queueDeferred(std::unique_ptr<DeferredItem> item, void* owner);
  void cancelDeferred(void* owner);
  void runDeferred();
  size_t deferredCount() const { return deferred_.size(); }

  // ---- state
  ActionScriptStack& actionStack() { return actionStack_; }
  ActionScriptStack& registerStack() { return registerStack_; }
  ActionScriptStack& argumentStack() { return argumentStack_; }
  // The one abort flag: a prototype chain past 256 links (with the fault report of kind 3) and a call past
  // the depth limit (with the recursion report) set it; calls made while it is set return at once.
  void prototypeChainFault();
  bool scriptAborted() const { return scriptAbort_; }
  void clearScriptAbort() { scriptAbort_ = false; }
  uint16_t callDepth = 0;
  uint16_t callDepthLimit = 256;

 private:
  struct DeferredEntry;
  class Root;
  class Sweeper;

  // Conversions (value_conversions.cpp).
  double numberDefault(bool strict);
  double textToNumberByVersion(const char* text, double fallback);
  bool readNumber(ScriptObject* object, ScriptAtom name, double* out);
  char* objectText(ScriptObject* object);
  // Calls method on object with no arguments and runs it; the popped result.
  ScriptAtom callMethod(ScriptObject* object, ScriptAtom method);
  ScriptAtom internUtf8(const char* text);
  ScriptAtom stringToName(ScriptAtom a);
  ScriptAtom textToNameAtom(char* text);
  bool clipGone(ScriptAtom a, ScriptThread** movie);
  char* clipTargetPath(ScriptThread* movie);

  // Property reads (property_access.cpp).
  int32_t readPropertyWithRule(ScriptObject* object, ScriptAtom name, ScriptAtom* out, uint32_t flags,
                               ScriptObject** holder, bool caseSensitive);
  ScriptObject* prototypeOf(ScriptObject* object, bool caseSensitive);
  int32_t callGetter(ScriptObject* receiver, PropertyHooks* hooks, bool raiseDepth, ScriptAtom* out);
  int32_t readClipName(ScriptObject* object, ScriptAtom name, bool access, bool caseSensitive,
                       ScriptAtom* out);
  void recordVariablePath(ScriptObject* object, PropertyEntry* entry, ScriptAtom name);
  bool hiddenByVersion(uint32_t flags, bool caseSensitive);
  int32_t scopeChain(ScriptObject* startClip, ScriptObject** chain);
  bool splitVariableName(ScriptAtom name, ScriptAtom* path, ScriptAtom* variable);

  // Target paths (target_resolution.cpp).
  SObject* climbToRoot(SObject* node, SObject* top);
  SObject* childNamed(SObject* node, const char* name, bool caseSensitive);

  // Calls (function_calls.cpp).
  void failCall(int32_t argc);
  void recursionLimit();
  bool callNative(ScriptObject* fn, ScriptObject* thisObject, ScriptObject* targetClip, int32_t argc,
                  bool construct);
  void linkNativeFunction(ScriptObject* f, bool constructor);
  void enterScriptFunction(ScriptObject* fn, ScriptObject* thisObject, ScriptObject* targetClip, int32_t argc,
                           bool construct);

  LegacyHost& host_;
  ScriptAtom names_[kBridgeNameCount] = {};
  ActionScriptStack actionStack_;
  ActionScriptStack registerStack_;
  ActionScriptStack argumentStack_;
  // Weak: entries whose string the collector has not marked are cleared before each sweep.
  std::vector<StringRep16*> intNames_;
  std::vector<std::unique_ptr<DeferredEntry>> deferred_;
  // The registered classes of each security context (null: no context), one name table each.
  std::vector<std::pair<QZgc::GCObject*, HeapScriptNameHashTable*>> classes_;
  HeapScriptNameHashTable* classTable(bool create);
  std::vector<std::pair<uint32_t, int32_t>> nativeClassCache_;
  int32_t nativeClassScans_ = 0;
  bool scriptAbort_ = false;
  std::unique_ptr<Root> root_;
  std::unique_ptr<Sweeper> sweeper_;
  std::unique_ptr<BridgePropertyStore> propertyStore_;  // attached to the collector while the bridge lives
};

}  // namespace coreplayer

namespace coreplayer {

// A new C string (QZgc::systemAlloc) holding the UTF-8 form of the text; never null.
char* duplicateStringText(StringRep16* s);

}  // namespace coreplayer
