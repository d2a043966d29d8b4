#include "platform/host/av/video_player.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <thread>

#include "platform/host/av/bounded_buffer.h"
#include "platform/host/av/h264_decoder.h"
#include "platform/host/av/media_reader.h"
#include "platform/host/av/player_sound.h"
#include "platform/host/clock.h"
#include "platform/host/runloop/run_loop.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace host::av {

namespace {

constexpr size_t kIoBufferSize = 64 * 1024;
// The player's decoding pace while it plays (the end is noticed at this rate, too).
constexpr int64_t kTicksPerSecond = 100;
// Video packets read ahead while sound is decoded for its lead, and decoded sound kept, at most: a stream
// whose sound runs far ahead of its pictures (or the reverse) never fills memory.
constexpr size_t kMaxHeldVideoPackets = 256;
constexpr int64_t kMaxSoundSeconds = 30;

// One sample of a decoded sound frame as a 16-bit value: planar or interleaved, of the common formats; 0
// for any other.
int16_t sampleOf(const AVFrame* frame, int channel, int index, int channels) {
  const auto format = static_cast<AVSampleFormat>(frame->format);
  const bool planar = av_sample_fmt_is_planar(format);
  const uint8_t* base = planar ? frame->extended_data[channel] : frame->extended_data[0];
  const int at = planar ? index : index * channels + channel;
  auto clamp = [](double v) { return static_cast<int16_t>(std::lrint(std::clamp(v, -32768.0, 32767.0))); };
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
      return static_cast<int16_t>((int(base[at]) - 128) << 8);
    case AV_SAMPLE_FMT_S16:
      return reinterpret_cast<const int16_t*>(base)[at];
    case AV_SAMPLE_FMT_S32:
      return static_cast<int16_t>(reinterpret_cast<const int32_t*>(base)[at] >> 16);
    case AV_SAMPLE_FMT_FLT:
      return clamp(double(reinterpret_cast<const float*>(base)[at]) * 32768.0);
    case AV_SAMPLE_FMT_DBL:
      return clamp(reinterpret_cast<const double*>(base)[at] * 32768.0);
    default:
      return 0;
  }
}

// What the format context's io_open finds in its opaque field. libavformat may look for options behind an
// I/O context's opaque pointer as if it led to an object with a class: the first field, null, says none.
struct IoPolicy {
  const void* avClass = nullptr;
  std::string top;
  CTFileManager* files = nullptr;
};

// The opaque pointer of one of our I/O contexts (first field null for the same reason).
struct IoOpaque {
  const void* avClass = nullptr;
  std::unique_ptr<MediaReader> reader;
};

int readPacket(void* opaque, uint8_t* buffer, int size) {
  const int64_t n = static_cast<IoOpaque*>(opaque)->reader->read(buffer, static_cast<size_t>(size));
  if (n < 0) return AVERROR(EIO);
  if (n == 0) return AVERROR_EOF;
  return static_cast<int>(n);
}

int64_t seekPacket(void* opaque, int64_t offset, int whence) {
  MediaReader& reader = *static_cast<IoOpaque*>(opaque)->reader;
  if (whence & AVSEEK_SIZE) return reader.size() >= 0 ? reader.size() : AVERROR(ENOSYS);
  whence &= ~AVSEEK_FORCE;
  if (whence == SEEK_END) {
    const int64_t size = reader.size();
    if (size < 0) return AVERROR(ENOSYS);
    offset += size;
  } else if (whence != SEEK_SET) {
    return AVERROR(EINVAL);  // libavformat turns SEEK_CUR into SEEK_SET itself
  }
  return reader.seek(offset) ? offset : AVERROR(EIO);
}

AVIOContext* makeIo(std::unique_ptr<MediaReader> reader) {
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (!buffer) return nullptr;
  auto* opaque = new IoOpaque{nullptr, std::move(reader)};
  AVIOContext* io = avio_alloc_context(buffer, kIoBufferSize, 0, opaque, readPacket, nullptr, seekPacket);
  if (!io) {
    av_free(buffer);
    delete opaque;
  }
  return io;
}

