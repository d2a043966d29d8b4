// The JSON writer: a value tree to JSON text. It calls toJSON methods and the replacer function, writes
// typed objects' readable fixed properties (through their type description) before their dynamic ones,
// arrays and vectors element by element, and refuses cycles with TypeError 1129. The script half
// prepares the replacer's form and the gap.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "vm/core/atom.h"
#include "vm/core/number_conversion.h"
#include "vm/lib/json_units.h"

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
// to (a write may be split across nodes), made into one string at the end. Past kTailNodes nodes the text
// goes on in one mapping of its own (the tail), grown as it fills; its units lie at the page offsets they
// will have in a large collected buffer, so that moveInto can hand its whole pages to the result instead of
// copying them. It keeps the union of the units' bits, so that the string is made 8-bit when every unit
// fits.
class JsonOutputChain {
 public:
  static constexpr uint32_t kNodeSize = 4096;
  static constexpr uint32_t kNodeText = 2040;  // units
  static constexpr uint32_t kTailNodes = 32;
  static constexpr size_t kTailFirstBytes = size_t{1} << 20;
  // Tails shorter than this are copied.
  static constexpr size_t kMoveFromBytes = size_t{64} << 10;

  JsonOutputChain();
  ~JsonOutputChain();
  JsonOutputChain(const JsonOutputChain&) = delete;
  JsonOutputChain& operator=(const JsonOutputChain&) = delete;

  // 8-bit units (Latin-1), each widened, or 16-bit units.
  [[gnu::always_inline]] void write(const uint8_t* units, size_t count) { writeAny(units, count); }
  [[gnu::always_inline]] void write(const char16_t* units, size_t count) { writeAny(units, count); }
  // Units whose union of bits the caller knows (text it made itself, such as digits or a kept key).
  [[gnu::always_inline]] void writeKnown(const char16_t* units, size_t count, uint32_t bits) {
    if (!fits(count)) return writeUnits(units, count);
    for (size_t i = 0; i < count; i++) at_[i] = units[i];
    took(count, bits);
  }
  // ASCII text (below 0x80), each byte widened.
  [[gnu::always_inline]] void writeAscii(const char* text, size_t count) {
    if (!fits(count)) return writeUnits(reinterpret_cast<const uint8_t*>(text), count);
    for (size_t i = 0; i < count; i++) at_[i] = char16_t(uint8_t(text[i]));
    took(count, 0);
  }
  // The same from arrays that can be read in whole blocks of 8 past count (up to N): where the node has
  // that room too, the units go 8 at a time (those past count are overwritten later); up to 16 of them
  // (most names and numbers) as two blocks, whatever the count.
  template <size_t N>
  [[gnu::always_inline]] void writeKnownBlocks(const char16_t (&units)[N], size_t count, uint32_t bits) {
    if (N >= 16 && count <= 16 && size_t(room_ - at_) >= 16) {
      std::memcpy(at_, units, 16);
      std::memcpy(at_ + 8, units + 8, 16);
      return took(count, bits);
    }
    size_t blocks = (count + 7) / 8;
    if (8 * blocks > N || 8 * blocks > size_t(room_ - at_)) return writeKnown(&units[0], count, bits);
    for (size_t i = 0; i < blocks; i++) std::memcpy(at_ + 8 * i, units + 8 * i, 16);
    took(count, bits);
  }
  template <size_t N>
  [[gnu::always_inline]] void writeAsciiBlocks(const char (&text)[N], size_t count) {
    if (N >= 16 && count <= 16 && size_t(room_ - at_) >= 16) {
      widenBlock(text, at_);
      widenBlock(text + 8, at_ + 8);
      return took(count, 0);
    }
    size_t blocks = (count + 7) / 8;
    if (8 * blocks > N || 8 * blocks > size_t(room_ - at_)) return writeAscii(&text[0], count);
    for (size_t i = 0; i < blocks; i++) widenBlock(text + 8 * i, at_ + 8 * i);
    took(count, 0);
  }
  // formatInteger's text, straight into the node where it has room: text put together on the stack and
  // read back in blocks would wait for its stores.
  [[gnu::always_inline]] void writeInteger(int64_t value) {
    constexpr size_t kUnits = 20;
    if (size_t(room_ - at_) >= kUnits) {
      at_ += formatInteger(value, at_);
      return;
    }
    char text[kUnits];
    writeAscii(text, size_t(formatInteger(value, text)));
  }
  // The units up to the first one a JSON string escapes (at most count), 8-bit ones widened; answers how
  // many. Where count units fit, they are copied as they are checked, and the union of bits takes in every
  // unit json::copyPlainUnits reads: the caller writes the rest of them after these (those it escapes are
  // below 0x80 as their escapes are, and those it replaces are 0x100 or above as U+FFFD is), so the union's
  // tests answer as for the units written.
  template <class Unit>
  [[gnu::always_inline]] uint32_t writePlain(const Unit* units, uint32_t count) {
    if (!fits(count)) {
      uint32_t n = json::nextSpecialUnit(units, 0, count);
      write(units, n);
      return n;
    }
    uint32_t n = json::copyPlainUnits(units, count, at_, bits_);
    at_ += n;
    return n;
  }
  [[gnu::always_inline]] void write(char c) {
    if (!fits(1)) return writeUnits(reinterpret_cast<uint8_t*>(&c), 1);
    *at_ = char16_t(uint8_t(c));
    took(1, uint8_t(c));
  }
  [[gnu::always_inline]] void writeUnit(char16_t u) {
    if (!fits(1)) return writeUnits(&u, 1);
    *at_ = u;
    took(1, u);
  }
  uint64_t length() const { return before_ + uint64_t(at_ - start_); }
  uint32_t nodeCount() const { return nodes_; }
  bool hasTail() const { return tail_ != nullptr; }
  // Whether every unit written is below 0x100 (or 0x80).
  bool fitsLatin1() const { return bits_ < 0x100; }
  bool sevenBit() const { return bits_ < 0x80; }
  // Every unit in order (the nodes', then the tail's), into out (length() units; the 8-bit form needs
  // fitsLatin1()).
  void flatten(char16_t* out) const;
  void flatten(uint8_t* out) const;
  // flatten into out, the 16-bit units of a large collected buffer (or memory laid out as one), moving the
  // tail's whole pages there where they line up and pages may be replaced (mayMovePages: out lies in
  // committed pages of the collector's virtual memory); true when pages were moved. The chain is written no
  // more after this.
  bool moveInto(char16_t* out, bool mayMovePages);

