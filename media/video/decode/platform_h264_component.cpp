#include "media/video/decode/platform_h264_component.h"

#include "media/video/decode/media_sample.h"
#include "media/video/decode/software_video_decoder.h"
#include "platform/host/av/h264_decoder.h"
#include "player/core/util/vexil_string.h"

namespace VexilVideo {

namespace {

// The video error of a refused packet: the engine then tries the next decoder for the codec.
constexpr int32_t kErrorUndecodable = 3;
constexpr size_t kHeldPictures = 4;
constexpr int32_t kAvcHeaderBytes = 5;  // FLV video byte, AVCPacketType, 24-bit composition time
constexpr uint8_t kAvcSequenceHeader = 0;
constexpr uint8_t kAvcNalUnits = 1;
constexpr uint8_t kAvcEndOfSequence = 2;

}  // namespace

PlatformH264Component::PlatformH264Component() = default;

PlatformH264Component::~PlatformH264Component() {
  dropHeld();
}

int32_t PlatformH264Component::getCapabilities(ComponentProvider*, MediaCapabilities* record) {
  if (!record) return 0;
  static constexpr int32_t kIds[] = {kVideoAvc};
  record->video.fill(kIds);
  record->audio.fill({});
  record->descriptor[0] = 2;
  record->descriptor[1] = 2;
  return 1;
}

int32_t PlatformH264Component::open(const MediaStreamFormat& format, MediaOutputInfo*) {
  if (format.videoCodec != kVideoAvc || format.audioCodec != kNoCodec ||
      format.deliveryMode != MediaStreamFormat::kDecode)
    return 0;
  dropHeld();
  format_ = format;
  decoder_ = std::make_unique<host::av::H264Decoder>();
  endPending_ = false;
  minimumTime_ = 0;
  return 1;
}

void PlatformH264Component::refuse() {
  if (format_.listener) format_.listener->reportError(MediaSample::kKindVideo, kErrorUndecodable);
}

int32_t PlatformH264Component::submitPacket(MediaSample* sample, int32_t) {
  if (!sample || !decoder_) return 0;
  if (sample->kind == MediaSample::kKindVideo) {
    if (held_.size() >= kHeldPictures) return 0;
    if (decodePacket(*sample) != 0) {
      refuse();
      return 0;
    }
  }
  sample->release();
  return 1;
}

int32_t PlatformH264Component::decodePacket(const MediaSample& sample) {
  const std::vector<uint8_t>& bytes = sample.payload;
  if (bytes.size() < size_t(kAvcHeaderBytes)) return kErrorUndecodable;
  const uint8_t* body = bytes.data() + kAvcHeaderBytes;
  const size_t length = bytes.size() - size_t(kAvcHeaderBytes);
  host::av::AvStatus status = host::av::AvStatus::Ok;
  switch (bytes[1]) {
    case kAvcSequenceHeader:
      status = decoder_->configure(body, length);
      break;
    case kAvcNalUnits:
      // NAL units before any configuration give nothing; they are no error.
      if (!decoder_->configured()) return 0;
      status = decoder_->decode(body, length, sample.time,
                                sample.time + VexilVideo::avcCompositionOffset(bytes.data(), bytes.size()));
      break;
    case kAvcEndOfSequence:
      status = decoder_->drain();
      break;
    default:
      return 0;
  }
  collectPictures();
  return status == host::av::AvStatus::Ok ? 0 : kErrorUndecodable;
}

void PlatformH264Component::collectPictures() {
  host::av::Picture picture;
  while (decoder_->nextPicture(&picture)) {
    if (picture.time < minimumTime_ || picture.strides[1] != picture.strides[2]) continue;
    coreplayer::vcodec::YuvPlanes planes;
    planes.y = const_cast<uint8_t*>(picture.planes[0]);
    planes.u = const_cast<uint8_t*>(picture.planes[1]);
    planes.v = const_cast<uint8_t*>(picture.planes[2]);
    coreplayer::vcodec::VideoCodecHandle handle;
    handle.width = picture.width;
    handle.height = picture.height;
    handle.planes = &planes;
    handle.lumaStride = picture.strides[0];
    handle.chromaStride = picture.strides[1];
    DecodedFrame frame;
    if (!deliverPicture(&frame, &handle, format_.allocator, 0, 0, true)) continue;
    frame.width = picture.width;
    frame.height = picture.height;
    frame.time = picture.time;
    held_.push_back(frame);
  }
}

void PlatformH264Component::endOfInput() {
  if (decoder_ && decoder_->configured()) {
    decoder_->drain();
    collectPictures();
  }
  endPending_ = true;
  reportEndWhenDrained();
}

void PlatformH264Component::reportEndWhenDrained() {
  if (!endPending_ || !held_.empty()) return;
  endPending_ = false;
  if (format_.listener) format_.listener->endOfStream(MediaSample::kKindVideo);
}

void PlatformH264Component::dropHeld() {
  for (DecodedFrame& frame : held_)
    if (format_.allocator) format_.allocator->takeBack(frame);
  held_.clear();
}

void PlatformH264Component::seek(int32_t milliseconds) {
  dropHeld();
  if (decoder_ && decoder_->configured()) {
    decoder_->drain();
    host::av::Picture skipped;
    while (decoder_->nextPicture(&skipped)) {
    }
  }
  minimumTime_ = milliseconds;
}

int32_t PlatformH264Component::getFrame(int32_t, DecodedFrame* record, bool) {
  if (!record || held_.empty()) return 0;
  *record = held_.front();
  held_.pop_front();
  reportEndWhenDrained();
  return 1;
}

void PlatformH264Component::releaseFrame(DecodedFrame* record) {
  if (record && format_.allocator) format_.allocator->takeBack(*record);
}

int32_t PlatformH264Component::getDescription(coreplayer::VexilString* out) {
  if (out) out->assignCString("Platform,H.264,libavcodec,,");
  return 1;
}

}  // namespace VexilVideo
