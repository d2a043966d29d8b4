// A writer of compressed texture containers for the tests: a header of either form, then length-prefixed
// planes (raw bytes, or LZMA streams from liblzma's encoder in the form the reader takes), so that the
// reader's cases are built from block data rather than from committed binary files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace atf_testing {

using Bytes = std::vector<uint8_t>;

class AtfWriter {
 public:
  // The long form carries `version`; the short form none (the reader's constructor then decides), and
  // there `version` only sets the width of the length fields, the header's own included.
  AtfWriter(uint8_t formatByte, uint32_t log2Width, uint32_t log2Height, uint32_t levels,
            bool longForm = true, uint8_t version = 3);

  // A length field of the container's width (24 bits for version 0, else 32).
  AtfWriter& length(uint32_t v);
  AtfWriter& bytes(const Bytes& b);
  // A plane: its length, then its bytes.
  AtfWriter& plane(const Bytes& b) { return length(uint32_t(b.size())).bytes(b); }
  AtfWriter& lzmaPlane(const Bytes& raw) { return plane(lzma(raw)); }
  AtfWriter& emptyPlanes(int n);
  // The container, its data length field set to what follows the header's length field.
  Bytes finish() const;

  // An LZMA stream of `raw`: 5 property bytes, then the compressed stream without a size field.
  static Bytes lzma(const Bytes& raw);

 private:
  Bytes out_;
  bool longForm_;
  uint8_t version_;
};

// Deterministic pseudo-random bytes.
Bytes randomBytes(size_t n, uint32_t seed);

}  // namespace atf_testing
