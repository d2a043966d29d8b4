#include "text/engine/fontengine/cff/font_stream.h"

#include <limits>

namespace fontengine {
namespace {

// Positions beyond a signed 64-bit offset are out of every source's range; the source reports them.
int64_t sourceOffset(uint64_t position) {
  return position > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
             ? -1
             : static_cast<int64_t>(position);
}

}  // namespace

uint32_t FontStream::readU8() {
  uint32_t v = source->readU8(source, status, sourceOffset(position));
  position += 1;
  return v;
}

uint32_t FontStream::readU16() {
  uint32_t v = source->readU16(source, status, sourceOffset(position));
  position += 2;
  return v;
}

uint32_t FontStream::readU32() {
  uint32_t v = source->readU32(source, status, sourceOffset(position));
  position += 4;
  return v;
}

uint32_t FontStream::readNumber(uint32_t n) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < n && i < 4; ++i) v = v << 8 | readU8();
  return v;
}

}  // namespace fontengine
