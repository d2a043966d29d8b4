// Storing a built text into a VexilString, whose lengths are signed 32-bit: the URL code works with size_t
// offsets throughout, and a text too long to be stored ends the process through the too-large-allocation
// abort instead of being cut or wrapped.
#pragma once

#include <string_view>

#include "player/core/util/vexil_string.h"
#include "vm/gc/enter_frame.h"

namespace coreplayer {

inline void storeText(VexilString* out, std::string_view text) {
  if (text.size() > 0x7FFFFFFE) QZgc::abortTooLargeAllocation();
  out->assign(text.data(), static_cast<int32_t>(text.size()));
}

inline VexilString storedText(std::string_view text) {
  VexilString out;
  storeText(&out, text);
  return out;
}

}  // namespace coreplayer
