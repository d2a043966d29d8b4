// The progressive media reader over real files that ffmpeg wrote (data/make_mp4_fixtures.sh), driven
// through a recording stream that stands in for the stream core, with ffprobe as the oracle of the FLV tags.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "media/video/file/progressive_media_reader.h"
#include "platform/host/files/file_manager.h"
#include "tests/media/video/file/file_fixtures.h"
#include "tests/media/video/file/recording_stream.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/iso_box_writer.h"

namespace coreplayer {
namespace {

using namespace readertest;

struct Tag {
  uint8_t type = 0;
  uint32_t time = 0;
  uint32_t size = 0;
  bool operator==(const Tag& o) const { return type == o.type && time == o.time && size == o.size; }
};

std::ostream& operator<<(std::ostream& out, const Tag& t) {
  return out << "{type " << int(t.type) << " " << t.time << " ms size " << t.size << "}";
}

// ffprobe's packets of an FLV file in file order: type, decode time and payload size.
std::vector<Tag> probeFlvTags(const std::string& file) {
  std::vector<Tag> tags;
  std::istringstream rows(testaudio::output(
      "ffprobe -v error -show_entries packet=codec_type,dts,size -of csv=p=0 '" + file + "'"));
  for (std::string line; std::getline(rows, line);) {
    std::istringstream fields(line);
    std::string kind, dts, size;
    if (!std::getline(fields, kind, ',') || !std::getline(fields, dts, ',') ||
        !std::getline(fields, size, ','))
      continue;
    tags.push_back(Tag{static_cast<uint8_t>(kind == "video" ? 9 : 8), static_cast<uint32_t>(std::stoul(dts)),
                       static_cast<uint32_t>(std::stoul(size))});
  }
  return tags;
}

bool isAvc(const Message& m) {
  return m.type == 9 && !m.bytes.empty() && (m.bytes[0] & 0x0F) == 7;
}
bool isAac(const Message& m) {
  return m.type == 8 && !m.bytes.empty() && (m.bytes[0] >> 4) == 0xA;
}
// Sequence headers and ends of sequence, which are no packets of their own for ffprobe.
bool isConfiguration(const Message& m) {
  return (isAvc(m) && m.bytes.size() > 1 && m.bytes[1] != 1) ||
         (isAac(m) && m.bytes.size() > 1 && m.bytes[1] == 0);
}

// The media tags as ffprobe counts them: the codec header bytes taken off each payload.
std::vector<Tag> mediaTags(const std::vector<Message>& messages) {
  std::vector<Tag> tags;
  for (const Message& m : messages) {
    if ((m.type != 8 && m.type != 9) || isConfiguration(m)) continue;
    const uint32_t header = isAvc(m) ? 5 : isAac(m) ? 2 : 1;
    tags.push_back(Tag{m.type, m.time, static_cast<uint32_t>(m.bytes.size()) - header});
  }
  return tags;
}

TEST(ProgressiveReader, AnFlvFileGivesFfprobesTagsInFileOrder) {
  ASSERT_FALSE(mediaFileFixtures().empty()) << "the fixture script failed";
  for (const char* name : {"avc_aac.flv", "spark_mp3.flv"}) {
    SCOPED_TRACE(name);
    const std::string path = mediaFileFixtures() + name;
    RecordingStream stream(11);
    ProgressiveMediaReader reader(stream);
    reader.startPlay(path);
    ASSERT_TRUE(pumpUntil(reader, [&] { return stream.raised("NetStream.Play.Stop"); }));
    EXPECT_EQ(stream.codes(), (std::vector<std::string>{"NetStream.Play.Start", "NetStream.Play.Stop"}));
    const std::vector<Message> messages = stream.messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front().type, 18) << "onMetaData first";
    EXPECT_EQ(mediaTags(messages), probeFlvTags(path));
    // Every tag read went into the index; the file's own end of sequence stands for ours.
    EXPECT_EQ(reader.flvIndexSize(), messages.size());
  }
}

// The last AVC tag's time in `messages`.
uint32_t lastAvcTime(const std::vector<Message>& messages) {
  uint32_t time = 0;
  for (const Message& m : messages)
    if (isAvc(m)) time = m.time;
  return time;
}

// ffmpeg ends an AVC file with its own end of sequence (a tag of 20 bytes); without it, content of version 11
// gets one from the reader one millisecond after the last AVC tag, and version 10 none. Version 10 also hears
// the buffer flush before the stop.
TEST(ProgressiveReader, TheEndDependsOnTheContentVersion) {
  ASSERT_FALSE(mediaFileFixtures().empty());
  std::vector<uint8_t> file = testaudio::readFile(mediaFileFixtures() + "avc_aac.flv");
  ASSERT_GT(file.size(), 20u);
  file.resize(file.size() - 20);
  struct Case {
    int32_t version;
    std::vector<std::string> codes;
    bool endOfSequence;
  };
  for (const Case& c :
       {Case{10, {"NetStream.Play.Start", "NetStream.Buffer.Flush", "NetStream.Play.Stop"}, false},
        Case{11, {"NetStream.Play.Start", "NetStream.Play.Stop"}, true}}) {
    SCOPED_TRACE(c.version);
    RecordingStream stream(c.version);
    ProgressiveMediaReader reader(stream);
    reader.receiveData(file.data(), file.size(), static_cast<int64_t>(file.size()));
    reader.receiveData(nullptr, 0, 0);
    ASSERT_TRUE(pumpUntil(reader, [&] { return stream.raised("NetStream.Play.Stop"); }));
    EXPECT_EQ(stream.codes(), c.codes);
    std::vector<Message> messages = stream.messages();
    ASSERT_FALSE(messages.empty());
    const Message last = messages.back();
    const bool ended = last.bytes == std::vector<uint8_t>{0x17, 0x02, 0, 0, 0};
    EXPECT_EQ(ended, c.endOfSequence);
    if (ended) {
      messages.pop_back();
      EXPECT_EQ(last.time, lastAvcTime(messages) + 1);
    }
  }
}

TEST(ProgressiveReader, ContainerTestFailures) {
  ASSERT_FALSE(mediaFileFixtures().empty());
  using testiso::box;
  using testiso::cat;
  using testiso::mvhd;
  const testiso::Bytes ftyp = box("ftyp", cat({testiso::text("isom"), testiso::be(512, 4)}));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* code;
    const char* level;
  };
  const std::vector<uint8_t> fragmented = testaudio::readFile(mediaFileFixtures() + "fragmented.mp4");
  for (const Case& c : std::vector<Case>{
           {"no known container", testiso::text("RIFF....WAVEfmt "), "NetStream.Play.StreamNotFound",
            "error"},
           {"no playable samples", fragmented, "NetStream.Play.NoSupportedTrackFound", "status"},
           {"a broken movie box", cat({ftyp, box("moov", cat({mvhd(1000), mvhd(600)}))}),
            "NetStream.Play.FileStructureInvalid", "status"},
           {"an FLV header pointing past the file",
            {'F', 'L', 'V', 1, 5, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0},
            "NetStream.Play.StreamNotFound",
            "error"},
           {"a file shorter than any header", testiso::text("FLV"), "NetStream.Play.StreamNotFound",
            "error"}}) {
    SCOPED_TRACE(c.name);
    RecordingStream stream;
    ProgressiveMediaReader reader(stream);
    // A download: the bytes arrive through receiveData, and its end is announced.
    reader.receiveData(c.bytes.data(), c.bytes.size(), static_cast<int64_t>(c.bytes.size()));
    reader.receiveData(nullptr, 0, 0);
    ASSERT_TRUE(pumpUntil(reader, [&] { return stream.raised(c.code); }));
    const std::vector<Status> statuses = stream.statuses();
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].level, c.level);
    EXPECT_TRUE(stream.messages().empty());
  }
}

