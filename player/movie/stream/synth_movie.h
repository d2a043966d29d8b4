// Synthesised movies: a loaded image or MP3 file is wrapped into a small movie written in memory, which the
// stream reader then loads like any other. `SwfWriter` writes the bytes, the header readers give an image's
// size without decoding it, and `StreamingMp3Converter` cuts a streaming MP3 into one sound block per frame
// as the bytes arrive (its `ByteRing` keeps partial frames between chunks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace coreplayer {

class SwfWriter {
 public:
  void writeByte(uint8_t v);
  void writeU16(uint32_t v);
  void writeU32(uint32_t v);
  void writeBytes(const uint8_t* data, int64_t length);
  // The low `n` bits of `value`, most significant first.
  void writeBits(uint32_t value, int n);
  // Emits a partly filled byte (low bits zero).
  void flushBits();
  // A RECT record with a field width of at least 15 bits; false (nothing written) when a value needs more
  // than the 31 bits the 5-bit width field can say.
  bool writeRect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax);
  void beginTag(int code, bool longForm);
  void endTag();
  // A straight shape edge along one axis; long deltas become several edges of at most 0x7FFF.
  void writeStraightEdge(int32_t delta, bool vertical);
  // Rewrites the 32-bit value at `offset` (the movie length).
  void patchU32(int64_t offset, uint32_t v);
  void patchU16(int64_t offset, uint32_t v);

  const std::vector<uint8_t>& bytes() const { return buffer_; }
  std::vector<uint8_t> take() { return std::move(buffer_); }
  int64_t length() const { return static_cast<int64_t>(buffer_.size()); }

 private:
  std::vector<uint8_t> buffer_;
  uint32_t bitsFree_ = 8;
  uint32_t accumulator_ = 0;
  int tagCode_ = 0;
  int64_t tagStart_ = 0;
  bool longForm_ = false;
};

// A fixed ring of bytes: at most capacity - 1 held; a write that does not fit is refused whole.
class ByteRing {
 public:
  explicit ByteRing(int32_t capacity = 10000) : data_(static_cast<size_t>(capacity)) {}
  int32_t held() const;
  bool write(const uint8_t* bytes, int32_t n);
  // Copies `n` bytes starting `offset` bytes after the read position; false when fewer are held.
  bool peek(int32_t offset, uint8_t* out, int32_t n) const;
  // Consumes `n` bytes into `out` (may be null); false when fewer are held.
  bool read(uint8_t* out, int32_t n);

 private:
  std::vector<uint8_t> data_;
  int32_t write_ = 0;
  int32_t read_ = 0;
};

// Image sizes in pixels from the headers alone. Each is false for data it cannot read; sizes are positive.
bool readJpegSize(const uint8_t* data, int64_t length, int32_t* width, int32_t* height);
bool readPngSize(const uint8_t* data, int64_t length, int32_t* width, int32_t* height);
bool readGifSize(const uint8_t* data, int64_t length, int32_t* width, int32_t* height);

// The synthesised media types.
enum SynthType : int32_t {
  kSynthEventSound = 0,
  kSynthJpeg = 1,
  kSynthPng = 2,
  kSynthGif = 3,
  kSynthJpegXr = 4,
  kSynthTexture = 5,
};

struct SynthOptions {
  uint32_t movieVersion = 0;
  bool hasLoader = false;
  double deblocking = 0;
  // The content version that sets the largest bitmap.
  uint32_t contentVersion = 0;
};

// The largest bitmap side the content version allows.
int32_t maxBitmapSide(uint32_t contentVersion);
// The version byte of an image or event-sound movie.
uint8_t synthVersion(const SynthOptions& options);

// The image movie for `type` (1..5); empty when the image header cannot be read or the size cannot be
// expressed in twips.
std::vector<uint8_t> buildImageMovie(const uint8_t* data, int64_t length, int32_t type,
                                     const SynthOptions& options);
// The event-sound movie of an MP3 file.
std::vector<uint8_t> buildEventSoundMovie(const uint8_t* data, int64_t length, const SynthOptions& options);

// Streaming MP3 to a movie of one sound block per frame, across any chunking.
class StreamingMp3Converter {
 public:
  // The movie bytes that this chunk completes (header on the first frame); `clockMillis` is the player
  // clock, recorded as the stream's start.
  std::vector<uint8_t> convert(const uint8_t* data, int64_t length, uint32_t movieVersion,
                               double clockMillis);

  bool headerWritten() const { return headerWritten_; }
  int32_t frameCount() const { return frameCount_; }
  double totalDuration() const { return totalDuration_; }
  double frameInterval() const { return frameInterval_; }
  double startTime() const { return startTime_; }
  const ByteRing& ring() const { return ring_; }

 private:
  void takeFrames(SwfWriter& w, bool moreInput, uint32_t version, double clock, double* duration,
                  int32_t* frames, bool* wroteHeader);

  ByteRing ring_;
  bool headerWritten_ = false;
  int32_t remainder_ = 0;
  int32_t frameCount_ = 0;
  double totalDuration_ = 0;
  double frameInterval_ = 0;
  double startTime_ = -1;
};

}  // namespace coreplayer
