// The VRE functions that run script code: construction by class name, property reads and writes, and the
// length and elements of arrays and vectors. Each refuses while the context holds a bitmap or a byte array
// (the extension is writing into runtime storage that script code could move), resolves its handles, and
// runs the work under the script frame, mapping a thrown error to the code its kind of work gives.
#include <cstring>

#include "platform/services/extensions/vre_call.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/util/utf16.h"
#include "vm/core/binding_calls.h"
#include "vm/core/class_closure.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/gc/fixed_malloc.h"

using coreplayer::ExtensionContextObject;
using coreplayer::vre::current;
using korvex::Atom;

namespace coreplayer::vre {

namespace {
constexpr int32_t kReferenceErrorNotFound = 1065;
constexpr int32_t kReadOnly = 1074;
constexpr int32_t kCannotCreateProperty = 1056;
constexpr int32_t kFixedVector = 1126;
constexpr int32_t kOutOfMemory = 1000;
constexpr int32_t kArrayClassIndex = 9;
constexpr int32_t kFirstVectorClassIndex = 10;
constexpr int32_t kLastVectorClassIndex = 14;
}  // namespace

int32_t errorIdOf(ExtensionContextObject* context, Atom thrown) {
  if (!korvex::isObject(thrown)) return -1;
  int32_t id = -1;
  PlayerAvmCore* core = context->playerCore();
  scripted(
      context,
      [&] {
        korvex::Toplevel* toplevel = context->toplevel();
        korvex::Multiname name(core->findPublicNamespace(), core->internConstantString("errorID"));
        id =
            korvex::AvmCore::toInt32(toplevel->getProperty(thrown, name, korvex::toVTable(toplevel, thrown)));
      },
      [&](Atom) {
        id = -1;
        return VRE_OK;
      });
  return id;
}

bool isErrorOfClass(ExtensionContextObject* context, Atom thrown, int32_t classIndex) {
  if (!korvex::isObject(thrown)) return false;
  korvex::ClassClosure* cls = context->toplevel()->builtinClass(classIndex);
  return cls && cls->isType(thrown);
}

void storeThrown(ExtensionContextObject* context, Atom thrown, VREObject* thrownException) {
  if (thrownException) *thrownException = context->registerValue(thrown);
}

namespace {

bool isArrayOrVector(ExtensionContextObject* context, Atom atom) {
  korvex::Toplevel* toplevel = context->toplevel();
  for (int32_t i = kArrayClassIndex; i <= kLastVectorClassIndex; i++) {
    if (i == kArrayClassIndex || i >= kFirstVectorClassIndex) {
      korvex::ClassClosure* cls = toplevel->builtinClass(i);
      if (cls && cls->isType(atom)) return true;
    }
  }
  return false;
}

// The interned string of a property name (NUL-terminated UTF-8).
korvex::String* internedName(PlayerAvmCore* core, const uint8_t* text) {
  const char* chars = reinterpret_cast<const char*>(text);
  const size_t length = std::strlen(chars);
  // A 7-bit name reads the same as UTF-8 and as Latin-1, and the Latin-1 intern finds a known name without
  // making a string first. A name of one 7-bit unit is the core's shared string, which is interned.
  if (length == 1 && text[0] < 0x80) return core->charString(text[0]);
  if (length > 1 && length < size_t(INT32_MAX) && isAscii(text, length))
    return core->internStringLatin1(chars, int32_t(length));
  return core->internString(core->newStringUTF8Cstr(chars));
}

// The name of a property of the receiver: in the receiver's protected namespace when its traits bind it
// there, else in the public namespace of the running version.
korvex::Multiname nameOf(ExtensionContextObject* context, Atom receiver, korvex::String* name) {
  korvex::Namespace* ns = context->playerCore()->findPublicNamespace();
  if (korvex::Traits* traits = context->toplevel()->toTraits(receiver)) {
    korvex::Namespace* prot = traits->protectedNamespace();
    if (prot && traits->findBinding(name, prot) != korvex::kBindNone) ns = prot;
  }
  return korvex::Multiname(ns, name);
}

// The frees of an argument array on every way out.
struct ArgumentArray {
  explicit ArgumentArray(uint32_t argc) {
    if (argc >= (1u << 29)) QZgc::abortTooLargeAllocation();
    atoms = static_cast<Atom*>(QZgc::systemAlloc(sizeof(Atom) * (argc + 1 < 2 ? 2 : argc + 1)));
  }
  ~ArgumentArray() { QZgc::systemFree(atoms); }
  Atom* atoms;
};

// The array work's common checks: not while objects are held, a valid handle, an object; then the type
// test under the script frame.
VREResult arrayCall(ExtensionContextObject* context, VREObject handle, Atom* atom) {
  if (context->holdsObjects()) return VRE_ILLEGAL_STATE;
  if (!context->resolve(handle, atom)) return VRE_INVALID_OBJECT;
  if (!korvex::isObject(*atom)) return VRE_TYPE_MISMATCH;
  return VRE_OK;
}

korvex::ScriptObject* objectOf(Atom atom) {
  return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(atom));
}

// The value of a plain Object's own dynamic property, found as the general read finds it first; false for
// every other read. A name the Object traits bind in no namespace is read in the public namespace of the
// running version, that is as a dynamic name, and the object's own table is the first place that read
// looks. Finding it runs no script code and throws nothing, so it needs no script frame, whose only effect
// would be to rearm the script timeout.
bool plainOwnValue(PlayerAvmCore* core, Atom receiver, korvex::String* name, Atom* value) {
  if (!korvex::isObject(receiver)) return false;
  korvex::ScriptObject* o = objectOf(receiver);
  korvex::Traits* traits = o->traits();
  if (traits != core->builtinTraits(korvex::kBuiltinObject) || traits->findBinding(name) != korvex::kBindNone)
    return false;
  return o->findDynamicProperty(o->normalizeName(name->toAtom()), value);
}

}  // namespace

}  // namespace coreplayer::vre

