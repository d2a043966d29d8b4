// LegacyHost: what the bridge to the first script engine needs of its player. The core player implements
// it; the clips, as their timelines (`ScriptThread`, a movie's own for a movie), and the display nodes
// (`SObject`) pass through as opaque pointers. Each group
// has the answers of a player without that part as defaults (no debugger, no text-field bindings, no
// worker holding calls, every object accessible), so a host overrides only what it has.
#pragma once

#include <cstdint>
#include <string>

#include "legacy/object/script_object.h"
#include "player/core/util/vexil_string16.h"

namespace coreplayer {

class CorePlayer;
class ScriptThread;
class SObject;

// A script function body handed to the interpreter: it runs the code with the activation's registers and
// locals, and leaves its result (the function's, or `this` when constructing) on the action stack.
struct FunctionEntry {
  ScriptObject* function = nullptr;
  ScriptObject* activation = nullptr;  // the locals object
  ScriptObject* targetClip = nullptr;
  ScriptAtom thisValue = kUndefinedValue;
  const uint8_t* code = nullptr;
  uint32_t codeLength = 0;
  size_t registerBase = 0;  // index in the register stack
  uint32_t registerCount = 0;
  bool constructing = false;
};

class LegacyHost {
 public:
  virtual ~LegacyHost() = default;

  // ---- versions of the running code
  // The current movie is of version 7 or later.
  virtual bool isCaseSensitive() = 0;
  virtual bool hasActionContext() = 0;
  virtual int32_t actionContextVersion() = 0;
  virtual bool actionContextIsVersion4() = 0;
  virtual int32_t contentVersion() = 0;
  // Numeric character references read as the system code page's bytes (the content's useCodePage).
  virtual bool usesCodePage() { return false; }

  // The player that native calls name in their call record (null for a host that is no player).
  virtual CorePlayer* corePlayer() { return nullptr; }

  // ---- collector, strings, the name table
  virtual QZgc::GC* collector() = 0;
  virtual String16Owner& strings() = 0;
  // The interned name (tag 5) of text, from the player's name table.
  virtual ScriptAtom internString(StringRep16* text) = 0;

  // New matrices take the player's form (float or 16.16 fixed).
  virtual bool floatMatrices() { return false; }

  // ---- diagnostics and the debugger
  // A diagnostic line for standard error, printed only when the platform's diagnostic output is on.
  virtual void diagnostic(const char* text) {}
  // Fault kind 3: a prototype chain longer than 256 links.
  virtual void debuggerFault(int32_t kind) {}
  virtual void debuggerRecursionLimit() {}
  // While the debugger inspects values, getters are not run.
  virtual bool debuggerReadingValues() { return false; }
  virtual bool debuggerAllowsReplay() { return true; }
  // The debugger agent's definition position of a new property; false when it gives none.
  virtual bool debuggerDefinitionPosition(ScriptObject* object, ScriptAtom name, uint16_t* line,
                                          uint16_t* file) {
    return false;
  }
  // A property store: the variable watch of a connected debugger and the agent's store report.
  virtual void debuggerPropertyStored(ScriptObject* object, ScriptAtom name, ScriptAtom value,
                                      uint32_t attributes) {}
  // A prototype chain was cut after 256 objects during a store: the agent's warning (message 9) and the
  // player's prototype-overflow mark.
  virtual void prototypeChainOverflow() {}

  // ---- objects and security
  virtual ScriptObject* globalObject() { return nullptr; }
  // While the player builds its legacy global object, stores are not reported to the debugger.
  virtual bool buildingGlobalObject() { return false; }
  // The note that some object has a property named like a clip-event handler.
  virtual bool handlerPropertiesNoted() { return false; }
  virtual void noteHandlerProperties() {}
  // A new object is given the player's current and second security contexts and shown to the debugger,
  // which lists it; a listed object that is destroyed leaves the list (called from inside the sweep too).
  virtual void objectCreated(ScriptObject* object) {}
  virtual void objectDestroyed(ScriptObject* object) {}
  virtual QZgc::GCObject* currentSecurityContext() { return nullptr; }
  virtual QZgc::GCObject* rootSecurityContext() { return nullptr; }
  virtual bool sameDomain(QZgc::GCObject* a, QZgc::GCObject* b) { return a == b; }
  // The cross-domain decision for an object of another domain.
  virtual bool checkObjectAccess(ScriptObject* object, int32_t accessKind) { return true; }
  virtual bool isTrustedRootContext() { return false; }
  virtual bool isShutOffFromLayers() { return false; }
  // The settings manager's check is on and the object's context fails its trust test.
  virtual bool failsBroadcastTrust(ScriptObject* source) { return false; }
  // The player's object check before an object is pushed as an argument.
  virtual bool acceptsObject(ScriptObject* object) { return true; }

  // ---- the interpreter
  virtual int32_t actionNestingDepth() { return 0; }
  // Queues a script function body (see FunctionEntry).
  virtual void enterFunctionBody(const FunctionEntry& entry) {}
  // Runs the interpreter until the body entered last returns.
  virtual void runEnteredBody() {}
  // Runs the queued actions at the end of an action batch.
  virtual void runQueuedActions() {}
  // The one-time set-up of the platform timing values (calls of mode 2).
  virtual void timingSetup() {}
  // Calls are held while the debugger's actions worker holds the player (and not on the worker's thread).
  virtual bool callsAreHeld() { return false; }

