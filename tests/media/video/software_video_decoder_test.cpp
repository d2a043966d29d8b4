#include "media/video/decode/software_video_decoder.h"

#include <gtest/gtest.h>

#include <cstring>

#include "media/codecs/spark_decoder.h"
#include "media/codecs/spark_reconstruction.h"
#include "media/codecs/vp6/vp6_decoder.h"
#include "media/video/decode/video_decoder_factories.h"
#include "player/core/util/vexil_string.h"
#include "tests/media/codecs/vp6_fixtures.h"
#include "tests/media/video/decode_fixtures.h"

namespace VexilVideo {
namespace {

using namespace coreplayer::vcodec;
using testdecode::cut;
using testdecode::makeSample;
using testdecode::Planes;
using testvp6::flvFile;
using testvp6::flvVp6AlphaBody;
using testvp6::flvVp6Body;
using testvp6::Vp6Writer;

// A Spark decoder driven directly: the pictures the engine decoder must hand out.
class SparkReference {
 public:
  SparkReference() { sparkDequantTableAcquire(); }
  ~SparkReference() {
    sparkDecoderDestroy(handle_);
    sparkDequantTableRelease();
  }
  Planes decode(const std::vector<uint8_t>& body) {
    const uint8_t* data = body.data() + 1;
    const auto length = uint32_t(body.size() - 1);
    int32_t type = 0, width = 0, height = 0;
    EXPECT_EQ(sparkPeekHeaderSize(probe(), data, length, &type, &width, &height), 0);
    if (!handle_ || handle_->width != width || handle_->height != height) {
      sparkDecoderDestroy(handle_);
      handle_ = sparkDecoderCreate(width, height);
    }
    EXPECT_EQ(sparkDecodeFrame(handle_, data, length, nullptr), 0);
    return cut(handle_, handle_->width, handle_->height);
  }

 private:
  VideoCodecHandle* probe() {
    if (!probe_) probe_.reset(sparkDecoderCreate(16, 16));
    return probe_.get();
  }
  struct Destroy {
    void operator()(VideoCodecHandle* h) const { sparkDecoderDestroy(h); }
  };
  VideoCodecHandle* handle_ = nullptr;
  std::unique_ptr<VideoCodecHandle, Destroy> probe_;
};

class EngineDecoderTest : public ::testing::Test {
 protected:
  MediaComponent* open(int32_t codec, int32_t width = 0, int32_t height = 0) {
    MediaComponent* d = openVideoDecoder(videoDecoderFactories(), 0, &owner_,
                                         testdecode::videoFormat(codec, &allocator_, width, height), nullptr)
                            .decoder;
    decoders_.push_back(d);
    return d;
  }
  // Submits a body; the picture it gave (its planes), or none.
  std::optional<Planes> run(MediaComponent* d, const std::vector<uint8_t>& body, int64_t time) {
    EXPECT_EQ(d->submitPacket(makeSample(body, time), 1), 1);
    DecodedFrame frame;
    if (!d->getFrame(MediaComponent::kOldestFrame, &frame, true)) return std::nullopt;
    EXPECT_EQ(frame.time, time);
    std::optional<Planes> planes;
    if (frame.yuvImage) {
      planes = cut(*frame.yuvImage);
      EXPECT_EQ(frame.width, frame.yuvImage->width());
      EXPECT_EQ(frame.height, frame.yuvImage->height());
    }
    d->releaseFrame(&frame);
    return planes;
  }
  void TearDown() override {
    for (MediaComponent* d : decoders_)
      if (d) d->release();
  }

  testdecode::TestAllocator allocator_;
  testdecode::TestOwner owner_;
  std::vector<MediaComponent*> decoders_;
};

TEST_F(EngineDecoderTest, SparkFileGivesTheCodecsPicturesAndRefusesFrameTypeZero) {
  const auto tags = testdecode::fixtureTags("spark_176.flv");
  ASSERT_GE(tags.size(), 6u);
  MediaComponent* d = open(2);
  ASSERT_NE(d, nullptr);
  coreplayer::VexilString description;
  EXPECT_EQ(d->getDescription(&description), 1);
  EXPECT_STREQ(description.c_str(), "Software,Sorenson,Sorenson,,");
  std::vector<uint8_t> typeZero = tags[0].body;
  ASSERT_EQ(typeZero[0], 0x12);
  typeZero[0] = 0x02;
  EXPECT_EQ(run(d, typeZero, 0), std::nullopt);
  SparkReference reference;
  for (const auto& tag : tags) {
    SCOPED_TRACE(tag.timestamp);
    const auto ours = run(d, tag.body, tag.timestamp);
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->width, 176);
    EXPECT_TRUE(*ours == reference.decode(tag.body));
  }
  EXPECT_EQ(static_cast<SoftwareVideoDecoder*>(d)->picturesOutput(), int32_t(tags.size()));
}

TEST_F(EngineDecoderTest, SparkGrowingStreamGivesTheNewSizeAtOnce) {
  const auto small = testdecode::fixtureTags("spark_320.flv");
  const auto large = testdecode::fixtureTags("spark_640.flv");
  ASSERT_FALSE(small.empty());
  ASSERT_FALSE(large.empty());
  MediaComponent* d = open(2, 320, 240);
  SparkReference reference;
  for (const auto& tag : small) ASSERT_TRUE(run(d, tag.body, tag.timestamp));
  const auto first = run(d, large[0].body, 1000);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->width, 640);
  EXPECT_EQ(first->height, 480);
  EXPECT_TRUE(*first == reference.decode(large[0].body));
}

