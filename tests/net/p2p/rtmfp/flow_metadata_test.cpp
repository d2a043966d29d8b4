// The flow metadata signatures as golden bytes, both ways.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/p2p/rtmfp/flow_metadata.h"
#include "rtmfp_test_support.h"
#include "vm/gc/fixed_malloc.h"

namespace {

using rtmfp::FlowMetadata;
using rtmfp::FlowMetadataCodec;
using rtmfp_test::fromHex;
using rtmfp_test::toHex;

std::string encoded(const FlowMetadataCodec& codec, const FlowMetadata& metadata) {
  uint8_t* bytes = nullptr;
  uint32_t length = 0;
  if (!codec.encode(&metadata, &bytes, &length)) return "fails";
  std::string hex = toHex(bytes, length);
  QZgc::systemFree(bytes);
  return hex;
}

TEST(FlowMetadataTest, Encode) {
  FlowMetadataCodec codec(true);
  EXPECT_EQ(encoded(codec, FlowMetadata(1, 0)), "54430401");
  EXPECT_EQ(encoded(codec, FlowMetadata(1, 1)), "54430501");
  EXPECT_EQ(encoded(codec, FlowMetadata(300, 2)), "544304822c");  // only 0 and 1 are options
  FlowMetadata bare;
  EXPECT_EQ(encoded(codec, bare), "fails");
  EXPECT_FALSE(bare.setKind(FlowMetadata::kStreamCommands));
  ASSERT_TRUE(bare.setKind(FlowMetadata::kGroupFlowData));
  EXPECT_FALSE(bare.setKind(FlowMetadata::kGroupControl));
  EXPECT_EQ(encoded(codec, bare), "4644");
  FlowMetadata* replication = codec.makeReplication(129);
  EXPECT_EQ(encoded(codec, *replication), "47528101");
  codec.release(replication);
  EXPECT_FALSE(codec.encode(nullptr, nullptr, nullptr));

  // "TC" without a stream id, option 1: decoded, then written back as 54 43 01.
  FlowMetadata* decoded = nullptr;
  const std::vector<uint8_t> bytes = fromHex("544301");
  ASSERT_TRUE(codec.decode(bytes.data(), 3, &decoded));
  EXPECT_FALSE(decoded->streamId(nullptr));
  EXPECT_EQ(encoded(codec, *decoded), "544301");
  codec.dispose(decoded);
}

TEST(FlowMetadataTest, Decode) {
  struct Case {
    const char* hex;
    bool groups;
    bool ok;
    int32_t kind;
    int64_t id;  // −1: none
    int32_t option;
  } cases[] = {
      {"54430401", false, true, FlowMetadata::kStreamCommands, 1, 0},
      {"5443058101ffff", false, true, FlowMetadata::kStreamCommands, 129, 1},
      {"544302", false, true, FlowMetadata::kStreamCommands, -1, 0},
      {"54430481", false, false, 0, -1, 0},
      {"544304", false, false, 0, -1, 0},
      {"5443", false, false, 0, -1, 0},
      {"54", false, false, 0, -1, 0},
      {"4743", false, false, 0, -1, 0},
      {"4743", true, true, FlowMetadata::kGroupControl, -1, 0},
      {"4643", true, true, FlowMetadata::kGroupFlowControl, -1, 0},
      {"4644", true, true, FlowMetadata::kGroupFlowData, -1, 0},
      {"4644", false, false, 0, -1, 0},
      {"4752", true, false, 0, -1, 0},
      {"475205", false, true, FlowMetadata::kReplication, 5, 0},
      {"475285", false, false, 0, -1, 0},
      {"5858", true, false, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hex) + (c.groups ? " with groups" : ""));
    FlowMetadataCodec codec(c.groups);
    const std::vector<uint8_t> bytes = fromHex(c.hex);
    FlowMetadata* metadata = nullptr;
    ASSERT_EQ(codec.decode(bytes.data(), static_cast<uint32_t>(bytes.size()), &metadata), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(metadata->kind(), c.kind);
    EXPECT_EQ(metadata->option(), c.option);
    uint64_t id = 0;
    if (c.kind == FlowMetadata::kReplication) {
      ASSERT_TRUE(codec.replicationIdOf(metadata, &id));
      EXPECT_EQ(static_cast<int64_t>(id), c.id);
    } else {
      EXPECT_FALSE(codec.replicationIdOf(metadata, &id));
      EXPECT_EQ(metadata->streamId(&id), c.id >= 0);
      if (c.id >= 0) EXPECT_EQ(static_cast<int64_t>(id), c.id);
    }
    codec.release(metadata);
  }
}

}  // namespace
