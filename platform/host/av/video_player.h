// The host media player: what the platform's media framework offers the stage video and the video texture,
// over libavformat, libavcodec and libswscale. An `Asset` loads its tracks on a worker; a `PlayerItem`
// opens its media on a worker and then decodes on the main run loop; a `VideoPlayer` plays one item on the
// host clock (the virtual clock headless, so runs repeat exactly); a `PlayerLayer` holds the player's
// current picture in BGRA and an `ItemVideoOutput` copies pictures out for a host time. Every completion,
// observation and notification is delivered on the run loop of the thread that made the object (the main
// one). The item's sound plays through an audio queue while the player runs at the normal rate
// (player_sound.h). Every byte is read through media_reader.h: libavformat's own protocols are never used,
// and a playlist's segments and nested playlists pass `nestedUrlAllowed` against the item's URL.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host {
class CTFileManager;
class RunLoop;
}  // namespace host

namespace host::av {

// The largest picture the player decodes: each side at most 32766, and at most this many pixels.
inline constexpr int64_t kMaxPlayerPicturePixels = int64_t{1} << 26;

enum class MediaType { Video, Audio, Text, Other };

struct MediaTrack {
  MediaType mediaType = MediaType::Other;
  int naturalWidth = 0;
  int naturalHeight = 0;
  int64_t totalSampleDataLength = 0;
};

// One picture in BGRA, rows `bytesPerRow` apart.
struct PixelBuffer {
  int width = 0;
  int height = 0;
  int bytesPerRow = 0;
  std::vector<uint8_t> bgra;
};

// Why an item or an asset failed.
inline constexpr const char* kPlayerErrorDomain = "host.av.player";
enum PlayerError : int32_t {
  kPlayerErrorCannotOpen = -11800,     // no reader for the URL, or the bytes did not arrive
  kPlayerErrorFormatUnknown = -11828,  // libavformat found no media it reads
  kPlayerErrorDecoderUnavailable = -11833,
  kPlayerErrorPictureTooLarge = -11850,
};

struct Media;  // the opened demuxer and decoder (video_player.cpp)
class PlayerSound;

class Asset {
 public:
  enum class KeyStatus { Unknown, Loading, Loaded, Failed };

  Asset(std::string url, CTFileManager& files);
  // Waits for a load in progress; its completion is then not called.
  ~Asset();
  Asset(const Asset&) = delete;
  Asset& operator=(const Asset&) = delete;

  // Reads the tracks on a worker; `completion` runs on this thread's run loop (once; a second call while
  // loading or after the load calls it on the next turn).
  void loadTracks(std::function<void()> completion);
  KeyStatus tracksStatus() const { return status_; }
  const std::vector<MediaTrack>& tracks() const { return tracks_; }
  double duration() const { return duration_; }
  const std::string& url() const { return url_; }
  CTFileManager& files() const { return files_; }

 private:
  struct Load;
  std::string url_;
  CTFileManager& files_;
  RunLoop& loop_;
  KeyStatus status_ = KeyStatus::Unknown;
  std::vector<MediaTrack> tracks_;
  double duration_ = 0;
  std::shared_ptr<Load> load_;
};

class ItemVideoOutput;

class PlayerItem {
 public:
  enum class Status { Unknown = 0, ReadyToPlay = 1, Failed = 2 };
  using ObserverId = int64_t;

  // Opens the media of the URL (an item made from an asset opens the asset's URL) on a worker at once;
  // the status changes when it has.
  PlayerItem(std::string url, CTFileManager& files);
  explicit PlayerItem(const Asset& asset);
  ~PlayerItem();
  PlayerItem(const PlayerItem&) = delete;
  PlayerItem& operator=(const PlayerItem&) = delete;

  Status status() const { return status_; }
  const std::string& errorDomain() const { return errorDomain_; }
  int32_t errorCode() const { return errorCode_; }
  double duration() const { return duration_; }
  const std::vector<MediaTrack>& tracks() const { return tracks_; }
  int64_t totalSampleDataLength() const;
  bool playbackBufferFull() const { return bufferFull_; }
  bool playbackBufferEmpty() const { return bufferEmpty_; }
  bool playbackLikelyToKeepUp() const { return likelyToKeepUp_; }
  // Whether pictures of the video tracks are decoded (on at first).
  void setVideoEnabled(bool enabled);
  bool videoEnabled() const { return videoEnabled_; }

  // Key paths "status", "playbackBufferFull", "playbackBufferEmpty", "playbackLikelyToKeepUp" and
  // "timedMetadata": `changed` runs on the item's run loop after the value changed. An observer removed
  // before its delivery is not called.
  ObserverId addObserver(const std::string& keyPath, std::function<void()> changed);
  // The end of the item: posted once when the player's time reaches the end.
  ObserverId addEndObserver(std::function<void()> ended);
  void removeObserver(ObserverId id);

