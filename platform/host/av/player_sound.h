// The host media player's sound: one audio queue per playing player, fed on the player's ticks with the
// item's decoded sound a short lead ahead of its time. The queue plays on the process's audio sink (the
// paced sink headless, exact under the virtual clock); buffers it used up come back on the sink's thread.
// Everything else runs on the player's run loop.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace host {
class AudioQueue;
struct AudioQueueBuffer;
}  // namespace host

namespace host::av {

class PlayerItem;

class PlayerSound {
 public:
  // How far ahead of the item's time sound is queued, and the most a buffer holds.
  static constexpr double kLeadSeconds = 0.1;

  // A stopped queue for sound of `rate` and `channels` (1 or 2); `ok` false when the sink took none.
  PlayerSound(int rate, int channels);
  ~PlayerSound();
  PlayerSound(const PlayerSound&) = delete;
  PlayerSound& operator=(const PlayerSound&) = delete;

  bool ok() const { return queue_ != nullptr; }
  bool running() const { return running_; }
  // Plays the item's sound from item time `seconds`, starting now.
  void start(double seconds);
  // At once: what was queued is dropped.
  void stop();
  // Queues the item's sound up to `seconds` and the lead (one buffer a call).
  void pump(PlayerItem& item, double seconds);

 private:
  static void bufferDone(void* user, AudioQueue* queue, AudioQueueBuffer* buffer);

  AudioQueue* queue_ = nullptr;
  const int rate_;
  const int channels_;
  bool running_ = false;
  int64_t cursor_ = 0;  // the next frame of the item's sound to queue
  std::vector<AudioQueueBuffer*> all_;
  std::mutex lock_;  // guards free_, which the sink's thread refills
  std::vector<AudioQueueBuffer*> free_;
  std::vector<int16_t> scratch_;
};

}  // namespace host::av
