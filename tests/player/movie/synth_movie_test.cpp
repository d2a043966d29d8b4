// Synthesised movies: the writer's records, the image movies of a Loader and of a legacy load (read back by
// the stream reader), the size cap and twip overflow, the event-sound movie and the streaming converter in
// any chunking.
#include <gtest/gtest.h>

#include "player/movie/stream/synth_movie.h"
#include "player/movie/swf/swf_bit_parser.h"
#include "tests/player/movie/media_fixtures.h"
#include "tests/support/movie_test_env.h"

namespace coreplayer {
namespace {

using media::Bytes;
using media::tagsOf;

std::vector<int> codes(const Bytes& movie) {
  std::vector<int> out;
  for (const media::TagRef& t : tagsOf(movie)) out.push_back(t.code);
  return out;
}

SRECT readRect(const Bytes& bytes, size_t at) {
  SwfBitParser p;
  p.attach(bytes.data(), static_cast<int32_t>(at), static_cast<int32_t>(bytes.size()));
  SRECT r;
  p.readRect(&r);
  return r;
}

TEST(SwfWriter, RecordsAndTagForms) {
  SwfWriter w;
  ASSERT_TRUE(w.writeRect(0, 20, 0, 20));
  EXPECT_EQ(w.bytes()[0] >> 3, 15);  // small values still get 15-bit fields
  EXPECT_EQ(w.length(), 9);          // 5 + 60 bits
  EXPECT_FALSE(SwfWriter().writeRect(0, 1 << 30, 0, 20));

  SwfWriter t;
  t.beginTag(1, false);
  t.endTag();
  t.beginTag(21, true);
  t.writeU16(7);
  t.endTag();
  EXPECT_EQ(t.bytes(), (Bytes{0x40, 0x00, 0x7F, 0x05, 2, 0, 0, 0, 7, 0}));
  // A short header says up to 62 bytes; 63 (the long form's marker) and more take the long form.
  for (int body : {62, 63, 300}) {
    SwfWriter s;
    s.beginTag(2, false);
    for (int i = 0; i < body; i++) s.writeByte(uint8_t(i));
    s.endTag();
    const Bytes& b = s.bytes();
    uint32_t code = uint32_t(b[0] | b[1] << 8);
    EXPECT_EQ(code >> 6, 2u) << body;
    if (body < 63) {
      EXPECT_EQ(code & 0x3F, uint32_t(body));
      EXPECT_EQ(b.size(), size_t(body) + 2);
    } else {
      EXPECT_EQ(code & 0x3F, 0x3Fu);
      EXPECT_EQ(uint32_t(b[2] | b[3] << 8 | b[4] << 16 | b[5] << 24), uint32_t(body)) << body;
      EXPECT_EQ(b[6 + 62], 62) << "the body follows the long header whole";
    }
  }

  // A delta beyond 0x7FFF is split into edges of at most 0x7FFF: 0x7FFF, then 1.
  SwfWriter e;
  e.writeStraightEdge(0x8000, false);
  e.flushBits();
  // Edge 1: 1 1 1110 0 0 and 16 bits; edge 2: 1 1 0000 0 0 and 2 bits (01): 34 bits in all.
  EXPECT_EQ(e.length(), 5);
  EXPECT_EQ(e.bytes()[0], 0xF8);
}

TEST(SynthMovie, ImageMovieThroughLoader) {
  Bytes png = media::png(30, 10);
  SynthOptions options;
  options.movieVersion = 10;
  options.contentVersion = 10;
  options.hasLoader = true;
  options.deblocking = 0.5;
  Bytes movie = buildImageMovie(png.data(), static_cast<int64_t>(png.size()), kSynthPng, options);
  ASSERT_FALSE(movie.empty());
  EXPECT_EQ(movie[3], 10);
  EXPECT_EQ(media::le32(movie, 4), movie.size());
  SRECT frame = readRect(movie, 8);
  EXPECT_EQ(frame.xmax, 600);
  EXPECT_EQ(frame.ymax, 200);
  EXPECT_EQ(codes(movie), (std::vector<int>{69, 90, 85, 1}));
  auto tags = tagsOf(movie);
  EXPECT_EQ(media::le32(movie, tags[0].body), 8u);
  EXPECT_EQ(movie[tags[1].body], 1);  // character id
  EXPECT_EQ(media::le32(movie, tags[1].body + 2), png.size() + 2);
  EXPECT_EQ(movie[tags[1].body + 6] | movie[tags[1].body + 7] << 8, 128);
  EXPECT_EQ(Bytes(movie.begin() + tags[1].body + 8, movie.begin() + tags[1].body + tags[1].length), png);

  // The stream reader accepts it and sees its one frame.
  tarro::testing::RecordingHost host;
  tarro::testing::MovieTestEnv env;
  ScriptPlayer* m = env.movie(&host);
  tarro::testing::pushInChunks(m, movie, {7});
  EXPECT_EQ(m->streamState, kStreamHealthy);
  EXPECT_EQ(m->fileAttributes, 8u);
  EXPECT_EQ(m->frameCount, 1);
  EXPECT_EQ(m->lastLoadedFrame, kAllFramesLoaded);
  env.destroy(m);
}

TEST(SynthMovie, LegacyImageMovie) {
  Bytes png = media::png(100, 60);
  SynthOptions options;
  options.movieVersion = 5;
  options.contentVersion = 5;
  Bytes movie = buildImageMovie(png.data(), static_cast<int64_t>(png.size()), kSynthPng, options);
  ASSERT_FALSE(movie.empty());
  EXPECT_EQ(movie[3], 6);
  EXPECT_EQ(codes(movie), (std::vector<int>{21, 2, 26, 1}));
  auto tags = tagsOf(movie);
  // The shape: id 2, bounds, two clipped bitmap fills of the legacy kind (below version 8).
  size_t shape = tags[1].body;
  EXPECT_EQ(movie[shape], 2);
  SRECT bounds = readRect(movie, shape + 2);
  EXPECT_EQ(bounds.xmax, 2000);
  EXPECT_EQ(bounds.ymax, 1200);
  size_t fills = shape + 2 + 9;
  EXPECT_EQ(movie[fills], 2);
  EXPECT_EQ(movie[fills + 1], 0x41);
  EXPECT_EQ(movie[fills + 2] | movie[fills + 3] << 8, 0xFFFF);
  EXPECT_EQ(movie[fills + 11], 0x41);
  EXPECT_EQ(movie[fills + 12] | movie[fills + 13] << 8, 1);

  // The placement centres the shape: translation -(width / 2), -(height / 2) in twips.
  SwfBitParser p;
  p.attach(movie.data(), static_cast<int32_t>(tags[2].body), static_cast<int32_t>(movie.size()));
  EXPECT_EQ(p.readByte(), 2);
  EXPECT_EQ(p.readU16(), 1);
  EXPECT_EQ(p.readU16(), 2);
  MATRIX mat;
  p.readMatrix(&mat);
  EXPECT_EQ(mat.tx, -1000);
  EXPECT_EQ(mat.ty, -600);

  // Read back by the reader; a JPEG gets the FF D9 FF D8 prefix and the version-8 fill kind.
  Bytes jpeg = media::jpeg(8, 8);
  options.movieVersion = 8;
  options.contentVersion = 8;
  Bytes jmovie = buildImageMovie(jpeg.data(), static_cast<int64_t>(jpeg.size()), kSynthJpeg, options);
  auto jtags = tagsOf(jmovie);
  ASSERT_EQ(jtags.size(), 4u);
  EXPECT_EQ(Bytes(jmovie.begin() + jtags[0].body + 2, jmovie.begin() + jtags[0].body + 6),
            (Bytes{0xFF, 0xD9, 0xFF, 0xD8}));
  EXPECT_EQ(jmovie[jtags[1].body + 2 + 9 + 1], 0x43);
  tarro::testing::RecordingHost host;
  tarro::testing::MovieTestEnv env;
  ScriptPlayer* m = env.movie(&host);
  tarro::testing::pushInChunks(m, movie, {SIZE_MAX});
  EXPECT_EQ(m->streamState, kStreamHealthy);
  EXPECT_EQ(m->frameCount, 1);
  env.destroy(m);
}

TEST(SynthMovie, SizeCapAndRefusals) {
  Bytes big = media::jpeg(10000, 10000);
  struct Case {
    uint32_t contentVersion;
    int32_t side;
  };
  for (Case c : {Case{9, 2880}, Case{10, 8191}}) {
    SynthOptions options;
    options.movieVersion = c.contentVersion;
    options.contentVersion = c.contentVersion;
    Bytes movie = buildImageMovie(big.data(), static_cast<int64_t>(big.size()), kSynthJpeg, options);
    ASSERT_FALSE(movie.empty());
    SRECT frame = readRect(movie, 8);
    EXPECT_EQ(frame.xmax, c.side * 20) << c.contentVersion;
    EXPECT_EQ(frame.ymax, c.side * 20) << c.contentVersion;
  }
  SynthOptions modern;
  modern.movieVersion = modern.contentVersion = 13;
  Bytes wide = media::png(60000000, 1);  // allowed as a bitmap, but 1.2e9 twips do not fit a rectangle
  EXPECT_TRUE(buildImageMovie(wide.data(), static_cast<int64_t>(wide.size()), kSynthPng, modern).empty());
  Bytes fine = media::png(1000, 1);
  EXPECT_FALSE(buildImageMovie(fine.data(), static_cast<int64_t>(fine.size()), kSynthPng, modern).empty());

  // Unreadable headers make no movie.
  Bytes shortPng = media::png(4, 4);
  shortPng.resize(20);
  const Bytes bad[] = {{0xFF, 0xD8, 0xFF, 0xDA, 0, 2},
                       {0xFF, 0xD8, 0xFF, 0xC0, 0, 0x0B, 8, 0, 0, 0, 8},
                       shortPng,
                       media::png(0, 4)};
  EXPECT_TRUE(buildImageMovie(bad[0].data(), 6, kSynthJpeg, modern).empty());
  EXPECT_TRUE(buildImageMovie(bad[1].data(), 11, kSynthJpeg, modern).empty());
  EXPECT_TRUE(buildImageMovie(bad[2].data(), 20, kSynthPng, modern).empty());
  EXPECT_TRUE(buildImageMovie(bad[3].data(), static_cast<int64_t>(bad[3].size()), kSynthPng, modern).empty());
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 3, 0, 2, 0, 0, 0, 0};
  Bytes gmovie = buildImageMovie(gif.data(), static_cast<int64_t>(gif.size()), kSynthGif, modern);
  ASSERT_FALSE(gmovie.empty());
  EXPECT_EQ(readRect(gmovie, 8).xmax, 60);
}

TEST(SynthMovie, EventSoundMovie) {
  Bytes data = {0x00, 0x01};  // leading bytes before the first pair of frames are not sound
  Bytes frames = media::mp3Frames(3);
  data.insert(data.end(), frames.begin(), frames.end());
  SynthOptions options;
  options.movieVersion = 9;
  options.hasLoader = true;
  Bytes movie = buildEventSoundMovie(data.data(), static_cast<int64_t>(data.size()), options);
  EXPECT_EQ(movie[3], 9);
  auto tags = tagsOf(movie);
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].code, 1022);
  size_t b = tags[0].body;
  EXPECT_EQ(movie[b] | movie[b + 1] << 8, 1);
  EXPECT_EQ(movie[b + 2], 0x2F);
  EXPECT_EQ(media::le32(movie, b + 3), 3u * 1152);
  EXPECT_EQ(Bytes(movie.begin() + b + 9, movie.end()), frames);
}

