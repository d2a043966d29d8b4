// Toplevel: the global environment of one script domain. It reaches the builtin classes through the
// builtin library's class table, caches the most used class objects, and offers the operations through
// which native code and the execution engines read and write properties of any value (by binding, else
// through the objects' own property protocol), answer type questions (prototype, traits, instanceof, in),
// build E4X names and throw every script error of the VM. The player derives from it for its platform
// hooks. Until the builtin library's class table is attached, errors go out through the core as their text.
#pragma once

#include <cstdint>

#include "vm/core/atom.h"
#include "vm/core/traits.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"
#include "vm/lib/data_stream.h"

namespace korvex {

class AvmCore;
class ClassAliases;
class ClassClosure;
class HeapHashtable;
class MethodEnv;
class Multiname;
class Namespace;
class ScriptObject;
class String;
class VTable;

// Class indices of the builtin library that the VM uses with the toplevel's class table.
enum BuiltinClassIndex : int32_t {
  kNamespaceClassIndex = 3,
  kBooleanClassIndex = 4,
  kNumberClassIndex = 5,
  kStringClassIndex = 8,
  kMethodClosureClassIndex = 15,
  kErrorClassIndex = 17,
  kDefinitionErrorClassIndex = 18,
  kEvalErrorClassIndex = 19,
  kRangeErrorClassIndex = 20,
  kReferenceErrorClassIndex = 21,
  kSecurityErrorClassIndex = 22,
  kSyntaxErrorClassIndex = 23,
  kTypeErrorClassIndex = 24,
  kURIErrorClassIndex = 25,
  kVerifyErrorClassIndex = 26,
  kUninitializedErrorClassIndex = 27,
  kArgumentErrorClassIndex = 28,
  kIOErrorClassIndex = 29,
  kMemoryErrorClassIndex = 30,
  kIllegalOperationErrorClassIndex = 31,
  kEOFErrorClassIndex = 32,
  kQNameClassIndex = 39,
};

// A library's class objects by class index; the loader's class table implements it (creating a class
// object on first use, ending the process for an index the library does not have).
class ClassTableBase : public QZgc::GCObject {
 public:
  virtual ClassClosure* lazyGetClass(int32_t classIndex) = 0;
};

class Toplevel;

// Makes the script object that stands for a native record (getOrCreateWrapper).
class WrapperFactory {
 public:
  virtual ~WrapperFactory() = default;
  virtual ScriptObject* createWrapper(Toplevel* toplevel) = 0;
};

// What the E4X names need of QName objects; the XML library implements it. Without it every value goes
// through its text and toAttributeName cannot make its result (Error 1001).
class QNameSupport {
 public:
  virtual ~QNameSupport() = default;
  virtual bool isQName(Atom a) = 0;
  virtual bool isAttributeName(Atom qname) = 0;
  virtual String* uri(Atom qname) = 0;
  // Null for the any-name.
  virtual String* localName(Atom qname) = 0;
  virtual ScriptObject* newAttributeName(Toplevel* toplevel, String* name) = 0;
};

class Toplevel : public QZgc::GCObject {
 public:
  static Toplevel* create(AvmCore* core);
  ~Toplevel() override;

  AvmCore* core() const { return core_; }
  // The face streams and byte arrays use: their errors go out as the builtin classes, their object
  // encoding and character sets are the toplevel's (the base's: AMF3 only, no character sets).
  StreamToplevel* streams() { return &streams_; }
  // Character sets of the streams, which reach them through streams(): the code page of a name (0 when
  // unknown), decoding length bytes read from source in a code page (the stream has checked that they are
  // there), encoding a string in a code page onto sink, and the system code page's decoding of
  // zero-terminated byte-array text (null: read it as UTF-8). The base knows no character set: it answers
  // 0, reads nothing and answers the empty string, writes nothing, and answers null.
  virtual int32_t charsetCodePage(String* name) { return 0; }
  virtual String* readMultiByte(int32_t codePage, uint32_t length, DataInput* source);
  virtual void writeMultiByte(int32_t codePage, String* s, DataOutput* sink) {}
  virtual String* decodeSystemCodePage(const uint8_t* zeroTerminated, uint32_t length) { return nullptr; }
  // The virtual table of plain Object instances (activations copy its method environments).
  VTable* objectVTable() const { return objectVTable_; }
  void setObjectVTable(VTable* vtable) { objectVTable_ = vtable; }

