// Mp3StreamDecoder: MPEG audio (layers I-III) decoded over libmad, one frame per call, to 16-bit
// interleaved PCM. Input comes in pieces through `feed`; the bytes of a frame that straddles two pieces are
// kept in a carry buffer, everything else is read in place from the caller's bytes.
//
// The caller keeps fed bytes alive until `decodeFrame` asks for more (status 1), and moves them only
// through `rebase`, on the thread that decodes (the mixer's lock held). libmad decodes a frame only when
// eight more bytes follow it: at the end of the data the caller feeds eight zero bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace coreplayer {

class Mp3StreamDecoder {
 public:
  enum Status : int {
    kDelivered = 0,  // frames written (or none, because a frame failed to decode)
    kNeedsInput = 1,
    kLostSync = 2,
    kDecodeError = 3,  // another decoding error, or an invalid state
    kNoSamples = 4,    // a frame synthesised to nothing, or the carry buffer could not be had
  };

  Mp3StreamDecoder();
  ~Mp3StreamDecoder();
  Mp3StreamDecoder(const Mp3StreamDecoder&) = delete;
  Mp3StreamDecoder& operator=(const Mp3StreamDecoder&) = delete;

  void init();
  // Back to the start: library state rebuilt, carried bytes dropped.
  void reset();
  void finish();
  // Bytes accepted: all of them, or 0 for a non-positive count.
  int32_t feed(int32_t count, const uint8_t* bytes);
  int decodeFrame(int16_t* destination, int32_t capacityBytes, int32_t* bytesWritten, int32_t* sampleRate,
                  int32_t* channels);
  void rebase(const uint8_t* oldStart, int32_t oldLength, const uint8_t* newStart);
  bool readsFrom(const uint8_t* start, int32_t length) const;

  int32_t carryCount() const { return carryCount_; }

 private:
  struct Library;
  void deliver(int16_t* destination, int32_t capacityBytes, int32_t* bytesWritten);
  bool reserveCarry(int32_t bytes);

  std::unique_ptr<Library> mad_;
  bool initialised_ = false;
  int state_ = 0;
  int32_t delivered_ = 0;
  int32_t frameLength_ = 0;
  int32_t frameChannels_ = 2;
  int32_t carryCount_ = 0;
  uint8_t* carryBuffer_ = nullptr;
  int32_t carryCapacity_ = 0;
  int32_t carryLength_ = 0;
};

}  // namespace coreplayer