void freeIo(AVIOContext* io) {
  if (!io) return;
  delete static_cast<IoOpaque*>(io->opaque);
  av_freep(&io->buffer);
  avio_context_free(&io);
}

int ioOpen(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary**) {
  const auto* policy = static_cast<const IoPolicy*>(s->opaque);
  if (!policy || (flags & AVIO_FLAG_WRITE) || !nestedUrlAllowed(policy->top, url)) return AVERROR(EPERM);
  std::unique_ptr<MediaReader> reader = openMediaReader(url, *policy->files);
  if (!reader) return AVERROR(ENOENT);
  *pb = makeIo(std::move(reader));
  return *pb ? 0 : AVERROR(ENOMEM);
}

int ioClose(AVFormatContext*, AVIOContext* pb) {
  freeIo(pb);
  return 0;
}

// The player's pictures are also bounded in area: each one is kept in BGRA as well.
int playerGetBuffer(AVCodecContext* context, AVFrame* frame, int flags) {
  if (int64_t{frame->width} * frame->height > kMaxPlayerPicturePixels) return AVERROR(EINVAL);
  return boundedGetBuffer(context, frame, flags);
}

MediaType mediaTypeOf(AVMediaType type) {
  switch (type) {
    case AVMEDIA_TYPE_VIDEO:
      return MediaType::Video;
    case AVMEDIA_TYPE_AUDIO:
      return MediaType::Audio;
    case AVMEDIA_TYPE_SUBTITLE:
      return MediaType::Text;
    default:
      return MediaType::Other;
  }
}

}  // namespace

// The opened media: the format context over our readers, the first video stream's decoder, and the
// pictures around the decoding position.
struct Media {
  IoPolicy policy;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  SwsContext* scaler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int videoStream = -1;
  double startSeconds = 0;
  double duration = 0;
  std::vector<MediaTrack> tracks;
  bool readEnded = false;   // no packet left to read
  bool videoEnded = false;  // the decoder gave its last picture
  bool hasNext = false;
  double nextTime = 0;
  PixelBuffer next;
  bool hasCurrent = false;
  PixelBuffer current;
  int64_t shown = 0;
  // The sound: decoded as packets are read, kept interleaved (1 or 2 channels) from frame `pcmStart` of the
  // item's sound time line, `pcmRead` samples of it already taken.
  int audioStream = -1;
  AVCodecContext* audio = nullptr;
  AVFrame* audioFrame = nullptr;
  int soundRate = 0;
  int soundChannels = 0;
  std::vector<int16_t> pcm;
  size_t pcmRead = 0;
  int64_t pcmStart = 0;
  bool pcmStarted = false;
  bool soundFlushed = false;
  std::deque<AVPacket*> heldVideo;

  ~Media() {
    dropHeldVideo();
    av_frame_free(&audioFrame);
    avcodec_free_context(&audio);
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    if (format) {
      AVIOContext* io = format->pb;
      avformat_close_input(&format);
      freeIo(io);
    }
  }