  // The picture for item time `seconds` (decoding up to it); null before the first picture. The number
  // counts the pictures shown; it changes with each new one.
  const PixelBuffer* pictureAt(double seconds, int64_t* number);
  // Moves decoding to `seconds`: false when the media cannot seek there.
  bool seekTo(double seconds);
  // Whether the media has nothing left to show after `seconds`.
  bool endedAt(double seconds) const;
  // The item's sound: its rate and channels (1 or 2); false without sound (or before the item is ready).
  bool soundFormat(int* rate, int* channels) const;
  // The decoded sound from frame `from` up to `to` of the sound's time line, interleaved 16-bit, appended to
  // `out` (silence before the sound's first frame); the frames given, fewer at the end of the sound.
  int64_t soundFrames(int64_t from, int64_t to, std::vector<int16_t>* out);
  // Posts the end notification once (the player calls it).
  void notifyEnd();
  // A player's tick plays the item: once it is ready, playback counts as likely to keep up from then on.
  void notePlaying();
  // Whether the first picture was decoded (a turn after the item became ready).
  bool prerolled() const { return prerolled_; }

 private:
  struct Open;
  void notify(const std::string& keyPath);
  void noteFull();
  void opened(std::unique_ptr<Media> media, int32_t error);

  std::string url_;
  CTFileManager& files_;
  RunLoop& loop_;
  Status status_ = Status::Unknown;
  std::string errorDomain_;
  int32_t errorCode_ = 0;
  double duration_ = 0;
  std::vector<MediaTrack> tracks_;
  bool bufferFull_ = false;
  bool bufferEmpty_ = true;
  bool likelyToKeepUp_ = false;
  bool videoEnabled_ = true;
  bool endSent_ = false;
  bool prerolled_ = false;
  struct Observer {
    ObserverId id;
    std::string keyPath;  // empty for the end
    std::shared_ptr<std::function<void()>> call;
  };
  std::vector<Observer> observers_;
  ObserverId nextObserver_ = 1;
  std::unique_ptr<Media> media_;
  std::shared_ptr<Open> open_;
  std::shared_ptr<bool> alive_;
};

class VideoPlayer {
 public:
  explicit VideoPlayer(std::shared_ptr<PlayerItem> item);
  ~VideoPlayer();
  VideoPlayer(const VideoPlayer&) = delete;
  VideoPlayer& operator=(const VideoPlayer&) = delete;

  PlayerItem* currentItem() const { return item_.get(); }
  std::shared_ptr<PlayerItem> sharedItem() const { return item_; }
  void replaceCurrentItem(std::shared_ptr<PlayerItem> item);

  void play() { setRate(1); }
  void pause() { setRate(0); }
  float rate() const { return rate_; }
  void setRate(float rate);
  // Item time in seconds: it runs on the host clock at the rate while the item is ready, and stops at the
  // item's end.
  double currentTime() const;
  // The item time at host time `hostNanos` (monotonic), as the rate runs from now.
  double timeAt(int64_t hostNanos) const;
  // Moves to `seconds` (clamped to 0 and the duration); `completion(finished)` runs on a later turn.
  void seekTo(double seconds, std::function<void(bool finished)> completion);

 private:
  void tick();
  void startTicks();
  void stopTicks();
  // At the normal rate the item's sound plays through the player's audio queue, from the item's time.
  void playSound(double now);

  std::shared_ptr<PlayerItem> item_;
  std::unique_ptr<PlayerSound> sound_;
  RunLoop& loop_;
  float rate_ = 0;
  double baseTime_ = 0;    // item time at `baseNanos_`
  int64_t baseNanos_ = 0;  // host time the rate last changed
  uint64_t ticks_ = 0;     // the tick timer, 0 when none
  std::shared_ptr<bool> alive_;
};

class PlayerLayer {
 public:
  enum class VideoGravity { Resize, ResizeAspect, ResizeAspectFill };

  void setPlayer(VideoPlayer* player) { player_ = player; }
  VideoPlayer* player() const { return player_; }
  void setVideoGravity(VideoGravity gravity) { gravity_ = gravity; }
  VideoGravity videoGravity() const { return gravity_; }
  // The player's picture at its current time; null when there is none yet (before the item's first
  // picture was decoded).
  const PixelBuffer* currentPicture() const;
  bool isReadyForDisplay() const { return currentPicture() != nullptr; }

 private:
  VideoPlayer* player_ = nullptr;  // not owned
  VideoGravity gravity_ = VideoGravity::ResizeAspect;
};

class ItemVideoOutput {
 public:
  explicit ItemVideoOutput(VideoPlayer& player) : player_(player) {}
  // The item time shown at host time `nanos` (monotonic).
  double itemTimeForHostTime(int64_t nanos) const;
  // Whether the picture at `seconds` is one this output has not copied yet.
  bool hasNewPixelBufferForItemTime(double seconds);
  // Copies the picture at `seconds`; false when there is none.
  bool copyPixelBufferForItemTime(double seconds, PixelBuffer* out);

 private:
  VideoPlayer& player_;
  int64_t copied_ = 0;
};

}  // namespace host::av
