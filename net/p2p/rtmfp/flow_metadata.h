// `FlowMetadata` and `FlowMetadataCodec`: what a flow is for, as carried in its first data chunk. The
// library never reads these bytes itself; the player's codec turns them into one of five signatures: "TC"
// (RTMP messages, optionally of one stream), "GC", "FC" and "FD" (peer-group flows, known only while groups
// are enabled) and "GR" (group replication).
#pragma once

#include <cstdint>

#include "net/p2p/rtmfp/ref_object.h"

namespace rtmfp {

class FlowMetadata : public RefObject {
 public:
  static constexpr int32_t kNone = 0;
  static constexpr int32_t kStreamCommands = 1;    // "TC"
  static constexpr int32_t kGroupControl = 2;      // "GC"
  static constexpr int32_t kGroupFlowControl = 3;  // "FC"
  static constexpr int32_t kGroupFlowData = 4;     // "FD"
  static constexpr int32_t kReplication = -1;      // "GR"

  FlowMetadata() = default;
  // A "TC" metadata bound to a stream.
  FlowMetadata(uint64_t streamId, int32_t option)
      : kind_(kStreamCommands), id_(streamId), option_(option), hasId_(true) {}

  int32_t kind() const { return kind_; }
  int32_t option() const { return option_; }
  bool streamId(uint64_t* id) const;
  // Only an empty metadata takes a kind, and never "TC" (which needs its constructor).
  bool setKind(int32_t kind);

 private:
  friend class FlowMetadataCodec;
  int32_t kind_ = kNone;
  uint64_t id_ = 0;
  int32_t option_ = 0;
  bool hasId_ = false;
};

class FlowMetadataCodec {
 public:
  explicit FlowMetadataCodec(bool groupsEnabled) : groupsEnabled_(groupsEnabled) {}
  virtual ~FlowMetadataCodec() = default;

  // The wire form in memory of `QZgc::systemAlloc`, which the caller frees.
  virtual bool encode(const FlowMetadata* metadata, uint8_t** bytes, uint32_t* length) const;
  // A new metadata (one reference, the caller's). Bytes after the signature's own are ignored.
  virtual bool decode(const uint8_t* bytes, uint32_t length, FlowMetadata** metadata);
  virtual void release(FlowMetadata* metadata);
  virtual bool replicationIdOf(const FlowMetadata* metadata, uint64_t* id) const;
  virtual FlowMetadata* makeReplication(uint64_t id);
  virtual void dispose(FlowMetadata* metadata) { release(metadata); }

  bool groupsEnabled() const { return groupsEnabled_; }

 private:
  bool groupsEnabled_;
};

}  // namespace rtmfp
