// The JPEG decoder: the source manager over a byte range, the header and tables reads, the stream's own
// deblocking strength, the direct, buffered and deblocking output paths, and the deblocking filter.
#include "media/codecs/jpeg_decoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/image_host.h"
#include "media/codecs/jpeg_errors.h"
#include "media/codecs/yuv_convert.h"

namespace coreplayer {

namespace {

constexpr size_t kInputBuffer = 512;
// What a progressive stream may hold in coefficient buffers: enough for the largest allowed image.
constexpr long kMemoryLimit = 256L << 20;
// The APP14 segment that carries a stream's own deblocking strength starts with these bytes, then a 16-bit
// zero and the 16-bit strength (both big-endian).
constexpr uint8_t kStrengthSignature[5] = {'V', 'e', 'x', 'i', 'l'};
constexpr uint8_t kEndOfImage[2] = {0xFF, 0xD9};

}  // namespace

// The source manager: the library's record first, so the library's pointer is ours. A member of the
// decoder's state.
struct JpegSource {
  jpeg_source_mgr base;
  const uint8_t* data;
  size_t length;
  size_t position;
  // How many bytes of the buffer came from the data (not the made-up end marker).
  size_t fromData;
  uint8_t buffer[kInputBuffer];
};

namespace {

JpegSource* sourceOf(j_decompress_ptr d) {
  return reinterpret_cast<JpegSource*>(d->src);
}

void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr d) {
  JpegSource* s = sourceOf(d);
  const size_t n = std::min(kInputBuffer, s->length - s->position);
  if (n == 0) {
    // The data ends: an end-of-image marker lets the library finish what it has. The warning counts the
    // damage, as the library's own sources do.
    WARNMS(d, JWRN_JPEG_EOF);
    std::memcpy(s->buffer, kEndOfImage, 2);
    s->base.next_input_byte = s->buffer;
    s->base.bytes_in_buffer = 2;
    s->fromData = 0;
    return TRUE;
  }
  std::memcpy(s->buffer, s->data + s->position, n);
  s->position += n;
  s->fromData = n;
  s->base.next_input_byte = s->buffer;
  s->base.bytes_in_buffer = n;
  return TRUE;
}

void skipInput(j_decompress_ptr d, long n) {
  JpegSource* s = sourceOf(d);
  while (n > 0) {
    if (s->base.bytes_in_buffer == 0) fillInput(d);
    const size_t step = std::min<size_t>(size_t(n), s->base.bytes_in_buffer);
    s->base.next_input_byte += step;
    s->base.bytes_in_buffer -= step;
    n -= long(step);
    // The made-up marker is never skipped over: the data has ended.
    if (s->fromData == 0) break;
  }
}

// Back to the first byte the library did not take, then past the APPn segments that follow the image: the
// alpha data of an image tag comes after them.
void termSource(j_decompress_ptr d) {
  JpegSource* s = sourceOf(d);
  const size_t unread = std::min(s->base.bytes_in_buffer, s->fromData);
  s->position -= std::min(unread, s->position);
  s->base.bytes_in_buffer = 0;
  s->fromData = 0;
  while (s->length - s->position >= 4) {
    const uint8_t* p = s->data + s->position;
    if (p[0] != 0xFF || p[1] < 0xE0 || p[1] > 0xEF) break;
    const size_t segment = 2 + (size_t{p[2]} << 8 | p[3]);
    s->position = std::min(s->length, s->position + segment);
  }
}

void pointSource(JpegSource* s, const uint8_t* data, size_t length) {
  s->data = data;
  s->length = data ? length : 0;
  s->position = 0;
  s->fromData = 0;
  s->base.next_input_byte = nullptr;
  s->base.bytes_in_buffer = 0;
}

// Older tools put an end-of-image and start-of-image marker pair before the real stream.
size_t strayMarkers(const uint8_t* data, size_t length) {
  static constexpr uint8_t kStray[] = {0xFF, 0xD9, 0xFF, 0xD8};
  return data && length >= 8 && std::memcmp(data, kStray, 4) == 0 ? 4 : 0;
}

int64_t quantSum(const JQUANT_TBL* t) {
  if (!t) return -1;
  int64_t sum = 0;
  for (UINT16 q : t->quantval) sum += q;
  return sum;
}

// The stream's own strength, from a saved APP14 segment.
bool streamStrength(j_decompress_ptr d, uint16_t* strength) {
  for (jpeg_saved_marker_ptr m = d->marker_list; m; m = m->next) {
    if (m->marker != JPEG_APP0 + 14 || m->data_length < 9) continue;
    if (std::memcmp(m->data, kStrengthSignature, 5) != 0) continue;
    *strength = uint16_t(m->data[7] << 8 | m->data[8]);
    return true;
  }
  return false;
}

}  // namespace

