// The zlib and LZMA decoders of movie bodies. The LZMA decoder's finish mode switches to "end" once the
// input reaches the last 6 bytes of the declared compressed length, and only then is a missing end judged.
#include "player/movie/stream/movie_decompressor.h"

#include <zlib.h>

#include <algorithm>
#include <new>

#include "LzmaDec.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

void* lzmaAlloc(void*, size_t size) {
  return size ? QZgc::systemAlloc(size, 2) : nullptr;
}
void lzmaFree(void*, void* address) {
  QZgc::systemFree(address);
}

voidpf zlibAlloc(voidpf, uInt items, uInt size) {
  return QZgc::systemAlloc(size_t{items} * size, 2);
}
void zlibFree(voidpf, voidpf address) {
  QZgc::systemFree(address);
}

// zlib counts in 32 bits: feed at most this much per call.
constexpr int64_t kZlibStep = int64_t{1} << 30;

}  // namespace

struct MovieDecompressorState {
  z_stream zlib{};
  ISzAlloc lzmaAllocator{lzmaAlloc, lzmaFree};
  CLzmaDec lzma{};
  bool lzmaAllocated = false;
};

MovieDecompressor* MovieDecompressor::create(Mode mode) {
  void* memory = QZgc::systemAlloc(sizeof(MovieDecompressor), 1 | 2);
  if (!memory) return nullptr;
  auto* d = new (memory) MovieDecompressor;
  void* stateMemory = QZgc::systemAlloc(sizeof(MovieDecompressorState), 1 | 2);
  if (!stateMemory) {
    QZgc::systemFree(memory);
    return nullptr;
  }
  d->state = new (stateMemory) MovieDecompressorState;
  d->mode = mode;
  d->state->zlib.zalloc = zlibAlloc;
  d->state->zlib.zfree = zlibFree;
  LzmaDec_Construct(&d->state->lzma);
  if (inflateInit2(&d->state->zlib, 15) != Z_OK) {
    d->state->~MovieDecompressorState();
    QZgc::systemFree(stateMemory);
    QZgc::systemFree(memory);
    return nullptr;
  }
  return d;
}

void MovieDecompressor::destroy(MovieDecompressor* d) {
  if (!d) return;
  inflateEnd(&d->state->zlib);
  if (d->state->lzmaAllocated) LzmaDec_FreeProbs(&d->state->lzma, &d->state->lzmaAllocator);
  d->state->~MovieDecompressorState();
  QZgc::systemFree(d->state);
  d->~MovieDecompressor();
  QZgc::systemFree(d);
}

int32_t MovieDecompressor::lzmaCompressedLength() const {
  return static_cast<int32_t>(uint32_t{lzmaPrefix[0]} | uint32_t{lzmaPrefix[1]} << 8 |
                              uint32_t{lzmaPrefix[2]} << 16 | uint32_t{lzmaPrefix[3]} << 24);
}

int inflateMovieChunk(MovieDecompressor* d, const uint8_t* input, int64_t inputLength, uint8_t* output,
                      int64_t outputSpace, int64_t* produced, int64_t* consumed) {
  *produced = 0;
  *consumed = 0;
  if (d->zlibEnded) return 1;
  if (d->zlibLeftover > 0) return 0;
  z_stream& z = d->state->zlib;
  while (*consumed < inputLength && *produced < outputSpace) {
    int64_t in = std::min(kZlibStep, inputLength - *consumed);
    int64_t out = std::min(kZlibStep, outputSpace - *produced);
    z.next_in = const_cast<Bytef*>(input + *consumed);
    z.avail_in = static_cast<uInt>(in);
    z.next_out = output + *produced;
    z.avail_out = static_cast<uInt>(out);
    int result = inflate(&z, Z_NO_FLUSH);
    *consumed += in - z.avail_in;
    *produced += out - z.avail_out;
    if (result == Z_STREAM_END) {
      d->zlibEnded = true;
      break;
    }
    if (result == Z_BUF_ERROR && z.avail_in == in && z.avail_out == out) break;  // no progress possible
    if (result != Z_OK && result != Z_BUF_ERROR) return 0;
  }
  // Input left when the stream has not ended means the output is full; the caller decides whether more
  // output can follow.
  d->zlibLeftover = d->zlibEnded ? 0 : inputLength - *consumed;
  if (d->zlibLeftover > 0 && *produced < outputSpace) return 0;
  return 1;
}

int lzmaDecodeMovieChunk(MovieDecompressor* d, const uint8_t* input, int64_t inputLength, uint8_t* body,
                         int64_t position, int64_t capacity, bool outputIsFinal, int64_t* produced,
                         int64_t* consumed) {
  *produced = 0;
  *consumed = 0;
  MovieDecompressorState* s = d->state;
  if (!s->lzmaAllocated) {
    // Only the probability tables: the dictionary is the movie buffer.
    if (LzmaDec_AllocateProbs(&s->lzma, d->lzmaPrefix + 4, LZMA_PROPS_SIZE, &s->lzmaAllocator) != SZ_OK)
      return 0;
    s->lzmaAllocated = true;
    LzmaDec_Init(&s->lzma);
  }
  int64_t compressedLength = d->lzmaCompressedLength();
  if (d->lzmaConsumed >= compressedLength) return 0;
  // The buffer may have moved or grown since the last call.
  s->lzma.dic = body;
  s->lzma.dicBufSize = static_cast<SizeT>(capacity);
  s->lzma.dicPos = static_cast<SizeT>(position);
  while (*consumed < inputLength) {
    int64_t remaining = inputLength - *consumed;
    if (d->lzmaConsumed + remaining >= compressedLength - 6) d->lzmaFinishing = true;
    // The end can only be required of the last stretch of output.
    ELzmaFinishMode finish = d->lzmaFinishing && outputIsFinal ? LZMA_FINISH_END : LZMA_FINISH_ANY;
    SizeT inSize = static_cast<SizeT>(remaining);
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    SRes result = LzmaDec_DecodeToDic(&s->lzma, static_cast<SizeT>(capacity), input + *consumed, &inSize,
                                      finish, &status);
    *produced = static_cast<int64_t>(s->lzma.dicPos) - position;
    *consumed += static_cast<int64_t>(inSize);
    d->lzmaConsumed += static_cast<int64_t>(inSize);
    bool outputFull = static_cast<int64_t>(s->lzma.dicPos) >= capacity;
    // A complete movie is complete: what the stream still holds (its end mark, trailing bytes) changes
    // nothing.
    if (outputFull && outputIsFinal) return 1;
    if (result != SZ_OK) return 0;
    if (status == LZMA_STATUS_FINISHED_WITH_MARK) return 1;
    if (outputFull) return 1;  // the caller grows the buffer
    if (status == LZMA_STATUS_NEEDS_MORE_INPUT) {
      if (d->lzmaFinishing && outputIsFinal && *consumed < inputLength) return 0;
      continue;
    }
    return 0;  // not specified, not finished or maybe finished with output space left
  }
  return 1;
}

}  // namespace coreplayer