  // ---- classes
  ClassTableBase* builtinClasses() const { return builtinClasses_; }
  void setBuiltinClasses(ClassTableBase* table) { builtinClasses_ = table; }
  // The builtin class at index; null while no class table is attached.
  ClassClosure* builtinClass(int32_t classIndex);
  // The cached class objects (each class's constructor registers itself).
  ClassClosure* objectClass() const { return objectClass_; }
  ClassClosure* classClass() const { return classClass_; }
  ClassClosure* functionClass() const { return functionClass_; }
  ClassClosure* booleanClass() const { return booleanClass_; }
  ClassClosure* namespaceClass() const { return namespaceClass_; }
  ClassClosure* numberClass() const { return numberClass_; }
  ClassClosure* intClass() const { return intClass_; }
  ClassClosure* uintClass() const { return uintClass_; }
  ClassClosure* stringClass() const { return stringClass_; }
  void setObjectClass(ClassClosure* c) { objectClass_ = c; }
  void setClassClass(ClassClosure* c) { classClass_ = c; }
  void setFunctionClass(ClassClosure* c) { functionClass_ = c; }
  void setBooleanClass(ClassClosure* c) { booleanClass_ = c; }
  void setNamespaceClass(ClassClosure* c) { namespaceClass_ = c; }
  void setNumberClass(ClassClosure* c) { numberClass_ = c; }
  void setIntClass(ClassClosure* c) { intClass_ = c; }
  void setUintClass(ClassClosure* c) { uintClass_ = c; }
  void setStringClass(ClassClosure* c) { stringClass_ = c; }

  // ---- hooks of the host's toplevel
  // Classes of the host's own library (the base has none).
  virtual ClassClosure* hostClassLookup(int32_t) { return nullptr; }
  virtual ClassClosure* hostClassLookup2(int32_t) { return nullptr; }
  // Whether the running content may use a privileged operation. The base denies: a toplevel that grants
  // must decide so itself.
  virtual bool permissionGranted(int32_t) { return false; }
  // A platform text as a script string (the base has none).
  virtual String* platformText(int32_t) { return nullptr; }
  // The host's hook on a native object (the base does nothing).
  virtual void nativeObjectHook(ScriptObject*) {}
  // The running content's compatibility bits (CompatibilityFlags::bits): the core's current flags (the
  // running code's code context's, else the newest version's).
  virtual uint32_t compatibilityBits();
  // Whether errors capture stack traces without a debugger (bit 3 of the 8-bit set).
  bool stackTracesWithoutDebugger() { return (compatibilityBits() >> 16) & 0x08; }

  // ---- property access (the receiver is any atom; vtable its type's table)
  // The binding of name in traits: none for no traits, runtime parts, an attribute or a missing name or
  // namespace; a namespace set matching in two namespaces is TypeError 1008.
  Binding getBinding(Traits* traits, const Multiname& name);
  // The binding search of traits' chain, with the traits that declares it.
  Binding getBindingAndDeclarer(Traits* traits, const Multiname& name, Traits** declarer);
  Atom getProperty(Atom receiver, const Multiname& name, VTable* vtable);
  void setProperty(Atom receiver, const Multiname& name, Atom value, VTable* vtable);
  // The same with (name, public namespace of the running code) and the object's own table.
  Atom getPublicProperty(ScriptObject* object, String* name);
  void setPublicProperty(ScriptObject* object, String* name, Atom value);
  // Calls the property name of receiver (an object) with argv[1..argc] as arguments: a method binding of the
  // object's traits through its environment, a getter's value or a slot's value through its call
  // operation, else the dynamic property found on the object or its prototypes. argv[0] becomes the receiver.
  // A value that cannot be called is TypeError 1006.
  Atom callProperty(Atom receiver, const Multiname& name, int32_t argc, Atom* argv);

  // ---- type queries
  // The prototype object of a value's type: null/undefined are TypeError 1009/1010.
  ScriptObject* toPrototype(Atom a);
  // The traits of a value's type: null/undefined are TypeError 1009/1010.
  Traits* toTraits(Atom a);
  // The instance traits of an object's class (TypeError 1041 when it has none).
  Traits* classInstanceTraits(Atom a);
  // `value instanceof type`: type must be a Class or Function object (TypeError 1040).
  Atom instanceOf(Atom value, Atom type);
  // `name in object`.
  Atom in(Atom name, Atom object);
  bool hasProperty(Atom object, const Multiname& name, VTable* vtable);
  // The value coerced to type (null: any): the value types convert, void gives undefined, other types keep
  // null and values of the type; anything else is TypeError 1034.
  Atom coerce(Atom value, Traits* type);

  // ---- E4X names
  QNameSupport* qnameSupport() const { return qnames_; }
  void setQNameSupport(QNameSupport* support) { qnames_ = support; }
  // An attribute QName of the value (builtin class 39); null, undefined, booleans and numbers are TypeError
  // 1010.
  ScriptObject* toAttributeName(Atom a);
  // The XML name of a value; null and undefined are TypeError 1010.
  void toXMLName(Atom a, Multiname& out);
  // The default XML namespace of the running code (TypeError 1082 when none).
  Namespace* defaultNamespace();
  // A name as the XML operations take it: a qualified source keeps its namespaces, an unqualified one gets
  // the default XML namespace added unless one of its namespaces equals it (same prefix, uri and kind; a
  // set of one then becomes its namespace); "*" is the any-name and a leading "@" makes an attribute name.
  void withDefaultNamespace(const Multiname& source, Multiname& out);

