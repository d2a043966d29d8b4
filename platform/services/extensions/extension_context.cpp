// The extension context object: its construction and disposal, and the call scope with its handles.
// Handles are atom words; values that need no collected memory (typed nulls, undefined, the two booleans,
// integers) are never recorded, every other value is appended to the context's handle list by the function
// that hands it out and stays valid until the outermost call on the context returns. A handle passed back is
// looked up in the handle table, after the check has moved the list's values into it: handing out a value
// is one append, and only the values of a call that passes handles back are ever entered into the table.
#include "platform/services/extensions/extension_context.h"
#include "platform/services/extensions/extensions_glue.h"

#include "natives/events/events_glue.h"
#include "natives/instance_glue.h"
#include "platform/services/extensions/extension.h"
#include "platform/services/extensions/extension_call_stack.h"
#include "platform/services/extensions/extension_native_context.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "vm/core/toplevel.h"
#include "vm/exec/builtin_bootstrap.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/lib/bytearray_object.h"

namespace coreplayer {

namespace {
constexpr int32_t kExtensionLeftInvalidState = 3503;

// Boolean atoms are exactly false and true: another word with the boolean tag is no value.
bool isPlainHandle(VREObject handle) {
  if (handle <= korvex::kUndefinedAtom) return true;
  if (korvex::isInteger(handle)) return true;
  return handle == korvex::kFalseAtom || handle == korvex::kTrueAtom;
}
}  // namespace

ExtensionCallAllocations::~ExtensionCallAllocations() {
  for (uint32_t i = 0; i < blocks.length(); i++) QZgc::systemFree(blocks.get(i));
  blocks.destroy();
}

ExtensionFunctionRecord* ExtensionFunctionRecord::create(QZgc::GC* gc, VREFunction function,
                                                         void* functionData) {
  return new (gc->alloc(sizeof(ExtensionFunctionRecord), QZgc::kRCObjectFlags))
      ExtensionFunctionRecord(function, functionData);
}

ExtensionContextObject* currentExtensionContext() {
  return ExtensionCallStack::top();
}

ExtensionContextObject::ExtensionContextObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate),
      handles(vtable->toplevel()->core()->gc()),
      callAllocations(vtable->toplevel()->core()->gc(), 4),
      acquiredBitmaps(vtable->toplevel()->core()->gc(), 2),
      acquiredByteArrays(vtable->toplevel()->core()->gc(), 2),
      player_(static_cast<PlayerAvmCore*>(vtable->toplevel()->core())->player()) {
  actionScriptData = korvex::kNullObjectAtom;
}

ExtensionContextObject::~ExtensionContextObject() {
  dispose();
  while (callAllocations.length() != 0) {
    delete callAllocations.get(callAllocations.length() - 1);
    callAllocations.removeLast();
  }
  callAllocations.destroy();
  // Byte arrays the extension still holds are unpinned; one that died in the same collection has dropped
  // its pin itself. (Bitmaps are never held past a call.)
  for (uint32_t i = 0; i < acquiredByteArrays.length(); i++) {
    korvex::ByteArrayObject* array = acquiredByteArrays.get(i);
    if (korvex::isReleasable(array)) array->array().unpin();
  }
  acquiredBitmaps.destroy();
  acquiredByteArrays.destroy();
  handles.destroy();
}

PlayerAvmCore* ExtensionContextObject::playerCore() const {
  return static_cast<PlayerAvmCore*>(core());
}

korvex::CodeContext* ExtensionContextObject::codeContext() {
  if (!codeContext_) {
    PlayerAvmCore* core = playerCore();
    ScriptPlayer* root = core->player() ? core->player()->rootMovie() : nullptr;
    korvex::DomainEnv* domainEnv = root ? core->domainEnvOfMovie(root) : nullptr;
    // A root movie without script blocks has no domain of its own: names are then looked up among the
    // builtin definitions, never with no domain at all.
    if (!domainEnv) domainEnv = korvex::builtinDomainEnv(core->toplevel());
    codeContext_ = PlayerCodeContext::create(core->gc(), domainEnv, root,
                                             root ? core->scriptHooks()->securityContextOf(root) : nullptr);
  }
  return codeContext_.get();
}

// ---- the call scope

void ExtensionContextObject::enterCall() {
  // Each step leaves the context consistent, so that an out-of-memory unwind from the next one leaves
  // nothing half-done for the destructor.
  callAllocations.add(new ExtensionCallAllocations(core()->gc()));
  callDepth++;
  ExtensionCallStack::push(this);
}

void ExtensionContextObject::leaveCall(bool failIfObjectsLeft) {
  if (--callDepth == 0) {
    dropHandles();
    handleTable = nullptr;
  }
  if (callAllocations.length() != 0) {
    delete callAllocations.get(callAllocations.length() - 1);
    callAllocations.removeLast();
  }
  const bool bitmapsReleased = acquiredBitmaps.length() != 0;
  releaseHeldBitmaps();
  const bool objectsLeft = holdsObjects();
  ExtensionCallStack::pop();
  if (failIfObjectsLeft && (bitmapsReleased || objectsLeft))
    toplevel()->throwIllegalOperationError(kExtensionLeftInvalidState);
}

