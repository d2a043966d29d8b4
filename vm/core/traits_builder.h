// TraitsBuilder: reads a type's declarations from its pool's bytecode and derives what the traits cache
// weakly: the bindings (the name pass, the slot layout, the method table, interface bindings) and the
// metadata positions; and it carries the checks of resolution (overrides, signatures, interfaces). All
// bytecode faults are VerifyErrors through the toplevel; without one (a rebuild of data that passed its
// first build) they end the process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vm/core/traits.h"

namespace korvex {

class Multiname;

// A bounded reader of a pool's block (variable-length unsigned integers and bytes). Reading past the end is
// a bytecode fault (TraitsBuilder::fail); with an overrun flag it sets the flag and reads zeros instead.
class BlockReader {
 public:
  BlockReader(PoolObject* pool, uint32_t position, Toplevel* toplevel, bool* overrun = nullptr);
  uint8_t u8();
  uint32_t u30();
  uint32_t position() const;

 private:
  PoolObject* pool_;
  const uint8_t* p_;
  const uint8_t* end_;
  Toplevel* toplevel_;
  bool* overrun_;
};

// One trait record of a trait list.
struct TraitRecord {
  uint32_t nameIndex = 0;
  uint8_t kind = 0;   // TraitKind
  uint8_t attrs = 0;  // TraitAttribute bits
  uint32_t slotId = 0;
  uint32_t typeIndex = 0;
  uint32_t valueIndex = 0;
  uint8_t valueKind = 0;
  uint32_t methodIndex = 0;
  uint32_t classIndex = 0;
  uint32_t metadataPosition = Traits::kNoPosition;
};

class TraitsBuilder {
 public:
  TraitsBuilder(Traits* traits, Toplevel* toplevel) : t_(traits), toplevel_(toplevel) {}

  // The interface name indices of an instance or interface record (none for other kinds).
  static std::vector<uint32_t> interfaceIndices(Traits* t);
  // The trait records of the type's trait list, in declaration order.
  std::vector<TraitRecord> readTraits();

  TraitsBindings* buildBindings(bool tables);
  TraitsMetadata* buildMetadata();
  // Compares an overriding method's signature with the method it overrides (report lines on the console).
  static bool checkOverride(AvmCore* core, MethodInfo* virt, MethodInfo* over);

  // Reports a bytecode fault: a VerifyError with a toplevel, the end of the process without.
  [[noreturn]] static void fail(Toplevel* toplevel, int32_t id, String* a1 = nullptr, String* a2 = nullptr);

 private:
  friend class Traits;
  struct Name {
    String* name;
    Namespace* ns;
  };
  Name traitName(uint32_t index);
  Binding overrideCheck(TraitsBindings* base, const Name& n, uint8_t kind, uint8_t attrs);
  Traits* slotDeclaredType(const TraitRecord& r);
  void interfaceBindings(MultinameBindingTable* table, TraitsBindings* baseTB);
  String* qualifiedName(const Name& n);
  std::string typeText() const;

  Traits* t_;
  Toplevel* toplevel_;
};

}  // namespace korvex