struct JpegDecoder::State {
  jpeg_decompress_struct decoder{};
  jpeg::ErrorManager errors{};
  JpegSource source{};
  bool created = false;
  bool tables = false;
  // Whether an image has been read since the tables were: its own tables may have replaced the movie's.
  bool imageRead = false;
  size_t skipped = 0;
};

JpegDecoder::JpegDecoder() = default;

JpegDecoder::~JpegDecoder() {
  close();
}

void JpegDecoder::close() {
  if (state_ && state_->created) jpeg_destroy_decompress(&state_->decoder);
  state_.reset();
}

bool JpegDecoder::opened() const {
  return state_ && state_->tables;
}

void JpegDecoder::setSource(const uint8_t* data, size_t length) {
  if (!state_) return;
  if (state_->imageRead && !tablesStream_.empty()) {
    // An image may carry tables of its own, which the library keeps: every image starts from the movie's
    // tables again, so that it decodes the same whichever images were decoded before it.
    bool corrupt = false;
    if (!open(tablesStream_.data(), tablesStream_.size(), &corrupt)) return;
  }
  const size_t skip = strayMarkers(data, length);
  state_->skipped = skip;
  pointSource(&state_->source, data ? data + skip : nullptr, data ? length - skip : 0);
}

bool JpegDecoder::create() {
  close();
  state_ = std::make_unique<State>();
  State& s = *state_;
  jpeg::useErrors(&s.decoder, &s.errors);
  status_ = jpeg::callCreate(&s.decoder);
  if (status_ < 0) {
    state_.reset();
    return false;
  }
  s.created = true;
  s.decoder.mem->max_memory_to_use = kMemoryLimit;
  s.decoder.src = &s.source.base;
  s.source.base.init_source = initSource;
  s.source.base.fill_input_buffer = fillInput;
  s.source.base.skip_input_data = skipInput;
  s.source.base.resync_to_restart = jpeg_resync_to_restart;
  s.source.base.term_source = termSource;
  // Saving APP14 keeps the library's own reading of the colour-transform segment (it examines the saved
  // segment); replacing the marker processor would lose it.
  status_ = jpeg::callSaveMarkers(&s.decoder, JPEG_APP0 + 14, 0xFFFF);
  return status_ >= 0;
}

bool JpegDecoder::open(const uint8_t* data, size_t length, bool* corrupt) {
  *corrupt = false;
  if (!create()) return false;
  setSource(data, length);
  int result = 0;
  state_->decoder.err->num_warnings = 0;
  status_ = jpeg::callReadHeader(&state_->decoder, FALSE, &result);
  tablesOnly_ = status_ >= 0 && result == JPEG_HEADER_TABLES_ONLY;
  warnings_ = state_->decoder.err->num_warnings;
  if (status_ < 0) {
    *corrupt = status_ == jpeg::kCorruptHeaderStatus;
    jpeg_abort_decompress(&state_->decoder);
    return false;
  }
  state_->tables = true;
  // An image header read here is read again by the decode; the tables stay either way.
  if (result != JPEG_HEADER_TABLES_ONLY) jpeg_abort_decompress(&state_->decoder);
  return true;
}

bool JpegDecoder::readTables(const uint8_t* data, size_t length) {
  bool corrupt = false;
  tablesStream_.clear();
  const bool ok = open(data, length, &corrupt) && tablesOnly_ && warnings_ == 0;
  if (ok)
    tablesStream_.assign(data, data + length);
  else
    close();
  setSource(nullptr, 0);
  return ok;
}

int32_t JpegDecoder::imageWidth() const {
  return state_ ? int32_t(state_->decoder.image_width) : 0;
}

int32_t JpegDecoder::imageHeight() const {
  return state_ ? int32_t(state_->decoder.image_height) : 0;
}

