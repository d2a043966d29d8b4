// The parser of appended FLV bytes on a stream in data generation mode: pieces of any size give the tags
// of the whole file, the file header's data offset, the seek points, the rebase after a reset, the end of
// sequence and data that is no FLV file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "media/video/stream/append_bytes_demuxer.h"
#include "tests/media/codecs/video_fixtures.h"
#include "tests/media/video/stream/stream_fixture.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/flv_tags.h"

namespace tarro::testing {
namespace {

using coreplayer::PlaybackBuffer;

// What a buffered tag holds.
struct Tag {
  uint8_t type;
  uint32_t time;
  std::vector<uint8_t> body;
  bool operator==(const Tag&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Tag& t) {
  return out << int(t.type) << "@" << t.time << "+" << t.body.size();
}

// The file's bytes: its header (flags, DataOffset with `extra` more header bytes, the first previous-tag
// size) and the tags.
std::vector<uint8_t> flvFile(const std::vector<Tag>& tags, uint8_t flags = 5, uint32_t extra = 0) {
  std::vector<testflv::FlvTag> file;
  for (const Tag& t : tags) file.push_back({t.type, t.time, t.body});
  return testflv::flvFileBytes(file, flags, extra);
}

// Tags without the file: what follows a resetSeek.
std::vector<uint8_t> tagBytes(const std::vector<Tag>& tags) {
  std::vector<uint8_t> f = flvFile(tags);
  return std::vector<uint8_t>(f.begin() + 13, f.end());
}

const Tag kKey{9, 0, {0x12, 1, 2, 3}};

class AppendBytes : public StreamTest {
 protected:
  RecordingStreamCore* generating() {
    RecordingStreamCore* s = playingStream(2000);
    s->dataGenerationMode = true;
    return s;
  }
  static std::vector<Tag> buffered(RecordingStreamCore* s, int32_t kind) {
    std::vector<Tag> out;
    host::CriticalSectionLock hold(s->playbackBuffer.lock);
    for (size_t i = 0; const coreplayer::RtmpMessage* m = s->playbackBuffer.tagAt(kind, i); i++)
      out.push_back({m->type(), m->timestamp(), {m->payload(), m->payload() + m->length()}});
    return out;
  }
  static void append(RecordingStreamCore* s, const std::vector<uint8_t>& bytes) {
    s->appendParser.appendBytes(bytes.data(), bytes.size());
  }
};

// The ffmpeg-written Spark file appended one byte at a time and whole gives the same buffered tags, and
// they are the file's.
TEST_F(AppendBytes, AFileAppendedByteByByteGivesTheTagsOfTheWholeFile) {
  ASSERT_FALSE(testvideo::fixtureDir().empty());
  const std::vector<uint8_t> file = testaudio::readFile(testvideo::fixtureDir() + "spark_176.flv");
  ASSERT_GT(file.size(), 1000u);
  RecordingStreamCore* whole = generating();
  RecordingStreamCore* pieces = generating();
  append(whole, file);
  for (uint8_t byte : file) pieces->appendParser.appendBytes(&byte, 1);
  for (int32_t kind : {PlaybackBuffer::kAudio, PlaybackBuffer::kVideo, PlaybackBuffer::kData})
    EXPECT_EQ(buffered(pieces, kind), buffered(whole, kind)) << "kind " << kind;
  std::vector<Tag> fileVideo;
  uint32_t lastData = 0;
  for (const testflv::FlvTag& t : testflv::flvTags(file)) {
    if (t.type == 9) fileVideo.push_back({t.type, t.timestamp, t.body});
    if (t.type == 18) lastData = t.timestamp;
  }
  EXPECT_GT(fileVideo.size(), 3u);
  EXPECT_EQ(buffered(whole, PlaybackBuffer::kVideo), fileVideo);
  ASSERT_EQ(buffered(whole, PlaybackBuffer::kData).size(), 1u) << "onMetaData";
  EXPECT_EQ(buffered(whole, PlaybackBuffer::kData)[0].time, lastData);
}

// DataOffset counts the whole header: what lies between the 9 bytes and the first tag (the rest of the
// header and the first previous-tag size) is passed over; the flags' bit 0 tells of video.
TEST_F(AppendBytes, TheHeadersDataOffsetIsSkippedBeforeTheFirstTag) {
  const struct {
    uint8_t flags;
    uint32_t extra;
    bool video;
  } cases[] = {{5, 0, true}, {4, 0, false}, {1, 7, true}};
  for (const auto& c : cases) {
    RecordingStreamCore* s = generating();
    append(s, flvFile({kKey, {9, 40, {0x22, 9}}}, c.flags, c.extra));
    EXPECT_EQ(buffered(s, PlaybackBuffer::kVideo), (std::vector<Tag>{kKey, {9, 40, {0x22, 9}}}))
        << "extra " << c.extra;
    EXPECT_FALSE(s->appendParser.searching());
    EXPECT_FALSE(s->appendParser.finished());
  }
}

// Before the first video tag every tag is a seek point; afterwards only video keyframes are, each with the
// byte position of its tag in the appended bytes.
TEST_F(AppendBytes, SeekPointsAreTheTagsBeforeTheFirstVideoThenTheKeyframes) {
  RecordingStreamCore* s = generating();
  const std::vector<Tag> tags = {{18, 0, {2, 0, 1, 'x'}}, {8, 0, {0x2F, 1}},  {8, 26, {0x2F, 2}},
                                 {9, 40, {0x12, 1}},      {8, 52, {0x2F, 3}}, {9, 80, {0x22, 1}},
                                 {9, 120, {0x12, 2}}};
  append(s, flvFile(tags));
  // Positions: 13 bytes of header, then each tag's 11 header bytes, body and previous-tag size.
  std::vector<uint64_t> starts;
  uint64_t at = 13;
  for (const Tag& t : tags) {
    starts.push_back(at);
    at += 11 + t.body.size() + 4;
  }
  const std::vector<coreplayer::AppendSeekPoint> points = s->appendParser.takeSeekPoints();
  std::vector<std::pair<uint32_t, uint64_t>> got;
  for (const auto& p : points) got.emplace_back(p.time, p.position);
  EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint64_t>>{
                     {0, starts[0]}, {0, starts[1]}, {26, starts[2]}, {40, starts[3]}, {120, starts[6]}}));
  EXPECT_TRUE(s->appendParser.takeSeekPoints().empty()) << "taken once";
}

// After a reset the first tag lands at the last time before it, and the tags after it keep that offset; an
// empty audio tag marks the reset at the last time. A reset before any byte was read rebases nothing.
TEST_F(AppendBytes, AResetRebasesTheNextTagsOntoTheLastTime) {
  RecordingStreamCore* s = generating();
  s->appendParser.reset(false);
  append(s, flvFile({{9, 300, {0x12, 0}}}));
  EXPECT_EQ(buffered(s, PlaybackBuffer::kVideo).back().time, 300u) << "nothing read before: no rebase";
  append(s, tagBytes({{9, 5000, {0x22, 1}}, {8, 5000, {0x2F, 1}}}));
  // Half a tag that the reset throws away with the old position.
  const std::vector<uint8_t> next = tagBytes({{9, 5040, {0x22, 7}}});
  s->appendParser.appendBytes(next.data(), 6);
  s->appendParser.reset(false);
  append(s, tagBytes({{9, 0, {0x12, 2}}, {8, 20, {0x2F, 2}}, {9, 40, {0x22, 3}}}));
  EXPECT_EQ(buffered(s, PlaybackBuffer::kVideo),
            (std::vector<Tag>{
                {9, 300, {0x12, 0}}, {9, 5000, {0x22, 1}}, {9, 5000, {0x12, 2}}, {9, 5040, {0x22, 3}}}));
  const std::vector<Tag> a = buffered(s, PlaybackBuffer::kAudio);
  ASSERT_EQ(a.size(), 4u) << ::testing::PrintToString(a);
  EXPECT_EQ(a[1], (Tag{8, 5000, {0x2F, 1}}));
  EXPECT_EQ(a[2], (Tag{8, 5000, {}})) << "the reset's empty audio tag";
  EXPECT_EQ(a[3], (Tag{8, 5020, {0x2F, 2}}));
}

// endSequence: an AVC stream gets its end-of-sequence tag and an empty audio tag at the last time, once;
// the buffer's input has ended. A Spark stream gets only the empty audio tag.
TEST_F(AppendBytes, EndSequenceEndsTheInputOnce) {
  const struct {
    uint8_t codec;
    size_t videoAdded;
  } cases[] = {{7, 1}, {2, 0}};
  for (const auto& c : cases) {
    RecordingStreamCore* s = generating();
    append(s, flvFile({{9, 0, {uint8_t(0x10 | c.codec), 1, 0, 0, 0}},
                       {9, 1200, {uint8_t(0x20 | c.codec), 1, 0, 0, 0}}}));
    const size_t video = buffered(s, PlaybackBuffer::kVideo).size();
    const size_t audio = buffered(s, PlaybackBuffer::kAudio).size();
    s->appendParser.endSequence();
    s->appendParser.endSequence();
    const std::vector<Tag> v = buffered(s, PlaybackBuffer::kVideo);
    ASSERT_EQ(v.size(), video + c.videoAdded) << "codec " << int(c.codec);
    if (c.videoAdded) EXPECT_EQ(v.back(), (Tag{9, 1200, {0x17, 2, 0, 0, 0, 0}}));
    const std::vector<Tag> a = buffered(s, PlaybackBuffer::kAudio);
    ASSERT_EQ(a.size(), audio + 1);
    EXPECT_EQ(a.back(), (Tag{8, 1200, {}}));
    EXPECT_TRUE(s->playbackBuffer.endOfStream);
    // New bytes clear the end again.
    append(s, tagBytes({{9, 1240, {0x22, 2}}}));
    EXPECT_FALSE(s->playbackBuffer.endOfStream);
  }
}

// After resetBegin the bytes must begin a file: anything else, and everything after it, is ignored until
// the next resetBegin.
TEST_F(AppendBytes, BytesThatBeginNoFileAreIgnoredUntilTheNextResetBegin) {
  RecordingStreamCore* s = generating();
  append(s, flvFile({kKey}));
  s->appendParser.reset(true);
  EXPECT_TRUE(s->appendParser.searching());
  append(s, tagBytes({{9, 40, {0x12, 5}}}));
  EXPECT_TRUE(s->appendParser.finished());
  append(s, flvFile({{9, 80, {0x12, 6}}}));
  EXPECT_EQ(buffered(s, PlaybackBuffer::kVideo), (std::vector<Tag>{kKey}));
  // Fewer than 9 bytes cannot tell yet.
  s->appendParser.reset(true);
  const std::vector<uint8_t> next = flvFile({{9, 0, {0x12, 7}}});
  append(s, {next.begin(), next.begin() + 2});
  EXPECT_FALSE(s->appendParser.finished());
  append(s, {next.begin() + 2, next.end()});
  EXPECT_EQ(buffered(s, PlaybackBuffer::kVideo).back(), (Tag{9, 0, {0x12, 7}}))
      << "a new file after resetBegin is read again";
}

}  // namespace
}  // namespace tarro::testing
