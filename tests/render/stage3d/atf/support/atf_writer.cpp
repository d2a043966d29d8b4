#include "tests/render/stage3d/atf/support/atf_writer.h"

#include <lzma.h>

#include <stdexcept>

namespace atf_testing {

AtfWriter::AtfWriter(uint8_t formatByte, uint32_t log2Width, uint32_t log2Height, uint32_t levels,
                     bool longForm, uint8_t version)
    : longForm_(longForm), version_(version) {
  out_ = {'A', 'T', 'F'};
  if (longForm) {
    out_.insert(out_.end(), {0, 0, 0, 0xFF, version, 0, 0, 0, 0});
  } else {
    out_.insert(out_.end(), version == 0 ? 3 : 4, 0);
  }
  out_.insert(out_.end(), {formatByte, uint8_t(log2Width), uint8_t(log2Height), uint8_t(levels)});
}

AtfWriter& AtfWriter::length(uint32_t v) {
  if (version_ != 0) out_.push_back(uint8_t(v >> 24));
  out_.insert(out_.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
  return *this;
}

AtfWriter& AtfWriter::bytes(const Bytes& b) {
  out_.insert(out_.end(), b.begin(), b.end());
  return *this;
}

AtfWriter& AtfWriter::emptyPlanes(int n) {
  for (int i = 0; i < n; ++i) length(0);
  return *this;
}

Bytes AtfWriter::finish() const {
  Bytes b = out_;
  if (longForm_) {
    const uint32_t n = uint32_t(b.size() - 12);
    for (int i = 0; i < 4; ++i) b[8 + i] = uint8_t(n >> (24 - 8 * i));
  } else {
    const int width = version_ == 0 ? 3 : 4;
    const uint32_t n = uint32_t(b.size() - 3 - width);
    for (int i = 0; i < width; ++i) b[3 + i] = uint8_t(n >> (8 * (width - 1 - i)));
  }
  return b;
}

Bytes AtfWriter::lzma(const Bytes& raw) {
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, 6)) throw std::runtime_error("lzma preset");
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_alone_encoder(&s, &options) != LZMA_OK) throw std::runtime_error("lzma encoder");
  Bytes out(raw.size() + raw.size() / 2 + 256);
  s.next_in = raw.data();
  s.avail_in = raw.size();
  s.next_out = out.data();
  s.avail_out = out.size();
  const lzma_ret rc = lzma_code(&s, LZMA_FINISH);
  const size_t produced = out.size() - s.avail_out;
  lzma_end(&s);
  if (rc != LZMA_STREAM_END || produced < 13) throw std::runtime_error("lzma encode");
  out.resize(produced);
  // The alone format's 8-byte size field sits behind the 5 property bytes.
  out.erase(out.begin() + 5, out.begin() + 13);
  return out;
}

Bytes randomBytes(size_t n, uint32_t seed) {
  Bytes b(n);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& v : b) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    v = uint8_t(x >> 7);
  }
  return b;
}

}  // namespace atf_testing