int32_t JpegDecoder::quantTableCount() const {
  int32_t n = 0;
  if (state_)
    for (JQUANT_TBL* t : state_->decoder.quant_tbl_ptrs) n += t != nullptr;
  return n;
}

int32_t JpegDecoder::huffmanTableCount() const {
  int32_t n = 0;
  if (state_) {
    for (JHUFF_TBL* t : state_->decoder.dc_huff_tbl_ptrs) n += t != nullptr;
    for (JHUFF_TBL* t : state_->decoder.ac_huff_tbl_ptrs) n += t != nullptr;
  }
  return n;
}

size_t JpegDecoder::consumed() const {
  return state_ ? state_->source.position + state_->skipped : 0;
}

bool JpegDecoder::readHeaderInto(BitmapBits* bits, bool* corrupt) {
  *corrupt = false;
  if (!state_) return false;
  int result = 0;
  state_->imageRead = true;
  status_ = jpeg::callReadHeader(&state_->decoder, TRUE, &result);
  if (status_ >= 0 && result != JPEG_HEADER_OK) status_ = -1;
  if (status_ < 0) {
    *corrupt = status_ == jpeg::kCorruptHeaderStatus;
    jpeg_abort_decompress(&state_->decoder);
    return false;
  }
  const int32_t w = imageWidth(), h = imageHeight();
  jpeg_abort_decompress(&state_->decoder);
  bits->setHeader(bm32Bit, w, h);
  return true;
}

bool JpegDecoder::fail(BitmapBits* bits, int32_t status, bool locked) {
  status_ = status;
  if (locked) bits->unlockBits();
  if (locked || status == kStatusNoPixels) bits->purgeBits(false);
  // Finishing a failed stream would only fail again: abort it, the tables stay.
  jpeg_abort_decompress(&state_->decoder);
  return false;
}

