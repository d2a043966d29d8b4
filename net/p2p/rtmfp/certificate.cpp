// `Certificate` parsing and the group rules.
#include "net/p2p/rtmfp/certificate.h"

namespace rtmfp {

namespace {

// Index of a group in the flag and key tables, −1 for a group this library does not key with.
int groupIndex(int32_t group) {
  switch (group) {
    case 2:
      return 0;
    case 5:
      return 1;
    case 14:
      return 2;
    default:
      return -1;
  }
}

}  // namespace

Certificate::~Certificate() {
  reset();
}

void Certificate::reset() {
  releaseObject(bytes_);
  bytes_ = nullptr;
  releaseObject(hostname_);
  hostname_ = nullptr;
  canonicalLength_ = 0;
  flags_ = 0;
  for (KeySpan& key : staticKeys_) key = KeySpan{};
}

bool Certificate::parse(const uint8_t* bytes, uint32_t length) {
  reset();
  if (!bytes && length) return false;
  bytes_ = new ByteBuffer(bytes, length);
  const uint8_t* start = bytes_->data();
  const uint8_t* end = start + length;
  bool marked = false;
  for (const uint8_t* at = start; at < end;) {
    OptionView option;
    int n = decodeOption(at, end, &option);
    if (n == 0) {
      reset();
      return false;
    }
    if (!option.hasType && !marked) {
      marked = true;
      canonicalLength_ = static_cast<uint32_t>(at - start);
    }
    at += n;
    if (marked || !option.hasType) continue;
    const uint8_t* valueEnd = option.value + option.length;
    switch (option.type) {
      case kHostname: {
        releaseObject(hostname_);
        hostname_ = new ByteBuffer(option.value, option.length);
        const uint8_t zero = 0;
        hostname_->appendBytes(&zero, 1);
        break;
      }
      case kAcceptsAncillaryData:
        flags_ |= kFlagAncillaryData;
        break;
      case kEphemeralGroup:
      case kStaticKey: {
        uint64_t group = 0;
        int g = decodeVlu(option.value, &group, valueEnd);
        if (g == 0) {
          reset();
          return false;
        }
        int index = group <= 14 ? groupIndex(static_cast<int32_t>(group)) : -1;
        if (index >= 0) flags_ |= static_cast<uint8_t>(kFlagGroup2 << index);
        if (option.type == kStaticKey) {
          flags_ |= kFlagStaticKeys;
          if (index >= 0) {
            staticKeys_[index].offset = static_cast<uint32_t>(option.value + g - start);
            staticKeys_[index].length = option.length - static_cast<uint32_t>(g);
          }
        }
        break;
      }
      default:
        break;
    }
  }
  if (!marked) canonicalLength_ = length;
  return true;
}

const uint8_t* Certificate::staticKey(int32_t group, uint32_t* length) const {
  int index = groupIndex(group);
  if (!hasStaticKeys() || index < 0 || staticKeys_[index].length == 0) return nullptr;
  if (length) *length = staticKeys_[index].length;
  return bytes_->data() + staticKeys_[index].offset;
}

bool Certificate::supportsGroup(int32_t group) const {
  if (hasStaticKeys()) return staticKey(group, nullptr) != nullptr;
  int index = groupIndex(group);
  return index >= 0 && (flags_ & (kFlagGroup2 << index));
}

int32_t Certificate::chooseGroup(const Certificate* near, const Certificate* far, int32_t preferred) {
  if (!near || !far) return -1;
  auto both = [&](int32_t group) { return near->supportsGroup(group) && far->supportsGroup(group); };
  if (both(preferred)) return preferred;
  for (int32_t group : {14, 5, 2})
    if (both(group)) return group;
  return -1;
}

}  // namespace rtmfp
