// The JSON writer: a value tree to JSON text. It calls toJSON methods and the replacer function, writes
// typed objects' readable fixed properties (through their type description) before their dynamic ones,
// arrays and vectors element by element, and refuses cycles with TypeError 1129. The script half
// prepares the replacer's form and the gap.
#pragma once

#include <cstdint>
#include <memory>

#include "vm/core/atom.h"

namespace korvex {

class ArrayObject;
class Namespace;
class ScriptObject;
class String;
class Toplevel;

// The text of value, or null when nothing was written (a function, undefined after toJSON or the
// replacer). propertyList (names) and replacer are not both set; gap may be empty, never null.
String* stringifyJson(Toplevel* toplevel, Atom value, ArrayObject* propertyList, ScriptObject* replacer,
                      String* gap, Namespace* as3);

// The output of one stringify call: a chain of fixed-size nodes of 16-bit code units that text is appended
// to (a write may be split across nodes), made into one string at the end. It keeps the union of the
// units' bits, so that the string is made 8-bit when every unit fits.
class JsonOutputChain {
 public:
  static constexpr uint32_t kNodeSize = 4096;
  static constexpr uint32_t kNodeText = 2040;  // units

  JsonOutputChain();
  ~JsonOutputChain();
  JsonOutputChain(const JsonOutputChain&) = delete;
  JsonOutputChain& operator=(const JsonOutputChain&) = delete;

  // 8-bit units (Latin-1), each widened.
  void write(const uint8_t* units, size_t count);
  void write(const char16_t* units, size_t count);
  void write(char c) {
    if (last_->used == kNodeText || length_ + 1 >= kMaxOutput)
      return write(reinterpret_cast<uint8_t*>(&c), 1);
    last_->text[last_->used++] = char16_t(uint8_t(c));
    bits_ |= uint8_t(c);
    length_++;
  }
  uint64_t length() const { return length_; }
  uint32_t nodeCount() const { return nodes_; }
  // Whether every unit written is below 0x100 (or 0x80).
  bool fitsLatin1() const { return bits_ < 0x100; }
  bool sevenBit() const { return bits_ < 0x80; }
  // Every node's units in chain order, into out (length() units; the 8-bit form needs fitsLatin1()).
  void flatten(char16_t* out) const;
  void flatten(uint8_t* out) const;

 private:
  static constexpr uint64_t kMaxOutput = uint64_t{1} << 31;
  template <class Unit>
  void writeUnits(const Unit* units, size_t count);
  struct Node {
    Node* next;
    uint32_t used;
    uint32_t unused;
    char16_t text[kNodeText];
  };
  static_assert(sizeof(Node) == kNodeSize);
  static Node* newNode();

  Node* first_;
  Node* last_;
  uint64_t length_ = 0;
  uint32_t nodes_ = 1;
  uint32_t bits_ = 0;
};

}  // namespace korvex
