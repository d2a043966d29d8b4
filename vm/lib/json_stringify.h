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

// The output of one stringify call: a chain of fixed-size nodes that text is appended to (a write may be
// split across nodes), flattened once at the end.
class JsonOutputChain {
 public:
  static constexpr uint32_t kNodeSize = 4096;
  static constexpr uint32_t kNodeText = 4080;

  JsonOutputChain();
  ~JsonOutputChain();
  JsonOutputChain(const JsonOutputChain&) = delete;
  JsonOutputChain& operator=(const JsonOutputChain&) = delete;

  void write(const uint8_t* bytes, size_t count);
  void write(char c) {
    uint8_t b = uint8_t(c);
    write(&b, 1);
  }
  uint64_t length() const { return length_; }
  uint32_t nodeCount() const { return nodes_; }
  // Every node's text in chain order, into out (length() bytes).
  void flatten(uint8_t* out) const;

 private:
  struct Node {
    Node* next;
    uint32_t used;
    uint32_t unused;
    uint8_t text[kNodeText];
  };
  static_assert(sizeof(Node) == kNodeSize);

  Node* first_;
  Node* last_;
  uint64_t length_ = 0;
  uint32_t nodes_ = 1;
};

}  // namespace korvex
