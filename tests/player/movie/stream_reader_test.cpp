// The movie stream reader: header gathering and checks, plain, zlib and LZMA bodies in any chunking, buffer
// growth and its cap, late bytes, the frame header, the frames-loaded count, the text sniff, and what reaches
// the log and telemetry.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "player/movie/stream/utf8_sniff.h"
#include "tests/support/movie_builder.h"
#include "tests/support/movie_test_env.h"

namespace coreplayer {
namespace {

using tarro::testing::Bytes;
using tarro::testing::MovieBuilder;
using tarro::testing::pushInChunks;
using tarro::testing::RecordingHost;

class StreamReaderTest : public ::testing::Test {
 protected:
  ScriptPlayer* load(const Bytes& bytes, std::vector<size_t> chunks = {SIZE_MAX}) {
    ScriptPlayer* m = env.movie(&host);
    pushInChunks(m, bytes, chunks);
    return m;
  }
  Bytes loaded(ScriptPlayer* m) { return Bytes(m->bufferData(), m->bufferData() + m->bytesLoaded); }

  RecordingHost host;  // outlives the movies of env
  tarro::testing::MovieTestEnv env;
};

MovieBuilder threeFrames() {
  MovieBuilder b;
  b.frameCount(3).fileAttributes(0x08);
  for (int i = 0; i < 3; i++) b.tag(2, Bytes(40 + i * 300, uint8_t(i))).showFrame();
  return b.end();
}

TEST_F(StreamReaderTest, HeaderRules) {
  struct Case {
    const char* name;
    Bytes header;
    int16_t state;
  };
  const Case cases[] = {
      {"lower-case signature", {'f', 'w', 's', 10, 8, 0, 0, 0}, kStreamBadHeader},
      {"unknown signature", {'X', 'W', 'S', 10, 8, 0, 0, 0}, kStreamBadHeader},
      {"version 0", {'F', 'W', 'S', 0, 8, 0, 0, 0}, kStreamBadHeader},
      {"length 7", {'F', 'W', 'S', 10, 7, 0, 0, 0}, kStreamBadHeader},
      {"negative length", {'F', 'W', 'S', 10, 0, 0, 0, 0x80}, kStreamBadHeader},
      {"length 8", {'F', 'W', 'S', 10, 8, 0, 0, 0}, kStreamHealthy},
  };
  for (const Case& c : cases) {
    ScriptPlayer* m = load(c.header);
    EXPECT_EQ(m->streamState, c.state) << c.name;
  }
}

TEST_F(StreamReaderTest, HeaderSplitThreeAndFiveLeavesTheBodyForTheNextCall) {
  Bytes movie = threeFrames().plain();
  ScriptPlayer* m = env.movie(&host);
  m->pushStreamData(movie.data(), 3, nullptr, true);
  EXPECT_LT(m->totalLength, 0);
  m->pushStreamData(movie.data() + 3, 5, nullptr, true);
  EXPECT_EQ(m->totalLength, static_cast<int32_t>(movie.size()));
  EXPECT_EQ(m->bytesLoaded, 8);
  EXPECT_EQ(m->swfVersion, 13u);
  m->pushStreamData(movie.data() + 8, static_cast<int32_t>(movie.size() - 8), nullptr, true);
  EXPECT_EQ(loaded(m), movie);
}

TEST_F(StreamReaderTest, PlainOverrunIsTruncatedToTheTotalLength) {
  Bytes movie = threeFrames().plain();
  Bytes longer = movie;
  longer.resize(movie.size() + 100, 0xEE);
  ScriptPlayer* m = load(longer, {7, 300});
  EXPECT_EQ(m->streamState, kStreamHealthy);
  EXPECT_EQ(loaded(m), movie);
  EXPECT_EQ(m->lastLoadedFrame, kAllFramesLoaded);
}

TEST_F(StreamReaderTest, FrameHeaderAndLoadedFrames) {
  MovieBuilder b;
  b.frameRect(0, 4000, 0, 3000).frameRate(0).frameCount(2).tag(9, Bytes(30, 1)).showFrame();
  b.tag(2, Bytes(100, 7)).showFrame().end();
  Bytes movie = b.plain();
  ScriptPlayer* m = env.movie(&host);
  size_t firstFrameEnd = movie.size() - 2 - 106 - 2;  // up to and including the first ShowFrame
  m->pushStreamData(movie.data(), static_cast<int32_t>(firstFrameEnd - 1), nullptr, true);
  EXPECT_TRUE(m->frameHeaderRead);
  EXPECT_EQ(m->lastLoadedFrame, -1);
  m->pushStreamData(movie.data() + firstFrameEnd - 1, 1, nullptr, true);
  EXPECT_EQ(m->lastLoadedFrame, 0);
  EXPECT_EQ(host.count("event"), 1);
  m->pushStreamData(movie.data() + firstFrameEnd, static_cast<int32_t>(movie.size() - firstFrameEnd), nullptr,
                    true);
  EXPECT_EQ(m->lastLoadedFrame, kAllFramesLoaded);
  EXPECT_EQ(m->frameCount, 2);
  EXPECT_EQ(m->frameRate, 0.0);
  EXPECT_EQ(m->frameInterval, 1.0);
  int32_t w = 0, h = 0;
  ASSERT_TRUE(m->getFrameSizeInPixels(&w, &h));
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 150);
  EXPECT_EQ(host.contentSize, std::make_pair(200, 150));
}

// The same movie in each body form, whole, byte by byte and in random chunks: the same bytes and counts.
TEST_F(StreamReaderTest, ChunkingInvariance) {
  MovieBuilder b = threeFrames();
  Bytes plain = b.plain();
  Bytes expected = plain;
  std::mt19937 random(7);
  std::vector<size_t> randomChunks;
  for (int i = 0; i < 64; i++) randomChunks.push_back(1 + random() % 97);
  for (const Bytes& file : {b.plain(), b.zlib(), b.lzma()}) {
    for (const std::vector<size_t>& chunks : {std::vector<size_t>{SIZE_MAX}, {1}, randomChunks}) {
      RecordingHost h;
      ScriptPlayer* m = env.movie(&h);
      pushInChunks(m, file, chunks);
      SCOPED_TRACE(testing::Message() << char(file[0]) << " in chunks of " << chunks[0]);
      EXPECT_EQ(m->streamState, kStreamHealthy);
      EXPECT_EQ(Bytes(m->bufferData(), m->bufferData() + m->bytesLoaded), expected);
      EXPECT_EQ(m->frameCount, 3);
      EXPECT_EQ(m->lastLoadedFrame, kAllFramesLoaded);
      EXPECT_EQ(m->fileAttributes, 0x08u);
      EXPECT_EQ(h.aborts, 0);
      env.destroy(m);
    }
  }
}

TEST_F(StreamReaderTest, BufferGrowsWithTheDataNotWithTheClaim) {
  Bytes movie = threeFrames().plain();
  uint32_t claim = 300u << 20;
  std::memcpy(movie.data() + 4, &claim, 4);
  ScriptPlayer* m = load(movie);
  EXPECT_EQ(m->streamState, kStreamHealthy);
  EXPECT_LE(m->buffer()->capacity, int32_t{64} << 10);
  EXPECT_EQ(m->bytesLoaded, static_cast<int32_t>(movie.size()));
  EXPECT_NE(m->lastLoadedFrame, kAllFramesLoaded);
}

TEST_F(StreamReaderTest, ClaimsAboveTheCapAreRefused) {
  host.movieLimits.maxMovieBytes = 1 << 20;
  Bytes movie = threeFrames().zlib();
  uint32_t claim = (1u << 20) + 1;
  std::memcpy(movie.data() + 4, &claim, 4);
  EXPECT_EQ(load(movie)->streamState, kStreamOutOfMemory);
}

TEST_F(StreamReaderTest, CompressedBodyGrowsGeometrically) {
  host.movieLimits.initialCapacity = 1024;
  MovieBuilder b;
  b.tag(87, Bytes(200000, 0x41), true).showFrame().end();
  for (const Bytes& file : {b.zlib(), b.lzma()}) {
    RecordingHost h;
    h.movieLimits.initialCapacity = 1024;
    ScriptPlayer* m = env.movie(&h);
    pushInChunks(m, file, {333});
    EXPECT_EQ(m->streamState, kStreamHealthy);
    EXPECT_EQ(m->bytesLoaded, static_cast<int32_t>(b.totalLength()));
    EXPECT_EQ(m->buffer()->capacity, static_cast<int32_t>(b.totalLength()));
    EXPECT_EQ(m->bufferData()[0], 'F');
    env.destroy(m);
  }
}

TEST_F(StreamReaderTest, LzmaRules) {
  MovieBuilder b = threeFrames();
  b.version(12);
  EXPECT_EQ(load(b.lzma())->streamState, kStreamDecompressFailed) << "LZMA below version 13";

  // The compressed-length word and the properties split over three chunks are gathered.
  b.version(13);
  Bytes file = b.lzma();
  ScriptPlayer* m = env.movie(&host);
  m->pushStreamData(file.data(), 10, nullptr, true);
  m->pushStreamData(file.data() + 10, 4, nullptr, true);
  EXPECT_EQ(m->streamState, kStreamHealthy);
  m->pushStreamData(file.data() + 14, static_cast<int32_t>(file.size() - 14), nullptr, true);
  EXPECT_EQ(m->streamState, kStreamHealthy);
  EXPECT_EQ(Bytes(m->bufferData(), m->bufferData() + m->bytesLoaded), b.plain());

  // A 4 GB dictionary in the properties allocates nothing: the movie buffer is the dictionary.
  Bytes hugeWindow = file;
  for (int i = 13; i < 17; i++) hugeWindow[i] = 0xFF;
  ScriptPlayer* windowed = load(hugeWindow);
  EXPECT_EQ(windowed->streamState, kStreamHealthy);
  EXPECT_EQ(Bytes(windowed->bufferData(), windowed->bufferData() + windowed->bytesLoaded), b.plain());

  Bytes corrupt = file;
  for (size_t i = 20; i < corrupt.size(); i++) corrupt[i] ^= 0x5A;
  EXPECT_EQ(load(corrupt)->streamState, kStreamDecompressFailed);
}

TEST_F(StreamReaderTest, BytesAfterACompleteMovieAreIgnored) {
  MovieBuilder b = threeFrames();
  for (Bytes file : {b.plain(), b.zlib(), b.lzma()}) {
    RecordingHost h;
    ScriptPlayer* m = env.movie(&h);
    pushInChunks(m, file, {SIZE_MAX});
    Bytes junk(500, 0xA5);
    m->pushStreamData(junk.data(), static_cast<int32_t>(junk.size()), nullptr, true);
    m->pushStreamData(file.data(), static_cast<int32_t>(file.size()), nullptr, true);
    EXPECT_EQ(m->streamState, kStreamHealthy) << char(file[0]);
    EXPECT_EQ(m->lastLoadedFrame, kAllFramesLoaded);
    EXPECT_EQ(Bytes(m->bufferData(), m->bufferData() + m->bytesLoaded), b.plain());
    env.destroy(m);
  }
}

TEST_F(StreamReaderTest, CorruptZlibBodyFails) {
  Bytes file = threeFrames().zlib();
  file[12] ^= 0xFF;
  file[13] ^= 0xFF;
  EXPECT_EQ(load(file)->streamState, kStreamDecompressFailed);
}

TEST_F(StreamReaderTest, FirstTagWaitsOnlyForAnIncompleteFileAttributes) {
  for (int code : {69, 2}) {
    MovieBuilder b;
    b.tag(code, Bytes(30, 1)).showFrame().end();
    Bytes file = b.plain();
    RecordingHost h;
    ScriptPlayer* m = env.movie(&h);
    m->pushStreamData(file.data(), 40, nullptr, true);
    EXPECT_EQ(m->headerProcessed, code != 69) << code;
    m->pushStreamData(file.data() + 40, static_cast<int32_t>(file.size() - 40), nullptr, true);
    EXPECT_TRUE(m->headerProcessed);
    env.destroy(m);
  }
}

// A text file served as a zlib movie: refused once 4096 compressed bytes read as UTF-8, unless the response
// said it is a movie.
TEST_F(StreamReaderTest, TextSniff) {
  // Header, zlib header and a stored block header that all read as UTF-8, then ASCII text.
  Bytes text = {'C', 'W', 'S', 'A', 'x', 'x', 'x', 0x01, 0x78, 0x01, 0x00, 0x41, 0xC3, 0xBE, 0x3C};
  text.resize(6000, 'a');
  ScriptPlayer* m = load(text);
  EXPECT_EQ(host.aborts, 1);
  EXPECT_NE(m, nullptr);

  RecordingHost served;
  ScriptPlayer* movie = env.movie(&served);
  movie->contentType = "Application/X-Drumlin-Vexil";
  pushInChunks(movie, text, {1000});
  EXPECT_EQ(served.aborts, 0);
  env.destroy(movie);

  // Real compressed data is not UTF-8: the sniff disarms itself.
  RecordingHost real;
  ScriptPlayer* zlibMovie = env.movie(&real);
  pushInChunks(zlibMovie, threeFrames().zlib(), {5});
  EXPECT_EQ(real.aborts, 0);
  EXPECT_FALSE(zlibMovie->sniffArmed);
  env.destroy(zlibMovie);
}

TEST(Utf8Sniff, ValidatesAcrossChunks) {
  struct Case {
    Bytes bytes;
    int expected;
  };
  const Case cases[] = {
      {{'a', 'b'}, 1},
      {{0xC3, 0xA9}, 1},
      {{0xE2, 0x82, 0xAC}, 1},
      {{0xFC, 0x80, 0x80, 0x80, 0x80, 0x80}, 1},
      {{0xC3, 'a'}, 0},
      {{0x80}, 0},
      {{0xFE}, 0},
  };
  for (const Case& c : cases) {
    int32_t pending = 0;
    EXPECT_EQ(validateUtf8Chunk(c.bytes.data(), static_cast<int64_t>(c.bytes.size()), &pending), c.expected);
  }
  int32_t pending = 0;
  const uint8_t euro[] = {0xE2, 0x82, 0xAC};
  EXPECT_EQ(validateUtf8Chunk(euro, 1, &pending), 1);
  EXPECT_EQ(pending, 2);
  EXPECT_EQ(validateUtf8Chunk(euro + 1, 2, &pending), 1);
  EXPECT_EQ(pending, 0);
  EXPECT_EQ(validateUtf8Chunk(euro, 0, &pending), 1);
}

TEST_F(StreamReaderTest, RootUrlIsLoggedWithoutQueryAndFragment) {
  host.logOn = true;
  ScriptPlayer* m = env.movie(&host);
  m->url = "app:/game.swf?token=secret&level=3#frag";
  pushInChunks(m, threeFrames().plain(), {SIZE_MAX});
  ASSERT_EQ(host.logLines.size(), 2u);
  EXPECT_EQ(host.logLines[0], "message 66: app:/game.swf");
  EXPECT_EQ(host.logLines[1].rfind("SWFUrl=app:/game.swf, SWFVersion=13, SWFStartTime=0", 0), 0u);
  EXPECT_EQ(host.logLines[1].find("secret"), std::string::npos);
  ASSERT_EQ(host.queries.size(), 1u);
  EXPECT_EQ(host.queries[0], "token=secret&level=3");
  EXPECT_EQ(urlQuery("a#b?c=1"), "");
  EXPECT_EQ(urlForLog("a#b?c=1"), "a");
  // User information never reaches a log; an "@" in the path is no user information.
  EXPECT_EQ(urlForLog("http://user:secret@127.0.0.1:8080/clip.flv?k=1"), "http://127.0.0.1:8080/clip.flv");
  EXPECT_EQ(urlForLog("rtmp://127.0.0.1/vod/a@b.flv"), "rtmp://127.0.0.1/vod/a@b.flv");
}

TEST_F(StreamReaderTest, StartupVariablesReachTelemetryWithoutTheirValues) {
  host.startupVariables = "session=abc123&user=bob";
  pushInChunks(env.movie(&host), threeFrames().plain(), {SIZE_MAX});
  ASSERT_EQ(host.recorder.texts.size(), 1u);
  EXPECT_EQ(host.recorder.texts[0].first, ".swf.vexilvars");
  EXPECT_EQ(host.recorder.texts[0].second, "session&user");
  ASSERT_EQ(host.queries.size(), 1u);
  EXPECT_EQ(host.queries[0], "session=abc123&user=bob");
  EXPECT_TRUE(host.startupVariables.empty());
}

TEST_F(StreamReaderTest, CorruptTagHeaderWhileCountingAbortsThePlayer) {
  MovieBuilder b;
  b.tag(9, Bytes(30, 1)).showFrame().raw({0x3F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}).end();
  Bytes file = b.plain();
  ScriptPlayer* m = env.movie(&host);
  m->pushStreamData(file.data(), static_cast<int32_t>(file.size() - 1), nullptr, true);
  EXPECT_EQ(host.aborts, 1);
  EXPECT_EQ(m->lastLoadedFrame, 0);
}

TEST_F(StreamReaderTest, DataModeAccumulates) {
  ScriptPlayer* m = env.movie(&host);
  m->dataTarget = true;
  Bytes text(70000, 'v');
  pushInChunks(m, text, {1000});
  EXPECT_EQ(m->streamState, kStreamHealthy);
  EXPECT_EQ(m->bytesLoaded, 70000);
  EXPECT_EQ(Bytes(m->bufferData(), m->bufferData() + m->bytesLoaded), text);
  EXPECT_LT(m->buffer()->capacity, 3 * 70000);
}

}  // namespace
}  // namespace coreplayer