  // ---- errors (none of these return)
  // The builtin class index of an ErrorKind (exceptions.h); Error's for an unknown kind.
  static int32_t errorClassIndex(int32_t kind);
  [[noreturn]] void throwError(int32_t id, String* a1 = nullptr);
  // The error of an ErrorKind (exceptions.h) with up to three texts.
  [[noreturn]] void throwError(int32_t kind, int32_t id, String* a1 = nullptr, String* a2 = nullptr,
                               String* a3 = nullptr);
  [[noreturn]] void throwTypeError(int32_t id, String* a1 = nullptr, String* a2 = nullptr,
                                   String* a3 = nullptr);
  [[noreturn]] void throwTypeErrorWithName(int32_t id, const char* name);
  [[noreturn]] void throwNullArgumentError(const char* argumentName);
  [[noreturn]] void throwArgumentError(int32_t id, String* a1 = nullptr, String* a2 = nullptr,
                                       String* a3 = nullptr);
  [[noreturn]] void throwArgumentErrorName(int32_t id, const char* argumentName);
  [[noreturn]] void throwRangeError(int32_t id, String* a1 = nullptr, String* a2 = nullptr,
                                    String* a3 = nullptr);
  [[noreturn]] void throwReferenceError(int32_t id, String* a1 = nullptr, String* a2 = nullptr,
                                        String* a3 = nullptr);
  [[noreturn]] void throwReferenceErrorName(int32_t id, const Multiname& name);
  [[noreturn]] void throwReferenceErrorOnType(int32_t id, const Multiname& name, Traits* traits);
  [[noreturn]] void throwReferenceErrorForName(int32_t id, String* name, Traits* traits = nullptr);
  [[noreturn]] void throwVerifyError(int32_t id, String* a1 = nullptr, String* a2 = nullptr,
                                     String* a3 = nullptr);
  [[noreturn]] void throwMemoryError(int32_t id);
  [[noreturn]] void throwIOError(int32_t id);
  [[noreturn]] void throwEOFError(int32_t id);
  [[noreturn]] void throwIllegalOperationError(int32_t id);
  // ArgumentError 2012 naming the object's own type (for a class object its class traits, "Name$").
  [[noreturn]] void throwCannotInstantiate(ScriptObject* object);
  // The error of builtin class classIndex; without a class table, through the core as kind.
  [[noreturn]] void throwErrorOfClass(int32_t classIndex, int32_t kind, int32_t id, String* a1 = nullptr,
                                      String* a2 = nullptr, String* a3 = nullptr);

  // ---- class aliases of object serialisation (made on first use)
  ClassAliases* classAliases();

  // ---- wrappers: one script object per native record (by address) or per integer key
  ScriptObject* getOrCreateWrapper(const void* record, WrapperFactory& factory);
  ScriptObject* getWrapper(const void* record);
  ScriptObject* getOrCreateWrapper(int32_t key, WrapperFactory& factory);
  ScriptObject* getWrapper(int32_t key);

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 protected:
  explicit Toplevel(AvmCore* core);

 private:
  class Streams : public StreamToplevel {
   public:
    Streams(AvmCore* core, Toplevel* owner) : StreamToplevel(core, owner), owner_(owner) {}

    int32_t charsetCodePage(String* name) override { return owner_->charsetCodePage(name); }
    String* readMultiByte(int32_t codePage, uint32_t count, DataInput* in) override {
      return owner_->readMultiByte(codePage, count, in);
    }
    void writeMultiByte(int32_t codePage, String* s, DataOutput* out) override {
      owner_->writeMultiByte(codePage, s, out);
    }
    String* decodeSystemCodePage(const uint8_t* zeroTerminated, uint32_t length) override {
      return owner_->decodeSystemCodePage(zeroTerminated, length);
    }

   protected:
    void raiseStreamError(StreamErrorClass cls, int32_t id, String* arg) override;

   private:
    Toplevel* owner_;
  };

  String* multinameText(const Multiname& name);
  ScriptObject* wrapperOf(HeapHashtable* table, Atom key);
  ScriptObject* enterWrapper(QZgc::GCMember<HeapHashtable>& table, Atom key, WrapperFactory& factory);

  AvmCore* core_;
  Streams streams_;
  QZgc::GCMember<VTable> objectVTable_;
  QZgc::GCMember<ClassTableBase> builtinClasses_;
  QZgc::RCMember<ClassClosure> objectClass_;
  QZgc::RCMember<ClassClosure> classClass_;
  QZgc::RCMember<ClassClosure> functionClass_;
  QZgc::RCMember<ClassClosure> booleanClass_;
  QZgc::RCMember<ClassClosure> namespaceClass_;
  QZgc::RCMember<ClassClosure> numberClass_;
  QZgc::RCMember<ClassClosure> intClass_;
  QZgc::RCMember<ClassClosure> uintClass_;
  QZgc::RCMember<ClassClosure> stringClass_;
  QNameSupport* qnames_ = nullptr;
  QZgc::GCMember<HeapHashtable> recordWrappers_;
  QZgc::GCMember<HeapHashtable> keyWrappers_;
  QZgc::GCMember<ClassAliases> classAliases_;
};

}  // namespace korvex
