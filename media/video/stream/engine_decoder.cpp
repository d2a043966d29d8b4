#include <algorithm>

#include "media/video/decode/platform_h264_component.h"
#include "media/video/stream/media_decoder.h"
#include "media/video/stream/net_stream_core.h"
#include "player/core/util/vexil_string.h"

namespace coreplayer {

using namespace VexilVideo;

EngineDecoder::EngineDecoder(MediaOwner* owner, DecoderEventSink* sink, PictureAllocator* allocator)
    : engine_(new MediaDecoderEngine(owner)), sink_(sink), allocator_(allocator) {}

EngineDecoder::~EngineDecoder() {
  engine_->release();
}

bool EngineDecoder::open(VideoSurfaceProvider*, DecoderCapabilities* lists) {
  MediaCapabilities record;
  record.video = {lists->video, DecoderCapabilities::kCapacity, 0};
  record.audio = {lists->audio, DecoderCapabilities::kCapacity, 0};
  if (!engine_->getCapabilities(this, &record)) return false;
  lists->videoCount = std::min(record.video.count, DecoderCapabilities::kCapacity);
  lists->audioCount = std::min(record.audio.count, DecoderCapabilities::kCapacity);
  // The engine's own list has no AVC: its decoder is the platform's, which this provider makes (row 0 of the
  // engine's table asks for it).
  if (!lists->hasVideo(kVideoAvc) && lists->videoCount < DecoderCapabilities::kCapacity)
    lists->video[lists->videoCount++] = kVideoAvc;
  return true;
}

MediaStreamFormat EngineDecoder::formatOf(const DecoderConfiguration& c) {
  MediaStreamFormat f;
  f.videoCodec = c.videoCodec == kNoFormat ? kNoCodec : int32_t(c.videoCodec);
  f.audioCodec = c.audioFormat == kNoFormat ? kNoCodec : int32_t(c.audioFormat);
  if (c.audioFormat != kNoFormat) f.audioFormatByte = int32_t(c.audioFormat | audioFormatByteOf(c.audio));
  f.queueLimit = int32_t(c.latency);
  f.listener = this;
  f.provider = this;
  f.deliveryMode = MediaStreamFormat::kDecode;
  f.allocator = allocator_;
  f.width = int32_t(c.width);
  f.height = int32_t(c.height);
  return f;
}

bool EngineDecoder::configure(const DecoderConfiguration& c, const AudioDescription&) {
  if (!engine_->open(formatOf(c), &output_)) return false;
  // An engine that could not open the audio (AAC without its decoder) plays the video alone: the stream is
  // told by the refusal, and plays without its audio.
  return c.audioFormat == kNoFormat || engine_->format().audioCodec != kNoCodec;
}

bool EngineDecoder::submit(MediaSample* sample, bool blocking) {
  // The engine owns what it takes; the stream keeps its own reference.
  sample->addRef();
  if (engine_->submitPacket(sample, blocking ? 1 : 0)) return true;
  sample->release();
  return false;
}

void EngineDecoder::getStatistics(MediaStatistics* out) {
  engine_->getStatistics(out);
}

void EngineDecoder::endOfInput() {
  engine_->endOfInput();
}

void EngineDecoder::setLatency(uint32_t ms) {
  engine_->setQueueLimit(int32_t(ms));
}

bool EngineDecoder::acceptFormat(const DecoderConfiguration& c) {
  return engine_->changeFormat(formatOf(c), &output_) != 0;
}

void EngineDecoder::flushTo(int32_t ms) {
  engine_->seek(ms);
}

bool EngineDecoder::fetchFrame(int32_t time, DecodedFrame* frame, bool firstFrame) {
  return engine_->getFrame(time, frame, firstFrame) != 0;
}

void EngineDecoder::releaseFrame(DecodedFrame* frame) {
  engine_->releaseFrame(frame);
}

void EngineDecoder::decodeAudio(PcmRequest* request) {
  request->length = 0;
  engine_->readAudio(request);
}

void EngineDecoder::reportState(int32_t a, int32_t) {
  if (sink_) sink_->setState(a);
}

void EngineDecoder::endOfStream(int32_t) {
  if (sink_) sink_->reportDrained();
}

void EngineDecoder::audioFormatChanged(int32_t time, const PcmFormat& format) {
  if (!sink_) return;
  const uint64_t description =
      uint64_t(uint32_t(format.sampleRate)) << 32 | uint64_t(format.channels) << 8 | format.bytesPerSample;
  sink_->reportAudioFormat(description, uint32_t(time));
}

void EngineDecoder::reportError(int32_t, int32_t code) {
  if (sink_) sink_->reportFailure(code);
}

MediaComponent* EngineDecoder::createComponent(int32_t videoCodec, int32_t audioCodec) {
  if (videoCodec == kVideoAvc && audioCodec == kNoCodec) return new PlatformH264Component();
  return nullptr;
}

bool EngineDecoder::quiescent() {
  return !engine_ || engine_->quiescent();
}

bool EngineDecoder::codecDescription(std::string* out) {
  VexilString text;
  if (!engine_ || !engine_->getDescription(&text) || !*text.c_str()) return false;
  *out = text.c_str();
  return true;
}

}  // namespace coreplayer