  // Opens `url`; 0 or a PlayerError.
  int32_t open(const std::string& url, CTFileManager& files) {
    policy.top = url;
    policy.files = &files;
    std::unique_ptr<MediaReader> reader = openMediaReader(url, files);
    if (!reader) return kPlayerErrorCannotOpen;
    format = avformat_alloc_context();
    AVIOContext* io = makeIo(std::move(reader));
    if (!format || !io) {
      freeIo(io);
      return kPlayerErrorCannotOpen;
    }
    format->pb = io;
    format->opaque = &policy;
    format->io_open = ioOpen;
    format->io_close2 = ioClose;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->max_streams = 64;
    AVDictionary* options = nullptr;
    // Every playlist request is a request of our own readers.
    av_dict_set(&options, "http_persistent", "0", 0);
    av_dict_set(&options, "http_multiple", "0", 0);
    const int opened = avformat_open_input(&format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
      // avformat_open_input freed the context but not our I/O.
      freeIo(io);
      format = nullptr;
      return kPlayerErrorFormatUnknown;
    }
    if (avformat_find_stream_info(format, nullptr) < 0) return kPlayerErrorFormatUnknown;
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
      duration = static_cast<double>(format->duration) / AV_TIME_BASE;
    if (format->start_time != AV_NOPTS_VALUE)
      startSeconds = static_cast<double>(format->start_time) / AV_TIME_BASE;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
      AVStream* stream = format->streams[i];
      MediaTrack track;
      track.mediaType = mediaTypeOf(stream->codecpar->codec_type);
      if (track.mediaType == MediaType::Video) {
        track.naturalWidth = stream->codecpar->width;
        track.naturalHeight = stream->codecpar->height;
      }
      const int entries = avformat_index_get_entries_count(stream);
      for (int e = 0; e < entries; ++e)
        track.totalSampleDataLength += avformat_index_get_entry(stream, e)->size;
      tracks.push_back(track);
    }
    videoStream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoStream < 0) {
      videoStream = -1;
      videoEnded = true;
    } else {
      const AVCodecParameters* params = format->streams[videoStream]->codecpar;
      if (params->width > kMaxPictureSide || params->height > kMaxPictureSide ||
          int64_t{params->width} * params->height > kMaxPlayerPicturePixels)
        return kPlayerErrorPictureTooLarge;
      const AVCodec* codec = avcodec_find_decoder(params->codec_id);
      video = codec ? avcodec_alloc_context3(codec) : nullptr;
      if (!video || avcodec_parameters_to_context(video, params) < 0) return kPlayerErrorDecoderUnavailable;
      video->thread_count = 1;  // the same pictures on every run
      video->thread_type = FF_THREAD_SLICE;
      video->get_buffer2 = playerGetBuffer;
      if (avcodec_open2(video, codec, nullptr) < 0) return kPlayerErrorDecoderUnavailable;
    }
    openSound();
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    return packet && frame ? 0 : kPlayerErrorCannotOpen;
  }

  // A sound stream that cannot be decoded leaves the item silent.
  void openSound() {
    audioStream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audioStream < 0) {
      audioStream = -1;
      return;
    }
    const AVCodecParameters* params = format->streams[audioStream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(params->codec_id);
    audio = codec ? avcodec_alloc_context3(codec) : nullptr;
    audioFrame = av_frame_alloc();
    bool opened = audio && audioFrame && avcodec_parameters_to_context(audio, params) >= 0;
    if (opened) {
      audio->thread_count = 1;
      opened = avcodec_open2(audio, codec, nullptr) >= 0;
    }
    soundRate = opened ? audio->sample_rate : 0;
    soundChannels = opened ? std::min(audio->ch_layout.nb_channels, 2) : 0;
    if (!opened || soundRate <= 0 || soundRate > 384000 || soundChannels <= 0) {
      avcodec_free_context(&audio);
      av_frame_free(&audioFrame);
      audioStream = -1;
      soundRate = soundChannels = 0;
    }
  }

  void dropHeldVideo() {
    for (AVPacket* p : heldVideo) av_packet_free(&p);
    heldVideo.clear();
  }

  int64_t pcmEnd() const {
    return pcmStart + int64_t((pcm.size() - pcmRead) / size_t(std::max(soundChannels, 1)));
  }

  // Reads one packet: sound is decoded at once, a picture's packet kept for the video decoder. False at the
  // end of the input.
  bool readOne() {
    if (readEnded) return false;
    if (av_read_frame(format, packet) < 0) {
      readEnded = true;
      decodeSound(nullptr);
      return false;
    }
    if (packet->stream_index == audioStream) {
      decodeSound(packet);
    } else if (packet->stream_index == videoStream) {
      if (AVPacket* kept = av_packet_clone(packet)) heldVideo.push_back(kept);
    }
    av_packet_unref(packet);
    return true;
  }

  // Sends `p` (null: the end) to the sound decoder and keeps every frame it gives.
  void decodeSound(const AVPacket* p) {
    if (!audio || soundFlushed) return;
    if (!p) soundFlushed = true;
    if (avcodec_send_packet(audio, p) < 0 && p) return;
    while (avcodec_receive_frame(audio, audioFrame) == 0) {
      keepSound();
      av_frame_unref(audioFrame);
    }
  }

  void keepSound() {
    const int n = audioFrame->nb_samples, in = audioFrame->ch_layout.nb_channels;
    if (n <= 0 || in <= 0 || audioFrame->sample_rate != soundRate) return;
    if (!pcmStarted) {
      const int64_t pts = audioFrame->best_effort_timestamp;
      const double t = pts == AV_NOPTS_VALUE
                           ? 0
                           : double(pts) * av_q2d(format->streams[audioStream]->time_base) - startSeconds;
      pcmStart = std::llround(std::max(t, 0.0) * soundRate);
      pcmStarted = true;
    }
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < soundChannels; ++c) pcm.push_back(sampleOf(audioFrame, std::min(c, in - 1), i, in));
    // What nobody took within the bound goes, oldest first.
    const size_t most = size_t(kMaxSoundSeconds * soundRate * soundChannels);
    if (pcm.size() - pcmRead > most) {
      const size_t drop = pcm.size() - pcmRead - most;
      pcmRead += drop;
      pcmStart += int64_t(drop / size_t(soundChannels));
    }
    if (pcmRead > pcm.size() / 2) {
      pcm.erase(pcm.begin(), pcm.begin() + std::ptrdiff_t(pcmRead));
      pcmRead = 0;
    }
  }

  // The sound from frame `from` up to `to` into `out`, silence before the first decoded frame; the frames
  // given (fewer at the end of the sound).
  int64_t soundFrames(int64_t from, int64_t to, std::vector<int16_t>* out) {
    if (audioStream < 0 || to <= from) return 0;
    while (!readEnded && (!pcmStarted || pcmEnd() < to) && heldVideo.size() < kMaxHeldVideoPackets) readOne();
    if (!pcmStarted) return 0;
    const int64_t end = std::min(to, pcmEnd());
    int64_t given = 0;
    for (int64_t f = from; f < end; ++f, ++given) {
      if (f < pcmStart) {
        out->insert(out->end(), size_t(soundChannels), 0);
        continue;
      }
      const size_t at = pcmRead + size_t(f - pcmStart) * size_t(soundChannels);
      out->insert(out->end(), pcm.begin() + std::ptrdiff_t(at),
                  pcm.begin() + std::ptrdiff_t(at) + soundChannels);
    }
    // What lies before `end` is not asked for again.
    if (end > pcmStart) {
      pcmRead += size_t(end - pcmStart) * size_t(soundChannels);
      pcmStart = end;
    }
    return given;
  }

  // The next picture of the video stream into `next`; false at its end (or on an error, which ends it).
  bool decodeNext() {
    while (!videoEnded) {
      const int got = avcodec_receive_frame(video, frame);
      if (got == 0) {
        const bool converted = convert();
        av_frame_unref(frame);
        if (converted) return true;
        continue;
      }
      if (got != AVERROR(EAGAIN)) {
        videoEnded = true;
        break;
      }
      if (!heldVideo.empty()) {
        AVPacket* p = heldVideo.front();
        heldVideo.pop_front();
        avcodec_send_packet(video, p);
        av_packet_free(&p);
        continue;
      }
      if (readEnded) {
        avcodec_send_packet(video, nullptr);
        continue;
      }
      readOne();
    }
    return false;
  }

  bool convert() {
    if (frame->width <= 0 || frame->height <= 0) return false;
    scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                                  static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
                                  AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler) return false;
    next.width = frame->width;
    next.height = frame->height;
    next.bytesPerRow = frame->width * 4;
    next.bgra.resize(static_cast<size_t>(next.bytesPerRow) * frame->height);
    uint8_t* planes[4] = {next.bgra.data(), nullptr, nullptr, nullptr};
    int strides[4] = {next.bytesPerRow, 0, 0, 0};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    const AVRational base = format->streams[videoStream]->time_base;
    const int64_t pts = frame->best_effort_timestamp;
    nextTime = pts == AV_NOPTS_VALUE ? nextTime : static_cast<double>(pts) * av_q2d(base) - startSeconds;
    hasNext = true;
    return true;
  }

  // Decodes up to `seconds`: the current picture becomes the last one due by then.
  void advanceTo(double seconds) {
    if (videoStream < 0) return;
    for (;;) {
      if (!hasNext && !decodeNext()) return;
      if (hasCurrent && nextTime > seconds) return;
      std::swap(current, next);
      hasCurrent = true;
      hasNext = false;
      ++shown;
    }
  }

  bool seekTo(double seconds) {
    const int stream = videoStream >= 0 ? videoStream : audioStream;
    if (stream < 0) return true;
    const AVRational base = format->streams[stream]->time_base;
    const auto target = static_cast<int64_t>((seconds + startSeconds) / av_q2d(base));
    if (av_seek_frame(format, stream, target, AVSEEK_FLAG_BACKWARD) < 0) return false;
    if (video) avcodec_flush_buffers(video);
    if (audio) avcodec_flush_buffers(audio);
    dropHeldVideo();
    pcm.clear();
    pcmRead = 0;
    pcmStarted = soundFlushed = false;
    readEnded = false;
    videoEnded = videoStream < 0;
    hasNext = false;
    hasCurrent = false;
    return true;
  }
};

