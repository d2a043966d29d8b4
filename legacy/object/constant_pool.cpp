#include "legacy/object/constant_pool.h"

#include <cstring>
#include <new>

#include "legacy/object/property_store_host.h"

namespace coreplayer {

ConstantPool* ConstantPool::make(QZgc::GC* gc, const uint8_t* text, size_t length, uint32_t count) {
  constexpr uint32_t flags = QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;
  auto* pool = new (gc->alloc(sizeof(ConstantPool), flags)) ConstantPool();
  if (!text) length = 0;
  pool->text_.assign(text, text + length);
  size_t at = 0;
  for (uint32_t i = 0; i < count && at < length; i++) {
    const void* nul = std::memchr(text + at, 0, length - at);
    if (!nul) break;
    // Offsets fit an integer value: a block is far shorter than 2^28 bytes, and a longer one ends here.
    if (at > static_cast<size_t>(kMaxIntAtom)) break;
    pool->entries_.push_back(intAtom(static_cast<int32_t>(at)));
    at = static_cast<size_t>(static_cast<const uint8_t*>(nul) - text) + 1;
  }
  return pool;
}

bool ConstantPool::gcTrace(QZgc::GC* gc, size_t) {
  for (ScriptAtom a : entries_) traceAtom(gc, a);
  return false;
}

bool ConstantPool::constantAt(uint32_t index, ScriptAtom* out) {
  *out = kUndefinedValue;
  if (index >= count()) return false;
  ScriptAtom& entry = entries_[index];
  if (atomTag(entry) == kKindInteger) {
    PropertyStoreHost* host = PropertyStoreHost::of(QZgc::gcOf(this));
    if (!host) return false;
    const ScriptAtom text = host->stringValue(text_.data() + atomInt(entry));
    entry = host->internName(atomString(text));
    QZgc::GC* gc = QZgc::gcOf(this);
    if (gc->isMarking()) gc->requeueIfMarked(this);
  }
  *out = entry;
  return true;
}

void ConstantPool::internAll() {
  ScriptAtom ignored;
  for (uint32_t i = 0; i < count(); i++) constantAt(i, &ignored);
}

}  // namespace coreplayer
