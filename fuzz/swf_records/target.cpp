// Feeds arbitrary bytes to the SWF record readers. The first byte picks how much of the input counts as
// received (so reads run against both the tag end and the received-byte count), then each following byte
// chooses the next reader to run at the current position. Checks that nothing reads outside the bytes, that
// the position never leaves the range the reads allow, and that a set error flag stays set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "player/movie/swf/swf_bit_parser.h"
#include "vm/gc/fixed_malloc.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace coreplayer;
  if (size < 2) return 0;
  // A private copy of exactly the received bytes, so that any read past them is caught by the sanitizer.
  size_t received = (size - 1) * (data[0] % 4 + 1) / 4;
  std::vector<uint8_t> bytes(data + 1, data + 1 + received);
  const uint8_t* ops = data + 1;
  size_t opCount = size - 1;

  SwfBitParser p;
  p.attach(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
  p.end = static_cast<int32_t>(bytes.size()) - static_cast<int32_t>(data[0] >> 4);
  for (size_t i = 0; i < opCount && i < 256; i++) {
    bool wasError = p.error;
    uint8_t op = ops[i];
    switch (op % 16) {
      case 0: {
        SRECT r;
        p.readRect(&r);
        break;
      }
      case 1: {
        MATRIX m;
        p.readMatrix(&m);
        break;
      }
      case 2: {
        MATRIX m;
        p.readMatrixBounded(&m);
        break;
      }
      case 3: {
        ColorTransform c;
        p.readColorTransform(&c, op & 0x10);
        break;
      }
      case 4: {
        ColorTransform c;
        p.readColorTransformBounded(&c, op & 0x10);
        break;
      }
      case 5:
        p.readRGBA(op & 0x10);
        break;
      case 6: {
        Color16 c;
        p.readColor16(&c, op & 0x10);
        break;
      }
      case 7: {
        SoundInfo s;
        p.readSoundInfo(op & 0x10 ? &s : nullptr);
        check(s.envelopeCount <= 8);
        break;
      }
      case 8:
        p.readEncodedU32();
        break;
      case 9: {
        const char* s = p.readString();
        if (s)
          check(s >= reinterpret_cast<const char*>(bytes.data()) &&
                p.position <= static_cast<int32_t>(bytes.size()));
        break;
      }
      case 10:
        QZgc::systemFree(p.readStringCopy());
        break;
      case 11:
        p.checkOffsetTable(op >> 4, op & 0x08);
        break;
      case 12: {
        int32_t length = 0;
        int32_t code = p.readTagHeader(static_cast<int32_t>(bytes.size()), &length);
        if (code >= 0) check(length >= 0 && p.end <= static_cast<int32_t>(bytes.size()));
        break;
      }
      case 13: {
        uint8_t buf[64];
        check(p.readBytes(buf, op >> 2) <= 63);
        break;
      }
      case 14:
        p.getSBits(op >> 3);
        p.alignToByte();
        break;
      case 15:
        p.skip(op >> 4);
        p.readU32();
        p.readS16();
        break;
    }
    if (wasError) check(p.error);
  }
  return 0;
}