// A worker's result, taken by the owner on its run loop: the thread is joined by whoever ends last.
struct Asset::Load {
  std::thread thread;
  std::unique_ptr<Media> media;
  int32_t error = 0;
  std::vector<std::function<void()>> completions;
};

Asset::Asset(std::string url, CTFileManager& files)
    : url_(std::move(url)), files_(files), loop_(RunLoop::current()) {}

Asset::~Asset() {
  if (load_ && load_->thread.joinable()) load_->thread.join();
}

void Asset::loadTracks(std::function<void()> completion) {
  if (status_ == KeyStatus::Loaded || status_ == KeyStatus::Failed) {
    loop_.post(std::move(completion));
    return;
  }
  if (status_ == KeyStatus::Loading) {
    load_->completions.push_back(std::move(completion));
    return;
  }
  status_ = KeyStatus::Loading;
  load_ = std::make_shared<Load>();
  load_->completions.push_back(std::move(completion));
  VirtualClock::holdTime();
  std::weak_ptr<Load> weak = load_;
  Load* load = load_.get();
  load->thread = std::thread([this, load, weak] {
    auto media = std::make_unique<Media>();
    const int32_t error = media->open(url_, files_);
    load->media = std::move(media);
    load->error = error;
    loop_.post([this, weak] {
      if (std::shared_ptr<Load> live = weak.lock(); live && live == load_) {
        live->thread.join();
        status_ = live->error == 0 ? KeyStatus::Loaded : KeyStatus::Failed;
        if (live->media) {
          tracks_ = live->media->tracks;
          duration_ = live->media->duration;
        }
        live->media.reset();
        std::vector<std::function<void()>> completions = std::move(live->completions);
        for (auto& c : completions) c();
      }
      VirtualClock::releaseTime();
    });
  });
}