TEST(ProgressiveReader, AMissingLocalFileIsNotFound) {
  RecordingStream stream;
  ProgressiveMediaReader reader(stream);
  reader.startPlay(::testing::TempDir() + "no_such_clip.flv");
  ASSERT_TRUE(pumpUntil(reader, [&] { return stream.raised("NetStream.Play.StreamNotFound"); }));
  EXPECT_EQ(stream.statuses().front().level, "error");
}

TEST(ProgressiveReader, AnMp4FilePlaysItsSamplesAfterItsDescription) {
  ASSERT_FALSE(mediaFileFixtures().empty());
  for (const char* name : {"faststart.mp4", "moov_end.mp4"}) {
    SCOPED_TRACE(name);
    RecordingStream stream;
    ProgressiveMediaReader reader(stream);
    reader.startPlay(mediaFileFixtures() + name);
    ASSERT_TRUE(pumpUntil(reader, [&] { return stream.raised("NetStream.Play.Stop"); }));
    EXPECT_EQ(stream.codes(), (std::vector<std::string>{"NetStream.Play.Start", "NetStream.Play.Stop"}));
    const std::vector<Message> messages = stream.messages();
    ASSERT_GE(messages.size(), 4u);
    EXPECT_EQ(messages[0].type, 18);
    EXPECT_EQ(messages[0].time, 0u);
    // The configurations come before the first picture and the first AAC frame.
    EXPECT_EQ(std::vector<uint8_t>(messages[1].bytes.begin(), messages[1].bytes.begin() + 2),
              (std::vector<uint8_t>{0x17, 0x00}));
    size_t pictures = 0;
    size_t aac = 0;
    for (const Message& m : messages) {
      pictures += m.type == 9 && m.bytes.size() > 1 && m.bytes[1] == 1;
      aac += m.type == 8 && m.bytes.size() > 1 && m.bytes[0] == 0xAF && m.bytes[1] == 1;
    }
    const std::string probe = testaudio::output(
        "ffprobe -v error -count_packets -show_entries stream=nb_read_packets "
        "-of csv=p=0 '" +
        mediaFileFixtures() + name + "'");
    std::istringstream counts(probe);
    size_t videoPackets = 0;
    size_t audioPackets = 0;
    counts >> videoPackets >> audioPackets;
    EXPECT_EQ(pictures, videoPackets);
    EXPECT_EQ(aac, audioPackets);
    EXPECT_EQ(messages.back().bytes, (std::vector<uint8_t>{0x17, 0x02, 0, 0, 0}));
  }
}

