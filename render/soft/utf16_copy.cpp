#include "render/soft/utf16_copy.h"

#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

Utf16Copy& Utf16Copy::fromScriptString(Utf16Copy& copy, const korvex::String* string) {
  int32_t length = string->length();
  if (int64_t(length) + 1 >= (int64_t(1) << 31)) QZgc::abortTooLargeAllocation();
  auto* units = static_cast<uint16_t*>(QZgc::systemAlloc((size_t(length) + 1) * 2));
  for (int32_t i = 0; i < length; i++) units[i] = uint16_t(string->charAt(i));
  units[length] = 0;
  copy.release();
  copy.length_ = length;
  copy.data_ = units;
  return copy;
}

void Utf16Copy::release() {
  if (data_) QZgc::systemFree(data_);
  data_ = nullptr;
  length_ = 0;
}

}  // namespace coreplayer