TEST(SynthMovie, StreamingMp3AnyChunking) {
  Bytes stream = media::mp3Frames(6);
  StreamingMp3Converter whole;
  Bytes once = whole.convert(stream.data(), static_cast<int64_t>(stream.size()), 9, 5.0);
  StreamingMp3Converter bytewise;
  Bytes pieces;
  for (uint8_t byte : stream) {
    Bytes out = bytewise.convert(&byte, 1, 9, 5.0);
    pieces.insert(pieces.end(), out.begin(), out.end());
  }
  EXPECT_EQ(pieces, once);
  EXPECT_EQ(whole.frameCount(), 6);
  EXPECT_EQ(bytewise.frameCount(), 6);
  EXPECT_EQ(whole.startTime(), 5.0);
  // Header, then per frame a ShowFrame and a block; the first frame is preceded by a block of silence.
  Bytes padded = once;
  std::vector<int> tagCodes = codes(padded);
  std::vector<int> expected = {18, 1, 19, 19};
  for (int i = 1; i < 6; i++) expected.insert(expected.end(), {1, 19});
  EXPECT_EQ(tagCodes, expected);
  EXPECT_EQ(once[3], 6);
  EXPECT_EQ(once[18], 38);  // 44100 / 1152 frames per second, whole
  auto tags = tagsOf(once);
  EXPECT_EQ(once[tags[0].body + 2] | once[tags[0].body + 3] << 8, 1152);
  EXPECT_EQ(tags[2].length, 4u + 417);
  EXPECT_EQ(once[tags[2].body + 4], 0);  // silence

  // Damage is skipped byte by byte; the frames after it survive.
  Bytes damaged = media::mp3Frames(2);
  damaged.insert(damaged.begin(), {0xFF, 0x00, 0x42, 0xFF, 0xFB});
  StreamingMp3Converter c;
  c.convert(damaged.data(), static_cast<int64_t>(damaged.size()), 8, 0);
  EXPECT_EQ(c.frameCount(), 2);
}

TEST(ByteRing, HoldsAtMostCapacityLessOne) {
  ByteRing ring(8);
  uint8_t in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_FALSE(ring.write(in, 8));
  EXPECT_TRUE(ring.write(in, 7));
  uint8_t out[8] = {};
  EXPECT_TRUE(ring.read(out, 5));
  EXPECT_TRUE(ring.write(in, 5));  // wraps
  EXPECT_EQ(ring.held(), 7);
  EXPECT_TRUE(ring.peek(2, out, 3));
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[2], 3);
  EXPECT_FALSE(ring.peek(5, out, 3));
}

}  // namespace
}  // namespace coreplayer
