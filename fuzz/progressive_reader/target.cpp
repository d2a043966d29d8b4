// Fuzzes the progressive media reader over a download held in memory: the input is the file (FLV, MP4 or
// anything else) after two bytes that choose the piece size of the download and a seek target. The reader's
// thread runs the container test, the parser and the producer while the main thread pumps, seeks once the
// play started, and ends when the stream ended or reported a failure. Every input must end in bounded time
// and memory (run with -malloc_limit_mb=64), never in a crash.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "fuzz/byte_input.h"
#include "media/video/file/progressive_media_reader.h"
#include "tests/support/reader_stream_sink.h"

namespace {

// The stream the reader plays into: it takes every message and remembers the last status.
class FuzzReaderStream final : public tarro::testing::ReaderStreamSink {
 public:
  bool raiseStatus(const char* code, const char*, const std::string&) override {
    const std::string text(code);
    if (text == "NetStream.Play.Start") started = true;
    if (text == "NetStream.Seek.Notify" || text == "NetStream.Seek.InvalidTime") seeked = true;
    if (text == "NetStream.Play.Stop" || text == "NetStream.Play.StreamNotFound" ||
        text == "NetStream.Play.FileStructureInvalid" || text == "NetStream.Play.NoSupportedTrackFound")
      ended = true;
    return true;
  }
  void putMessage(std::unique_ptr<coreplayer::RtmpMessage> message) override {
    if (message->length() > coreplayer::RtmpMessage::kMaxCapacity) __builtin_trap();
  }
  void startPlatformPlayback(const std::string&) override { ended = true; }
  bool hasScriptObject() override { return amf3; }
  void close() override { ended = true; }
  void setVersion(int32_t version) { version_ = version; }

  bool amf3 = false;
  bool started = false;
  bool seeked = false;
  bool ended = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  tarro::fuzzing::ByteInput head(data, 3);
  const uint8_t mode = head.byte();
  const size_t piece = 512u << (head.byte() & 7);
  const int32_t target = static_cast<int32_t>(head.byte()) * 40;
  data += 3;
  size -= 3;
  FuzzReaderStream stream;
  stream.setVersion((mode & 1) ? 11 : 10);
  stream.amf3 = (mode & 2) != 0;
  coreplayer::ProgressiveMediaReader reader(stream);
  const int64_t total = (mode & 4) ? static_cast<int64_t>(size) : -1;
  for (size_t at = 0; at < size; at += piece) {
    reader.receiveData(data + at, std::min(piece, size - at), total);
    reader.pumpStatus();
  }
  reader.receiveData(nullptr, 0, 0);
  bool seekAsked = false;
  // A bounded number of ticks: a file that reports nothing (a playlist) simply runs out of them.
  for (int tick = 0; tick < 4000 && !stream.ended; ++tick) {
    reader.pumpStatus();
    if (stream.started && !seekAsked && (mode & 8)) {
      reader.seek(target);
      seekAsked = true;
    }
    std::this_thread::yield();
  }
  return 0;
}
