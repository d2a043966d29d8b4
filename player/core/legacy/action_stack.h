// ActionScriptStack: a stack of first-engine values. The action stack carries arguments into a call and its
// result out; the register and argument stacks hold the slices of running activations. Popping an empty
// stack gives undefined, so a call that left nothing reads as undefined. The owner traces the values.
#pragma once

#include <cstdint>
#include <vector>

#include "legacy/object/script_atom.h"

namespace coreplayer {

class ActionScriptStack {
 public:
  void push(ScriptAtom a) { items_.push_back(a); }
  ScriptAtom pop() {
    if (items_.empty()) return kUndefinedValue;
    ScriptAtom a = items_.back();
    items_.pop_back();
    return a;
  }
  // Drops up to n values from the top.
  void drop(size_t n) { items_.resize(n < items_.size() ? items_.size() - n : 0); }
  // The value n places below the top (0: the top), undefined past the bottom.
  ScriptAtom peek(size_t n) const {
    return n < items_.size() ? items_[items_.size() - 1 - n] : kUndefinedValue;
  }
  size_t depth() const { return items_.size(); }
  void reserve(size_t n) { items_.reserve(items_.size() + n); }
  // A slice of n values filled with undefined; answers its base index.
  size_t allocSlice(size_t n) {
    size_t base = items_.size();
    items_.resize(base + n, kUndefinedValue);
    return base;
  }
  void truncate(size_t depth) {
    if (depth < items_.size()) items_.resize(depth);
  }
  ScriptAtom& at(size_t i) { return items_[i]; }
  void trace(QZgc::GC* gc) const {
    for (ScriptAtom a : items_) traceAtom(gc, a);
  }

 private:
  std::vector<ScriptAtom> items_;
};

}  // namespace coreplayer