TEST(ProgressiveReader, ASeekPastTheLastMp4SampleIsAnInvalidTime) {
  ASSERT_FALSE(mediaFileFixtures().empty());
  RecordingStream stream;
  ProgressiveMediaReader reader(stream);
  reader.startPlay(mediaFileFixtures() + "faststart.mp4");
  ASSERT_TRUE(pumpUntil(reader, [&] { return stream.raised("NetStream.Play.Stop"); }));
  reader.seek(60000);
  ASSERT_TRUE(pumpUntil(reader, [&] { return stream.raised("NetStream.Seek.InvalidTime"); }));
  const std::vector<Status> statuses = stream.statuses();
  const auto invalid = std::find_if(statuses.begin(), statuses.end(),
                                    [](const Status& s) { return s.code == "NetStream.Seek.InvalidTime"; });
  EXPECT_EQ(invalid->level, "error");
  EXPECT_FALSE(stream.raised("NetStream.Seek.Notify"));
}

// The tags a seek starts with: the sequence headers at the keyframe's time, then the keyframe itself.
void expectLandingOnKeyframe(const std::vector<Message>& after, uint32_t keyTime) {
  ASSERT_GE(after.size(), 3u);
  size_t i = 0;
  while (i < after.size() && !isAvc(after[i])) ++i;  // audio of the same time may come first
  ASSERT_LT(i + 1, after.size());
  EXPECT_EQ(after[i].bytes[1], 0) << "the AVC sequence header first";
  EXPECT_EQ(after[i].time, keyTime);
  const auto aacHeader =
      std::find_if(after.begin(), after.end(), [](const Message& m) { return isAac(m) && m.bytes[1] == 0; });
  ASSERT_NE(aacHeader, after.end());
  EXPECT_EQ(aacHeader->time, keyTime);
  const auto picture =
      std::find_if(after.begin(), after.end(), [](const Message& m) { return isAvc(m) && m.bytes[1] == 1; });
  ASSERT_NE(picture, after.end());
  EXPECT_EQ(picture->bytes[0], 0x17) << "a keyframe";
  EXPECT_EQ(picture->time, keyTime);
}

// The last video keyframe packet at or before `target`, by ffprobe.
uint32_t probeKeyframeAtOrBefore(const std::string& file, uint32_t target) {
  std::istringstream rows(
      testaudio::output("ffprobe -v error -select_streams v -show_entries packet=dts,flags -of "
                        "csv=p=0 '" +
                        file + "'"));
  uint32_t best = 0;
  for (std::string line; std::getline(rows, line);) {
    const uint32_t dts = static_cast<uint32_t>(std::stoul(line));
    if (line.find('K') != std::string::npos && dts <= target) best = dts;
  }
  return best;
}

