// ExtensionContextObject: the native object of a script ExtensionContext, and the call scope that the VRE
// functions (vre.h) run in. A context keeps its extension, its named functions, the extension's native
// pointer and the script's attached value; while an extension call is in progress on it (callDepth > 0) it
// also keeps the handle table that says which handles are valid, one list of UTF-8 copies per nesting level
// and the bitmaps and byte arrays the extension holds. The native record (ExtensionNativeContext) is what
// the extension sees as its VREContext. Loading, context creation and the script natives are in
// extension_loading.cpp and extension_natives.cpp; the VRE functions in vre_*.cpp.
#pragma once

#include <cstdint>

#include "natives/events/event_dispatcher_object.h"
#include "platform/services/extensions/vre.h"
#include "vm/core/guarded_list.h"
#include "vm/core/inline_hashtable.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/rc_object.h"

namespace korvex {
class ByteArrayObject;
class CodeContext;
class String;
}  // namespace korvex

namespace coreplayer {

class CorePlayer;
class Extension;
class ExtensionNativeContext;
class PlayerAvmCore;

// One function a context initialiser returned, stored under its interned name.
class ExtensionFunctionRecord : public QZgc::RCObject {
 public:
  static ExtensionFunctionRecord* create(QZgc::GC* gc, VREFunction function, void* functionData);
  VREFunction function;
  void* functionData;

 private:
  ExtensionFunctionRecord(VREFunction f, void* data) : function(f), functionData(data) {}
};

// The system-allocated blocks of one nesting level of extension calls (the UTF-8 copies it handed out).
struct ExtensionCallAllocations {
  explicit ExtensionCallAllocations(QZgc::GC* gc) : blocks(gc, 4) {}
  ~ExtensionCallAllocations();
  korvex::UnmanagedPointerList<void> blocks;
};

class ExtensionContextObject : public EventDispatcherObject {
 public:
  static constexpr uint32_t kHandleTableCapacity = 128;

  ExtensionContextObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  // Disposes an undisposed context (its finaliser runs unless the player is going away), then releases
  // the members.
  ~ExtensionContextObject() override;

  // ---- the call scope (the runtime's side of every call into the extension)
  // Opens an extension call on this thread: the handle table on the outermost level, a new allocation
  // list, the context on the thread's call stack.
  void enterCall();
  // Closes it: the handle table goes with the outermost level, the level's allocations are freed, held
  // bitmaps are released. With failIfObjectsLeft, a bitmap that had to be released or an object still held
  // throws IllegalOperationError 3503 (after the scope is closed).
  void leaveCall(bool failIfObjectsLeft);
  // Records a value that needs collected memory among the call's handles (plain values need nothing) and
  // answers its handle.
  VREObject registerValue(korvex::Atom value);
  // registerValue for a new value that is not plain and carries one reference for its maker (a held
  // string): the handle list takes the reference over.
  VREObject adoptValue(korvex::Atom value);
  bool isValidHandle(VREObject handle);
  // The atom of a valid handle (0 gives the null object); false for an invalid one.
  bool resolve(VREObject handle, korvex::Atom* atom);
  // A system block that lives until the current nesting level ends.
  void* allocateForCall(size_t bytes);
  // Either list of held objects is not empty.
  bool holdsObjects() const { return acquiredBitmaps.length() != 0 || acquiredByteArrays.length() != 0; }
  // Unlocks and drops every held bitmap, newest first (vre_bitmaps.cpp).
  void releaseHeldBitmaps();

  // The code context the VRE functions run script work under: the root movie's, made on first use.
  korvex::CodeContext* codeContext();
  PlayerAvmCore* playerCore() const;

  // Binds a new context to its extension: its native record, then the context initialiser's functions
  // (the first entry of a name wins; entries without a name or function are skipped).
  void initialize(Extension* extension, korvex::String* contextType);
  // Runs the context finaliser (when the extension is initialised and the player stays) and retires the
  // native record; nothing the second time.
  void dispose();

  // ---- the members 24.101 and 24.102 give, in their order
  Extension* extension = nullptr;
  uint8_t disposed = 0;
  void* nativeData = nullptr;
  QZgc::AtomMember actionScriptData;
  QZgc::GCMember<korvex::HeapHashtable> functions;
  int32_t callDepth = 0;
  // The values handed out during the outermost call: the newest in handles (appended in the order given,
  // the storage kept from one outermost call to the next), the others in handleTable (each value its own
  // key), where a handle check moves the list's values before it looks. Together they keep the values alive;
  // the table is made by the first check of an outermost call that has values to move.
  korvex::AtomList handles;
  QZgc::GCMember<korvex::HeapHashtable> handleTable;
  ExtensionNativeContext* nativeContext = nullptr;
  uint8_t nativeContextGone = 0;
  korvex::UnmanagedPointerList<ExtensionCallAllocations> callAllocations;
  korvex::RCList<korvex::ScriptObject> acquiredBitmaps;
  korvex::RCList<korvex::ByteArrayObject> acquiredByteArrays;

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  QZgc::GCMember<korvex::CodeContext> codeContext_;
  // Out of line, so that registering a plain value (what most reads hand out) stays short enough to inline.
  [[gnu::noinline]] void appendHandle(korvex::Atom value);
  // Enters the values of handles into handleTable (made on first use) and empties the list.
  [[gnu::noinline]] void moveHandlesToTable();
  // Empties handles at the end of the outermost call.
  void dropHandles();
  // The player of the core the context was made in. Kept here because the destructor may run while the
  // core itself is being torn down, when the core may no longer be asked.
  CorePlayer* player_ = nullptr;
};

// The class object: plain class glue.
class ExtensionContextClass : public korvex::ClassClosure {
 public:
  explicit ExtensionContextClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
};

// The context of the extension call in progress on this thread (the top of its call stack); null outside.
ExtensionContextObject* currentExtensionContext();

}  // namespace coreplayer
