// Walks the object graph of a "bplist00" file: the 32-byte trailer gives the offset table, the top object and
// the sizes of offsets and references; each container object lists the indices of its children.
#include "platform/host/plist/binary_plist_check.h"

#include <cstdint>
#include <vector>

namespace host {
namespace {

uint64_t readBigEndian(const unsigned char* p, unsigned width) {
  uint64_t value = 0;
  for (unsigned i = 0; i < width; ++i) value = (value << 8) | p[i];
  return value;
}

class Checker {
 public:
  Checker(const unsigned char* bytes, size_t size) : bytes_(bytes), size_(size) {}

  PlistStatus run() {
    if (size_ < 8 + 32) return PlistStatus::kMalformed;
    const unsigned char* trailer = bytes_ + size_ - 32;
    offsetSize_ = trailer[6];
    refSize_ = trailer[7];
    uint64_t count = readBigEndian(trailer + 8, 8);
    uint64_t top = readBigEndian(trailer + 16, 8);
    uint64_t tableOffset = readBigEndian(trailer + 24, 8);
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return PlistStatus::kMalformed;
    objectsEnd_ = size_ - 32;
    if (count == 0 || top >= count || tableOffset < 8 || tableOffset >= objectsEnd_)
      return PlistStatus::kMalformed;
    if (count > (objectsEnd_ - tableOffset) / offsetSize_) return PlistStatus::kMalformed;
    table_ = bytes_ + tableOffset;
    count_ = count;
    // Objects lie between the header and the offset table.
    objectsEnd_ = tableOffset;
    state_.assign(count, kUnseen);
    nodes_.assign(count, 0);
    return visit(top, 0);
  }

 private:
  enum : uint8_t { kUnseen, kVisiting, kDone };

  // A dictionary key must be a string (the parser assumes so) without a NUL character (the parser's key
  // accessor asserts that keys are C strings).
  bool isKeyString(uint64_t index) const {
    uint64_t offset = readBigEndian(table_ + index * offsetSize_, offsetSize_);
    if (offset < 8 || offset >= objectsEnd_) return false;
    unsigned kind = bytes_[offset] >> 4;
    if (kind != 0x5 && kind != 0x6) return false;
    uint64_t length = 0, position = 0;
    if (!readLength(offset, &length, &position)) return false;
    uint64_t unit = kind == 0x6 ? 2 : 1;
    if (length > (objectsEnd_ - position) / unit) return false;
    for (uint64_t i = 0; i < length; ++i) {
      const unsigned char* c = bytes_ + position + i * unit;
      if (c[0] == 0 && (unit == 1 || c[1] == 0)) return false;
    }
    return true;
  }

  // The count in an object's marker, or the integer object after it when the marker says 0xF; `position`
  // is where the object's contents begin.
  bool readLength(uint64_t offset, uint64_t* length, uint64_t* position) const {
    *length = bytes_[offset] & 0x0F;
    *position = offset + 1;
    if (*length != 0x0F) return true;
    if (*position >= objectsEnd_) return false;
    unsigned intMarker = bytes_[*position];
    unsigned width = 1u << (intMarker & 0x0F);
    if ((intMarker >> 4) != 0x1 || width > 8 || *position + 1 + width > objectsEnd_) return false;
    *length = readBigEndian(bytes_ + *position + 1, width);
    *position += 1 + width;
    return true;
  }

  // The number of nodes the subtree of object `index` expands to goes to nodes_[index].
  PlistStatus visit(uint64_t index, int depth) {
    if (depth > kMaxPlistDepth) return PlistStatus::kTooDeep;
    if (state_[index] == kDone) return PlistStatus::kOk;
    if (state_[index] == kVisiting) return PlistStatus::kMalformed;  // a cycle
    state_[index] = kVisiting;
    uint64_t offset = readBigEndian(table_ + index * offsetSize_, offsetSize_);
    if (offset < 8 || offset >= objectsEnd_) return PlistStatus::kMalformed;
    unsigned marker = bytes_[offset];
    unsigned kind = marker >> 4;
    uint64_t total = 1;
    if (kind == 0xA || kind == 0xC || kind == 0xD) {
      uint64_t length = 0, position = 0;
      if (!readLength(offset, &length, &position)) return PlistStatus::kMalformed;
      uint64_t refs = kind == 0xD ? 2 * length : length;
      if (length > objectsEnd_ || refs > (objectsEnd_ - position) / refSize_) return PlistStatus::kMalformed;
      for (uint64_t i = 0; i < refs; ++i) {
        uint64_t child = readBigEndian(bytes_ + position + i * refSize_, refSize_);
        if (child >= count_) return PlistStatus::kMalformed;
        if (kind == 0xD && i < length && !isKeyString(child)) return PlistStatus::kMalformed;
        PlistStatus status = visit(child, depth + 1);
        if (status != PlistStatus::kOk) return status;
        total += nodes_[child];
        if (total > kMaxBinaryPlistNodes) return PlistStatus::kTooLarge;
      }
    }
    nodes_[index] = total;
    state_[index] = kDone;
    return PlistStatus::kOk;
  }

  const unsigned char* bytes_;
  size_t size_;
  const unsigned char* table_ = nullptr;
  uint64_t count_ = 0;
  uint64_t objectsEnd_ = 0;
  unsigned offsetSize_ = 0;
  unsigned refSize_ = 0;
  std::vector<uint8_t> state_;
  std::vector<uint64_t> nodes_;
};

}  // namespace

PlistStatus checkBinaryPropertyList(const unsigned char* bytes, size_t size) {
  return Checker(bytes, size).run();
}

}  // namespace host
