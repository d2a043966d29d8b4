// DecodedFrameQueue and PcmBufferPool: the decoder engine's two output buffers. The frame queue holds decoded
// pictures in presentation order between the video worker and the display path, which takes the frame due at
// a time and drops the ones it has overtaken; the PCM pool holds decoded sound between the audio worker and
// the audio output, with gap and format markers in band so silence and new formats arrive at their time.
// Each has its own recursive lock; decoding and the display of pictures are left to the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "media/video/decode/media_component.h"
#include "platform/host/threads/critical_section.h"

namespace VexilVideo {

class DecodedFrameQueue {
 public:
  static constexpr int32_t kOldestFrame = 0x7FFFFFFF;

  // `owner` takes frames back through its releaseFrame; without one the queue has no records.
  DecodedFrameQueue(MediaComponent* owner, int32_t records);
  ~DecodedFrameQueue();
  DecodedFrameQueue(const DecodedFrameQueue&) = delete;
  DecodedFrameQueue& operator=(const DecodedFrameQueue&) = delete;

  // False when every record is in use. A frame later than every ready one drops those it supersedes at `now`.
  bool insert(const DecodedFrame& frame, int32_t now);
  // The frame to show at `time` (kOldestFrame: the oldest, due or not); false when none is due.
  bool take(int32_t time, DecodedFrame& frame, bool force);
  // Gives every ready frame back to the owner, newest first.
  void reset();

  int32_t droppedCount();
  int32_t readyCount();
  int32_t freeCount();

 private:
  void dropSuperseded(int64_t time);
  void recycle(DecodedFrame* record);

  MediaComponent* owner_;
  std::vector<std::unique_ptr<DecodedFrame>> records_;
  std::vector<DecodedFrame*> free_;
  std::vector<DecodedFrame*> ready_;  // ascending by time
  int64_t lastShown_ = 0;
  int32_t dropped_ = 0;
  host::TMutex lock_;
};

struct PcmBuffer {
  enum Kind : int32_t { kData = 0, kGap = 1, kFormat = 2 };
  Kind kind = kData;
  int32_t time = 0;
  std::unique_ptr<uint8_t[]> data;
  int32_t filled = 0;
  int32_t capacity = 0;
  PcmFormat format;  // of a format marker
};

class PcmBufferPool {
 public:
  static constexpr int32_t kInitialByteRate = 176400;  // 44.1 kHz stereo 16-bit

  // `owner` hears of format changes as they are read; it may be null.
  PcmBufferPool(MediaComponentListener* owner, int32_t bufferSize, int32_t count);
  PcmBufferPool(const PcmBufferPool&) = delete;
  PcmBufferPool& operator=(const PcmBufferPool&) = delete;

  // Lends the writer a buffer: the space it may fill, 0 (and no pointer) while one is lent or when only one
  // buffer is left free.
  int32_t acquire(PcmRequest& request);
  // Ends the lending; `length` bytes of PCM at `time` are queued. A length beyond the lent space is ignored
  // and the buffer stays lent; 0 keeps the buffer for the next acquire.
  void commit(int32_t time, int32_t length);
  // Turn the lent buffer into a marker: silence from `time` up to the next buffer's time, or a new format.
  void markGap(int32_t time);
  void markFormat(int32_t time, const PcmFormat& format);
  // Up to `length` bytes into `destination`; `time` is that of the first byte. 0 when nothing is queued or a
  // format marker was consumed.
  int32_t read(uint8_t* destination, int32_t length, int32_t& time);
  // Empties the pool but for the newest format marker.
  void reset();

  // The byte rate of the data queued before the first format marker.
  void setByteRate(int32_t bytesPerSecond);
  int32_t bufferedBytes();
  int32_t freeSpace();
  int32_t byteRate();

 private:
  void appendMarker(PcmBuffer::Kind kind, int32_t time, const PcmFormat* format);
  void recycleOldest();

  MediaComponentListener* owner_;
  std::vector<std::unique_ptr<PcmBuffer>> buffers_;
  std::vector<PcmBuffer*> free_;
  std::vector<PcmBuffer*> filled_;  // oldest first
  int32_t buffered_ = 0;
  int32_t freeSpace_ = 0;
  int32_t readOffset_ = 0;
  int32_t byteRate_ = kInitialByteRate;
  PcmBuffer* current_ = nullptr;
  bool lent_ = false;
  host::TMutex lock_;
};

}  // namespace VexilVideo
