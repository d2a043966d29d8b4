// NetStreamCore: the one native object behind every NetStream. It belongs to one connection and holds what a
// stream needs: its id, its play or publish state, the buffer settings, four outgoing flows, the playback
// buffer, the direct queue and the publish queue, the stream clock, its decoder when one exists and the
// pipeline fields the feeder, the mixer's pulls and the main thread's frame update share. The connection
// layer reaches it only as a NetStreamChannel. Its control side (play, seek, pause, publish, the dispatcher)
// sits on top of it; the media side is the buffer, the queues and the pipeline below.
//
// Locks, when several are held: the decoder lock, then the direct queue's, then the playback buffer's.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "legacy/object/script_object.h"
#include "media/sound/microphone_instance.h"
#include "media/sound/stream_audio_converter.h"
#include "media/video/camera/camera_instance.h"
#include "media/video/stream/append_bytes_demuxer.h"
#include "media/video/stream/direct_queue.h"
#include "media/video/stream/media_decoder.h"
#include "media/video/stream/platform_video_output.h"
#include "media/video/stream/playback_buffer.h"
#include "media/video/stream/publish_queue.h"
#include "media/video/stream/sample_replay_cache.h"
#include "media/video/stream/stream_options.h"
#include "media/video/stream/stream_reader_face.h"
#include "media/video/stream/stream_statistics.h"
#include "media/video/stream/video_surface_provider.h"
#include "net/rtmp/net_stream_channel.h"
#include "net/rtmp/rtmp_message_queue.h"
#include "platform/host/clock.h"
#include "platform/host/threads/condition.h"
#include "platform/host/threads/critical_section.h"
#include "platform/host/threads/safe_thread.h"
#include "player/movie/swf/sound_info.h"
#include "player/movie/timeline/movie_host.h"

namespace coreplayer {

class BitmapBits;
class CSoundChannel;
class CorePlayer;
class NetConnection;
class NetStreamCore;
class ProgressiveDownloadClient;
class SObject;
class ScriptObject;
class ScriptThread;
class StreamAudioSource;
class StreamController;
class StreamDisplay;
class StreamVideoSource;

// What the decoder reports from its threads: each report only stores or signals; updateFrame acts on them.
class StreamDecoderEvents final : public DecoderEventSink {
 public:
  explicit StreamDecoderEvents(NetStreamCore& core) : core_(core) {}
  void reportRenderMode(uint32_t mode) override { renderMode.store(mode); }
  void reportDrained() override { drained.store(true); }
  void reportVideoSize(uint32_t width, uint32_t height) override {
    videoWidth.store(width);
    videoHeight.store(height);
    sizeReported.store(true);
  }
  void reportAudioFormat(uint64_t description, uint32_t companion) override {
    audioDescription.store(description);
    audioCompanion.store(companion);
    audioFormatChanged.store(true);
  }
  void reportFailure(int32_t code) override {
    failureCode.store(code);
    failed.store(true);
  }
  void setState(int32_t state) override;
  void setFlags(uint32_t value) override { flags.store(value); }
  void requestFrameRelease() override { releaseFrame.store(true); }
  void requestRedraw() override { redraw.store(true); }
  void requestReplay() override { replay.store(true); }
  void reportFirstFrame() override { firstFrame.store(true); }
  void setClockEnabled(bool enabled) override { clockEnabled.store(enabled); }
  void clear();

  std::atomic<uint32_t> renderMode{0};
  std::atomic<bool> drained{false};
  std::atomic<uint32_t> videoWidth{0};
  std::atomic<uint32_t> videoHeight{0};
  std::atomic<bool> sizeReported{false};
  std::atomic<uint64_t> audioDescription{0};
  std::atomic<uint32_t> audioCompanion{0};
  std::atomic<bool> audioFormatChanged{false};
  std::atomic<int32_t> failureCode{0};
  std::atomic<bool> failed{false};
  std::atomic<int32_t> state{2};
  std::atomic<uint32_t> flags{0};
  std::atomic<bool> releaseFrame{false};
  std::atomic<bool> redraw{false};
  std::atomic<bool> replay{false};
  std::atomic<bool> firstFrame{false};
  std::atomic<bool> clockEnabled{true};

 private:
  NetStreamCore& core_;
};

// The legacy object kind of a NetStream script object.
inline constexpr uint8_t kObjectNetStream = 16;

// A sample made from a tag: the engine's sample with the AVC composition time.
class StreamSample final : public VexilVideo::MediaSample {
 public:
  int64_t presentationTime() const override { return time + compositionTime; }
  int32_t compositionTime = 0;
};
// The sample of a tag (kinds 8 and 9, 10 for an empty audio tag), its payload copied; never null.
StreamSample* makeStreamSample(const RtmpMessage& tag);
// A marker sample of the kind (10 a gap, 11 an audio format, 12 a video codec) at the time.
StreamSample* makeMarkerSample(int32_t kind, int64_t time);
// The channel's format byte for decoded PCM of the description: bit 0 stereo, bit 1 16-bit, bits 2-3 the
// rate.
uint32_t audioFormatByteOf(const AudioDescription& description);

// One outgoing message flow of a stream: its queue on the connection and the two limits handed to the
// transport's enqueue (the audio flow keeps at most 1000 messages and drops the 500 oldest at the limit).
struct StreamFlow {
  std::unique_ptr<RtmpMessageQueue> queue;
  RtmpChunkStream* registered = nullptr;
  int32_t limit = -1;
  int32_t dropCount = 1;
};

// The stream time a controller shows: the player's clock from where it stood, or from a base set at a time.
class StreamClock {
 public:
  // The stream time in ms at player time `playerNow`. A clock that never got a base answers 0 at its first
  // call and then advances with the player clock.
  int64_t now(int64_t playerNow);
  // -1 continues from the value the clock stands at (counting from the next call); any other value becomes
  // the base at player time `playerNow`.
  void setBase(int64_t value, int64_t playerNow);