namespace {

// A handed-out value's key in the handle table: its object's address under the integer tag. The table then
// probes from the address, never from what the object holds: every string an extension makes is a new,
// uninterned one, and uninterned strings give the atom tables no hash of their own, so keyed by themselves a
// call that makes many strings would pile them all on one probe chain. Nothing enumerates the table, so
// the order the addresses give is never seen; the value beside the key keeps the object alive.
korvex::Atom handleKey(VREObject handle) {
  return (static_cast<korvex::Atom>(handle) & ~korvex::Atom{7}) | 6;
}

}  // namespace

VREObject ExtensionContextObject::registerValue(korvex::Atom value) {
  if (korvex::isNull(value)) return 0;
  if (!isPlainHandle(value) && callDepth != 0) appendHandle(value);
  return value;
}

void ExtensionContextObject::appendHandle(korvex::Atom value) {
  handles.add(value);
}

VREObject ExtensionContextObject::adoptValue(korvex::Atom value) {
  if (callDepth != 0) {
    handles.insertArrayAdopting(handles.length(), &value, 1);
  } else {
    QZgc::atomDecrement(value);
  }
  return value;
}

bool ExtensionContextObject::isValidHandle(VREObject handle) {
  if (isPlainHandle(handle)) return true;
  // Only a word in this collector's pages can be a value handed out.
  const uintptr_t pointer = static_cast<uintptr_t>(handle) & ~uintptr_t{7};
  if (core()->gc()->pageKind(reinterpret_cast<const void*>(pointer)) == QZgc::kPageNone) return false;
  // Outside a call the list is empty and there is no table.
  if (handles.length() != 0) moveHandlesToTable();
  return handleTable && handleTable->get(handleKey(handle)) == handle;
}

void ExtensionContextObject::moveHandlesToTable() {
  if (!handleTable) handleTable = korvex::HeapHashtable::create(core()->gc(), kHandleTableCapacity);
  const uint32_t count = handles.length();
  for (uint32_t i = 0; i < count; i++) {
    const korvex::Atom value = handles.get(i);
    handleTable->add(handleKey(value), value);
  }
  handles.resize(0);
}

void ExtensionContextObject::dropHandles() {
  // The list's references go without entering the zero-count table, as a dropped table's go in the sweep: a
  // value that nothing else holds is left to the sweep rather than reaped at once with all the others. The
  // words stay beyond the new length, where nothing reads or releases them; the storage stays for the next
  // outermost call.
  // Each count word read is a value's first line: the one a few values ahead is fetched meanwhile.
  constexpr uint32_t kAhead = 32;
  const uint32_t count = handles.length();
  for (uint32_t i = 0; i < count; i++) {
    if (i + kAhead < count)
      __builtin_prefetch(reinterpret_cast<void*>(QZgc::atomPointer(handles.get(i + kAhead))), 1);
    const korvex::Atom value = handles.get(i);
    if (QZgc::atomIsCounted(value))
      QZgc::RCObject::decrementUnentered(reinterpret_cast<void*>(QZgc::atomPointer(value)));
  }
  handles.setLength(0);
}

bool ExtensionContextObject::resolve(VREObject handle, korvex::Atom* atom) {
  if (!isValidHandle(handle)) return false;
  *atom = handle == 0 ? korvex::kNullObjectAtom : handle;
  return true;
}

void* ExtensionContextObject::allocateForCall(size_t bytes) {
  void* block = QZgc::systemAlloc(bytes);
  callAllocations.get(callAllocations.length() - 1)->blocks.add(block);
  return block;
}

// ---- disposal

void ExtensionContextObject::dispose() {
  if (disposed) return;
  // The player and record tests come first: a context can outlive its player, and a closing player has
  // deleted its extension records already.
  if (isLiveExtension(player_, extension) && extension->state == Extension::kInitialized) {
    enterCall();
    extension->finalizeContext(nativeContext);
    leaveCall(false);
  }
  if (nativeContext && !nativeContextGone) nativeContext->retire();
  disposed = 1;
}

bool ExtensionContextObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  EventDispatcherObject::gcTrace(gc, cursor);
  actionScriptData.trace(gc);
  functions.trace(gc);
  handles.gcTrace(gc);
  handleTable.trace(gc);
  codeContext_.trace(gc);
  callAllocations.gcTrace(gc);
  acquiredBitmaps.gcTrace(gc);
  acquiredByteArrays.gcTrace(gc);
  return false;
}

korvex::ScriptObject* createExtensionContextInstance(korvex::ScriptObject* classObject) {
  return korvex::createInstanceOf<ExtensionContextObject>(classObject);
}

}  // namespace coreplayer
