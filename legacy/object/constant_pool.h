// ConstantPool: the constant strings of an action block. It keeps its own copy of the block's text; each
// entry starts as the offset of its NUL-terminated text in that copy and becomes the interned name of the
// text (for the running content's version) the first time it is read. The text is outside input: only
// whole entries inside it count.
#pragma once

#include <cstdint>
#include <vector>

#include "legacy/object/script_atom.h"

namespace coreplayer {

class ConstantPool : public QZgc::GCObject {
 public:
  // The first `count` NUL-terminated texts of the `length` bytes at text; a text cut off by the end and
  // all after it are not entries.
  static ConstantPool* make(QZgc::GC* gc, const uint8_t* text, size_t length, uint32_t count);
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  uint32_t count() const { return static_cast<uint32_t>(entries_.size()); }
  // The entry's name and true, or undefined and false at or beyond the count (or without a player).
  bool constantAt(uint32_t index, ScriptAtom* out);
  void internAll();
  // Whether the entry is still an offset (not yet read).
  bool isPending(uint32_t index) const { return index < count() && atomTag(entries_[index]) == kKindInteger; }

 private:
  ConstantPool() = default;
  std::vector<char> text_;
  std::vector<ScriptAtom> entries_;
};

}  // namespace coreplayer