struct PlayerItem::Open {
  std::thread thread;
  std::unique_ptr<Media> media;
  int32_t error = 0;
};

PlayerItem::PlayerItem(std::string url, CTFileManager& files)
    : url_(std::move(url)), files_(files), loop_(RunLoop::current()), alive_(std::make_shared<bool>(true)) {
  open_ = std::make_shared<Open>();
  VirtualClock::holdTime();
  Open* open = open_.get();
  std::weak_ptr<bool> alive = alive_;
  open->thread = std::thread([this, open, alive] {
    auto media = std::make_unique<Media>();
    open->error = media->open(url_, files_);
    open->media = std::move(media);
    loop_.post([this, open, alive] {
      if (alive.lock()) {
        open->thread.join();
        opened(std::move(open->media), open->error);
      }
      VirtualClock::releaseTime();
    });
  });
}

PlayerItem::PlayerItem(const Asset& asset) : PlayerItem(asset.url(), asset.files()) {}

PlayerItem::~PlayerItem() {
  alive_.reset();
  if (open_->thread.joinable()) open_->thread.join();
}

void PlayerItem::opened(std::unique_ptr<Media> media, int32_t error) {
  if (error != 0) {
    status_ = Status::Failed;
    errorDomain_ = kPlayerErrorDomain;
    errorCode_ = error;
    notify("status");
    return;
  }
  media_ = std::move(media);
  duration_ = media_->duration;
  tracks_ = media_->tracks;
  status_ = Status::ReadyToPlay;
  notify("status");
  // The player reads through our readers as it needs bytes: the buffer holds data once the item is ready,
  // playback is likely to keep up from the first tick a player plays it, and the buffer is full once the
  // input was read to its end (a sound-only item has no pictures to buffer: full from that first tick).
  bufferEmpty_ = false;
  notify("playbackBufferEmpty");
  // The first picture is decoded on a later turn; layers are ready for display from then on.
  std::weak_ptr<bool> alive = alive_;
  loop_.post([this, alive] {
    if (!alive.lock()) return;
    pictureAt(0, nullptr);
    prerolled_ = true;
  });
}