  // ---- movies and display nodes
  virtual SObject* parentNode(SObject* node) { return nullptr; }
  virtual SObject* firstChild(SObject* node) { return nullptr; }
  virtual SObject* nextSibling(SObject* node) { return nullptr; }
  virtual int32_t characterKind(SObject* node) { return 0; }
  // The node's instance name (a name or string atom, undefined without one).
  virtual ScriptAtom instanceName(SObject* node) { return kUndefinedValue; }
  // The clip of a node that is a movie clip (a movie's or a sprite's), else null.
  virtual ScriptThread* nodeMovie(SObject* node) { return nullptr; }
  virtual bool locksRoot(SObject* node) { return false; }
  virtual bool ignoresLockRoot() { return false; }
  // The version of the movie the clip belongs to.
  virtual int32_t movieVersion(ScriptThread* clip) { return 0; }
  virtual SObject* movieNode(ScriptThread* clip) { return nullptr; }
  // The clip's script object, created on first use (with its movie's security context).
  virtual ScriptObject* movieObject(ScriptThread* clip) { return nullptr; }
  // The script object of a node that is a movie clip (a movie's or a sprite's), else null.
  virtual ScriptObject* nodeObject(SObject* node) { return movieObject(nodeMovie(node)); }
  // Holds the clip for the duration of a call: false once it went away.
  virtual void holdMovie(ScriptThread* clip) {}
  virtual void releaseMovie(ScriptThread* clip) {}
  virtual bool movieAlive(ScriptThread* clip) { return clip != nullptr; }
  // The node of the layer with that number, null when the layer is missing or has none.
  virtual SObject* layerNode(int32_t level) { return nullptr; }
  // The node of the context's root clip (null without one), and the root node of a node's window.
  virtual SObject* contextRootNode(QZgc::GCObject* context) { return nullptr; }
  virtual SObject* windowRoot(SObject* node) { return nullptr; }
  // The clip's frame index for a label, -1 when there is none.
  virtual int32_t frameOfLabel(ScriptThread* clip, const char* label) { return -1; }
  // The root movie's clip.
  virtual ScriptThread* rootMovie() { return nullptr; }
  // The clip's target path with the separator ("_level0.a.b" for '.'), empty when it has none.
  virtual std::string targetPath(ScriptThread* clip, char separator) { return std::string(); }
  // Before a clip's class constructor runs: with constructEvents its construct-event actions, then its
  // initialisation step; false when the clip died meanwhile.
  virtual bool prepareClipConstruction(ScriptObject* clip, bool constructEvents) { return true; }

  // The bytes of a clip's tag stream (from its first tag); false without one.
  virtual bool clipTagStream(ScriptObject* clip, const uint8_t** data, int32_t* length) { return false; }
  // Queues a DoAction body of a clip's frame on the action list.
  virtual void queueFrameActions(ScriptObject* clip, const uint8_t* code, int32_t length) {}
  // Corrupt movie data: the player's quit request.
  virtual void requestQuit() {}
  // The symbol name of a node's character (a name atom), undefined without one.
  virtual ScriptAtom symbolName(SObject* node) { return kUndefinedValue; }
  // A sprite of a timeline movie with pending frame work gets an action-list entry.
  virtual void queuePendingFrameWork(ScriptObject* clip) {}
  // The global objects of the player's security contexts; the scope of one while its listeners are told.
  virtual int32_t globalObjects(ScriptObject** out, int32_t max) { return 0; }
  virtual void enterContextScope(ScriptObject* global) {}
  virtual void leaveContextScope(ScriptObject* global) {}
  // The window of the current security context, null without one.
  virtual void* currentContextWindow() { return nullptr; }
  virtual int32_t currentTimeMs() { return 0; }

  // ---- built-in clip properties and text fields
  // The 1-based index of a built-in clip property name, 0 for any other name.
  virtual int32_t builtInPropertyIndex(ScriptAtom name) { return 0; }
  virtual bool getClipProperty(ScriptObject* clip, int32_t index, ScriptAtom* out) { return false; }
  virtual void setClipProperty(ScriptObject* clip, int32_t index, ScriptAtom value) {}
  virtual bool hasBoundTextFields() { return false; }
  // The full variable path of a clip's property (a name atom), undefined when there is none.
  virtual ScriptAtom fullVariablePathOf(ScriptObject* clip, ScriptAtom name) { return kUndefinedValue; }
  // "scroll" and "maxscroll" of the first text field bound to a path (after its pending change is pushed);
  // false without a bound field.
  virtual bool boundFieldScroll(ScriptAtom path, bool maxscroll, int32_t* out) { return false; }
  virtual void setBoundFieldScroll(ScriptAtom path, int32_t line) {}
  // Marks the text field bound to the variable of that text (a name or a full variable path) for refresh;
  // false when none is bound to it.
  virtual bool refreshBoundField(StringRep16* variable) { return false; }
  // The variable of a full path changed: the text fields bound to it refresh.
  virtual void variableChanged(ScriptAtom path) {}
  // The global pseudo-layer's movie (layer 15999) is not replaced as the target of a scope chain.
  virtual bool isGlobalLayer(ScriptObject* clip) { return false; }

  // ---- the current scope
  // The running action context's scope records, outermost first (at most 16); an entry is null when its
  // record has no object. False when there is no scope list.
  virtual bool scopeList(ScriptObject** entries, int32_t* count) { return false; }
};

}  // namespace coreplayer