TEST(ProgressiveReader, AnFlvSeekLandsOnTheKeyframeAtOrBeforeTheTarget) {
  ASSERT_FALSE(mediaFileFixtures().empty());
  const std::string path = mediaFileFixtures() + "avc_aac.flv";
  const uint32_t keyTime = probeKeyframeAtOrBefore(path, 650);
  ASSERT_GT(keyTime, 0u);
  RecordingStream stream;
  ProgressiveMediaReader reader(stream);
  reader.startPlay(path);
  ASSERT_TRUE(pumpUntil(reader, [&] { return stream.raised("NetStream.Play.Stop"); }));
  const size_t before = stream.messages().size();
  reader.seek(650);
  ASSERT_TRUE(pumpUntil(reader, [&] { return stream.codes().size() >= 4; }));
  EXPECT_EQ(stream.codes()[2], "NetStream.Seek.Notify");
  EXPECT_EQ(stream.codes()[3], "NetStream.Play.Stop");
  const std::vector<Message> all = stream.messages();
  expectLandingOnKeyframe(std::vector<Message>(all.begin() + before, all.end()), keyTime);
}

// A seek past the end of an FLV reads forward to the end and reports an invalid time whose description is the
// last keyframe's time in seconds: the last video tag of frame type 1 (here the file's own end of sequence).
TEST(ProgressiveReader, AnFlvSeekPastTheEndNamesTheLastKeyframe) {
  ASSERT_FALSE(mediaFileFixtures().empty());
  const std::string path = mediaFileFixtures() + "avc_aac.flv";
  RecordingStream stream;
  ProgressiveMediaReader reader(stream);
  reader.startPlay(path);
  ASSERT_TRUE(pumpUntil(reader, [&] { return stream.raised("NetStream.Play.Stop"); }));
  const size_t played = stream.messages().size();
  reader.seek(60000);
  ASSERT_TRUE(pumpUntil(reader, [&] { return stream.raised("NetStream.Seek.InvalidTime"); }));
  for (int tick = 0; tick < 20; ++tick) {
    reader.pumpStatus();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Nothing more comes from the end of the file (no second end of sequence).
  EXPECT_EQ(stream.messages().size(), played);
  const std::vector<Status> statuses = stream.statuses();
  const auto invalid = std::find_if(statuses.begin(), statuses.end(),
                                    [](const Status& s) { return s.code == "NetStream.Seek.InvalidTime"; });
  uint32_t lastKeyframe = 0;
  for (const Message& m : stream.messages())
    if (m.type == 9 && !m.bytes.empty() && (m.bytes[0] >> 4) == 1) lastKeyframe = m.time;
  char expected[32];
  std::snprintf(expected, sizeof expected, "%g", lastKeyframe / 1000.0);
  EXPECT_EQ(invalid->level, "error");
  EXPECT_EQ(invalid->description, expected);
}

// A stream that only preloads its embedded data gets the data messages, and the first media message after
// them stands as an empty data message at time 0.
TEST(ProgressiveReader, PreloadingTakesOnlyTheDataMessages) {
  ASSERT_FALSE(mediaFileFixtures().empty());
  RecordingStream stream;
  ProgressiveMediaReader reader(stream);
  reader.startPlay(mediaFileFixtures() + "avc_aac.flv");
  for (int tick = 0; tick < 2000 && stream.messages().size() < 2; ++tick) {
    reader.pumpMetadataOnly();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::vector<Message> messages = stream.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].type, 18);
  EXPECT_FALSE(messages[0].bytes.empty()) << "onMetaData";
  EXPECT_EQ(messages[1].type, 18);
  EXPECT_EQ(messages[1].time, 0u);
  EXPECT_TRUE(messages[1].bytes.empty());
}

// A seek asked for before any tag was read reads forward tag by tag, growing the index up to the target.
TEST(ProgressiveReader, ASeekBeyondTheIndexReadsForward) {
  ASSERT_FALSE(mediaFileFixtures().empty());
  const std::string path = mediaFileFixtures() + "avc_aac.flv";
  const uint32_t keyTime = probeKeyframeAtOrBefore(path, 650);
  const std::vector<uint8_t> file = testaudio::readFile(path);
  RecordingStream stream;
  ProgressiveMediaReader reader(stream);
  reader.seek(650);
  reader.receiveData(file.data(), file.size(), static_cast<int64_t>(file.size()));
  reader.receiveData(nullptr, 0, 0);
  ASSERT_TRUE(pumpUntil(reader, [&] { return stream.raised("NetStream.Play.Stop"); }));
  EXPECT_EQ(stream.codes(), (std::vector<std::string>{"NetStream.Play.Start", "NetStream.Seek.Notify",
                                                      "NetStream.Play.Stop"}));
  expectLandingOnKeyframe(stream.messages(), keyTime);
}