bool JpegDecoder::decode(BitmapBits* bits, bool* corrupt, uint16_t deblocking, int scale, ImageHost* host) {
  *corrupt = false;
  deblocked_ = false;
  if (!state_) return false;
  jpeg_decompress_struct* d = &state_->decoder;
  int result = 0;
  state_->imageRead = true;
  status_ = jpeg::callReadHeader(d, TRUE, &result);
  if (status_ >= 0 && result != JPEG_HEADER_OK) status_ = -1;
  if (status_ < 0) {
    *corrupt = status_ == jpeg::kCorruptHeaderStatus;
    jpeg_abort_decompress(d);
    return false;
  }
  const int32_t w = imageWidth(), h = imageHeight();
  if (host ? host->checkImageSize(w, h) == 0 : !bitmapSizeAllowed(w, h)) return fail(bits, -1, false);
  d->scale_num = 1;
  d->scale_denom = scale == 2 || scale == 4 || scale == 8 ? unsigned(scale) : 1;

  uint16_t own = 0;
  const bool hasOwn = streamStrength(d, &own);
  uint32_t s = hasOwn ? own : kBaseStrength;
  if (deblocking != 0) s = std::min<uint32_t>((s * deblocking) >> 8, 0xFFFF);
  strength_ = uint16_t(s);
  bool deblock = deblocking != 0 || (hasOwn && s != 0);
  if (deblock && (d->jpeg_color_space == JCS_GRAYSCALE || d->jpeg_color_space == JCS_YCbCr))
    d->out_color_space = d->jpeg_color_space;
  else
    deblock = false;
  const bool direct = !deblock && (d->jpeg_color_space == JCS_YCbCr || d->jpeg_color_space == JCS_RGB);
  if (direct) d->out_color_space = JCS_EXT_BGRA;
  if (d->jpeg_color_space == JCS_CMYK || d->jpeg_color_space == JCS_YCCK) d->out_color_space = JCS_CMYK;

  status_ = jpeg::callStart(d);
  if (status_ < 0) return fail(bits, status_, false);
  const int32_t ow = int32_t(d->output_width), oh = int32_t(d->output_height);
  if (ow > kMaxOutputSide || oh > kMaxOutputSide) return fail(bits, kStatusTooLarge, false);
  if (!bits->hasPixels() && !bits->borrowed() && !bits->allocBits(bm32Bit, ow, oh, nullptr, false, false))
    return fail(bits, kStatusNoPixels, false);
  // Pixels of another size (a caller's own) are written only as far as both reach.
  const int32_t cols = std::min(ow, bits->getWidth());
  const int32_t comps = d->output_components;

  const int64_t pw = (int64_t{ow} + 31) & ~int64_t{7}, ph = (int64_t{oh} + 31) & ~int64_t{7};
  std::vector<uint8_t> planes, scratch, row;
  if (deblock) {
    planes.assign(size_t(pw * ph * comps), 0);
    scratch.assign(size_t(pw * ph), 0);
    row.assign(size_t(ow) * comps, 0);
  } else if (!direct) {
    row.assign(size_t(ow) * comps, 0);
  }

  bits->lockBits(true);
  uint8_t* base = bits->lockedPixels();
  const int32_t stride = bits->rowBytes();
  const int32_t rows = std::min(oh, bits->getHeight());
  if (!base) return fail(bits, kStatusNoPixels, true);
  while (d->output_scanline < d->output_height) {
    const int32_t y = int32_t(d->output_scanline);
    uint8_t* out = y < rows ? base + int64_t{y} * stride : nullptr;
    // A direct row needs the whole output width; narrower pixels take the buffered path's copy.
    JSAMPROW target = direct && out && cols == ow ? out : nullptr;
    if (!target) {
      if (row.size() < size_t(ow) * comps) row.assign(size_t(ow) * comps, 0);
      target = row.data();
    }
    status_ = jpeg::callReadScanline(d, target);
    if (status_ < 0) return fail(bits, status_, true);
    if (deblock) {
      for (int32_t c = 0; c < comps; c++) {
        uint8_t* line = planes.data() + size_t(c) * pw * ph + size_t(y + 8) * pw;
        for (int32_t x = 0; x < ow; x++) line[8 + x] = row[size_t(x) * comps + c];
        std::memset(line, row[c], 8);
        std::memset(line + 8 + ow, row[size_t(ow - 1) * comps + c], size_t(pw - 8 - ow));
      }
      continue;
    }
    if (!out || target == out) continue;
    uint32_t* px = reinterpret_cast<uint32_t*>(out);
    const uint8_t* r = row.data();
    switch (d->out_color_space) {
      case JCS_GRAYSCALE:
        for (int32_t x = 0; x < cols; x++) px[x] = 0xFF000000u | r[x] * 0x010101u;
        break;
      case JCS_EXT_BGRA:
        for (int32_t x = 0; x < cols; x++) {
          uint32_t v;
          std::memcpy(&v, r + size_t(x) * 4, 4);
          px[x] = v | 0xFF000000u;
        }
        break;
      case JCS_RGB:
        for (int32_t x = 0; x < cols; x++) {
          const uint8_t* p = r + size_t(x) * 3;
          px[x] = 0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
        }
        break;
      case JCS_CMYK:
        for (int32_t x = 0; x < cols; x++) {
          const uint8_t* p = r + size_t(x) * 4;
          auto mix = [](uint32_t a, uint32_t k) {
            const uint32_t v = a * k;
            return (v + (v >> 8) + 1) >> 8;
          };
          px[x] = 0xFF000000u | mix(p[0], p[3]) << 16 | mix(p[1], p[3]) << 8 | mix(p[2], p[3]);
        }
        break;
      default:
        std::memset(out, 0, size_t(cols) * 4);
        break;
    }
  }

  if (deblock) {
    for (int32_t c = 0; c < comps; c++) {
      uint8_t* plane = planes.data() + size_t(c) * pw * ph;
      for (int64_t y = 0; y < 8; y++) std::memcpy(plane + y * pw, plane + 8 * pw, size_t(pw));
      for (int64_t y = 8 + oh; y < ph; y++) std::memcpy(plane + y * pw, plane + (7 + oh) * pw, size_t(pw));
    }
    const int64_t q0 = quantSum(d->quant_tbl_ptrs[0]);
    const int64_t q1 = quantSum(d->quant_tbl_ptrs[1]);
    const int64_t luma = q0 < 0 ? 0 : (q0 * s) >> 14;
    const int64_t chroma = q1 < 0 ? luma : ((luma + q1) * s) >> 14;
    deblockPlane(planes.data(), scratch.data(), int32_t(pw), int32_t(ph), int32_t(luma));
    if (comps == 3)
      for (int c = 1; c < 3; c++)
        deblockPlane(planes.data() + size_t(c) * pw * ph, scratch.data(), int32_t(pw), int32_t(ph),
                     int32_t(chroma));
    for (int32_t y = 0; y < rows; y++) {
      uint32_t* px = reinterpret_cast<uint32_t*>(base + int64_t{y} * stride);
      const size_t at = size_t(y + 8) * pw + 8;
      const uint8_t* yp = planes.data() + at;
      if (comps == 1) {
        for (int32_t x = 0; x < cols; x++) px[x] = 0xFF000000u | yp[x] * 0x010101u;
        continue;
      }
      const uint8_t* cb = yp + pw * ph;
      const uint8_t* cr = cb + pw * ph;
      for (int32_t x = 0; x < cols; x++) {
        const int32_t luma8 = yp[x], u = cb[x] - 128, v = cr[x] - 128;
        const uint32_t red = clampByte(luma8 + ((v * 91881) >> 16));
        const uint32_t green = clampByte(luma8 - ((v * 46802 + u * 22554) >> 16));
        const uint32_t blue = clampByte(luma8 + ((u * 116130) >> 16));
        px[x] = 0xFF000000u | red << 16 | green << 8 | blue;
      }
    }
    deblocked_ = true;
  }
  bits->unlockBits();
  status_ = jpeg::callFinish(d);
  if (status_ < 0) jpeg_abort_decompress(d);
  // The pixels are complete; a damaged tail after the last scanline does not undo them.
  status_ = 0;
  return true;
}

