// The controller of a stream whose connection goes to a server: for each of the script's playback calls it
// decides what the local pipeline does and whether the script's command still goes to the server. It keeps
// a recorded stream filling its buffer while paused (a "pauseRaw" first, the real "pause" once enough is
// buffered), seeks inside the buffered data when the server allows it, and tells the server to stop and
// start transmitting as the buffer grows and shrinks.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "media/video/stream/stream_controller.h"

namespace coreplayer {

class NetworkStreamController final : public StreamController {
 public:
  using StreamController::StreamController;
  bool play2(NativeCallInfo& call) override;
  bool play(NativeCallInfo& call) override;
  bool seek(NativeCallInfo& call) override;
  bool pause(NativeCallInfo& call) override;
  bool publish(NativeCallInfo& call) override;
  // Mode bit 0: the stream is being torn down (its id is deleted on the server too).
  void close(int32_t mode) override;
  void reset(bool initialise, bool releaseAll) override;
  StreamController* networkController() override { return this; }
  // Each service pass: a raw pause becomes the real one once the buffer holds enough.
  void tick() override;
  void transmit(bool on) override;

  // The real "pause" after a raw one (always when forced).
  void sendRealPause(bool force);
  // "pauseRaw" with the stream time in whole seconds.
  void sendRawPause(bool pause);

  bool rawPausePending() const { return rawPausePending_; }
  bool transmitting() const { return !notTransmitting_; }

 private:
  // The call again through the dispatcher's rule: sent to the server unless play takes it.
  void dispatchPlay(NativeCallInfo& call);
  // Seeks inside the buffered data; false when the buffer cannot serve the target.
  bool seekInBuffer(const NativeCallInfo& call, int32_t target, bool forward);
  void seekStartStatus(int32_t target);
  // The buffer's flush (its data dropped) or hold (its data kept), with or without a pause request.
  void flushBuffer(bool pauseRequest);
  void holdBuffer(bool pauseRequest);
  bool recorded();
  bool zeroBufferMode();
  uint32_t bufferedLength();
  int32_t resumePosition();
  void setResumePosition(int32_t ms);
  // Restart of the clock and decoder after a pause or seek (the sync state of the pipeline).
  void resetSync();
  // A stream not yet playing starts playing what the server sends next.
  void startIdle();

  bool flushedOnPause_ = false;
  bool rawPausePending_ = false;
  bool decoderHeld_ = false;
  bool notTransmitting_ = false;
};

}  // namespace coreplayer