using namespace coreplayer::vre;

extern "C" {

VREResult VRENewObject(const uint8_t* className, uint32_t argc, VREObject argv[], VREObject* object,
                       VREObject* thrownException) {
  ExtensionContextObject* context = current();
  if (!context) return VRE_WRONG_THREAD;
  if (context->holdsObjects()) return VRE_ILLEGAL_STATE;
  if (!className || !object) return VRE_INVALID_ARGUMENT;
  if (argc && !argv) return VRE_INVALID_ARGUMENT;
  ArgumentArray args(argc);
  args.atoms[0] = korvex::kNullObjectAtom;
  for (uint32_t i = 0; i < argc; i++)
    if (!context->resolve(argv[i], &args.atoms[i + 1])) return VRE_INVALID_OBJECT;
  Atom made = korvex::kUndefinedAtom;
  const VREResult result = scripted(
      context,
      [&] {
        auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(context->toplevel());
        korvex::String* name =
            context->playerCore()->newStringUTF8Cstr(reinterpret_cast<const char*>(className));
        korvex::ClassClosure* cls = toplevel->resolveClassByName(
            static_cast<coreplayer::PlayerCodeContext*>(context->codeContext())->domainEnv(), name);
        made = cls->construct(int32_t(argc), args.atoms);
      },
      [&](Atom thrown) {
        storeThrown(context, thrown, thrownException);
        return isErrorOfClass(context, thrown, korvex::kReferenceErrorClassIndex) &&
                       errorIdOf(context, thrown) == kReferenceErrorNotFound
                   ? VRE_NO_SUCH_NAME
                   : VRE_SCRIPT_ERROR;
      });
  if (result != VRE_OK) return result;
  *object = context->registerValue(made);
  if (thrownException) *thrownException = korvex::kUndefinedAtom;
  return VRE_OK;
}

VREResult VREGetObjectProperty(VREObject object, const uint8_t* propertyName, VREObject* propertyValue,
                               VREObject* thrownException) {
  ExtensionContextObject* context = current();
  if (!context) return VRE_WRONG_THREAD;
  if (context->holdsObjects()) return VRE_ILLEGAL_STATE;
  if (!propertyName || !propertyValue) return VRE_INVALID_ARGUMENT;
  Atom receiver;
  if (!context->resolve(object, &receiver)) return VRE_INVALID_OBJECT;
  if (!korvex::isObject(receiver) && !korvex::isString(receiver)) return VRE_TYPE_MISMATCH;
  // Making and interning the name runs no script code either.
  coreplayer::PlayerAvmCore* const core = context->playerCore();
  korvex::String* const text = internedName(core, propertyName);
  Atom value = korvex::kUndefinedAtom;
  if (plainOwnValue(core, receiver, text, &value)) {
    *propertyValue = context->registerValue(value);
    if (thrownException) *thrownException = korvex::kUndefinedAtom;
    return VRE_OK;
  }
  const korvex::Multiname name = nameOf(context, receiver, text);
  const VREResult result = scripted(
      context,
      [&] {
        korvex::Toplevel* toplevel = context->toplevel();
        value = toplevel->getProperty(receiver, name, korvex::toVTable(toplevel, receiver));
      },
      [&](Atom thrown) {
        storeThrown(context, thrown, thrownException);
        return isErrorOfClass(context, thrown, korvex::kReferenceErrorClassIndex) ? VRE_NO_SUCH_NAME
                                                                                  : VRE_SCRIPT_ERROR;
      });
  *propertyValue = result == VRE_OK ? context->registerValue(value) : korvex::kUndefinedAtom;
  if (result == VRE_OK && thrownException) *thrownException = korvex::kUndefinedAtom;
  return result;
}

VREResult VRESetObjectProperty(VREObject object, const uint8_t* propertyName, VREObject propertyValue,
                               VREObject* thrownException) {
  ExtensionContextObject* context = current();
  if (!context) return VRE_WRONG_THREAD;
  if (context->holdsObjects()) return VRE_ILLEGAL_STATE;
  if (!propertyName) return VRE_INVALID_ARGUMENT;
  Atom receiver;
  if (!context->resolve(object, &receiver)) return VRE_INVALID_OBJECT;
  if (!korvex::isObject(receiver) && !korvex::isString(receiver)) return VRE_TYPE_MISMATCH;
  Atom value;
  if (!context->resolve(propertyValue, &value)) return VRE_INVALID_OBJECT;
  const VREResult result = scripted(
      context,
      [&] {
        korvex::Toplevel* toplevel = context->toplevel();
        korvex::Multiname name = nameOf(context, receiver, internedName(context->playerCore(), propertyName));
        toplevel->setProperty(receiver, name, value, korvex::toVTable(toplevel, receiver));
      },
      [&](Atom thrown) {
        storeThrown(context, thrown, thrownException);
        if (!korvex::isObject(thrown)) return VRE_SCRIPT_ERROR;
        const int32_t id = errorIdOf(context, thrown);
        return id == kReadOnly               ? VRE_READ_ONLY
               : id == kCannotCreateProperty ? VRE_NO_SUCH_NAME
                                             : VRE_SCRIPT_ERROR;
      });
  if (result == VRE_OK && thrownException) *thrownException = korvex::kUndefinedAtom;
  return result;
}

VREResult VREGetArrayLength(VREObject arrayOrVector, uint32_t* length) {
  ExtensionContextObject* context = current();
  if (!context) return VRE_WRONG_THREAD;
  if (!length) return VRE_INVALID_ARGUMENT;
  Atom array;
  if (VREResult r = arrayCall(context, arrayOrVector, &array)) return r;
  bool typed = false;
  uint32_t n = 0;
  const VREResult result = scripted(
      context,
      [&] {
        if (!(typed = isArrayOrVector(context, array))) return;
        korvex::Toplevel* toplevel = context->toplevel();
        korvex::Multiname name(context->playerCore()->findPublicNamespace(),
                               context->playerCore()->internConstantString("length"));
        n = korvex::AvmCore::toUint32(toplevel->getProperty(array, name, korvex::toVTable(toplevel, array)));
      },
      [&](Atom) { return VRE_SCRIPT_ERROR; });
  if (result != VRE_OK) return result;
  if (!typed) return VRE_TYPE_MISMATCH;
  *length = n;
  return VRE_OK;
}

VREResult VRESetArrayLength(VREObject arrayOrVector, uint32_t length) {
  ExtensionContextObject* context = current();
  if (!context) return VRE_WRONG_THREAD;
  Atom array;
  if (VREResult r = arrayCall(context, arrayOrVector, &array)) return r;
  bool typed = false;
  const VREResult result = scripted(
      context,
      [&] {
        if (!(typed = isArrayOrVector(context, array))) return;
        korvex::Toplevel* toplevel = context->toplevel();
        korvex::Multiname name(context->playerCore()->findPublicNamespace(),
                               context->playerCore()->internConstantString("length"));
        toplevel->setProperty(array, name, korvex::uintToAtom(length), korvex::toVTable(toplevel, array));
      },
      [&](Atom thrown) {
        if (!isErrorOfClass(context, thrown, korvex::kErrorClassIndex)) return VRE_SCRIPT_ERROR;
        const int32_t id = errorIdOf(context, thrown);
        return id == kFixedVector   ? VRE_READ_ONLY
               : id == kOutOfMemory ? VRE_INSUFFICIENT_MEMORY
                                    : VRE_SCRIPT_ERROR;
      });
  if (result != VRE_OK) return result;
  return typed ? VRE_OK : VRE_TYPE_MISMATCH;
}

VREResult VREGetArrayElementAt(VREObject arrayOrVector, uint32_t index, VREObject* value) {
  ExtensionContextObject* context = current();
  if (!context) return VRE_WRONG_THREAD;
  if (!value) return VRE_INVALID_ARGUMENT;
  Atom array;
  if (VREResult r = arrayCall(context, arrayOrVector, &array)) return r;
  bool typed = false;
  Atom element = korvex::kUndefinedAtom;
  const VREResult result = scripted(
      context,
      [&] {
        if ((typed = isArrayOrVector(context, array))) element = objectOf(array)->getUintProperty(index);
      },
      [&](Atom thrown) {
        return isErrorOfClass(context, thrown, korvex::kRangeErrorClassIndex) ? VRE_INVALID_ARGUMENT
                                                                              : VRE_SCRIPT_ERROR;
      });
  if (result != VRE_OK) return result;
  if (!typed) return VRE_TYPE_MISMATCH;
  *value = context->registerValue(element);
  return VRE_OK;
}

VREResult VRESetArrayElementAt(VREObject arrayOrVector, uint32_t index, VREObject value) {
  ExtensionContextObject* context = current();
  if (!context) return VRE_WRONG_THREAD;
  if (context->holdsObjects()) return VRE_ILLEGAL_STATE;
  Atom array, element;
  if (!context->resolve(arrayOrVector, &array)) return VRE_INVALID_OBJECT;
  if (!context->resolve(value, &element)) return VRE_INVALID_OBJECT;
  if (!korvex::isObject(array)) return VRE_TYPE_MISMATCH;
  bool typed = false;
  const VREResult result = scripted(
      context,
      [&] {
        if ((typed = isArrayOrVector(context, array))) objectOf(array)->setUintProperty(index, element);
      },
      [&](Atom thrown) {
        return isErrorOfClass(context, thrown, korvex::kRangeErrorClassIndex) ? VRE_INVALID_ARGUMENT
                                                                              : VRE_SCRIPT_ERROR;
      });
  if (result != VRE_OK) return result;
  return typed ? VRE_OK : VRE_TYPE_MISMATCH;
}

}  // extern "C"
