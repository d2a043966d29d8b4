// FLV video tag bodies of codecs 2 to 6 as a stream plays them, through the display-video decoder of the
// codec (Spark and VP6, into a node's bits) and the media engine's decoder of the codec. The first byte
// chooses the codec (2 + byte % 5) and the deblocking setting (bits 4..6); then each record is a 16-bit
// length and a tag body whose header, crop and alpha-offset bytes are the input's. Pictures above a small
// bound (found by the codecs' own header readers) are skipped so that each run stays small. Every frame a
// decoder gives is read whole.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/vp6_key_frame_size.h"
#include "media/codecs/bitmap_bits.h"
#include "media/codecs/spark_decoder.h"
#include "media/video/decode/media_sample.h"
#include "media/video/decode/sorenson_display_decoder.h"
#include "media/video/decode/video_decoder_factories.h"
#include "media/video/decode/video_host.h"
#include "media/video/decode/vp6_display_decoder.h"
#include "media/video/decode/yuv_image.h"
#include "net/rtmp/rtmp_message.h"
#include "platform/host/threads/critical_section.h"
#include "player/movie/node/sobject.h"
#include "tests/media/video/video_fakes.h"
#include "tests/support/movie_test_env.h"

namespace {

using namespace coreplayer;

// The collector and the node the display decoders draw for, made once.
struct World {
  World() : root(env.gc(), slots, sizeof slots) { node = slots[0] = SObject::create(env.gc()); }
  tarro::testing::MovieTestEnv env;
  SObject* slots[1] = {};
  QZgc::GCRoot root;
  SObject* node = nullptr;
  testdecode::TestVideoHost host;
  testdecode::TestOwner owner;
  testdecode::TestAllocator allocator;
};

// Whether the body asks for a picture small enough to play.
bool smallEnough(int32_t codec, const std::vector<uint8_t>& body, vcodec::VideoCodecHandle* probe) {
  if (body.size() < 2) return true;
  if (codec == 2) {
    int32_t type = 0, width = 0, height = 0;
    if (vcodec::sparkPeekHeaderSize(probe, body.data() + 1, uint32_t(body.size() - 1), &type, &width,
                                    &height))
      return true;
    return int64_t{width} * height <= 352 * 288;
  }
  if (codec == 3 || codec == 6) {
    if (body.size() < 5) return true;
    const int32_t width = (body[1] & 15) << 8 | body[2], height = (body[3] & 15) << 8 | body[4];
    return int64_t{width} * height <= 256 * 256;
  }
  int32_t rows = 0, columns = 0;
  const size_t colour = codec == 5 ? 5 : 2;
  if (body.size() > colour)
    tarro::fuzzing::vp6KeyFrameSize(body.data() + colour, body.size() - colour, rows, columns);
  if (rows > 24 || columns > 24) return false;
  if (codec == 5 && body.size() >= 5) {
    const size_t alpha = colour + (size_t{body[2]} << 16 | size_t{body[3]} << 8 | body[4]);
    if (alpha < body.size())
      tarro::fuzzing::vp6KeyFrameSize(body.data() + alpha, body.size() - alpha, rows, columns);
    if (rows > 24 || columns > 24) return false;
  }
  return true;
}

uint32_t readBits(BitmapBits* bits) {
  if (!bits) return 0;
  uint32_t sum = 0;
  bits->lockBits(false);
  for (int32_t y = 0; y < bits->getHeight(); y += 7)
    for (int32_t x = 0; x < bits->getWidth(); x += 5) sum += bits->getPixel(x, y);
  bits->unlockBits();
  return sum;
}

uint32_t readFrame(VexilVideo::DecodedFrame& frame) {
  uint32_t sum = 0;
  if (VexilVideo::YuvImage* image = frame.yuvImage) {
    const vcodec::YuvPlanes* p = image->acquirePlanes();
    for (int32_t r = 0; p->y && r < image->height(); r++)
      for (int32_t x = 0; x < image->width(); x++) sum += p->y[int64_t{r} * image->lumaStride() + x];
    for (int32_t r = 0; p->u && r < (image->height() + 1) / 2; r++)
      for (int32_t x = 0; x < (image->width() + 1) / 2; x++)
        sum += p->u[int64_t{r} * image->chromaStride() + x] + p->v[int64_t{r} * image->chromaStride() + x];
    for (int32_t r = 0; p->a && r < image->height(); r++)
      for (int32_t x = 0; x < image->width(); x++) sum += p->a[int64_t{r} * image->alphaStride() + x];
  }
  return sum + readBits(frame.image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World;
  if (size < 1) return 0;
  const int32_t codec = 2 + data[0] % 5;
  VideoDisplayDecoder* display = nullptr;
  if (codec == 2) display = new SorensonDisplayDecoder(world->node, &world->host, 0);
  if (codec == 4 || codec == 5) display = new Vp6DisplayDecoder(world->node, &world->host, 0);
  VexilVideo::MediaStreamFormat format;
  format.videoCodec = codec;
  format.decodeOption = (data[0] >> 4 & 7) << 1;
  format.allocator = &world->allocator;
  VexilVideo::MediaComponent* engine =
      VexilVideo::openVideoDecoder(VexilVideo::videoDecoderFactories(), 0, &world->owner, format, nullptr)
          .decoder;
  vcodec::VideoCodecHandle* probe = vcodec::sparkDecoderCreate(16, 16);
  volatile uint32_t sink = 0;
  size_t at = 1;
  for (int records = 0; records < 32 && at + 2 <= size; records++) {
    const size_t length = size_t(data[at]) << 8 | data[at + 1];
    at += 2;
    const size_t n = length < size - at ? length : size - at;
    std::vector<uint8_t> body(data + at, data + at + n);
    at += n;
    if (!smallEnough(codec, body, probe)) continue;
    if (display) {
      auto message = RtmpMessage::create(uint32_t(body.size()));
      if (!message) break;
      message->setType(records % 5 == 4 ? 0x29 : 9);
      message->setLength(uint32_t(body.size()));
      if (!body.empty()) std::memcpy(message->payload(), body.data(), body.size());
      display->decodeMessage(world->node, *message, (records & 1) != 0, records % 7 == 6);
      if (records % 4 == 3) display->presentToBitmap(world->node);
      sink = sink + readBits(display->targetBits()) + display->readPixel(records, records * 3);
    }
    if (engine) {
      auto* sample = new VexilVideo::MediaSample;
      sample->kind = records % 9 == 8 ? VexilVideo::MediaSample::kKindVideoCodec : 9;
      sample->time = records * 40;
      sample->payload = body;
      sample->size = uint32_t(body.size());
      if (!engine->submitPacket(sample, 1)) sample->release();
      VexilVideo::DecodedFrame frame;
      if (engine->getFrame(VexilVideo::MediaComponent::kOldestFrame, &frame, true)) {
        sink = sink + readFrame(frame);
        engine->releaseFrame(&frame);
      }
      if (records % 11 == 10) engine->seek(records * 40 + 80);
    }
  }
  vcodec::sparkDecoderDestroy(probe);
  if (engine) engine->release();
  if (display) display->release();
  return 0;
}