void deblockPlane(uint8_t* plane, uint8_t* scratch, int32_t width, int32_t height, int32_t strength) {
  const int32_t limit = std::min(strength / 4, 127);
  // Δ over −2L … 2L, offset by 2L; 0 outside.
  int32_t delta[4 * 127 + 1];
  for (int32_t x = -2 * limit; x <= 2 * limit; x++) {
    const int32_t m = x < 0 ? -x : x;
    delta[x + 2 * limit] = m < limit ? x : (x < 0 ? -1 : 1) * (2 * limit - m);
  }
  auto correction = [&](int32_t x) { return x < -2 * limit || x > 2 * limit ? 0 : delta[x + 2 * limit]; };
  // One pass reads `src` (w x h) line by line and writes the transposed result into `dst` (h x w). Lines
  // are filtered a group at a time into `filtered` and then stored column by column, so that each store
  // fills a run of bytes of one destination line instead of one byte of each.
  constexpr int32_t kGroup = 16;
  std::vector<uint8_t> filtered(size_t(kGroup) * size_t(std::max(width, height)));
  auto pass = [&](const uint8_t* src, uint8_t* dst, int32_t w, int32_t h) {
    for (int32_t y0 = 0; y0 < h; y0 += kGroup) {
      const int32_t lines = std::min(kGroup, h - y0);
      for (int32_t k = 0; k < lines; k++) {
        const uint8_t* line = src + size_t(y0 + k) * w;
        uint8_t* out = filtered.data() + size_t(k) * w;
        std::memcpy(out, line, size_t(w));
        for (int32_t e = 8; e <= w - 8; e += 8) {
          const uint8_t* p = line + e;
          int equal = 0;
          for (int i = -4; i < 3; i++) equal += p[i] == p[i + 1];
          if (equal < 6) {
            const int32_t dd = correction(((p[-2] - p[1]) + 3 * (p[0] - p[-1]) + 4) >> 3);
            out[e - 1] = clampByte(p[-1] + dd);
            out[e] = clampByte(p[0] - dd);
          } else {
            for (int i = -4; i <= 3; i++) {
              int32_t sum = p[i] + 4;
              for (int k2 = -3; k2 <= 3; k2++) sum += p[i + k2];
              out[e + i] = uint8_t(sum >> 3);
            }
          }
        }
      }
      for (int32_t x = 0; x < w; x++) {
        uint8_t* column = dst + size_t(x) * h + y0;
        const uint8_t* from = filtered.data() + x;
        for (int32_t k = 0; k < lines; k++) column[k] = from[size_t(k) * w];
      }
    }
  };
  pass(plane, scratch, width, height);
  pass(scratch, plane, height, width);
}

}  // namespace coreplayer