void PlayerItem::notePlaying() {
  if (likelyToKeepUp_ || status_ != Status::ReadyToPlay) return;
  likelyToKeepUp_ = true;
  notify("playbackLikelyToKeepUp");
  if (media_->videoStream < 0) noteFull();
}

void PlayerItem::noteFull() {
  if (bufferFull_) return;
  bufferFull_ = true;
  notify("playbackBufferFull");
}

int64_t PlayerItem::totalSampleDataLength() const {
  int64_t total = 0;
  for (const MediaTrack& t : tracks_) total += t.totalSampleDataLength;
  return total;
}

void PlayerItem::setVideoEnabled(bool enabled) {
  videoEnabled_ = enabled;
}

PlayerItem::ObserverId PlayerItem::addObserver(const std::string& keyPath, std::function<void()> changed) {
  const ObserverId id = nextObserver_++;
  observers_.push_back({id, keyPath, std::make_shared<std::function<void()>>(std::move(changed))});
  return id;
}

PlayerItem::ObserverId PlayerItem::addEndObserver(std::function<void()> ended) {
  return addObserver(std::string(), std::move(ended));
}

void PlayerItem::removeObserver(ObserverId id) {
  std::erase_if(observers_, [id](const Observer& o) { return o.id == id; });
}

void PlayerItem::notify(const std::string& keyPath) {
  for (const Observer& o : observers_) {
    if (o.keyPath != keyPath) continue;
    std::weak_ptr<std::function<void()>> call = o.call;
    loop_.post([call] {
      if (auto live = call.lock()) (*live)();
    });
  }
}

void PlayerItem::notifyEnd() {
  if (endSent_) return;
  endSent_ = true;
  notify(std::string());
}

const PixelBuffer* PlayerItem::pictureAt(double seconds, int64_t* number) {
  if (!media_ || !videoEnabled_) return nullptr;
  media_->advanceTo(seconds);
  if (media_->readEnded) noteFull();
  if (number) *number = media_->shown;
  return media_->hasCurrent ? &media_->current : nullptr;
}

bool PlayerItem::seekTo(double seconds) {
  if (!media_ || !media_->seekTo(seconds)) return false;
  endSent_ = false;
  return true;
}

bool PlayerItem::soundFormat(int* rate, int* channels) const {
  if (!media_ || media_->audioStream < 0) return false;
  *rate = media_->soundRate;
  *channels = media_->soundChannels;
  return true;
}

int64_t PlayerItem::soundFrames(int64_t from, int64_t to, std::vector<int16_t>* out) {
  return media_ ? media_->soundFrames(from, to, out) : 0;
}

bool PlayerItem::endedAt(double seconds) const {
  if (!media_) return false;
  if (duration_ > 0) return seconds >= duration_;
  return media_->videoEnded && !media_->hasNext;
}

VideoPlayer::VideoPlayer(std::shared_ptr<PlayerItem> item)
    : item_(std::move(item)), loop_(RunLoop::current()), alive_(std::make_shared<bool>(true)) {
  baseNanos_ = monotonicNanos();
}

