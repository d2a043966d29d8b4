// The type describer: the plain object tree that describes a value's type (its name and flags, and on
// request its bases, interfaces, metadata, constructor parameters and public members), and the qualified
// names of a value's type and of its base. It walks the traits, their binding tables, method signatures
// and the block's metadata; the objects it builds are ordinary Objects and Arrays of the toplevel. The
// XML form of a description and the JSON writer's use of it are their callers' business.
#pragma once

#include <cstdint>

#include "vm/core/atom.h"

namespace korvex {

class ArrayObject;
class AvmCore;
class MethodInfo;
class PoolObject;
class ScriptObject;
class String;
class Toplevel;
class Traits;

// The flag bits of a description request (the constants of the script package that offers it).
enum TypeDescriptionFlag : uint32_t {
  kHideNsuriMethods = 1,
  kIncludeBases = 2,
  kIncludeInterfaces = 4,
  kIncludeVariables = 8,
  kIncludeAccessors = 16,
  kIncludeMethods = 32,
  kIncludeMetadata = 64,
  kIncludeConstructor = 128,
  kIncludeTraits = 256,
  kUseITraits = 512,
  kHideObject = 1024,
};

class TypeDescriber {
 public:
  // The keys of the produced objects, interned on first use per describer.
  enum Key : uint8_t {
    kAccess,
    kAccessors,
    kApi,
    kAny,
    kBases,
    kConstructor,
    kDeclaredBy,
    kEmpty,
    kInterfaces,
    kIsDynamic,
    kIsFinal,
    kIsStatic,
    kKey,
    kMetadata,
    kMethod,
    kMethods,
    kName,
    kNative,
    kOptional,
    kParameters,
    kReadonly,
    kReadwrite,
    kReturnType,
    kTraits,
    kType,
    kUri,
    kValue,
    kVariables,
    kWriteonly,
    kKeyCount
  };

  explicit TypeDescriber(Toplevel* toplevel);

  // The description object, or null (undefined: no type, or kUseITraits on a value that is not a class).
  Atom describe(Atom value, uint32_t flags);
  // The qualified name of the value's type.
  String* qualifiedClassName(Atom value);
  // The qualified name of the base of the value's instance type (a class value) or of its type; null
  // without a base or when the base is Class's instance type.
  String* qualifiedSuperclassName(Atom value);

  // The type that describes a value: void, null, int for integer atoms in -2^28 .. 2^28-1, else the
  // toplevel's type of the value (Number for every other number).
  Traits* chooseType(Atom value);
  String* key(Key k);

 private:
  ScriptObject* newObject();
  ArrayObject* newArray();
  String* typeName(Traits* t);
  Atom describeTraits(Traits* t, uint32_t flags);
  void describeMembers(Traits* t, uint32_t flags, ArrayObject** accessors, ArrayObject** methods,
                       ArrayObject** variables);
  ArrayObject* parameters(MethodInfo* m);
  // Appends the metadata items of the list at a block position; false when there is no list.
  bool appendMetadataList(ArrayObject* out, PoolObject* pool, uint32_t position);
  Atom metadataItem(PoolObject* pool, uint32_t index);
  String* poolString(PoolObject* pool, uint32_t index);

  Toplevel* toplevel_;
  AvmCore* core_;
  String* keys_[kKeyCount] = {};
};

}  // namespace korvex