TEST_F(EngineDecoderTest, SparkSeekPendingPictureAndFailedPicture) {
  const auto tags = testdecode::fixtureTags("spark_176.flv");
  ASSERT_GE(tags.size(), 6u);
  MediaComponent* d = open(2);
  SparkReference reference;
  const Planes first = reference.decode(tags[0].body);
  // A second sample before the first picture is pulled is refused and the picture stays.
  ASSERT_EQ(d->submitPacket(makeSample(tags[0].body, 0), 1), 1);
  MediaSample* refused = makeSample(tags[1].body, 40);
  EXPECT_EQ(d->submitPacket(refused, 1), 0);
  refused->release();
  DecodedFrame frame;
  ASSERT_EQ(d->getFrame(MediaComponent::kOldestFrame, &frame, true), 1);
  EXPECT_TRUE(cut(*frame.yuvImage) == first);
  d->releaseFrame(&frame);
  // After a seek to 120 the samples before it decode without output.
  d->seek(120);
  EXPECT_EQ(run(d, tags[1].body, 40), std::nullopt);
  EXPECT_EQ(run(d, tags[2].body, 80), std::nullopt);
  reference.decode(tags[1].body);
  reference.decode(tags[2].body);
  const auto atSeek = run(d, tags[3].body, 120);
  ASSERT_TRUE(atSeek);
  EXPECT_TRUE(*atSeek == reference.decode(tags[3].body));
  // A damaged P picture gives nothing, and the next one predicts from the last good picture.
  std::vector<uint8_t> damaged(tags[4].body.begin(), tags[4].body.begin() + 12);
  EXPECT_EQ(run(d, damaged, 160), std::nullopt);
  const auto after = run(d, tags[5].body, 200);
  ASSERT_TRUE(after);
  EXPECT_TRUE(*after == reference.decode(tags[5].body));
}

TEST_F(EngineDecoderTest, ScreenVideoFileGivesTheCodecsPicturesAndRefusesShortPackets) {
  const auto tags = testdecode::fixtureTags("screen_v2.flv");
  ASSERT_FALSE(tags.empty());
  MediaComponent* d = open(6);
  ASSERT_NE(d, nullptr);
  const std::vector<uint8_t> header(tags[0].body.begin(), tags[0].body.begin() + 6);
  EXPECT_EQ(d->submitPacket(makeSample(header, 0), 1), 1);
  DecodedFrame frame;
  EXPECT_EQ(d->getFrame(MediaComponent::kOldestFrame, &frame, true), 0);
  coreplayer::ScreenVideoCodec reference;
  for (const auto& tag : tags) {
    SCOPED_TRACE(tag.timestamp);
    ASSERT_EQ(d->submitPacket(makeSample(tag.body, tag.timestamp), 1), 1);
    ASSERT_EQ(d->getFrame(MediaComponent::kOldestFrame, &frame, true), 1);
    ASSERT_NE(frame.image, nullptr);
    ASSERT_TRUE(reference.decodeFrame(tag.body.data(), int32_t(tag.body.size())));
    coreplayer::BitmapBits expected;
    ASSERT_TRUE(expected.allocBits(coreplayer::bm32Bit, reference.imageWidth, reference.imageHeight, nullptr,
                                   false, true));
    reference.copyToBits(&expected);
    EXPECT_EQ(frame.width, reference.imageWidth);
    EXPECT_EQ(frame.height, reference.imageHeight);
    EXPECT_EQ(std::memcmp(frame.image->pixels(), expected.pixels(),
                          size_t(expected.rowBytes()) * size_t(reference.imageHeight)),
              0);
    d->releaseFrame(&frame);
  }
}