 private:
  int64_t valueLocked(int64_t playerNow);

  host::TMutex lock_;
  int64_t base_ = -1;
  int64_t baseTime_ = 0;
  int64_t startOffset_ = -1;
  int64_t firstSeen_ = -1;
};

// The clock of a published stream's messages. Started at a value, it runs with the player clock from
// there; switched to arrival time, it gives the messages' arrival times rebased so that the first one after
// the switch is 0. Times are milliseconds modulo 2^32.
class PublishClock {
 public:
  // -1 switches to arrival time; any other value starts the clock at it at player time `playerNow`.
  void set(int64_t value, uint32_t playerNow);
  // The time of a message that arrived at `arrival`, at player time `playerNow`.
  uint32_t time(uint32_t arrival, uint32_t playerNow);

 private:
  host::TMutex lock_;
  int64_t start_ = -1;
  uint32_t startTime_ = 0;
  int64_t arrivalBase_ = -1;
};

class NetStreamCore : public NetStreamChannel,
                      public ClipAudioSource,
                      public MicrophoneStreamTarget,
                      public CameraStreamTarget {
 public:
  enum State : int32_t { kIdle = 0, kPublishing = 1, kPlaying = 2 };
  static constexpr uint32_t kInitialMaxPauseBufferTime = 600000;
  static constexpr uint32_t kInitialBackBufferTime = 3000;
  static constexpr uint32_t kLocalMinBufferTime = 2000;
  static constexpr int32_t kAudioFlowLimit = 1000;
  static constexpr int32_t kAudioFlowDrop = 500;
  // The flows' priorities on the transport, by index.
  static constexpr int32_t kFlowPriority[4] = {100, 1, 10, 10};

  // `connection` may be null (a stream that was never bound); the stream links itself into its list.
  NetStreamCore(CorePlayer* player, NetConnection* connection, void* securityContext);
  ~NetStreamCore() override;
  NetStreamCore(const NetStreamCore&) = delete;
  NetStreamCore& operator=(const NetStreamCore&) = delete;

  // ---- the core's own operations
  // The status event of the stream: code, level, description. Subclasses for script objects override it.
  virtual bool raiseStatus(const char* code, const char* level, const std::string& description);
  void postStatus(const char* code, const std::string& description = std::string()) {
    raiseStatus(code, "status", description);
  }
  // A status at level "status" whose info object also has the number property `name` (a legacy stream's
  // has only the code and level).
  virtual bool raiseStatusWithNumber(const char* code, const char* name, double value) {
    return raiseStatus(code, "status", {});
  }
  void registerFlows();
  void unregisterFlows();
  // Mode bit 0: the stream is being torn down.
  void close(int32_t mode);
  void resetPipeline(bool initialise, bool releaseAll);
  void applyBufferTime(uint32_t ms, bool restart);
  // The script object is being destroyed: the flows go, the stream closes and forgets its connection; every
  // later operation does nothing.
  void teardown();
  void dispose();
  void clearStoredMetaData();
  bool inBufferSeekActive();
  void truncateBuffered(uint32_t time, bool endSequence);
  // The script's step by frames, served from the played and buffered tags when in-buffer seek is active.
  void step(int32_t frames);
  void updateTime(bool countFrame);

  // A status whose info object the server sent, as the script sees it (an error the handler does not take
  // goes on to the connection).
  virtual bool raiseStatusInfo(ScriptObject* info);
  // Calls the client's handler of the name (a legacy stream: its object's own method); whether it ran.
  virtual bool callClientHandler(const std::string& name, const ScriptAtom* args, int32_t argc,
                                 ScriptAtom* result);
  // The named call goes to the server on the stream's data flow (false on a null connection or without a
  // name); a responder waits for the answer on the connection.
  bool sendCommand(const NativeCallInfo& call);
  // A message a publisher sends, of kind kAudio, kVideo or kData: through the publish queue when `mayQueue`
  // and the queue has a buffer time, else onto the flow of its kind. False when it cannot go.
  bool sendMediaMessage(int32_t kind, uint8_t type, const uint8_t* bytes, uint32_t length, uint32_t timestamp,
                        bool mayQueue);
  // A command of the stream's own (no responder): on the data flow, or on the connection's command channel.
  bool sendOwnCommand(const char* name, std::initializer_list<ScriptAtom> values,
                      bool commandChannel = false);

  // ---- direct peer streams (publishing.cpp): a direct publisher serves each subscribing peer through a
  // subscriber stream of the same connection, which is in exactly one publisher's list or in none.
  // The peer id the stream was made with: "directConnections" makes a direct publisher; "connectToQMS",
  // "LocalPublisher" and none a client-server stream; any other text addresses a peer or a group.
  void setPeerIdentity(const std::string& peerId);
  // The publish of a direct publisher or of a stream that plays from a peer (true: done here).
  bool publishToPeers(const ScriptAtom* values, int32_t count);
  // "onStatus" with the level, code and description to the subscriber's peer.
  void sendPeerStatus(const char* level, const char* code, const std::string& description);
  // The commands a subscribing peer sends; false for another name.
  bool runSubscriberCommand(const std::string& name, const std::vector<ScriptAtom>& values);
  // The script's send: a data message of the values on the data flow, and to every subscriber.
  void sendData(const ScriptAtom* values, int32_t count);
  // The subscribers of a direct publisher now (0 for other streams).
  int32_t subscriberCount();
  std::vector<NetStreamCore*> subscriberList();
  // The stream's peer relations end (its teardown).
  void leavePeerRelations();
  // The close of a direct publisher: its name is unpublished and its subscribers leave.
  void closeDirectPublisher();

  // ---- the pipeline's entry points
  void setBufferTime(int32_t ms) override;
  void raiseBufferTimeAfterUnderrun();
  // The resync: the clock must restart at `time` (-1: not yet known).
  void requestResync(int32_t time);
  // The control side's restart of the playback buffer: its reset, with the pause request remembered and the
  // time to be resynchronised.
  void restartPlaybackBuffer(bool pauseRequest, bool keepData);
  // A seek to `target` ms (the feeder stopped): the queued data and the decoder go, the clock restarts at
  // the data that comes next, and a new decoder opens on it.
  void restartForSeek(int32_t target);
  // Pausing holds the decoder and the clock where they stand; resuming lets them go on.
  void setPaused(bool pause);
  // "NetStream.Seek.Notify" with the seek point in seconds, raised at the connection's next service pass.
  void queueSeekNotify(double seekPoint);
  // The buffer's audio output goes (the channel that plays its audio). Any thread, with any of the pipeline's
  // locks held: the channel is only detached here, and leaves the mixer at the next frame update.
  void stopAudio();
  // Opens the stream's channel on the player's sound mixer when the clock starts (main thread, no pipeline
  // lock held); a mixer that refuses it disables the stream's audio.
  void startAudio();
  // The channels stopAudio detached leave the mixer (main thread, no pipeline lock held); with `wait`, this
  // returns once none of their pulls runs.
  void releaseDetachedChannels(bool wait);
  // ---- the live audio relay: a stream without a buffer (direct mode) plays its sound as it comes, on a
  // stream audio player of its own on behalf of the root movie, since the mixer's channel takes nothing
  // from the decoder then. Only a stream of the engine that is not marked live (option bit 5) relays.
  // The relay is made in direct mode and goes outside it (no pipeline lock held).
  void prepareDirectPath();
  // The relay goes, and with it what it still had to play (no pipeline lock held).
  void stopDirectPath();
  // The feeder hands the due audio of a stream in direct mode to the relay rather than to the decoder.
  bool relaysLiveAudio() const;
  bool hasLiveAudioRelay();
  // The time of a stream whose sound plays on the relay (false without one, or before it got sound): what
  // is heard while it plays, else the stream time (main thread).
  bool relayTime(int32_t* ms);
  // The stream's channel on the mixer, null while none plays.
  CSoundChannel* audioChannel() const { return audioChannel_; }
  // The script's soundTransform of the stream: kept (the defaults until set), and the stream's channel plays
  // with it, at once and from every start.
  void setSoundTransform(const SoundXform& transform);
  const SoundXform& soundTransform() const { return soundTransform_; }
  // The stream plays without its audio from now on.
  void disableAudio();
  // The channel's pull (the mixer's thread): PCM frames from the decoder, which advance the audio clock;
  // the number of frames written.
  int32_t pullAudio(uint8_t* buffer, int32_t frames);
  // The stream time in ms.
  int32_t streamTimeMs() const { return int32_t(streamTime.load() * 1000); }
  uint32_t now() const;
  int32_t contentVersion() const;
  // A stream of the peer-to-peer transport: a direct publisher, a stream addressed to a peer or a group, or
  // one serving a peer subscriber.
  bool peerToPeer() const;
  // A stream that plays from a peer (addressed to a peer id), and one that serves a subscribing peer.
  bool playsFromPeer() const;
  bool servesPeer() const;
  bool dataGeneration() const { return dataGenerationMode; }
  // The configured formats as every thread may read them (the record itself changes under the decoder lock).
  bool hasAudioFormat() const { return audioFormatNow_.load() != kNoFormat; }
  bool hasVideoCodec() const { return videoCodecNow_.load() != kNoFormat; }
  // The video codec id and the sound format (in the high nibble) the stream plays, 2048 before any media.
  uint32_t playedVideoCodec() const { return hasVideoCodec() ? videoCodecNow_.load() : videoCodecId; }
  uint32_t playedAudioFormat() const { return hasAudioFormat() ? audioFormatNow_.load() : audioCodecWord; }
  // After a change of the configuration record's formats.
  void publishFormats() {
    audioFormatNow_.store(configuration.audioFormat);
    videoCodecNow_.store(configuration.videoCodec);
  }
  // The saved AVC sequence header becomes the current AVC configuration (the buffer's clearing reset keeps it
  // for old content).
  void keepAvcConfiguration(std::unique_ptr<RtmpMessage> tag);
  // A counted sample slot: the old one released, the new one referenced.
  static void holdSample(VexilVideo::MediaSample*& slot, VexilVideo::MediaSample* sample);

  // ---- the feeder (decoder_feed.cpp)
  void startFeeder();
  // Returns once the thread has left the loop.
  void stopFeeder();
  void wakeFeeder();
  // Wakes the feeder when the scope ends: what the scope did may have given it work.
  struct FeederWakeAtExit {
    NetStreamCore& core;
    ~FeederWakeAtExit() { core.wakeFeeder(); }
  };
  // The main thread's work on the stream in the service pass (the reader's pump, the frame update): it
  // starts once the stream's threads are done with what they were given and holds the feeder off until it
  // ends, so that what either side does never depends on how far the other has got.
  class MainThreadScope {
   public:
    explicit MainThreadScope(NetStreamCore& core);
    ~MainThreadScope();

   private:
    NetStreamCore& core_;
  };
  // On the virtual clock: waits until the stream's threads (the reader, the feeder, the decoder's workers)
  // are done with what they were given. A second at most.
  void awaitThreads();
  // One pass of the feeder's loop, under the decoder, direct queue and buffer locks (the audio it took for
  // the live relay is played after them); true when it changed anything.
  bool feedPass();
  // The decoder has nothing left to decode (or there is none).
  bool decoderQuiescent();
  // The pending samples, then the tag; true when the tag was submitted (and left its queue).
  bool submitTag(RtmpMessage* tag, bool blocking);
  // True when feeding of the kind must pause for a format change.
  bool applyFormatChange(int32_t kind);
  bool decoderSupports(const DecoderCapabilities& lists, const DecoderConfiguration& configuration);
  // Fills the configuration record from the queued tags before the decoder opens.
  void prepareFormats();
  bool readyToOpen();
  // The source has no more data.
  bool sourceEnded();
  // Part of the frame update that needs no decoder: the buffer's notifications and the publisher's events.
  void postPendingEvents();
  void signalFeeder() {
    feederSignals.fetch_add(1, std::memory_order_relaxed);
    wakeFeeder();
  }

  // ---- decoder selection and frames (presentation.cpp)
  // Chooses, opens and configures the decoder once enough is buffered (open-pending until then).
  void openDecoder();
  bool fetchFrame(int32_t time);
  // Hands the frame to the attached display; true without one.
  bool presentFrame(const VexilVideo::DecodedFrame& frame);
  // Gives the held frame back to the decoder (the decoder lock is taken).
  void releaseHeldFrame();
  void postDimensionChange(uint32_t width, uint32_t height);
  // The display hears how the stream's frames are drawn: accelerated (the decoder renders on the GPU) or
  // in software; the stream writes it to telemetry (with the decoder's codec description when the root
  // content comes from the codec telemetry domain), a script stream also as the display's "renderState".
  virtual void postRenderState(SObject* node, bool accelerated);
  // The decoder's description of its codecs; none without a decoder or a description.
  std::optional<std::string> codecDescription();
  // Whether the root movie's host is the admin setting's codec telemetry domain or a host under it.
  bool rootFromCodecTelemetryDomain() const;
  void failPlayback();
  // The decoder goes: the feeder stops, the audio stops, the held frame and the decoder are released.
  void dropDecoder();
  // The decoders the stream makes (the engine by default; tests give their own).
  std::function<MediaDecoder*(NetStreamCore&)> decoderFactory;
  // What the stream's engines make their components with (the player's sound decoders for the audio).
  VexilVideo::MediaOwner& mediaOwner();

  // ---- the progressive reader
  // Starts reading the file or download at the URL into the stream (the local controller's play).
  void startLoader(const std::string& url);
  void stopLoader();
  ProgressiveMediaReader* loader() const { return loader_.get(); }

  // ---- legacy sound targets: the clips that attached the stream's sound (attached and detached on the main
  // thread). Its channel plays with the display-chain transform of the first (the clip's Sound volume and
  // pan), else the root movie's; audio that arrives with a zero buffer time goes to every one of them.
  void attachClip(ScriptThread* clip, bool laterContent) override;
  void detachClip(ScriptThread* clip) override;
  const std::vector<ScriptThread*>& soundTargets() const { return soundTargets_; }

  // ---- video displays
  // The node shows the stream's frames from now on (with replace, the displays before it let go).
  void attachDisplay(SObject* node, bool replace);
  void detachDisplay(SObject* node);
  // The node of the display the stream feeds, null without one (displays whose node went are forgotten).
  SObject* shownDisplay();
  // The picture the first display shows, null before a frame was presented.
  const BitmapBits* displayedPicture() const;
  // The decoder goes and a new one opens at the next frame update, starting at a keyframe with the audio.
  void rebuildDecoder();
  // The renderer's context was made again: a decoder that drew into its surfaces is rebuilt.
  void contextRebuilt();
  // The application leaves the foreground and comes back: the decoder is held and the clock waits.
  void suspend() override;
  void resume() override;

  // ---- the microphone it publishes (method_dispatch.cpp)
  // Attaches the player's microphone of this legacy value, or, for any other value, lets the attached one
  // go; a change sends the empty audio message that marks it. The stream clock continues either way.
  void attachMicrophone(ScriptAtom value);
  // The attached microphone, while the player still has it; null otherwise.
  MicrophoneInstance* attachedMicrophone();
  bool publishing() const override { return state.load() == kPublishing; }
  void sendAudio(std::unique_ptr<RtmpMessage> message) override;
  void setLastAudioTime(int32_t ms) override { lastMicrophoneTime.store(ms); }
  // The time of the microphone's last message, -1 after an empty one.
  std::atomic<int32_t> lastMicrophoneTime{0};

  // ---- the camera it publishes (publishing.cpp)
  // Attaches the player's camera of this legacy value, or, for any other value, lets the attached one go.
  // A snapshot time of -1 from the script class publishes the camera's pictures from now on; any other
  // given time sends one picture and then the camera's codec byte that many ms later, after which the
  // camera lets the stream go.
  void attachCamera(ScriptAtom value, std::optional<int32_t> snapshotMs);
  void detachCamera();
  // The attached camera, null once it let the stream go (its back slot clears it).
  CameraInstance* attachedCamera() const { return cameraSource; }
  bool isPublishing() const override { return state.load() == kPublishing; }
  // The camera's picture times, as every published camera and microphone message's: publishTime's.
  uint32_t mapTimestamp(uint32_t ms) override { return publishTime(ms); }
  bool connectionUp() const override;
  bool peerDeliveryEnabled() const override { return directPublisher; }
  bool peerAccepts() const override;
  void updateTime() override { updateTime(false); }
  void queueMessage(std::unique_ptr<RtmpMessage> message) override;
  void countDroppedVideoFrame() override { droppedFrames += 1; }
  bool cameraSnapshot = false;
  int32_t cameraSnapshotMs = 0;

  // ---- NetStreamChannel
  uint32_t streamId() const override { return streamId_.load(); }
  void assignStreamId(uint32_t id) override { setStreamId(id); }
  bool unconnectedPeerStream() override { return servesPeer() && !publisherOf; }
  bool beingDeleted() const override { return closing || !connection_; }
  bool ready() const override { return streamId_.load() != 0; }
  bool bufferedDelivery() const override { return playbackBuffer.bufferTime() != 0; }
  RtmpMessageQueue& queue(int32_t channelClass) override { return *flows[channelClass].queue; }
  void clearTruncationMark() override { truncationMark = false; }
  void setLastTruncationTime(int32_t ms) override { lastTruncationTime = ms; }
  void setPendingTime(int32_t ms) override { pendingTime = ms; }
  void mediaSuspendNotice(int32_t) override {}
  void countMessage(uint32_t length, uint8_t type) override;
  void setDeliveryMeasure(uint8_t, double) override {}
  void receiveBuffered(std::unique_ptr<RtmpMessage> tag, bool wake) override;
  void receiveDataDirect(std::unique_ptr<RtmpMessage> tag) override;
  void receiveAudioDirect(std::unique_ptr<RtmpMessage> tag) override;
  void receiveVideoDirect(std::unique_ptr<RtmpMessage> tag) override;
  void onStreamBegin(bool begin) override;
  void markEndOfStream() override { playbackBuffer.markEndOfStream(); }
  void markRecordedStream() override;
  void onBufferEvent(int32_t) override {}
  void truncate(int32_t ms, bool appendEnd) override { truncateBuffered(uint32_t(ms), appendEnd); }
  // A command for the stream from its server: a reply to one of its calls, a status, or a call of one of
  // the client's handlers (answered when it asks for an answer).
  void runQueuedCommand(std::unique_ptr<RtmpMessage> message) override;
  void processDataMessage(std::unique_ptr<RtmpMessage>) override {}
  bool closingMarked() const override { return closeMarked.load(); }
  void closeStream(bool) override { close(0); }
  bool detachmentPending() const override { return false; }
  void removeDetachment() override {}
  // A null connection's stream moves its reader's messages and status events (every service pass).
  void localLoadingWork() override;
  bool updateFrame() override;
  void* nativeObject() override { return this; }
  void* scriptObject() override { return scriptHandle; }
  void dropConnectionStreams() override;
  bool scriptObjectAlive() const override;
  void postStreamStatus(const char* code, const char* level) override { raiseStatus(code, level, {}); }
  void resetPlaybackBuffer() override { playbackBuffer.reset(false, false); }

  NetConnection* connection() const { return connection_; }
  CorePlayer* player() const { return player_; }
  // The stream's legacy script object (kind 16) holds the core in its native record from now on: its
  // destruction tears the core down and frees it.
  void bindScriptObject(ScriptObject* object);
  // The core a script object holds, or null.
  static NetStreamCore* of(ScriptObject* object);
  void setStreamId(uint32_t id);

  // ---- identity and state
  ScriptObject* scriptHandle = nullptr;
  void* securityContext = nullptr;
  // The version of the content that made the stream.
  int32_t fileVersion = 0;
  std::atomic<int32_t> state{kIdle};
  bool paused = false;
  bool suspended = false;
  bool playPending = false;
  bool busy = false;
  bool closePending = false;
  bool closing = false;
  std::atomic<bool> closeMarked{false};
  bool preloadMode = false;
  // The stream was made by the script class (only such a stream is given appended bytes).
  bool scriptClassStream = false;

  // The microphone attached for publishing, as the player's microphone table has it (compared, never
  // followed, until found there).
  MicrophoneInstance* microphoneSource = nullptr;
  // The camera attached for publishing; cleared by the camera when it lets the stream go.
  CameraInstance* cameraSource = nullptr;

  // ---- direct peer streams
  bool directPublisher = false;
  // The name a direct publisher publishes ("/" first), empty when none.
  std::string publishedName;
  // Over `subscribers` and every subscriber's `publisherOf`.
  host::TMutex subscribersLock;
  std::vector<NetStreamCore*> subscribers;
  // A subscriber stream: the publisher whose list holds it, the name it asked for, its start (seconds of
  // the publisher's clock) and what it takes.
  NetStreamCore* publisherOf = nullptr;
  std::string subscribedName;
  double subscriberStart = 0;
  bool receiveAudio = true;
  bool receiveVideo = true;
  bool peerPaused = false;
  bool awaitKeyFrame = false;
  std::string peerIdentity;

  // ---- settings
  std::atomic<uint32_t> bufferTime{0};
  uint32_t maxPauseBufferTime = kInitialMaxPauseBufferTime;
  uint32_t bufferTimeMax = 0;
  uint32_t backBufferTime = kInitialBackBufferTime;
  bool inBufferSeek = false;
  // The connection's in-buffer-seek capability (set by the RTMP side from the server's answer).
  bool connectionPermitsInBufferSeek = false;
  uint32_t localMinBufferTime = kLocalMinBufferTime;
  bool checkPolicyFile = false;
  bool useHardwareDecoder = true;
  bool decoderChoiceOpen = true;
  std::atomic<bool> bufferTimeSetToZero{false};  // set under the queue locks, read without them
  uint32_t automaticBufferTime = 2000;
  uint32_t underrunRaises = 0;
  uint32_t options = kDefaultStreamOptions;
  bool dataGenerationMode = false;

  // ---- time
  double currentTime = 0;  // seconds, shown to scripts
  double timeOffset = 0;
  // Seconds; written on the main thread, read by the feeder and the mixer's pulls.
  std::atomic<double> streamTime{0};
  StreamClock clock;
  PublishClock publishClock;
  // A capture time of the camera or the microphone (host ms) as the time of its published message: the ms
  // since the publish started (startPublishTime), 0 for one captured before it; unchanged before any start.
  // Audio and video so share one time line that starts near 0, whatever the host's clock reads.
  void startPublishTime();
  uint32_t publishTime(uint32_t captureMs) const;
  std::atomic<int64_t> publishEpoch{-1};
  std::atomic<bool> resyncPending{false};
  std::atomic<int32_t> resyncTime{-1};
  std::atomic<int32_t> lastAudioTimeFed{-1};
  std::atomic<int32_t> lastVideoTimeFed{-1};
  std::atomic<int32_t> lastAudioTimePulled{-1};
  std::atomic<uint32_t> lastPullAt{0};
  // The channel found the decoder drained and without PCM: the stream's audio has played out.
  std::atomic<bool> audioPlayedOut{false};
  std::atomic<int32_t> lastFrameTime{-1};
  bool waitingForFirstStart = false;

  // ---- media
  double currentFps = 0;
  uint32_t decodedFrames = 0;
  uint32_t videoCodecId = kNoFormat;
  uint32_t audioCodecWord = kNoFormat;
  uint32_t videoWidth = 0;
  uint32_t videoHeight = 0;
  double frameRate = 0;
  std::vector<uint8_t> storedMetaData;
  // What "|RtmpSampleAccess" allowed of the stream's decoded sound and pictures.
  bool audioSampleAccess = false;
  bool videoSampleAccess = false;
  // The delivery the script asked for of each kind of message, and which of them it set (bit 1 audio, bit 2
  // video, bit 4 data).
  int32_t audioReliable = 1;
  uint8_t videoReliable = 1;
  uint8_t dataReliable = 1;
  uint8_t reliableSetByScript = 0;
  // The script asked for a jitter buffer in front of the decoder.
  bool jitterBuffer = false;
  std::vector<uint8_t> storedXmpData;
  std::string streamName;
  std::string connectionUri;
  // The URL of the movie that made the stream: names given to play resolve against it.
  std::string contextUrl;
  // What decides the playback commands (made by the method dispatcher).
  std::unique_ptr<StreamController> controller;
  // The attached video texture whose platform player can play the stream's file itself (none: expired).
  std::weak_ptr<PlatformVideoOutput> videoTexture;
  // The StageVideo that shows the stream, whose platform player plays such files when no texture does.
  std::weak_ptr<PlatformVideoOutput> stageVideo;
  // The platform player's picture size: stored as the stream's video size; the local controller delivers
  // onMetaData at its next tick.
  void platformVideoSize(int32_t width, int32_t height);
  // The client's onMetaData with the platform player's duration (seconds), width and height.
  virtual void deliverPlatformMetaData(double duration, int32_t width, int32_t height);
  // The platform player played to its end: a script stream's client hears the play-complete status
  // (nothing for a legacy stream).
  virtual void signalPlayComplete() {}

  // ---- pipeline
  StreamFlow flows[4];
  PlaybackBuffer playbackBuffer{*this};
  PublishQueue publishQueue{*this};
  DirectQueue directQueue{*this};
  // The parser of the bytes a stream in data generation mode is given (main thread).
  AppendBytesDemuxer appendParser{*this};
  host::TMutex decoderLock;
  MediaDecoder* decoder = nullptr;  // under decoderLock
  DecoderConfiguration configuration;
  uint32_t configuredAudioByte = kNoFormat;
  SampleReplayCache replayCache;
  VexilVideo::MediaSample* currentAvcConfiguration = nullptr;
  VexilVideo::MediaSample* currentAacConfiguration = nullptr;
  VexilVideo::MediaSample* lastKeyframe = nullptr;
  std::vector<VexilVideo::MediaSample*> pendingSamples;
  DecoderCapabilities capabilities;
  VideoSurfaceProvider* surfaceProvider = nullptr;
  bool seeking = false;
  bool seekMarker = false;
  std::atomic<bool> rebuildNeeded{false};
  bool firstFramePending = false;
  // The decoder takes the stream's audio as PCM only: the converter decodes it into chunks first (made
  // when the decoder opens or the format changes, over the player's sound decoders).
  bool convertAudio = false;
  std::unique_ptr<StreamAudioConverter> audioConverter;
  // The converter is ready for the format byte when converting; false when it cannot take it.
  bool prepareConverter(uint32_t formatByte);
  // The configuration as the decoder sees it: while converting, 16-bit PCM of the converter's rate and
  // channels.
  DecoderConfiguration decoderConfiguration(const DecoderConfiguration& c) const;
  // The converter's chunks of the audio tag as pending samples (the PCM after its format byte); true when
  // the tag was converted.
  bool convertAudioTag(const RtmpMessage& tag);
  bool heldPlayComplete = false;
  bool openPending = false;
  bool noMedia = false;
  bool completePending = false;
  bool stepMark = false;
  bool frameChanged = false;
  bool renderStatePending = false;
  double droppedFrames = 0;
  StreamDecoderEvents events{*this};
  VideoSurfaceProvider surfaces;
  // The frame on screen (under the decoder lock).
  VexilVideo::DecodedFrame heldFrame;
  // The Video displays fed by this stream; the first is shown (main thread).
  std::vector<StreamDisplay*> displays;
  uint32_t feedLimit = 0xFFFFFFFFu;
  bool audioOutputDisabled = false;
  bool serverCommandOutstanding = false;
  bool playStarted = false;
  bool stopped = false;
  std::atomic<bool> gapFillPending{false};
  std::atomic<bool> endOfInputSent{false};
  bool flushBeforeNextSample = false;
  // The control side's flags of a restart.
  bool resumeRequested = false;
  bool timeResync = false;
  int32_t pendingPosition = -1;
  // Where a server stream resumes (ms, under the playback buffer's lock), and a switch of play2 waiting for
  // the server's transition (its point in ms, -1 none).
  int32_t resumePosition = 0;
  bool switchPending = false;
  int32_t switchPoint = -1;
  // The resume position went to the server with the last unpause.
  bool resumeSent = false;
  // The decode side runs with a zero buffer time (under the direct queue's lock).
  bool zeroBuffer = false;
  // Whether a buffered stream waits for a keyframe when it leaves direct mode (the control side's setting).
  bool awaitKeyframeOnBuffer = true;
  int32_t pendingPauseCommands = 0;
  int32_t seekTarget = -1;
  // Received bytes and commands of the connection's tags (the meters' input).
  uint64_t messageBytes = 0;
  // ---- statistics: the received bytes by kind (under statsLock), the samples fed to the decoder and the
  // pictures shown (each meter under its own lock), the frame rate (main thread).
  std::mutex statsLock;
  ByteRateMeter videoBytes{[this] { return now(); }};
  ByteRateMeter audioBytes{[this] { return now(); }};
  ByteRateMeter dataBytes{[this] { return now(); }};
  ByteRateMeter totalBytes{[this] { return now(); }};
  // 100 for each video message: its rate / 100 is messages per second.
  ByteRateMeter videoMessages{[this] { return now(); }};
  SampleMeter encodedVideo{sampleSources()};
  SampleMeter encodedAudio{sampleSources()};
  SampleMeter renderedVideo{sampleSources()};
  FrameRateMeter frameRateMeter;
  // A pause (31) or resume (32) of the server's delivery, marked in the total meter.
  void markDelivery(uint16_t kind);
  // The meters start again (a close).
  void resetMeters();
  // The 20 numbers of the stream's info object, in its order: the current and total bytes and the
  // largest rate of all messages, the current and total bytes of audio, video and data, the playback
  // rate, the dropped frames, the buffered bytes and seconds of audio, video and data (the decoder's
  // share included), the round-trip time and the audio and video loss rates.
  std::array<double, 20> infoValues();
  // The quality report: written to the video log (when its category's bit 1 is set and a frame rate was
  // measured) when the stream closes or its pipeline is reset with a decoder.
  static bool qosReportEnabled();
  std::string qosReport();
  void writeQosReport();
  bool truncationMark = false;
  int32_t lastTruncationTime = -1;
  int32_t pendingTime = -1;
  std::atomic<uint32_t> feederSignals{0};
  // The feeder thread and its wake.
  host::TSafeThread feederThread;
  host::PlatformCondition feederCondition;
  std::atomic<bool> feederRunning{false};
  // The feeder's work, which a run on the virtual clock waits for: it is done once a pass against a decoder
  // with nothing left to decode changed nothing.
  host::VirtualTimeWork feederWork;
  // Held by the main thread's service work; the feeder runs a pass only when it can take it.
  std::recursive_mutex feederGate;
  // Counts what the feeder's passes changed.
  uint64_t feedSteps = 0;

 private:
  static void released(ScriptObject* object, uintptr_t nativeData);
  bool writeCommand(ScriptAtom name, ScriptObject* responder, const ScriptAtom* values, int32_t count,
                    bool commandChannel);
  // Direct peer streams (publishing.cpp).
  bool askPeerConnect(NetStreamCore& subscriber);
  void subscriberPlay(const std::vector<ScriptAtom>& values);
  // Leaves the publisher whose list holds this stream (under that publisher's lock).
  void leavePublisher();
  void startSubscription();
  void propagateSettings(uint32_t mask);
  // The subscribers hear that the published name goes, and leave; the name is forgotten.
  void unpublishDirect(const std::string& description);
  std::vector<NetStreamCore*> connectionStreams();
  // A server's "onStatus": its own pause answers dropped, the play flags and the name it gives, then the
  // status; a bad publishing name closes the stream.
  void serverStatus(ScriptObject* info);
  SampleMeter::Sources sampleSources();
  // The channel takes its transform from the first sound target's display chain (the root's without one).
  void bindChannelToTarget(CSoundChannel* c);
  // The feeder's pass under the pipeline's locks; the audio due for the live relay is moved to `relayed`.
  bool feedQueues(std::vector<std::unique_ptr<RtmpMessage>>& relayed);
  // The relay's bookkeeping of a due audio tag taken for it (under the pipeline's locks).
  void takeForRelay(const RtmpMessage& tag);
  // Plays the tags on the relay, outside the pipeline's locks: the relay's speaker joins the audio sink,
  // whose thread runs the mixer's pulls, which take the decoder lock.
  void playOnRelay(std::vector<std::unique_ptr<RtmpMessage>>& tags);
  // What a stream audio player of the stream's direct audio is given with the tag: the stream's own
  // transform when the script set one, the AAC configuration for AAC (under the sound-target lock).
  StreamAudioContext directAudioContext(const RtmpMessage& tag);
  // The collector's memory in bytes, read by the main thread at each frame update.
  std::atomic<double> memoryInUse_{0};

  // The channel playing the stream's audio and its source; the channels detached since the last frame update.
  CSoundChannel* audioChannel_ = nullptr;
  StreamAudioSource* audioSource_ = nullptr;
  std::vector<std::pair<CSoundChannel*, StreamAudioSource*>> detachedChannels_;
  // The legacy sound targets, in attach order: changed by the main thread under the lock, which the
  // receive thread holds while it hands them its audio.
  host::TMutex soundTargetLock_;
  std::vector<ScriptThread*> soundTargets_;
  // Written by the main thread under the sound-target lock, read under it by the receive thread.
  SoundXform soundTransform_;
  // The AAC configuration body (packet type 0, then the record) of the last header that came direct, for
  // the clips' players and the relay (under the sound-target lock).
  std::vector<uint8_t> directAacConfiguration_;
  // The live audio relay (under its lock, never waited for with it held: its speaker's disposal waits for
  // the sink's thread) and the root movie it plays for (main thread), made again when the root changes.
  // The feeder takes audio for it only while it exists.
  host::TMutex relayLock_;
  std::unique_ptr<TimelineStreamAudio> liveAudioRelay_;
  std::atomic<bool> relayReady_{false};
  // The server began the stream again: the next preparation makes the relay anew.
  std::atomic<bool> relayRestart_{false};
  const ScriptThread* relayRoot_ = nullptr;
  // The relay was given sound (under the relay's lock).
  bool relayFed_ = false;
  host::TMutex channelLock_;
  // What makes the engine's components: the codec tables' lock and the audio decoding component, whose
  // decoders are the player's.
  std::unique_ptr<VexilVideo::MediaOwner> mediaOwner_;
  StreamReaderFace readerFace_{*this};
  std::unique_ptr<ProgressiveMediaReader> loader_;
  // The download feeding the reader, while it runs (the client clears it as it ends).
  ProgressiveDownloadClient* download_ = nullptr;
  // The seek points of the seek notifications still to be raised.
  std::vector<double> pendingSeekNotifies_;
  std::atomic<uint32_t> audioFormatNow_{kNoFormat};
  std::atomic<uint32_t> videoCodecNow_{kNoFormat};
  // The player's clock as the main thread last read it, for the other threads.
  mutable std::atomic<uint32_t> clock_{0};
  std::thread::id mainThread_;
  StreamVideoSource* videoSource_ = nullptr;
  CorePlayer* player_;
  NetConnection* connection_;
  std::atomic<uint32_t> streamId_{0};
};

}  // namespace coreplayer
