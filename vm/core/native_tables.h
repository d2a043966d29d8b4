// The two constant tables that describe the native parts of a script library: one NativeMethodEntry per
// native method and one ClassManifestEntry per class with a native class object or instance. Both are
// emitted as data by tools/abcgen, so their layouts are fixed to the byte; the loader indexes them by method
// and class index. Thunks, class glue and the binding itself live with the loader, not here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvex {

class MethodEnv;
class ClassClosure;
class VTable;

// Every script call of a native goes through its thunk: argv[0] is the receiver, argv[1..argc] the arguments
// already in native form, one 64-bit word each. Methods declared to return Number return a double instead.
using NativeThunk = uint64_t (*)(MethodEnv* env, uint32_t argc, uint64_t* argv);
using NativeNumberThunk = double (*)(MethodEnv* env, uint32_t argc, uint64_t* argv);

// One word, read as the form that the method's declared return type selects.
union NativeThunkWord {
  NativeThunk word;
  NativeNumberThunk number;
};
static_assert(sizeof(NativeThunkWord) == 8);

struct NativeMethodEntry {
  // The two words of a pointer to member function as the ABI lays it out (code address or virtual-table
  // offset; adjustment with bit 0 = virtual). They are recorded, never called through: calls use the thunk.
  uint64_t implementation;
  uint64_t adjustment;
  NativeThunkWord thunk;
  int32_t methodIndex;  // -1 ends a table
  int32_t reserved;
};
static_assert(sizeof(NativeMethodEntry) == 32);
static_assert(offsetof(NativeMethodEntry, implementation) == 0);
static_assert(offsetof(NativeMethodEntry, adjustment) == 8);
static_assert(offsetof(NativeMethodEntry, thunk) == 16);
static_assert(offsetof(NativeMethodEntry, methodIndex) == 24);
static_assert(offsetof(NativeMethodEntry, reserved) == 28);

// Creates a native class's class object from its class virtual table.
using ClassCreateProc = ClassClosure* (*)(VTable* classVTable);

struct ClassManifestEntry {
  ClassCreateProc create;
  int32_t classIndex;        // -1 ends a manifest
  uint16_t classObjectSize;  // 0: no native class object
  uint16_t classSlotStart;
  uint16_t instanceSize;       // 0: no native instance
  uint16_t instanceSlotStart;  // 0: directly after the base type's data
  uint8_t constructFlags;      // bit 0 -> class traits flag bit 5, bits 1-2 -> flag bits 6-7
  uint8_t restricted;          // bit 0 -> instance traits flag bit 7
  uint8_t abstractFlags;       // ORed into the instance traits' flags from bit 8 on
  uint8_t reserved;
};
static_assert(sizeof(ClassManifestEntry) == 24);
static_assert(offsetof(ClassManifestEntry, create) == 0);
static_assert(offsetof(ClassManifestEntry, classIndex) == 8);
static_assert(offsetof(ClassManifestEntry, classObjectSize) == 12);
static_assert(offsetof(ClassManifestEntry, classSlotStart) == 14);
static_assert(offsetof(ClassManifestEntry, instanceSize) == 16);
static_assert(offsetof(ClassManifestEntry, instanceSlotStart) == 18);
static_assert(offsetof(ClassManifestEntry, constructFlags) == 20);
static_assert(offsetof(ClassManifestEntry, restricted) == 21);
static_assert(offsetof(ClassManifestEntry, abstractFlags) == 22);
static_assert(offsetof(ClassManifestEntry, reserved) == 23);

// Raised by the generated fallback of a declared member that has no implementation yet; `member` is
// "Class.member". Generated code carries a weak definition that throws std::logic_error("not implemented:
// ..."); the VM replaces it with one that raises a script error.
[[noreturn]] void raiseNotImplemented(const char* member);

}  // namespace korvex