// VP6 frames of the test writer.
struct Vp6Stream {
  Vp6Writer colour, alpha;
  std::vector<uint8_t> key(int columns, int rows, uint32_t seed) {
    return colour.writeFrame(testvp6::keyPlan(columns, rows, seed));
  }
  std::vector<uint8_t> inter(int columns, int rows, uint32_t seed) {
    return colour.writeFrame(testvp6::interPlan(columns, rows, seed, {1, 2, 3}, 12));
  }
};

Planes referencePlanes(const testvp6::OurPicture& p, int32_t width, int32_t height) {
  Planes out;
  out.width = width;
  out.height = height;
  for (int r = 0; r < height; r++) {
    out.y.insert(out.y.end(), p.y.begin() + r * p.width, p.y.begin() + r * p.width + width);
    if (!p.a.empty()) out.a.insert(out.a.end(), p.a.begin() + r * p.width, p.a.begin() + r * p.width + width);
  }
  for (int r = 0; r < (height + 1) / 2; r++) {
    const int w2 = p.width / 2;
    out.u.insert(out.u.end(), p.u.begin() + r * w2, p.u.begin() + r * w2 + (width + 1) / 2);
    out.v.insert(out.v.end(), p.v.begin() + r * w2, p.v.begin() + r * w2 + (width + 1) / 2);
  }
  return out;
}

TEST_F(EngineDecoderTest, Vp6CropsTheKeyFrameSize) {
  Vp6Stream stream;
  const auto frame = stream.key(20, 15, 1);
  MediaComponent* d = open(4);
  coreplayer::VexilString description;
  d->getDescription(&description);
  EXPECT_STREQ(description.c_str(), "Software,VP6,On2,,");
  const auto ours = run(d, flvVp6Body(frame, true, 0x4A), 0);
  ASSERT_TRUE(ours);
  EXPECT_EQ(ours->width, 316);
  EXPECT_EQ(ours->height, 230);
  EXPECT_TRUE(*ours == referencePlanes(testvp6::decodeOurs({frame})[0], 316, 230));
}