 private:
  static constexpr uint64_t kMaxOutput = uint64_t{1} << 31;
  // Whether count units go into the last node at the cursor as they are (else writeUnits links nodes or
  // aborts): the room ends at the node's end or where the total would reach kMaxOutput.
  bool fits(size_t count) const { return count <= size_t(room_ - at_); }
  void took(size_t count, uint32_t bits) {
    at_ += count;
    bits_ |= bits;
  }
  template <class Unit>
  [[gnu::always_inline]] void writeAny(const Unit* units, size_t count) {
    if (!fits(count)) return writeUnits(units, count);
    uint32_t b = 0;
    for (size_t i = 0; i < count; i++) {
      at_[i] = units[i];
      b |= units[i];
    }
    took(count, b);
  }
  template <class Unit>
  void writeUnits(const Unit* units, size_t count);
  // Eight bytes widened into eight units.
  static void widenBlock(const char* from, char16_t* to) {
#if defined(__SSE2__)
    __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(x, _mm_setzero_si128()));
#else
    for (int i = 0; i < 8; i++) to[i] = char16_t(uint8_t(from[i]));
#endif
  }
  struct Node {
    Node* next;
    uint32_t used;  // set when the node is left; the last node's units end at the cursor
    uint32_t unused;
    char16_t text[kNodeText];
  };
  static_assert(sizeof(Node) == kNodeSize);
  static Node* newNode();
  // Makes node the last one, its room starting at its first unit.
  void enter(Node* node);
  // Where writing goes on when the storage at the cursor is full: the next node, or the tail, started or
  // grown.
  void extend();
  bool startTail();
  void growTail();
  // The cursor at at, in the storage [start, end) whose first unit follows before_ others.
  void enter(char16_t* start, char16_t* at, char16_t* end);
  void releaseTail();

  Node* first_;
  Node* last_;
  char16_t* start_;       // the first unit of the storage at the cursor (the last node or the tail)
  char16_t* at_;          // where the next unit goes
  char16_t* end_;         // the end of that storage
  char16_t* room_;        // the end of the room at_ may fill
  uint64_t before_ = 0;   // units before start_ (in the nodes before the last, or in all nodes)
  char* tail_ = nullptr;  // the tail's mapping, its size, and its first unit
  size_t tailBytes_ = 0;
  char16_t* tailText_ = nullptr;
  uint32_t nodes_ = 1;
  uint32_t bits_ = 0;
};

}  // namespace korvex