// An MP4 seek lands on the sync picture at or before the target (the fixture has one every 400 ms), with
// the AVC and AAC configurations first, stamped with its time.
TEST(ProgressiveReader, AnMp4SeekLandsOnTheSyncPictureWithItsConfigurations) {
  ASSERT_FALSE(mediaFileFixtures().empty());
  RecordingStream stream;
  ProgressiveMediaReader reader(stream);
  reader.startPlay(mediaFileFixtures() + "faststart.mp4");
  ASSERT_TRUE(pumpUntil(reader, [&] { return stream.raised("NetStream.Play.Stop"); }));
  const size_t before = stream.messages().size();
  reader.seek(500);
  ASSERT_TRUE(pumpUntil(reader, [&] { return stream.codes().size() >= 4; }));
  EXPECT_EQ(stream.codes()[2], "NetStream.Seek.Notify");
  EXPECT_EQ(stream.codes()[3], "NetStream.Play.Stop");
  const std::vector<Message> all = stream.messages();
  expectLandingOnKeyframe(std::vector<Message>(all.begin() + before, all.end()), 400);
}

// The download's thread feeds the reader while the main thread pumps (clean under ASan and TSan).
TEST(ProgressiveReader, DataFromAnotherThreadGivesTheFilesMessages) {
  ASSERT_FALSE(mediaFileFixtures().empty());
  const std::string path = mediaFileFixtures() + "avc_aac.flv";
  const std::vector<uint8_t> file = testaudio::readFile(path);
  const std::vector<Message> whole = playedToTheEnd(path);
  RecordingStream stream;
  ProgressiveMediaReader reader(stream);
  std::thread download([&] {
    for (size_t at = 0; at < file.size(); at += 1000) {
      reader.receiveData(file.data() + at, std::min<size_t>(1000, file.size() - at), -1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    reader.receiveData(nullptr, 0, 0);
  });
  const bool stopped = pumpUntil(reader, [&] { return stream.raised("NetStream.Play.Stop"); });
  download.join();
  ASSERT_TRUE(stopped);
  const std::vector<Message> got = stream.messages();
  ASSERT_EQ(got.size(), whole.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].bytes, whole[i].bytes) << i;
}

// A download in pieces: a tag whose body has not arrived waits without an error, and the messages are those
// of the file. Cut short of its announced length, the download's end drops the partial last tag and stops.
TEST(ProgressiveReader, ADownloadInPiecesGivesTheFilesMessages) {
  ASSERT_FALSE(mediaFileFixtures().empty());
  const std::string path = mediaFileFixtures() + "avc_aac.flv";
  const std::vector<uint8_t> file = testaudio::readFile(path);
  const std::vector<Message> whole = playedToTheEnd(path);
  for (const size_t cut : {size_t{0}, size_t{7}}) {
    SCOPED_TRACE(cut);
    RecordingStream stream;
    ProgressiveMediaReader reader(stream);
    const size_t length = file.size() - cut;
    for (size_t at = 0; at < length; at += 4096) {
      reader.receiveData(file.data() + at, std::min<size_t>(4096, length - at),
                         static_cast<int64_t>(file.size()));
      for (int tick = 0; tick < 3; ++tick) reader.pumpStatus();
    }
    // Whole, the file ends at its announced length on its own; cut short, only the download's end ends it.
    if (cut) EXPECT_FALSE(stream.raised("NetStream.Play.Stop"));
    reader.receiveData(nullptr, 0, 0);
    ASSERT_TRUE(pumpUntil(reader, [&] { return stream.raised("NetStream.Play.Stop"); }));
    EXPECT_EQ(stream.codes(), (std::vector<std::string>{"NetStream.Play.Start", "NetStream.Play.Stop"}));
    std::vector<Message> expected = whole;
    if (cut) {
      // The file's own end of sequence is its last tag: cut short, it is dropped, and ours ends the stream.
      expected.pop_back();
      expected.push_back(Message{9, lastAvcTime(expected) + 1, {0x17, 0x02, 0, 0, 0}});
    }
    const std::vector<Message> got = stream.messages();
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].type, expected[i].type) << i;
      EXPECT_EQ(got[i].time, expected[i].time) << i;
      EXPECT_EQ(got[i].bytes, expected[i].bytes) << i;
    }
  }
}

