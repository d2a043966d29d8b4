// The binding chains of EditTextTable: the table keeps only the newest field of a path, and each field
// links to the one bound before it.
#include "player/core/util/c_string.h"
#include "player/core/util/hash_table.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

void EditTextTable::store(const char* path, BoundTextField* field) {
  const bool owns = flags() & kOwnsKeys;
  char* copy = owns ? duplicateString(path) : nullptr;
  if (!insert(reinterpret_cast<uintptr_t>(owns ? copy : path), reinterpret_cast<uintptr_t>(field)) && copy) {
    QZgc::systemFree(copy);
  }
}

BoundTextField* EditTextTable::boundFields(const char* path) const {
  uintptr_t value = 0;
  if (!path || !lookupString(path, &value)) return nullptr;
  return reinterpret_cast<BoundTextField*>(value);
}

void EditTextTable::bind(const char* path, BoundTextField* field) {
  if (!path || !field) return;
  field->setNextBound(boundFields(path));
  store(path, field);
}

bool EditTextTable::unbind(const char* path, BoundTextField* field) {
  BoundTextField* head = boundFields(path);
  if (!head) return false;
  if (head == field) {
    if (BoundTextField* next = field->nextBound()) {
      store(path, next);
    } else {
      removeString(path);
    }
    return true;
  }
  for (BoundTextField* f = head; f->nextBound(); f = f->nextBound()) {
    if (f->nextBound() == field) {
      f->setNextBound(field->nextBound());
      break;
    }
  }
  return true;
}

}  // namespace coreplayer