VideoPlayer::~VideoPlayer() {
  stopTicks();
}

void VideoPlayer::replaceCurrentItem(std::shared_ptr<PlayerItem> item) {
  sound_.reset();
  item_ = std::move(item);
  baseTime_ = 0;
  baseNanos_ = monotonicNanos();
}

double VideoPlayer::timeAt(int64_t hostNanos) const {
  double t = baseTime_;
  if (rate_ != 0 && item_ && item_->status() == PlayerItem::Status::ReadyToPlay)
    t += static_cast<double>(hostNanos - baseNanos_) / 1e9 * rate_;
  if (item_ && item_->duration() > 0) t = std::min(t, item_->duration());
  return std::max(t, 0.0);
}

double VideoPlayer::currentTime() const {
  return timeAt(monotonicNanos());
}

void VideoPlayer::setRate(float rate) {
  baseTime_ = currentTime();
  baseNanos_ = monotonicNanos();
  rate_ = rate;
  // Sound plays at the normal rate only.
  if (sound_ && rate_ != 1) sound_->stop();
  if (rate_ != 0)
    startTicks();
  else
    stopTicks();
}

void VideoPlayer::seekTo(double seconds, std::function<void(bool finished)> completion) {
  double target = std::max(seconds, 0.0);
  if (item_ && item_->duration() > 0) target = std::min(target, item_->duration());
  const bool moved = item_ && item_->seekTo(target);
  if (moved) {
    baseTime_ = target;
    baseNanos_ = monotonicNanos();
    if (sound_) sound_->stop();
  }
  if (completion) loop_.post([completion = std::move(completion), moved] { completion(moved); });
}

void VideoPlayer::startTicks() {
  if (ticks_ != 0) return;
  std::weak_ptr<bool> alive = alive_;
  ticks_ = loop_.addPeriodicTimer(Period::perSecond(kTicksPerSecond), [this, alive] {
    if (alive.lock()) tick();
  });
}

void VideoPlayer::stopTicks() {
  if (ticks_ != 0) loop_.cancelTimer(ticks_);
  ticks_ = 0;
}

void VideoPlayer::tick() {
  if (!item_ || item_->status() != PlayerItem::Status::ReadyToPlay) return;
  item_->notePlaying();
  const double now = currentTime();
  playSound(now);
  item_->pictureAt(now, nullptr);
  if (item_->endedAt(now)) {
    // The player stops at the end of its item.
    baseTime_ = now;
    baseNanos_ = monotonicNanos();
    rate_ = 0;
    stopTicks();
    item_->notifyEnd();
  }
}

void VideoPlayer::playSound(double now) {
  int rate = 0, channels = 0;
  if (rate_ != 1 || !item_->soundFormat(&rate, &channels)) return;
  if (!sound_) sound_ = std::make_unique<PlayerSound>(rate, channels);
  if (!sound_->ok()) return;
  if (!sound_->running()) sound_->start(now);
  sound_->pump(*item_, now);
}

const PixelBuffer* PlayerLayer::currentPicture() const {
  if (!player_ || !player_->currentItem() || !player_->currentItem()->prerolled()) return nullptr;
  return player_->currentItem()->pictureAt(player_->currentTime(), nullptr);
}

double ItemVideoOutput::itemTimeForHostTime(int64_t nanos) const {
  return player_.timeAt(nanos);
}

bool ItemVideoOutput::hasNewPixelBufferForItemTime(double seconds) {
  PlayerItem* item = player_.currentItem();
  int64_t number = 0;
  return item && item->pictureAt(seconds, &number) && number != copied_;
}

bool ItemVideoOutput::copyPixelBufferForItemTime(double seconds, PixelBuffer* out) {
  PlayerItem* item = player_.currentItem();
  int64_t number = 0;
  const PixelBuffer* picture = item ? item->pictureAt(seconds, &number) : nullptr;
  if (!picture) return false;
  *out = *picture;
  copied_ = number;
  return true;
}

}  // namespace host::av