TEST(ProgressiveReader, AStageVideoTakesMp4AndPlaylistsToPlatformPlayback) {
  ASSERT_FALSE(mediaFileFixtures().empty());
  const std::vector<uint8_t> playlist = testiso::text("#EXTM3U\n#EXT-X-VERSION:3\n");
  const std::vector<uint8_t> movie = testaudio::readFile(mediaFileFixtures() + "faststart.mp4");
  for (const std::vector<uint8_t>* bytes : {&playlist, &movie}) {
    RecordingStream stream;
    stream.stageVideo_ = true;
    ProgressiveMediaReader reader(stream);
    reader.startPlay("http://127.0.0.1/clip");
    reader.receiveData(bytes->data(), bytes->size(), static_cast<int64_t>(bytes->size()));
    ASSERT_TRUE(pumpUntil(reader, [&] { return !stream.platformUrl().empty(); }));
    EXPECT_EQ(stream.platformUrl(), "http://127.0.0.1/clip");
    EXPECT_EQ(reader.flags(), ProgressiveMediaReader::kPlatformPlayback);
    EXPECT_TRUE(stream.statuses().empty());
  }
  // Without a StageVideo a playlist reports nothing, even once its download ended.
  RecordingStream stream;
  ProgressiveMediaReader reader(stream);
  reader.receiveData(playlist.data(), playlist.size(), static_cast<int64_t>(playlist.size()));
  reader.receiveData(nullptr, 0, 0);
  for (int tick = 0; tick < 50; ++tick) {
    reader.pumpStatus();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(stream.statuses().empty());
  EXPECT_TRUE(stream.platformUrl().empty());
  EXPECT_EQ(reader.flags() & ~uint32_t{ProgressiveMediaReader::kEnd}, 0u);
}

// A movie whose 300 samples of 4 MiB all lie on the same bytes: the ring holds a bounded number of bytes,
// not 255 of those samples, until the main thread takes them.
TEST(ProgressiveReader, TheRingHoldsBoundedBytes) {
  using namespace testiso;
  constexpr uint32_t kSamples = 300;
  constexpr uint32_t kSize = 4u << 20;
  const Bytes ftyp = box("ftyp", cat({text("isom"), be(512, 4)}));
  // The movie box's length does not depend on the offset's value, so it is built twice.
  const auto movieAt = [&](uint32_t offset) {
    const Bytes tables =
        cat({stsd({mp4aEntry({0x11, 0x90})}), table("stts", {{kSamples, 1024}}), table("stsc", {{1, 1, 1}}),
             stsz(kSize, {}), table("stco", std::vector<std::vector<uint32_t>>(kSamples, {offset}))});
    return box(
        "moov",
        cat({mvhd(1000), box("trak", cat({tkhd(), box("mdia", cat({mdhd(48000, kSamples * 1024),
                                                                   box("minf", box("stbl", tables))}))}))}));
  };
  const uint32_t offset = static_cast<uint32_t>(ftyp.size() + movieAt(0).size() + 8);
  std::vector<uint8_t> file = cat({ftyp, movieAt(offset)});
  const Bytes header = be(kSize + 8, 4);
  file.insert(file.end(), header.begin(), header.end());
  file.insert(file.end(), {'m', 'd', 'a', 't'});
  file.resize(file.size() + kSize, 0x55);

  RecordingStream stream;
  ProgressiveMediaReader reader(stream);
  const int64_t before = RtmpMessage::totalBytes();
  reader.receiveData(file.data(), file.size(), static_cast<int64_t>(file.size()));
  reader.receiveData(nullptr, 0, 0);
  int64_t most = 0;
  for (int wait = 0; wait < 300; ++wait) {
    most = std::max(most, RtmpMessage::totalBytes() - before);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GT(most, int64_t{kSize});
  EXPECT_LE(most, ProgressiveMediaReader::kRingByteLimit + 2 * int64_t{kSize});
}

// Destroying the reader while its thread works (parsing a movie of 280000 samples, indexing it, reading a
// file) joins the thread before anything is freed (clean under ASan and TSan).
TEST(ProgressiveReader, DestructionJoinsTheThread) {
  ASSERT_FALSE(mediaFileFixtures().empty());
  const std::vector<uint8_t> movie = testiso::tinyFrameMovie(280000);
  for (int round = 0; round < 8; ++round) {
    RecordingStream stream;
    ProgressiveMediaReader reader(stream);
    if (round % 2) {
      reader.receiveData(movie.data(), movie.size(), static_cast<int64_t>(movie.size()));
    } else {
      reader.startPlay(mediaFileFixtures() + "avc_aac.flv");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));
  }
}

}  // namespace
}  // namespace coreplayer
