// The flow metadata signatures and their codec.
#include "net/p2p/rtmfp/flow_metadata.h"

#include <cstring>

#include "net/p2p/rtmfp/byte_buffer.h"
#include "vm/gc/fixed_malloc.h"

namespace rtmfp {

namespace {

constexpr uint8_t kOptionBit = 0x01;
constexpr uint8_t kIdFollows = 0x04;

}  // namespace

bool FlowMetadata::streamId(uint64_t* id) const {
  if (!hasId_) return false;
  if (id) *id = id_;
  return true;
}

bool FlowMetadata::setKind(int32_t kind) {
  if (kind_ != kNone || kind == kStreamCommands) return false;
  kind_ = kind;
  return true;
}

bool FlowMetadataCodec::encode(const FlowMetadata* metadata, uint8_t** bytes, uint32_t* length) const {
  if (!metadata || !bytes || !length) return false;
  uint8_t wire[3 + 10];
  uint32_t n = 2;
  switch (metadata->kind_) {
    case FlowMetadata::kStreamCommands:
      wire[0] = 'T';
      wire[1] = 'C';
      wire[2] = static_cast<uint8_t>((metadata->option_ == 1 ? kOptionBit : 0) |
                                     (metadata->hasId_ ? kIdFollows : 0));
      n = 3;
      if (metadata->hasId_) n += static_cast<uint32_t>(encodeVlu(metadata->id_, wire + 3));
      break;
    case FlowMetadata::kGroupControl:
      std::memcpy(wire, "GC", 2);
      break;
    case FlowMetadata::kGroupFlowControl:
      std::memcpy(wire, "FC", 2);
      break;
    case FlowMetadata::kGroupFlowData:
      std::memcpy(wire, "FD", 2);
      break;
    case FlowMetadata::kReplication:
      std::memcpy(wire, "GR", 2);
      n += static_cast<uint32_t>(encodeVlu(metadata->id_, wire + 2));
      break;
    default:
      return false;
  }
  auto* memory = static_cast<uint8_t*>(QZgc::systemAlloc(n, 2));
  if (!memory) return false;
  std::memcpy(memory, wire, n);
  *bytes = memory;
  *length = n;
  return true;
}

bool FlowMetadataCodec::decode(const uint8_t* bytes, uint32_t length, FlowMetadata** metadata) {
  if (!bytes || !metadata || length < 2) return false;
  const uint8_t* end = bytes + length;
  auto is = [bytes](const char* signature) { return bytes[0] == signature[0] && bytes[1] == signature[1]; };
  int32_t groupKind = is("FD")   ? FlowMetadata::kGroupFlowData
                      : is("FC") ? FlowMetadata::kGroupFlowControl
                      : is("GC") ? FlowMetadata::kGroupControl
                                 : FlowMetadata::kNone;
  if (groupKind != FlowMetadata::kNone) {
    if (!groupsEnabled_) return false;
    auto* made = new FlowMetadata();
    made->setKind(groupKind);
    *metadata = made;
    return true;
  }
  if (is("GR")) {
    uint64_t id = 0;
    if (length < 3 || decodeVlu(bytes + 2, &id, end) == 0) return false;
    FlowMetadata* made = makeReplication(id);
    if (!made) return false;
    *metadata = made;
    return true;
  }
  if (is("TC")) {
    if (length < 3) return false;
    uint8_t options = bytes[2];
    auto* made = new FlowMetadata();
    made->kind_ = FlowMetadata::kStreamCommands;
    made->option_ = options & kOptionBit;
    if (options & kIdFollows) {
      if (decodeVlu(bytes + 3, &made->id_, end) == 0) {
        releaseObject(made);
        return false;
      }
      made->hasId_ = true;
    }
    *metadata = made;
    return true;
  }
  return false;
}

void FlowMetadataCodec::release(FlowMetadata* metadata) {
  releaseObject(metadata);
}

bool FlowMetadataCodec::replicationIdOf(const FlowMetadata* metadata, uint64_t* id) const {
  if (!metadata || metadata->kind_ != FlowMetadata::kReplication) return false;
  if (id) *id = metadata->id_;
  return true;
}

FlowMetadata* FlowMetadataCodec::makeReplication(uint64_t id) {
  auto* made = new FlowMetadata();
  made->kind_ = FlowMetadata::kReplication;
  made->id_ = id;
  return made;
}

}  // namespace rtmfp
