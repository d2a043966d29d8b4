// The parser of a stream in data generation mode: the script hands over FLV bytes in pieces of any size
// (appendBytes), and the demuxer keeps what it could not use yet, recognises the file header, cuts tags,
// rebases their times after a reset and appends them to the stream's playback buffer. The seek points a
// parse found (the time and byte position of each tag before the first video tag, then of each video
// keyframe) are collected for the caller, which calls the script's client with them once the parse is
// over, so that nothing the script does there can reach into a parse that is still running.
//
// Main thread only; the buffer append takes the buffer's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "net/rtmp/rtmp_message.h"

namespace coreplayer {

class NetStreamCore;

// The unread bytes: what earlier calls left (owned) followed by the caller's buffer of this call (only
// referenced while the call runs), with the count of bytes read since the last reset.
class AppendByteQueue {
 public:
  size_t available() const { return (owned_.size() - ownedRead_) + (callerLength_ - callerRead_); }
  // Copies n bytes from the read position without consuming them; false when fewer are available.
  bool peek(uint8_t* out, size_t n) const;
  // Copies up to n bytes (out may be null: they are skipped); the count taken.
  size_t read(uint8_t* out, size_t n);
  // The caller's bytes become the second part of the queue.
  void attach(const uint8_t* bytes, size_t length);
  // The unread bytes of both parts are copied into one owned buffer and the caller's is let go.
  void keepUnread();
  // Everything unread is dropped.
  void clear();
  uint64_t totalRead = 0;

 private:
  const uint8_t* callerAt() const { return caller_ ? caller_ + callerRead_ : nullptr; }

  std::vector<uint8_t> owned_;
  size_t ownedRead_ = 0;
  const uint8_t* caller_ = nullptr;
  size_t callerLength_ = 0;
  size_t callerRead_ = 0;
};

// A place in the appended file a script may seek to: the tag's time in ms and its byte position.
struct AppendSeekPoint {
  uint32_t time = 0;
  uint64_t position = 0;
};

// Cuts FLV tags out of the byte queue.
class FlvTagReader {
 public:
  static constexpr size_t kFileHeaderSize = 9;
  // Whether 9 bytes were there and whether they began an FLV file (then consumed).
  struct Probe {
    bool enough = false;
    bool recognised = false;
  };
  Probe probeHeader(AppendByteQueue& bytes);
  // The next complete tag, or null when its bytes are still to come (a partial tag waits for them).
  std::unique_ptr<RtmpMessage> nextTag(AppendByteQueue& bytes, std::vector<AppendSeekPoint>& seekPoints);
  // Drops the pending skip and the partial tag.
  void reset();
  bool hasVideo() const { return hasVideo_; }

 private:
  uint32_t skip_ = 0;
  bool hasVideo_ = false;
  bool seenVideo_ = false;
  std::unique_ptr<RtmpMessage> partial_;
  uint32_t filled_ = 0;
  uint64_t tagStart_ = 0;
};

class AppendBytesDemuxer {
 public:
  // The payload of the AVC end-of-sequence tag that ends an H.264 stream.
  static constexpr uint8_t kAvcEndOfSequence[6] = {0x17, 0x02, 0, 0, 0, 0};

  explicit AppendBytesDemuxer(NetStreamCore& stream) : stream_(stream) {}

  // appendBytes: the buffer's end is cleared (a rebuild of the decoder becomes needed when the control
  // side asked for one), then the bytes are parsed.
  void appendBytes(const uint8_t* bytes, size_t length);
  // The parse of the bytes alone.
  void append(const uint8_t* bytes, size_t length);
  // resetBegin (begin: the next bytes must start a new file) and resetSeek (tags go on without a header).
  void reset(bool begin);
  // endSequence: an AVC stream's end-of-sequence tag and an empty audio tag end the input, once.
  void endSequence();
  // The state a seek starts from: no bytes kept, nothing read, no rebase; with `newFile` (a new play) the
  // header is to be found again and the last times are forgotten.
  void clearState(bool newFile);
  // The control side's mark: the next appended data rebuilds the decoder (a seek moved the stream).
  void expectNewData() { rebuildOnData_ = true; }

  bool finished() const { return finished_; }
  bool searching() const { return searching_; }
  // The seek points found since the caller last took them.
  std::vector<AppendSeekPoint> takeSeekPoints() { return std::move(seekPoints_); }

 private:
  bool parseStep();
  void resetReader();
  // An empty audio tag at the last time (the buffer's mark of a gap or an end).
  void appendEmptyAudio();
  void deliver(std::unique_ptr<RtmpMessage> tag);

  NetStreamCore& stream_;
  FlvTagReader reader_;
  AppendByteQueue bytes_;
  bool haveReader_ = false;
  bool searching_ = true;
  bool finished_ = false;
  bool busy_ = false;
  bool rebuildOnData_ = false;
  bool rebasePending_ = false;
  uint32_t rebaseBase_ = 0;
  uint32_t rebaseOffset_ = 0;
  uint32_t lastTimestamp_ = 0;
  uint8_t lastVideoCodec_ = 0;
  uint32_t lastVideoStreamId_ = 0;
  bool endSequenceDone_ = false;
  std::vector<AppendSeekPoint> seekPoints_;
};

}  // namespace coreplayer