TEST_F(EngineDecoderTest, Vp6ShortPacketsAndInterFramesBeforeTheKey) {
  Vp6Stream stream;
  const auto key = stream.key(2, 2, 3);
  const auto inter = stream.inter(2, 2, 4);
  auto* d = static_cast<Vp6VideoDecoder*>(open(4));
  EXPECT_EQ(run(d, {0x14}, 0), std::nullopt);
  EXPECT_EQ(d->colourHandle(), nullptr);  // refused before any decoding
  EXPECT_EQ(run(d, {0x14, 0}, 0), std::nullopt);
  EXPECT_NE(d->colourHandle(), nullptr);  // an empty frame went to the decoder
  EXPECT_EQ(run(d, flvVp6Body(inter, false), 40), std::nullopt);
  EXPECT_TRUE(run(d, flvVp6Body(key, true), 80));
  EXPECT_EQ(d->picturesOutput(), 1);
  // Codec 5: an alpha offset that leaves fewer than 3 bytes.
  auto* alpha = static_cast<Vp6VideoDecoder*>(open(5));
  std::vector<uint8_t> body{0x15, 0, 0, 0, 4, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(run(alpha, body, 0), std::nullopt);
  EXPECT_EQ(alpha->colourHandle(), nullptr);
}

TEST_F(EngineDecoderTest, Vp6SamplesBeforeTheSeekTimeAdvanceTheReferences) {
  Vp6Stream stream;
  const std::vector<std::vector<uint8_t>> frames = {stream.key(4, 3, 5), stream.inter(4, 3, 6),
                                                    stream.inter(4, 3, 7)};
  const auto expected = testvp6::decodeOurs(frames);
  ASSERT_EQ(expected.size(), 3u);
  MediaComponent* d = open(4);
  d->seek(80);
  EXPECT_EQ(run(d, flvVp6Body(frames[0], true), 0), std::nullopt);
  EXPECT_EQ(run(d, flvVp6Body(frames[1], false), 40), std::nullopt);
  const auto last = run(d, flvVp6Body(frames[2], false), 80);
  ASSERT_TRUE(last);
  EXPECT_TRUE(*last == referencePlanes(expected[2], 64, 48));
}

TEST_F(EngineDecoderTest, Vp6AlphaFileGivesTheCodecsPlanes) {
  Vp6Stream stream;
  std::vector<std::vector<uint8_t>> colour, alpha, bodies;
  for (int i = 0; i < 4; i++) {
    const bool key = i == 0;
    colour.push_back(key ? stream.key(3, 2, 10 + i) : stream.inter(3, 2, 10 + i));
    alpha.push_back(key ? stream.alpha.writeFrame(testvp6::keyPlan(3, 2, 20 + i))
                        : stream.alpha.writeFrame(testvp6::interPlan(3, 2, 20 + i, {1, 2}, 8)));
    bodies.push_back(flvVp6AlphaBody(colour.back(), alpha.back(), key));
  }
  const auto expected = testvp6::decodeOurs(colour, alpha);
  ASSERT_EQ(expected.size(), 4u);
  MediaComponent* d = open(5);
  const auto tags = testflv::flvTags(flvFile(bodies));
  ASSERT_EQ(tags.size(), 4u);
  for (size_t i = 0; i < tags.size(); i++) {
    SCOPED_TRACE(i);
    const auto ours = run(d, tags[i].body, tags[i].timestamp);
    ASSERT_TRUE(ours);
    EXPECT_FALSE(ours->a.empty());
    EXPECT_TRUE(*ours == referencePlanes(expected[i], 48, 32));
  }
}

TEST(VideoDecoderFactories, RowsAreTriedInOrderAndTheFirstThatOpensStays) {
  static std::vector<int> made;
  struct Fake : SoftwareVideoDecoder {
    Fake(int id, bool opens) : SoftwareVideoDecoder(nullptr), id(id), opens(opens) {}
    int32_t decodeSample(MediaSample*, DecodedFrame*) override { return 0; }
    int32_t openCodec() override { return opens; }
    std::span<const int32_t> codecIds() const override { return {}; }
    int id;
    bool opens;
  };
  made.clear();
  const VideoDecoderFactory rows[] = {
      {9,
       [](MediaOwner*, const MediaStreamFormat&) -> MediaComponent* {
         made.push_back(0);
         return new Fake(0, true);
       }},
      {2,
       [](MediaOwner*, const MediaStreamFormat&) -> MediaComponent* {
         made.push_back(1);
         return new Fake(1, false);
       }},
      {2,
       [](MediaOwner*, const MediaStreamFormat&) -> MediaComponent* {
         made.push_back(2);
         return new Fake(2, true);
       }},
      {2,
       [](MediaOwner*, const MediaStreamFormat&) -> MediaComponent* {
         made.push_back(3);
         return new Fake(3, true);
       }},
  };
  testdecode::TestAllocator allocator;
  const OpenedDecoder opened =
      openVideoDecoder(rows, 0, nullptr, testdecode::videoFormat(2, &allocator), nullptr);
  MediaComponent* chosen = opened.decoder;
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(static_cast<Fake*>(chosen)->id, 2);
  EXPECT_EQ(opened.index, 2);
  EXPECT_EQ(made, (std::vector<int>{1, 2}));
  chosen->release();

  // The engine's own rows; a format of another stream kind opens nothing.
  testdecode::TestOwner owner;
  for (int32_t codec : {2, 3, 4, 5, 6}) {
    MediaComponent* d = openVideoDecoder(videoDecoderFactories(), 0, &owner,
                                         testdecode::videoFormat(codec, &allocator), nullptr)
                            .decoder;
    ASSERT_NE(d, nullptr) << codec;
    EXPECT_EQ(static_cast<SoftwareVideoDecoder*>(d)->codecId(), codec);
    // The decoder lists the codecs of its kind, and the caller's capacity bounds the copy.
    int32_t ids[1] = {};
    MediaCapabilities caps;
    caps.video = {ids, 1, 0};
    ASSERT_EQ(d->getCapabilities(nullptr, &caps), 1);
    EXPECT_EQ(caps.video.count, codec == 2 ? 1 : 2) << codec;
    EXPECT_EQ(ids[0], codec == 5 ? 4 : codec == 6 ? 3 : codec) << codec;
    EXPECT_EQ(caps.audio.count, 0);
    EXPECT_EQ(caps.descriptor[0], 2);
    EXPECT_EQ(caps.descriptor[1], 2);
    d->release();
  }
  // Without a provider no AVC decoder exists; a format with audio or played by the platform opens nothing.
  EXPECT_EQ(
      openVideoDecoder(videoDecoderFactories(), 0, &owner, testdecode::videoFormat(7, &allocator), nullptr)
          .decoder,
      nullptr);
  MediaStreamFormat audio = testdecode::videoFormat(2, &allocator);
  audio.audioCodec = kAudioMp3;
  EXPECT_EQ(openVideoDecoder(videoDecoderFactories(), 0, &owner, audio, nullptr).index, -1);
  MediaStreamFormat platform = testdecode::videoFormat(2, &allocator);
  platform.deliveryMode = MediaStreamFormat::kPlatformPlayer;
  EXPECT_EQ(openVideoDecoder(videoDecoderFactories(), 0, &owner, platform, nullptr).index, -1);
}

TEST(ScreenVideoDecoder, BuiltOverUninitialisedMemoryItHasNoGridAndFreesNothing) {
  // The engine's rows, in order; rows 4 and 5 make the screen-video decoder for codecs 3 and 6.
  const std::span<const VideoDecoderFactory> rows = videoDecoderFactories();
  std::vector<int32_t> codecs;
  for (const VideoDecoderFactory& row : rows) codecs.push_back(row.codecId);
  EXPECT_EQ(codecs, (std::vector<int32_t>{7, 4, 5, 2, 3, 6}));
  for (size_t i : {size_t{4}, size_t{5}}) {
    MediaComponent* d = rows[i].create(nullptr, MediaStreamFormat{});
    EXPECT_NE(dynamic_cast<ScreenVideoDecoder*>(d), nullptr) << i;
    d->release();
  }

  // Over memory full of garbage, as the system allocator hands it out.
  alignas(ScreenVideoDecoder) unsigned char memory[sizeof(ScreenVideoDecoder)];
  std::memset(memory, 0xA5, sizeof memory);
  auto* d = new (memory) ScreenVideoDecoder(nullptr);
  coreplayer::ScreenVideoCodec& table = d->blockTable();
  EXPECT_EQ(table.blockWidth, 64);
  EXPECT_EQ(table.blockHeight, 64);
  EXPECT_EQ(table.blocks, nullptr);
  EXPECT_EQ(table.columns, 0);
  EXPECT_EQ(table.rows, 0);
  EXPECT_EQ(table.imageWidth, 0);
  EXPECT_EQ(table.scratch, nullptr);
  EXPECT_EQ(table.colourTable, nullptr);
  EXPECT_EQ(table.palette, nullptr);
  EXPECT_FALSE(d->outputPending());
  // zlib's decompression in place of the table's own: an empty source succeeds and writes nothing.
  uint8_t out[8];
  std::memset(out, 0x5A, sizeof out);
  uint32_t length = sizeof out;
  EXPECT_TRUE(table.decompress(out, &length, nullptr, 0));
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(std::count(out, out + 8, 0x5A), 8);
  // Destroyed at once: nothing of the grid to free (the sanitizers would see a stray free).
  d->~ScreenVideoDecoder();
}

TEST(YuvImage, CopyKeepsStorageWhileTheLayoutStaysAndColourSpaceKeepsItsTable) {
  uint8_t y[8 * 4], u[4 * 2], v[4 * 2], a[16 * 4];
  for (size_t i = 0; i < sizeof y; i++) y[i] = uint8_t(i);
  std::memset(u, 7, sizeof u);
  std::memset(v, 9, sizeof v);
  std::memset(a, 200, sizeof a);
  YuvPlanes planes{y, u, v, nullptr};
  VideoCodecHandle handle;
  handle.width = 8;
  handle.height = 4;
  handle.planes = &planes;
  handle.lumaStride = 8;
  handle.chromaStride = 4;
  YuvImage image;
  image.copyFromHandle(&handle, 0, 0);
  const uint8_t* storage = image.storage();
  ASSERT_NE(storage, nullptr);
  EXPECT_EQ(image.planeCount(), 1);
  y[0] = 99;
  image.copyFromHandle(&handle, 0, 0);
  EXPECT_EQ(image.storage(), storage);
  EXPECT_EQ(image.planes().y[0], 99);
  // An alpha plane of another stride: a new layout with the alpha after the chroma planes.
  planes.a = a;
  handle.alphaStride = 16;
  image.copyFromHandle(&handle, 0, 0);
  EXPECT_EQ(image.alphaStride(), 16);
  EXPECT_EQ(image.planeCount(), 2);
  EXPECT_EQ(image.planes().a, image.planes().v + 4 * 2);
  EXPECT_EQ(image.planes().a[63], 200);
  EXPECT_EQ(image.planes().u, image.planes().y + 8 * 4);

  const YuvToRgbTable* table = image.conversionTable();
  ASSERT_NE(table, nullptr);
  image.setColourSpace(-1, false);
  EXPECT_EQ(image.conversionTable(), table);
  image.setColourSpace(1, true);
  EXPECT_EQ(image.conversionTable()->matrix, 1);
  EXPECT_TRUE(image.conversionTable()->fullRange);
}

}  // namespace
}  // namespace VexilVideo
