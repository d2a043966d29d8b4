// AVC decoder configuration records and length-prefixed NAL packets through the platform H.264 decoder's
// own checks, up to the point where libavcodec would take them. The first byte chooses the NAL length size
// (1 + byte % 4, so the refused size 3 is reached too); the rest is split at the 16-bit length that follows
// into a record and a packet. A record the checks accept is walked again here to be sure every parameter
// set they passed lies inside the input. The record bytes also go through the AAC decoder's
// AudioSpecificConfig checks, whose answer must be a rate and a channel count it can stand behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/host/av/aac_decoder.h"
#include "platform/host/av/h264_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using host::av::AvStatus;
  if (size < 3) return 0;
  const int lengthSize = 1 + data[0] % 4;
  size_t recordSize = size_t{data[1]} << 8 | data[2];
  data += 3;
  size -= 3;
  if (recordSize > size) recordSize = size;
  host::av::AvcConfig config;
  if (host::av::parseAvcConfig(data, recordSize, &config) == AvStatus::Ok) {
    if (config.nalLengthSize == 3) std::abort();
    size_t at = 6;
    for (int i = 0; i < config.spsCount + config.ppsCount; ++i) {
      if (i == config.spsCount) ++at;  // the PPS count byte
      if (at + 2 > recordSize) std::abort();
      const size_t length = size_t{data[at]} << 8 | data[at + 1];
      at += 2 + length;
      if (at > recordSize) std::abort();
    }
  }
  host::av::AacConfig aac;
  if (host::av::parseAacConfig(data, recordSize, &aac) == AvStatus::Ok &&
      (aac.objectType <= 0 || aac.sampleRate <= 0 || aac.channels < 0 || aac.channels > 8))
    std::abort();
  const uint8_t* packet = data + recordSize;
  const size_t packetSize = size - recordSize;
  if (host::av::checkNalUnits(packet, packetSize, lengthSize) == AvStatus::Ok) {
    size_t at = 0;
    while (at < packetSize) {
      if (at + static_cast<size_t>(lengthSize) > packetSize) std::abort();
      size_t length = 0;
      for (int i = 0; i < lengthSize; ++i) length = length << 8 | packet[at + i];
      at += static_cast<size_t>(lengthSize) + length;
      if (at > packetSize) std::abort();
    }
  }
  return 0;
}
