#include "media/video/stream/net_stream_core.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "diag/telemetry.h"
#include "legacy/object/script_object.h"
#include "media/sound/sound_formats.h"
#include "media/sound/sound_mix.h"
#include "media/sound/sound_mix_globals.h"
#include "media/sound/stream_audio_source.h"
#include "media/video/file/progressive_download_client.h"
#include "media/video/stream/stream_controller.h"
#include "media/video/stream/stream_video_source.h"
#include "net/rtmp/connection/net_connection.h"
#include "net/rtmp/rtmp_protocol.h"
#include "net/security/security_context.h"
#include "platform/host/globals/log_files.h"
#include "platform/host/time_base.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
#include "player/movie/swf/sound_descriptor.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/script_thread.h"
#include "player/movie/timeline/timeline_sounds.h"

namespace coreplayer {

// ---- the publish clock

void PublishClock::set(int64_t value, uint32_t playerNow) {
  host::CriticalSectionLock hold(lock_);
  if (value == -1) {
    start_ = -1;
    arrivalBase_ = -1;
    return;
  }
  start_ = int64_t(uint32_t(value));
  startTime_ = playerNow;
}

uint32_t PublishClock::time(uint32_t arrival, uint32_t playerNow) {
  host::CriticalSectionLock hold(lock_);
  if (start_ != -1) return uint32_t(start_) + (playerNow - startTime_);
  if (arrivalBase_ == -1) arrivalBase_ = arrival;
  return arrival - uint32_t(arrivalBase_);
}

// ---- audio formats

uint32_t audioFormatByteOf(const AudioDescription& d) {
  uint32_t rate = 3;
  if (d.sampleRate && d.sampleRate <= 5512) {
    rate = 0;
  } else if (d.sampleRate && d.sampleRate <= 11025) {
    rate = 1;
  } else if (d.sampleRate && d.sampleRate <= 22050) {
    rate = 2;
  }
  return (d.channels == 2 ? 1u : 0u) | (d.sampleSize == 16 ? 2u : 0u) | rate << 2;
}

// ---- the stream clock

int64_t StreamClock::valueLocked(int64_t playerNow) {
  if (base_ != -1) return base_ + playerNow - baseTime_;
  // The first call starts the count at 0, so a clock without a base starts where the stream starts.
  if (firstSeen_ == -1) firstSeen_ = 0;
  if (startOffset_ == -1) startOffset_ = playerNow;
  return firstSeen_ + playerNow - startOffset_;
}

int64_t StreamClock::now(int64_t playerNow) {
  host::CriticalSectionLock hold(lock_);
  return valueLocked(playerNow);
}

void StreamClock::setBase(int64_t value, int64_t playerNow) {
  host::CriticalSectionLock hold(lock_);
  if (value == -1) {
    firstSeen_ = valueLocked(playerNow);
    startOffset_ = -1;
    base_ = -1;
    return;
  }
  base_ = value;
  baseTime_ = playerNow;
}

// ---- construction and teardown

NetStreamCore::NetStreamCore(CorePlayer* player, NetConnection* connection, void* security)
    : securityContext(security),
      fileVersion(player->contentVersion()),
      mainThread_(std::this_thread::get_id()),
      player_(player),
      connection_(connection) {
  now();
  if (connection_) {
    for (int32_t i = 0; i < 4; ++i) flows[i].queue = std::make_unique<RtmpMessageQueue>(connection_, this);
  }
  registerFlows();
  paused = false;
  playPending = false;
  applyBufferTime(0, false);
  resetPipeline(true, false);
  clearStoredMetaData();
  if (connection_) {
    if (connection_->connectUri != "null") connectionUri = connection_->connectUri;
    connection_->streams().add(this);
  }
}

NetStreamCore::~NetStreamCore() {
  controller.reset();
  stopLoader();
  teardown();
  stopFeeder();
  resetPipeline(false, true);
  releaseDetachedChannels(true);
  // A node still bound keeps its display and the picture by its own reference.
  for (StreamDisplay* d : displays) d->dropStream();
  displays.clear();
  // The clips that played its sound no longer name the stream, nor keep a player of its audio.
  std::vector<ScriptThread*> clips;
  {
    host::CriticalSectionLock hold(soundTargetLock_);
    clips = std::exchange(soundTargets_, {});
  }
  for (ScriptThread* clip : clips) {
    if (clip->audioSource == this) clip->audioSource = nullptr;
    if (clip->streamAudioStream == this) clip->stopStreamAudio();
  }
  if (videoSource_) videoSource_->release();
}

void NetStreamCore::registerFlows() {
  if (!connection_) return;
  for (int32_t i = 0; i < 4; ++i) {
    StreamFlow& f = flows[i];
    f.limit = i == 0 ? kAudioFlowLimit : -1;
    f.dropCount = i == 0 ? kAudioFlowDrop : 1;
    f.queue->setLimit(f.limit, f.dropCount);
    f.registered = connection_->registerFlow(f.queue.get(), nullptr, kFlowPriority[i], i);
    if (i < 2)
      publishQueue.subFlow[i] =
          connection_->registerFlow(nullptr, &publishQueue.source(i), kFlowPriority[i], i);
  }
}

void NetStreamCore::unregisterFlows() {
  if (!connection_) return;
  for (int32_t i = 0; i < 4; ++i) {
    connection_->unregisterFlow(std::exchange(flows[i].registered, nullptr));
    if (i < 2) connection_->unregisterFlow(std::exchange(publishQueue.subFlow[i], nullptr));
  }
}

void NetStreamCore::startLoader(const std::string& url) {
  if (!connection_) return;
  stopLoader();
  loader_ = std::make_unique<ProgressiveMediaReader>(readerFace_);
  loader_->startPlay(url);
  // A URL that names no local file is downloaded into the reader (which then hears its end), after its
  // policy files when the stream checks them.
  std::string path;
  if (player_ && !readerFace_.localFilePath(url, &path)) {
    auto* context = static_cast<SecurityContext*>(static_cast<QZgc::GCObject*>(securityContext));
    ProgressiveDownloadClient::start(player_, loader_.get(), url, &download_,
                                     checkPolicyFile ? context : nullptr);
  }
}

void NetStreamCore::stopLoader() {
  // The download stops feeding the reader first; the reader joins its thread before it goes.
  if (ProgressiveDownloadClient* download = std::exchange(download_, nullptr)) download->cancel();
  loader_.reset();
}

void NetStreamCore::localLoadingWork() {
  {
    const MainThreadScope mainThread(*this);
    if (controller) controller->tick();
    // A stream that only preloads takes the file's data messages alone.
    if (loader_ && preloadMode)
      loader_->pumpMetadataOnly();
    else if (loader_)
      loader_->pumpStatus();
  }
  // A handler may close the stream: each notification is taken from the list before it is raised.
  while (!pendingSeekNotifies_.empty() && connection_) {
    const double seekPoint = pendingSeekNotifies_.front();
    pendingSeekNotifies_.erase(pendingSeekNotifies_.begin());
    raiseStatusWithNumber("NetStream.Seek.Notify", "seekPoint", seekPoint);
  }
}

void NetStreamCore::queueSeekNotify(double seekPoint) {
  pendingSeekNotifies_.push_back(seekPoint);
}

void NetStreamCore::restartForSeek(int32_t target) {
  publishQueue.clear();
  restartPlaybackBuffer(false, false);
  {
    host::CriticalSectionLock hold(directQueue.lock);
    directQueue.clear();
  }
  {
    host::CriticalSectionLock hold(playbackBuffer.lock);
    playbackBuffer.endOfStream = false;
  }
  requestResync(-1);
  seekTarget = target;
  stopped = false;
  heldPlayComplete = false;
  lastAudioTimeFed = -1;
  lastVideoTimeFed = -1;
  lastAudioTimePulled = -1;
  audioPlayedOut = false;
  // The decoder's pictures are of the old position: a new one opens on the new data (without waiting for
  // the old one to drain, which it would only do as its pictures were shown).
  rebuildDecoder();
}

void NetStreamCore::setPaused(bool pause) {
  if (pause == paused) return;
  paused = pause;
  if (pause) {
    stopAudio();
    {
      host::CriticalSectionLock decoding(decoderLock);
      if (decoder) decoder->startPaused(streamTimeMs());
    }
    // The clock waits at the pause position until the resume.
    if (!resyncPending.load()) requestResync(streamTimeMs());
    timeResync = true;
    return;
  }
  {
    host::CriticalSectionLock decoding(decoderLock);
    if (decoder) decoder->resume();
  }
  signalFeeder();
}

void NetStreamCore::teardown() {
  // The microphone's capture thread stops sending to the stream (also when the connection went first).
  if (MicrophoneInstance* m = attachedMicrophone()) m->detachStream(this);
  microphoneSource = nullptr;
  detachCamera();
  if (!connection_) return;
  unregisterFlows();
  close(1);
  leavePeerRelations();
  // The peer-to-peer flows let go of the stream before it leaves the connection's list.
  connection_->closePeerStreamFlows(this);
  connection_->streams().remove(this);
  // The flows' queues are registered with the connection's sender, which may not outlive the connection;
  // their chunk streams were marked closing above, and the sender may already have freed them.
  for (StreamFlow& f : flows) {
    if (f.queue) f.queue->forgetSender();
    f.queue.reset();
  }
  connection_ = nullptr;
  scriptHandle = nullptr;
  clearStoredMetaData();
}

void NetStreamCore::dispose() {
  if (!connection_) return;
  resetPipeline(false, false);
  close(0);
}

void NetStreamCore::bindScriptObject(ScriptObject* object) {
  if (!object) return;
  object->kind = kObjectNetStream;
  object->setNativeData(reinterpret_cast<uintptr_t>(this));
  object->setReleaseHook(&NetStreamCore::released);
  scriptHandle = object;
}

NetStreamCore* NetStreamCore::of(ScriptObject* object) {
  if (!object) return nullptr;
  ObjectAuxiliary* aux = object->auxiliaryRecord(false);
  if (!aux || aux->releaseHook != &NetStreamCore::released) return nullptr;
  return reinterpret_cast<NetStreamCore*>(aux->nativeData());
}

void NetStreamCore::released(ScriptObject* object, uintptr_t nativeData) {
  auto* core = reinterpret_cast<NetStreamCore*>(nativeData);
  if (!core || core->scriptHandle != object) return;
  core->scriptHandle = nullptr;
  core->teardown();
  delete core;
}

void NetStreamCore::dropConnectionStreams() {
  teardown();
}

bool NetStreamCore::scriptObjectAlive() const {
  return scriptHandle && !scriptHandle->isDestroyed();
}

void NetStreamCore::setStreamId(uint32_t id) {
  streamId_ = id;
  publishQueue.setStreamId(id);
  // What the script sent before the id came (a play right after the stream was made) goes out now, with it.
  for (StreamFlow& flow : flows)
    if (flow.queue) flow.queue->streamIdAssigned();
}

uint32_t NetStreamCore::now() const {
  // The player's fields belong to the main thread; the others see its last reading.
  if (std::this_thread::get_id() == mainThread_) clock_.store(uint32_t(player_->tickTime));
  return clock_.load();
}

int32_t NetStreamCore::contentVersion() const {
  return fileVersion;
}

bool NetStreamCore::raiseStatus(const char* code, const char* level, const std::string& description) {
  // A stream whose media failed forgets the metadata it had stored.
  for (const char* failure : {"NetStream.Play.NoSupportedTrackFound", "NetStream.Play.FileStructureInvalid",
                              "NetStream.Play.Failed", "NetStream.Play.StreamNotFound"})
    if (code && std::strcmp(code, failure) == 0) clearStoredMetaData();
  if (!scriptHandle || !player_) return false;
  // The legacy object's onStatus, with the stream busy while its handler runs; an error it does not take
  // goes on to the connection.
  busy = true;
  const bool answer = postLegacyStatus(player_, scriptHandle, code, level,
                                       description.empty() ? nullptr : description.c_str(), nullptr, false,
                                       nullptr, connection_);
  busy = false;
  return answer;
}

// ---- closing and resets

void NetStreamCore::close(int32_t mode) {
  if (!connection_ && !(mode & 1)) return;
  TelemetrySpanScope span(".network.close", player_ ? player_->telemetryObject() : nullptr);
  // The server hears of the close first (a torn-down stream's id is deleted there too).
  if (controller) controller->close(mode);
  closing = true;
  // The pipeline's reset reports a stream with a decoder.
  if (!decoder) writeQosReport();
  resetPipeline(false, (mode & 1) != 0);
  stopLoader();
  applyBufferTime(bufferTime.load(), true);
  paused = false;
  playPending = false;
  preloadMode = false;
  currentTime = 0;
  state.store(kIdle);
  resetMeters();
  decodedFrames = 0;
  {
    host::CriticalSectionLock hold(playbackBuffer.lock);
    pendingPosition = -1;
  }
  maxPauseBufferTime = kInitialMaxPauseBufferTime;
  playbackBuffer.pauseCount = 0;
  pendingPauseCommands = 0;
  messageBytes = 0;
  connectionUri.clear();
  clearStoredMetaData();
  closing = false;
}

void NetStreamCore::resetPipeline(bool initialise, bool releaseAll) {
  if (controller) controller->reset(initialise, releaseAll);
  if (decoder && !initialise) writeQosReport();
  stopFeeder();
  stopDirectPath();
  {
    host::CriticalSectionLock hold(decoderLock);
    if (initialise) {
      decoder = nullptr;
    } else if (decoder) {
      if (heldFrame.holdsPicture()) decoder->releaseFrame(&heldFrame);
      heldFrame = VexilVideo::DecodedFrame();
      decoder->release();
      decoder = nullptr;
    }
  }
  pendingPauseCommands = 0;
  videoCodecId = kNoFormat;
  audioCodecWord = kNoFormat;
  configuration = DecoderConfiguration();
  configuredAudioByte = kNoFormat;
  publishFormats();
  seekTarget = -1;
  options |= kOptionReplayCache;
  replayCache.clear();
  holdSample(currentAvcConfiguration, nullptr);
  holdSample(currentAacConfiguration, nullptr);
  {
    host::CriticalSectionLock hold(soundTargetLock_);
    directAacConfiguration_.clear();
  }
  holdSample(lastKeyframe, nullptr);
  for (VexilVideo::MediaSample* sample : pendingSamples) sample->release();
  pendingSamples.clear();
  rebuildNeeded = false;
  seekMarker = false;
  feedLimit = 0xFFFFFFFFu;
  endOfInputSent = false;
  gapFillPending = false;
  audioPlayedOut = false;
  (void)releaseAll;
  stopAudio();
  host::CriticalSectionLock hold(directQueue.lock);
  if (directQueue.directMode) directQueue.clear();
}

void NetStreamCore::startAudio() {
  stopAudio();
  releaseDetachedChannels(false);
  uint32_t formatByte;
  {
    host::CriticalSectionLock decoding(decoderLock);
    formatByte = audioFormatByteOf(configuration.audio);
  }
  CSoundChannel* c = player_ && player_->gc ? CSoundChannel::create(player_->gc, player_, nullptr) : nullptr;
  if (!c) {
    disableAudio();
    return;
  }
  auto source = std::make_unique<StreamAudioSource>(
      [this](uint8_t* buffer, int32_t frames) { return pullAudio(buffer, frames); });
  StreamAudioSource* raw = source.get();
  c->decompressor = std::move(source);
  c->descriptor.format = formatByte;
  c->descriptor.sampleCount = StreamAudioSource::kLengthFrames;
  c->descriptor.dataComplete = true;
  if (!soundTransform_.isIdentity()) c->setSoundXform(soundTransform_);
  bindChannelToTarget(c);
  {
    host::CriticalSectionLock hold(playbackBuffer.lock);
    playbackBuffer.channel = PlaybackBuffer::ChannelClock();
    playbackBuffer.channel.present = true;
    playbackBuffer.channel.formatByte = formatByte;
    playbackBuffer.audioStarted = true;
  }
  if (!player_->addSoundChannel(c, contentVersion())) {
    raw->detach();
    c->release();
    stopAudio();
    disableAudio();
    return;
  }
  host::CriticalSectionLock hold(channelLock_);
  audioChannel_ = c;
  audioSource_ = raw;
}

void NetStreamCore::bindChannelToTarget(CSoundChannel* c) {
  if (!c) return;
  // Without a target the channel plays on behalf of the player's root movie.
  ScriptThread* target = !soundTargets_.empty() ? soundTargets_.front()
                         : player_              ? player_->rootMovie()
                                                : nullptr;
  // The mixer's passes read the channel's chain transform under the mixer's lock.
  std::optional<host::CriticalSectionLock> mixing;
  if (player_ && player_->globals) mixing.emplace(getSoundMix(player_->globals->host())->lock());
  c->transformSource = target;
  c->refreshChainXform();
}

void NetStreamCore::attachClip(ScriptThread* clip, bool) {
  if (!clip || std::find(soundTargets_.begin(), soundTargets_.end(), clip) != soundTargets_.end()) return;
  {
    host::CriticalSectionLock hold(soundTargetLock_);
    soundTargets_.push_back(clip);
  }
  bindChannelToTarget(audioChannel());
}

void NetStreamCore::detachClip(ScriptThread* clip) {
  const auto at = std::find(soundTargets_.begin(), soundTargets_.end(), clip);
  if (at == soundTargets_.end()) return;
  {
    host::CriticalSectionLock hold(soundTargetLock_);
    soundTargets_.erase(at);
  }
  // No tag reaches the clip any more: the player of the stream's audio it had goes.
  if (clip->streamAudioStream == this) clip->stopStreamAudio();
  bindChannelToTarget(audioChannel());
}

void NetStreamCore::setSoundTransform(const SoundXform& transform) {
  {
    // The receive thread reads it for the audio it hands the clips.
    host::CriticalSectionLock hold(soundTargetLock_);
    soundTransform_ = transform;
  }
  // Only the main thread frees a channel (a detached one too), so it outlives this call.
  CSoundChannel* c;
  {
    host::CriticalSectionLock hold(channelLock_);
    c = audioChannel_;
  }
  if (!c) return;
  // The mixer's passes read the channel's transform under the mixer's lock.
  if (player_ && player_->globals) {
    host::CriticalSectionLock mixing(getSoundMix(player_->globals->host())->lock());
    c->setSoundXform(transform);
  } else {
    c->setSoundXform(transform);
  }
}

void NetStreamCore::releaseDetachedChannels(bool wait) {
  std::vector<std::pair<CSoundChannel*, StreamAudioSource*>> detached;
  {
    host::CriticalSectionLock hold(channelLock_);
    detached.swap(detachedChannels_);
  }
  SoundMixer* mixer = player_ && player_->globals ? player_->globals->soundMixer : nullptr;
  for (auto [c, source] : detached) {
    c->stop();
    if (mixer && c->mixer) mixer->stopChannel(c);
    if (wait) source->waitIdle();
    c->release();
  }
}

void NetStreamCore::disableAudio() {
  // For the rest of the stream: queued audio goes, audio tags are dropped, the clock runs on the wall clock.
  host::CriticalSectionLock decoding(decoderLock);
  {
    host::CriticalSectionLock hold(playbackBuffer.lock);
    playbackBuffer.buffering = false;
    audioOutputDisabled = true;
    while (playbackBuffer.pop(PlaybackBuffer::kAudio)) {
    }
  }
  configuration.audioFormat = kNoFormat;
  configuration.audio = AudioDescription();
  configuredAudioByte = kNoFormat;
  publishFormats();
}

int32_t NetStreamCore::pullAudio(uint8_t* buffer, int32_t frames) {
  const FeederWakeAtExit wake{*this};
  host::CriticalSectionLock decoding(decoderLock);
  bool direct;
  {
    host::CriticalSectionLock hold(directQueue.lock);
    direct = directQueue.directMode;
  }
  if (!decoder || paused || events.audioFormatChanged.load() || direct || frames <= 0) return 0;
  PlaybackBuffer& b = playbackBuffer;
  PlaybackBuffer::ChannelClock channel;
  {
    host::CriticalSectionLock hold(b.lock);
    channel = b.channel;
  }
  const uint32_t format = channel.present ? channel.formatByte : audioFormatByteOf(configuration.audio);
  const int32_t frameBytes = soundformat::bytesPerFrame(format);
  VexilVideo::PcmRequest request;
  request.data = buffer;
  request.capacity = frames * frameBytes;
  decoder->decodeAudio(&request);
  if (request.length > 0 && request.time != 0) {
    lastAudioTimePulled.store(request.time);
    lastPullAt.store(now());
  }
  const int32_t result = frameBytes ? std::max(request.length, 0) / frameBytes : 0;
  if (!channel.present) return result;
  if (result > 0) {
    host::CriticalSectionLock hold(b.lock);
    b.advanceAudioClock(result, 3 - int32_t((format >> 2) & 3));
    return result;
  }
  if (lastAudioTimePulled.load() != -1 && b.bufferTime() != 0 && b.lockedBufferLength(true) <= 199 &&
      !sourceEnded() && !gapFillPending) {
    b.startBuffering();
    {
      host::CriticalSectionLock hold(b.lock);
      b.channel.drained = true;
    }
    requestResync(streamTimeMs());
  }
  if (events.drained.load()) {
    lastAudioTimePulled.store(lastAudioTimeFed.load());
    audioPlayedOut.store(true);
  }
  return 0;
}

void NetStreamCore::stopAudio() {
  {
    host::CriticalSectionLock hold(channelLock_);
    if (audioChannel_) {
      audioSource_->detach();
      detachedChannels_.emplace_back(audioChannel_, audioSource_);
      audioChannel_ = nullptr;
      audioSource_ = nullptr;
    }
  }
  host::CriticalSectionLock hold(playbackBuffer.lock);
  playbackBuffer.channel = PlaybackBuffer::ChannelClock();
}

void NetStreamCore::restartPlaybackBuffer(bool pauseRequest, bool keepData) {
  stopAudio();
  playbackBuffer.reset(false, keepData);
  if (keepData) return;
  host::CriticalSectionLock hold(playbackBuffer.lock);
  pendingPosition = -1;
  resumeRequested = pauseRequest;
  timeResync = true;
}

void NetStreamCore::applyBufferTime(uint32_t ms, bool restart) {
  bufferTime.store(ms);
  playbackBuffer.setBufferTime(ms);
  publishQueue.setBufferTime(ms);
  if (ms == 0 || restart) {
    restartPlaybackBuffer(true, false);
    publishQueue.clear();
  }
  if (state.load() == kPlaying) {
    host::CriticalSectionLock hold(directQueue.lock);
    zeroBuffer = ms == 0;
  }
  if (state.load() == kPublishing && ms != 0) {
    for (int32_t i = 0; i < 2; ++i)
      if (flows[i].queue) flows[i].queue->clearOutgoing();
  }
}

void NetStreamCore::clearStoredMetaData() {
  streamName.clear();
  storedMetaData.clear();
  storedXmpData.clear();
}

bool NetStreamCore::inBufferSeekActive() {
  return !peerToPeer() && playbackBuffer.bufferTime() != 0 && inBufferSeek && connection_ &&
         connectionPermitsInBufferSeek;
}

void NetStreamCore::truncateBuffered(uint32_t time, bool endSequence) {
  pendingTime = -1;
  host::CriticalSectionLock hold(playbackBuffer.lock);
  playbackBuffer.truncateAt(time, endSequence);
}

void NetStreamCore::updateTime(bool countFrame) {
  currentTime = player_->tickTime / 1000.0 - timeOffset;
  if (countFrame) decodedFrames++;
}

// ---- statistics

void NetStreamCore::countMessage(uint32_t length, uint8_t type) {
  std::lock_guard<std::mutex> hold(statsLock);
  messageBytes += length;
  const int32_t kind = streamKindOf(type);
  if (kind == PlaybackBuffer::kAudio) {
    audioBytes.addBytes(length);
  } else if (kind == PlaybackBuffer::kVideo) {
    videoBytes.addBytes(length);
    videoMessages.addBytes(100);
  } else {
    dataBytes.addBytes(length);
  }
  totalBytes.addBytes(length);
}

void NetStreamCore::markDelivery(uint16_t kind) {
  std::lock_guard<std::mutex> hold(statsLock);
  totalBytes.addMarker(kind);
}

void NetStreamCore::resetMeters() {
  {
    std::lock_guard<std::mutex> hold(statsLock);
    for (ByteRateMeter* m : {&videoBytes, &audioBytes, &dataBytes, &totalBytes, &videoMessages})
      *m = ByteRateMeter([this] { return now(); });
  }
  for (SampleMeter* m : {&encodedVideo, &encodedAudio, &renderedVideo}) m->reset();
  frameRateMeter.reset();
  currentFps = 0;
}

std::array<double, 20> NetStreamCore::infoValues() {
  std::array<double, 20> v{};
  {
    std::lock_guard<std::mutex> hold(statsLock);
    v[0] = totalBytes.recentRate();
    v[1] = totalBytes.totalBytes();
    v[2] = totalBytes.averageRate();
    v[3] = audioBytes.recentRate();
    v[4] = audioBytes.totalBytes();
    v[5] = videoBytes.recentRate();
    v[6] = videoBytes.totalBytes();
    v[7] = dataBytes.recentRate();
    v[8] = dataBytes.totalBytes();
  }
  v[9] = encodedVideo.rate() + encodedAudio.rate();
  v[10] = droppedFrames;
  const int32_t playing = state.load();
  for (int32_t kind = 0; kind < 3; ++kind) {
    uint64_t bytes = 0;
    uint32_t ms = 0;
    if (playing == kPublishing) {
      bytes = publishQueue.queuedBytes(kind);
      ms = publishQueue.queueDuration(kind);
    } else if (playing == kPlaying && directQueue.directMode) {
      bytes = directQueue.queuedBytes(kind);
      ms = directQueue.queueDuration(kind);
    } else if (playing == kPlaying && playbackBuffer.bufferTime() != 0) {
      host::CriticalSectionLock hold(playbackBuffer.lock);
      bytes = playbackBuffer.queuedBytes(kind);
      ms = playbackBuffer.queueDuration(kind);
    }
    // What the decoder was given ahead of the play position is buffered too.
    const int32_t fed = kind == 0 ? lastAudioTimeFed.load() : kind == 1 ? lastVideoTimeFed.load() : -1;
    const int32_t ahead = std::max(0, fed - streamTimeMs());
    v[11 + kind] = double(bytes);
    v[14 + kind] = (double(ms) + (fed >= 0 ? ahead : 0)) / 1000;
  }
  // No peer-to-peer flow here: no round-trip time and no loss.
  return v;
}

bool NetStreamCore::qosReportEnabled() {
  return (host::categoryLogMask() & 2) != 0;
}

namespace {

// Rounded down to hundredths after adding 0.005.
double hundredths(double v) {
  return std::floor((v + 0.005) * 100) / 100;
}

const char* videoCodecName(uint32_t codec) {
  switch (codec) {
    case 2:
      return "sorenson";
    case 3:
      return "homebrew";
    case 4:
      return "vp6";
    case 7:
      return "h264";
    default:
      return "???";
  }
}

// ",name=Nk" for a meter's bytes per second, in kilobits, when it measured any.
std::string bitrate(const char* name, const SampleMeter& meter) {
  const int32_t k = int32_t(meter.bytesPerSecond() / 128);
  if (!k) return std::string();
  std::string text(",");
  text.append(name).append("=").append(std::to_string(k)).append("k");
  return text;
}

std::string decimal(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", v);
  return text;
}

}  // namespace

std::string NetStreamCore::qosReport() {
  std::string line;
  if (decoder) {
    line = "videoStartTime=" + std::to_string(renderedVideo.firstSampleTime());
    line += ",encodedFPS=" + decimal(hundredths(encodedVideo.samplesPerSecond()));
    line += ",renderingFPS=" + decimal(hundredths(frameRateMeter.reportedAverage()));
    line += ",droppedFrames=" + std::to_string(int32_t(droppedFrames)) + ",";
    line += "codec=" + std::string(videoCodecName(playedVideoCodec()));
    line += bitrate("encodedVideoBitrate", encodedVideo);
    line += bitrate("renderingVideoBitrate", renderedVideo);
    if (renderedVideo.averageCpu() > 0) line += ",averageCPUUsage=" + decimal(renderedVideo.averageCpu());
    if (renderedVideo.averageMemory() > 0)
      line += ",averageMemoryUsage=" + decimal(renderedVideo.averageMemory());
    line += ",width=" + std::to_string(videoWidth) + ",height=" + std::to_string(videoHeight);
  } else {
    const double fps = encodedAudio.samplesPerSecond();
    line = "encodedFPS=" + decimal(hundredths(fps > 0 ? fps : 0.5));
    line += ",droppedFrames=" + std::to_string(int32_t(droppedFrames));
  }
  line += bitrate("encodedAudioBitrate", encodedAudio);
  // No decoder here renders itself, nor into a stage plane.
  line += ",hardwareDecode=no,render=Video,url=";
  // Never the user information or the query of the URL.
  line += urlForLog(loader_ ? loader_->url() : connectionUri);
  return line;
}

void NetStreamCore::writeQosReport() {
  if (!qosReportEnabled() || frameRateMeter.reportedAverage() <= 0) return;
  host::logToCategoryFile(1, "%s\r\n", qosReport().c_str());
  // What was reported is not reported again by a later reset.
  frameRateMeter.reset();
  for (SampleMeter* m : {&encodedVideo, &encodedAudio, &renderedVideo}) m->reset();
}

SampleMeter::Sources NetStreamCore::sampleSources() {
  // The process's share of the processors since the meter's last sample, and the collector's pages in use
  // as the main thread last read them.
  auto cpuShare = [lastCpu = host::getProcessCpuTime(), lastWall = host::realMonotonicNanos()]() mutable {
    const double cpu = host::getProcessCpuTime();
    const int64_t wall = host::realMonotonicNanos();
    const double share = wall > lastWall ? (cpu - lastCpu) / (double(wall - lastWall) / 1e9) : 0;
    lastCpu = cpu;
    lastWall = wall;
    return std::max(0.0, share);
  };
  return {[this] { return now(); }, cpuShare, [this] { return memoryInUse_.load(); }};
}

void NetStreamCore::requestResync(int32_t time) {
  resyncTime.store(time);
  resyncPending.store(true);
}

void NetStreamCore::keepAvcConfiguration(std::unique_ptr<RtmpMessage> tag) {
  StreamSample* sample = makeStreamSample(*tag);
  holdSample(currentAvcConfiguration, sample);
  sample->release();
}

void NetStreamCore::holdSample(VexilVideo::MediaSample*& slot, VexilVideo::MediaSample* sample) {
  if (sample) sample->addRef();
  if (slot) slot->release();
  slot = sample;
}

// ---- the buffer time

void NetStreamCore::setBufferTime(int32_t requested) {
  if (!connection_) return;
  const uint32_t ms = uint32_t(std::max(0, requested));
  if (ms == bufferTime.load()) return;
  uint32_t effective;
  {
    host::CriticalSectionLock direct(directQueue.lock);
    host::CriticalSectionLock buffered(playbackBuffer.lock);
    bufferTimeSetToZero = ms == 0;
    effective = (ms == 0 && (options & kOptionLiveSource)) ? 1 : ms;
    const uint32_t before = bufferTime.load();
    if (before != 0 && effective == 0 && !peerToPeer() && playbackBuffer.bufferTime() != 0) {
      if (paused && playbackBuffer.serverPauseKeptData && playbackBuffer.recordedStream) effective = 100;
      if (effective == 0) {
        playbackBuffer.drainInto([&](std::unique_ptr<RtmpMessage> tag) {
          directQueue.push(std::move(tag));
          signalFeeder();
        });
        directQueue.directMode = true;
        stopAudio();
        requestResync(-1);
      }
    } else if (before == 0 && effective != 0) {
      playbackBuffer.waitForKeyframe = awaitKeyframeOnBuffer;
      for (int32_t kind : {PlaybackBuffer::kData, PlaybackBuffer::kVideo, PlaybackBuffer::kAudio}) {
        while (std::unique_ptr<RtmpMessage> tag = directQueue.popDue(kind, 0xFFFFFFFFu)) {
          playbackBuffer.appendTag(std::move(tag), true);
          signalFeeder();
        }
      }
      if (!resyncPending.load()) resyncTime.store(streamTimeMs());
      directQueue.directMode = false;
      resyncPending.store(true);
    }
    bufferTime.store(effective);
    playbackBuffer.setBufferTime(effective);
    publishQueue.setBufferTime(effective);
    // The controller pauses and seeks the way the stream now plays (a recorded stream given a buffer
    // leaves zero-buffer playback).
    if (state.load() == kPlaying) zeroBuffer = effective == 0;
  }
  if (connection_ && !connection_->nullConnection && !peerToPeer()) {
    // SetBufferLength: the event type, the stream id and the buffer time, big-endian.
    uint8_t bytes[10];
    const uint32_t id = streamId_;
    bytes[0] = 0;
    bytes[1] = uint8_t(rtmp::kSetBufferLength);
    for (int i = 0; i < 4; ++i) {
      bytes[2 + i] = uint8_t(id >> (24 - 8 * i));
      bytes[6 + i] = uint8_t(effective >> (24 - 8 * i));
    }
    connection_->sendUserControl(bytes, sizeof bytes);
  }
  host::CriticalSectionLock hold(decoderLock);
  if (decoder) {
    configuration.latency = decoderLatencyFor(playbackBuffer.bufferTime());
    decoder->setLatency(configuration.latency);
  }
  wakeFeeder();
}

void NetStreamCore::raiseBufferTimeAfterUnderrun() {
  if (bufferTimeSetToZero) return;
  const uint32_t raised = underrunRaises++ == 0 ? 5000 : 10000;
  automaticBufferTime = raised;
  const uint32_t target = std::max(bufferTime.load(), raised);
  if (target != bufferTime.load()) setBufferTime(int32_t(target));
}

// ---- what the connection delivers

void NetStreamCore::receiveBuffered(std::unique_ptr<RtmpMessage> tag, bool wake) {
  if (!connection_) return;
  playbackBuffer.appendTag(std::move(tag), false);
  if (wake) signalFeeder();
}

void NetStreamCore::receiveVideoDirect(std::unique_ptr<RtmpMessage> tag) {
  if (!connection_) return;
  {
    host::CriticalSectionLock hold(directQueue.lock);
    directQueue.directMode = true;
    directQueue.push(std::move(tag));
  }
  signalFeeder();
}

void NetStreamCore::receiveDataDirect(std::unique_ptr<RtmpMessage> tag) {
  receiveVideoDirect(std::move(tag));
}

void NetStreamCore::receiveAudioDirect(std::unique_ptr<RtmpMessage> tag) {
  if (!tag || !connection_) return;
  if (tag->length() && !isSoundFormatSupported(tag->payload()[0] & 0xF0u)) {
    signalFeeder();
    return;
  }
  {
    // The clips that attached the stream's sound play the tag themselves, each on its own stream audio
    // player, and the stream keeps nothing. Their AAC decoders start from the stream's configuration record,
    // which comes as a header of its own (kept, never played); the packets take the stream's own transform
    // when the script set one, else each clip's.
    host::CriticalSectionLock hold(soundTargetLock_);
    const bool header = isAacSequenceHeader(*tag);
    if (header) directAacConfiguration_.assign(tag->payload() + 1, tag->payload() + tag->length());
    if (!soundTargets_.empty()) {
      const StreamAudioContext context = directAudioContext(*tag);
      if (!header)
        for (ScriptThread* clip : soundTargets_)
          clip->playStreamAudio(tag->payload(), tag->length(), tag->timestamp(), tag->streamId(), this,
                                context);
      tag.reset();
    }
  }
  if (tag) {
    host::CriticalSectionLock hold(directQueue.lock);
    if (directQueue.directMode) directQueue.push(std::move(tag));
  }
  signalFeeder();
}

StreamAudioContext NetStreamCore::directAudioContext(const RtmpMessage& tag) {
  StreamAudioContext context;
  context.netStream = true;
  if (!soundTransform_.isIdentity()) context.own = &soundTransform_;
  if (!directAacConfiguration_.empty() && tag.length() > 0 && (tag.payload()[0] >> 4) == kCodecAac) {
    context.aacConfig = directAacConfiguration_.data();
    context.aacConfigLength = uint32_t(directAacConfiguration_.size());
  }
  return context;
}

// ---- the live audio relay

bool NetStreamCore::relaysLiveAudio() const {
  return directQueue.directMode.load() && configuration.mode == 2 && !(options & kOptionLiveSource);
}

bool NetStreamCore::hasLiveAudioRelay() {
  host::CriticalSectionLock hold(relayLock_);
  return liveAudioRelay_ != nullptr;
}

bool NetStreamCore::relayTime(int32_t* ms) {
  host::CriticalSectionLock hold(relayLock_);
  if (!liveAudioRelay_ || !relayFed_) return false;
  // A relay waiting to start afresh still plays the old position.
  if (!relayReady_.load() || !liveAudioRelay_->heardTime(ms)) *ms = streamTimeMs();
  return true;
}

void NetStreamCore::prepareDirectPath() {
  const ScriptThread* root = player_ ? player_->rootMovie() : nullptr;
  const bool wanted = directQueue.directMode.load() && !(options & kOptionLiveSource) && root;
  const bool restart = relayRestart_.exchange(false);
  if (wanted && !restart && root == relayRoot_ && hasLiveAudioRelay()) return;
  stopDirectPath();
  if (!wanted) return;
  std::unique_ptr<TimelineStreamAudio> relay = player_->createStreamAudio(root);
  host::CriticalSectionLock hold(relayLock_);
  liveAudioRelay_ = std::move(relay);
  relayRoot_ = root;
  relayReady_.store(liveAudioRelay_ != nullptr);
}

void NetStreamCore::stopDirectPath() {
  std::unique_ptr<TimelineStreamAudio> gone;
  {
    host::CriticalSectionLock hold(relayLock_);
    relayReady_.store(false);
    gone = std::move(liveAudioRelay_);
    relayRoot_ = nullptr;
    relayFed_ = false;
  }
  // Its speaker stops outside the lock.
  gone.reset();
}

void NetStreamCore::takeForRelay(const RtmpMessage& tag) {
  lastAudioTimePulled.store(int32_t(tag.timestamp()));
  lastPullAt.store(now());
  if (tag.length() == 0) {
    // The end of a talk spurt: the stream has no sound until audio comes again.
    configuration.audioFormat = kNoFormat;
    publishFormats();
  } else if (isAacSequenceHeader(tag)) {
    StreamSample* header = makeStreamSample(tag);
    holdSample(currentAacConfiguration, header);
    header->release();
    // A header drained from the buffer into the direct queue never passed the receive path.
    host::CriticalSectionLock hold(soundTargetLock_);
    directAacConfiguration_.assign(tag.payload() + 1, tag.payload() + tag.length());
  }
}

void NetStreamCore::playOnRelay(std::vector<std::unique_ptr<RtmpMessage>>& tags) {
  if (tags.empty()) return;
  host::CriticalSectionLock relay(relayLock_);
  for (const std::unique_ptr<RtmpMessage>& tag : tags) {
    // The configuration record is the relay's decoder set-up, never a sound of its own.
    if (!liveAudioRelay_ || isAacSequenceHeader(*tag)) continue;
    if (tag->length()) relayFed_ = true;
    host::CriticalSectionLock hold(soundTargetLock_);
    liveAudioRelay_->feed(tag->payload(), tag->length(), tag->timestamp(), tag->streamId(),
                          directAudioContext(*tag));
  }
  tags.clear();
}

void NetStreamCore::onStreamBegin(bool begin) {
  if (!connection_) return;
  if (begin) {
    if (playbackBuffer.bufferTime() != 0 && !peerToPeer() && playbackBuffer.serverPauseKeptData) {
      playbackBuffer.reset(false, true);
      playbackBuffer.serverPauseKeptData = false;
      if (!resyncPending.load()) requestResync(streamTimeMs());
    } else {
      playbackBuffer.reset(false, false);
      requestResync(-1);
      flushBeforeNextSample = true;
    }
    serverCommandOutstanding = false;
  }
  {
    host::CriticalSectionLock hold(playbackBuffer.lock);
    playbackBuffer.endOfStream = false;
  }
  playStarted = true;
  host::CriticalSectionLock hold(directQueue.lock);
  if (directQueue.directMode) {
    directQueue.clear();
    // The relay starts afresh at the clock start that follows (made on the main thread): what it still
    // holds is of the old position. Until then the feeder keeps the audio.
    relayReady_.store(false);
    relayRestart_.store(true);
  }
}

void NetStreamCore::markRecordedStream() {
  if (!connection_) return;
  {
    host::CriticalSectionLock hold(playbackBuffer.lock);
    playbackBuffer.recordedStream = true;
  }
  if (bufferTime.load() == 0 || bufferTimeSetToZero) setBufferTime(int32_t(automaticBufferTime));
}

// ---- the frame update

void NetStreamCore::postPendingEvents() {
  playbackBuffer.flushNotifications();
  publishQueue.reportBufferEvents();
}

}  // namespace coreplayer
