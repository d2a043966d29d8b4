// The box parser over movies that ffmpeg wrote (data/make_mp4_fixtures.sh), with ffprobe as the oracle of
// the values the model must hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "media/video/file/iso_box_parser.h"
#include "media/video/file/media_data_messages.h"
#include "tests/media/video/file/file_fixtures.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/iso_box_writer.h"

namespace coreplayer {
namespace {

const std::string& mp4Fixtures() {
  return mediaFileFixtures();
}

// One field of ffprobe's report on the first stream of `kind` ("v" or "a").
std::string probe(const std::string& file, const std::string& kind, const std::string& field) {
  const std::string command = "ffprobe -v error -select_streams " + kind +
                              ":0 -show_entries stream=" + field +
                              " -of default=noprint_wrappers=1:nokey=1 '" + file + "'";
  std::string out = testaudio::output(command);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string run(const std::string& command) {
  return testaudio::output(command);
}

struct Packet {
  int stream = 0;
  int32_t time = 0;
  int64_t position = 0;
  uint32_t size = 0;
  bool key = false;
  double seconds = 0;
  bool operator==(const Packet& o) const {
    return std::tie(stream, time, position, size, key) ==
           std::tie(o.stream, o.time, o.position, o.size, o.key);
  }
};

std::ostream& operator<<(std::ostream& out, const Packet& p) {
  return out << "{stream " << p.stream << " " << p.time << " ms at " << p.position << " size " << p.size
             << (p.key ? " key}" : "}");
}

// ffprobe's packets in decode order across streams. Its times are shifted by the edit lists; the tables'
// own decode times start at 0, so each stream's first time is taken off. Key flags are compared for video.
std::vector<Packet> probePackets(const std::string& file) {
  std::vector<uint32_t> timescales;
  std::istringstream streams(
      run("ffprobe -v error -show_entries stream=time_base -of csv=p=0 '" + file + "'"));
  for (std::string line; std::getline(streams, line);)
    if (line.rfind("1/", 0) == 0) timescales.push_back(static_cast<uint32_t>(std::stoul(line.substr(2))));
  std::vector<Packet> packets;
  std::vector<int64_t> first(timescales.size(), INT64_MIN);
  std::istringstream rows(run(
      "ffprobe -v error -show_entries packet=stream_index,dts,pos,size,flags -of csv=p=0 '" + file + "'"));
  for (std::string line; std::getline(rows, line);) {
    std::istringstream fields(line);
    std::string stream, dts, pos, size, flags;
    if (!std::getline(fields, stream, ',') || !std::getline(fields, dts, ',') ||
        !std::getline(fields, size, ',') || !std::getline(fields, pos, ',') ||
        !std::getline(fields, flags, ','))
      continue;
    Packet p;
    p.stream = std::stoi(stream);
    int64_t units = std::stoll(dts);
    if (first[p.stream] == INT64_MIN) first[p.stream] = units;
    units -= first[p.stream];
    p.seconds = static_cast<double>(units) / timescales[p.stream];
    p.time = static_cast<int32_t>(std::rint(p.seconds * 1000));
    p.position = std::stoll(pos);
    p.size = static_cast<uint32_t>(std::stoul(size));
    p.key = p.stream == 0 && flags.find('K') != std::string::npos;
    packets.push_back(p);
  }
  std::stable_sort(packets.begin(), packets.end(), [](const Packet& a, const Packet& b) {
    return a.seconds != b.seconds ? a.seconds < b.seconds : a.stream < b.stream;
  });
  return packets;
}

// The samples come in ffprobe's decode order, each configuration before the first sample it describes, and
// the video track's end of sequence last.
TEST(IsoBoxFixtures, SamplesComeInDecodeOrderAcrossTracks) {
  ASSERT_FALSE(mp4Fixtures().empty()) << "the fixture script failed";
  for (const char* name : {"faststart.mp4", "moov_end.mp4"}) {
    const std::string path = mp4Fixtures() + name;
    const std::vector<uint8_t> file = testaudio::readFile(path);
    MemoryChunkSource source;
    source.write(file.data(), static_cast<int64_t>(file.size()));
    IsoBoxParser parser;
    std::atomic<bool> abort{false};
    ASSERT_TRUE(parser.parse(source, abort, static_cast<int64_t>(file.size()))) << name;
    std::vector<Packet> samples;
    std::vector<int32_t> kinds;
    SampleInfo info;
    int64_t calls = 0;
    while (parser.nextSample(&info)) {
      ASSERT_LE(++calls, parser.messageCount()) << name;
      kinds.push_back(info.kind);
      if (info.kind != SampleInfo::kAvc && info.kind != SampleInfo::kAac) continue;
      Packet p;
      p.stream = info.track;
      p.time = info.time;
      p.position = info.offset;
      p.size = info.size;
      p.key = info.kind == SampleInfo::kAvc && (info.flags & 3) == 1;
      samples.push_back(p);
    }
    ASSERT_GT(samples.size(), 50u) << name;
    EXPECT_EQ(samples, probePackets(path)) << name;
    ASSERT_FALSE(kinds.empty());
    const auto at = [&](int32_t kind) { return std::find(kinds.begin(), kinds.end(), kind) - kinds.begin(); };
    EXPECT_LT(at(SampleInfo::kAvcConfiguration), at(SampleInfo::kAvc)) << name;
    EXPECT_LT(at(SampleInfo::kAacConfiguration), at(SampleInfo::kAac)) << name;
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), SampleInfo::kAvcEndOfSequence), 1) << name;
    EXPECT_EQ(kinds.back(), SampleInfo::kAvcEndOfSequence) << name;
  }
}

// Fed in pieces, both layouts answer "not yet" with no mark until the movie box is whole, then true; the
// model then holds ffprobe's size, profile, level, rate and channels.
TEST(IsoBoxFixtures, EncodedMoviesParseOnceTheirMovieBoxArrives) {
  ASSERT_FALSE(mp4Fixtures().empty()) << "the fixture script failed";
  for (const char* name : {"faststart.mp4", "moov_end.mp4"}) {
    const std::string path = mp4Fixtures() + name;
    const std::vector<uint8_t> file = testaudio::readFile(path);
    ASSERT_GT(file.size(), 1000u) << name;
    MemoryChunkSource source;
    IsoBoxParser parser;
    std::atomic<bool> abort{false};
    bool done = false;
    size_t fed = 0;
    size_t firstTrue = 0;
    while (fed < file.size()) {
      const size_t piece = std::min<size_t>(512, file.size() - fed);
      int64_t at = 0;
      source.seek(0, MediaByteSource::kFromEnd, &at);
      source.write(file.data() + fed, static_cast<int64_t>(piece));
      fed += piece;
      const bool now = parser.parse(source, abort, static_cast<int64_t>(file.size()));
      EXPECT_FALSE(parser.structureBroken()) << name << " at " << fed;
      EXPECT_TRUE(!done || now) << name << " at " << fed;
      if (now && !done) firstTrue = fed;
      done = now;
    }
    ASSERT_TRUE(done) << name;
    // The movie box ends inside the first piece that answered true.
    const int64_t moovEnd =
        parser.moovPosition() - 8 +
        (int64_t{file[parser.moovPosition() - 8]} << 24 | int64_t{file[parser.moovPosition() - 7]} << 16 |
         int64_t{file[parser.moovPosition() - 6]} << 8 | file[parser.moovPosition() - 5]);
    EXPECT_GE(static_cast<int64_t>(firstTrue), moovEnd) << name;
    EXPECT_LT(static_cast<int64_t>(firstTrue) - 512, moovEnd) << name;

    ASSERT_EQ(parser.trackCount(), 2u) << name;
    const TrackRecord& video = parser.track(static_cast<size_t>(parser.videoTrackIndex()));
    EXPECT_EQ(std::to_string(video.displayWidth), probe(path, "v", "width")) << name;
    EXPECT_EQ(std::to_string(video.displayHeight), probe(path, "v", "height")) << name;
    EXPECT_EQ(std::to_string(video.avcLevel), probe(path, "v", "level")) << name;
    EXPECT_EQ(video.tableCount, TrackRecord::kRequiredTables) << name;
    EXPECT_TRUE(parser.hasAvc()) << name;
    const TrackRecord& audio = parser.track(static_cast<size_t>(parser.audioTrackIndex()));
    ASSERT_EQ(audio.sampleEntries.size(), 1u) << name;
    EXPECT_EQ(std::to_string(static_cast<int>(audio.sampleEntries[0].sampleRate)),
              probe(path, "a", "sample_rate"));
    EXPECT_EQ(std::to_string(audio.sampleEntries[0].channelCount), probe(path, "a", "channels")) << name;
    EXPECT_EQ(audio.aacObjectType, 2u) << name;
    EXPECT_EQ(parser.audioKind(), 10) << name;
    EXPECT_EQ(video.syncSamples.size(), 3u) << name;  // frames 0, 4 and 8

    // onMetaData carries the same values, each as its number property.
    MediaDataWriter writer(parser, false);
    const std::optional<std::vector<uint8_t>> body = buildMetaDataMessage(writer);
    ASSERT_TRUE(body.has_value()) << name;
    const auto hasNumber = [&](const std::string& property, double value) {
      const std::vector<uint8_t> bytes =
          testiso::cat({testiso::be(property.size(), 2), testiso::text(property), testiso::be(0, 1),
                        testiso::be(std::bit_cast<uint64_t>(value), 8)});
      return std::search(body->begin(), body->end(), bytes.begin(), bytes.end()) != body->end();
    };
    EXPECT_TRUE(hasNumber("width", std::stod(probe(path, "v", "width")))) << name;
    EXPECT_TRUE(hasNumber("height", std::stod(probe(path, "v", "height")))) << name;
    EXPECT_TRUE(hasNumber("videoframerate", 10)) << name;
    EXPECT_TRUE(hasNumber("audiosamplerate", std::stod(probe(path, "a", "sample_rate")))) << name;
    EXPECT_TRUE(hasNumber("audiochannels", std::stod(probe(path, "a", "channels")))) << name;
    EXPECT_TRUE(hasNumber("moovposition", static_cast<double>(parser.moovPosition()))) << name;
    EXPECT_TRUE(hasNumber("time", 0.8)) << name;  // the third seek point, frame 8
  }
}

// A fragmented file's movie box is whole but holds no samples: it parses, and nothing is counted but the
// configuration messages.
TEST(IsoBoxFixtures, AFragmentedMovieHoldsNoSamples) {
  ASSERT_FALSE(mp4Fixtures().empty()) << "the fixture script failed";
  const std::vector<uint8_t> file = testaudio::readFile(mp4Fixtures() + "fragmented.mp4");
  MemoryChunkSource source;
  source.write(file.data(), static_cast<int64_t>(file.size()));
  IsoBoxParser parser;
  std::atomic<bool> abort{false};
  ASSERT_TRUE(parser.parse(source, abort, static_cast<int64_t>(file.size())));
  EXPECT_FALSE(parser.structureBroken());
  EXPECT_EQ(parser.messageCount(),
            3);  // the AVC configuration, its end of sequence and the AAC configuration
}

// The timed-text samples ffmpeg writes for two subtitles (an empty sample before each gap, and an empty one
// of duration 0 at the end, which the table holds though ffprobe does not list it) become onTextData bodies
// whose "text" is the subtitle and whose "trackid" is the text track.
TEST(IsoBoxFixtures, TimedTextSamplesBecomeTextMessages) {
  using testiso::be;
  using testiso::cat;
  ASSERT_FALSE(mp4Fixtures().empty()) << "the fixture script failed";
  const std::vector<uint8_t> file = testaudio::readFile(mp4Fixtures() + "subtitles.mp4");
  MemoryChunkSource source;
  source.write(file.data(), static_cast<int64_t>(file.size()));
  IsoBoxParser parser;
  std::atomic<bool> abort{false};
  ASSERT_TRUE(parser.parse(source, abort, static_cast<int64_t>(file.size())));
  ASSERT_TRUE(parser.hasTextTrack());
  std::vector<std::vector<uint8_t>> bodies;
  std::vector<uint8_t> track;
  SampleInfo info;
  while (parser.nextSample(&info)) {
    if (info.kind != SampleInfo::kText) continue;
    ASSERT_LE(info.offset + info.size, static_cast<int64_t>(file.size()));
    MediaDataWriter writer(parser, false);
    const auto body = buildTextDataMessage(writer, info.track, file.data() + info.offset, info.size);
    ASSERT_TRUE(body.has_value());
    bodies.push_back(*body);
    track.push_back(info.track);
  }
  const auto message = [&](uint8_t id, const std::string& text) {
    return cat({be(2, 1), be(10, 2), testiso::text("onTextData"), be(8, 1), be(0, 4), be(7, 2),
                testiso::text("trackid"), be(0, 1), be(std::bit_cast<uint64_t>(static_cast<double>(id)), 8),
                be(4, 2), testiso::text("text"), be(2, 1), be(text.size(), 2), testiso::text(text), be(0, 2),
                be(9, 1)});
  };
  ASSERT_EQ(track.size(), 5u);
  EXPECT_EQ(bodies, (std::vector<std::vector<uint8_t>>{
                        message(track[0], ""), message(track[0], "First line"), message(track[0], ""),
                        message(track[0], "Second line"), message(track[0], "")}));
  EXPECT_TRUE(parser.track(track[0]).isText);
}

// A parsed fixture and its bytes.
struct ParsedFixture {
  std::vector<uint8_t> file;
  MemoryChunkSource source;
  IsoBoxParser parser;
  bool parsed = false;
  explicit ParsedFixture(const std::string& name) : file(testaudio::readFile(mp4Fixtures() + name)) {
    source.write(file.data(), static_cast<int64_t>(file.size()));
    std::atomic<bool> abort{false};
    parsed = parser.parse(source, abort, static_cast<int64_t>(file.size()));
  }
  std::vector<SampleInfo> samples() {
    std::vector<SampleInfo> out;
    SampleInfo info;
    while (parser.nextSample(&info)) out.push_back(info);
    return out;
  }
};

// An AMF0 property of `name` with a string value, as the onMetaData body spells it.
std::vector<uint8_t> stringProperty(const std::string& name, const std::string& value) {
  return testiso::cat({testiso::be(name.size(), 2), testiso::text(name), testiso::be(2, 1),
                       testiso::be(value.size(), 2), testiso::text(value)});
}

bool contains(const std::vector<uint8_t>& body, const std::vector<uint8_t>& part) {
  return std::search(body.begin(), body.end(), part.begin(), part.end()) != body.end();
}

// Without a sync-sample table every picture is a sync sample for ffprobe; the walk marks only the first
// picture with sync class 1, and gives every picture ffprobe counts.
TEST(IsoBoxFixtures, AnAllKeyframeMovieMarksItsFirstPicture) {
  ASSERT_FALSE(mp4Fixtures().empty()) << "the fixture script failed";
  ParsedFixture movie("allkey.mp4");
  ASSERT_TRUE(movie.parsed);
  const TrackRecord& video = movie.parser.track(static_cast<size_t>(movie.parser.videoTrackIndex()));
  EXPECT_TRUE(video.syncSamples.empty());
  std::vector<int> syncClasses;
  for (const SampleInfo& info : movie.samples())
    if (info.kind == SampleInfo::kAvc) syncClasses.push_back(info.flags & 3);
  ASSERT_EQ(std::to_string(syncClasses.size()), probe(mp4Fixtures() + "allkey.mp4", "v", "nb_frames"));
  EXPECT_EQ(std::count(syncClasses.begin(), syncClasses.end(), 1), 1);
  EXPECT_EQ(syncClasses.front(), 1);
}

// The tags of 'ilst' (from ffmpeg's metadata file) and the 3GP text boxes with their language reach
// onMetaData. ffmpeg writes its chapter list as a 'chpl' of version 1, which is skipped: only version 0 is
// read.
TEST(IsoBoxFixtures, TagsAndTextBoxesReachOnMetaData) {
  ASSERT_FALSE(mp4Fixtures().empty()) << "the fixture script failed";
  ParsedFixture tagged("tags.mp4");
  ASSERT_TRUE(tagged.parsed);
  EXPECT_TRUE(tagged.parser.chapters().empty());
  MediaDataWriter writer(tagged.parser, false);
  const std::optional<std::vector<uint8_t>> body = buildMetaDataMessage(writer);
  ASSERT_TRUE(body.has_value());
  EXPECT_TRUE(contains(*body, testiso::text("Clip title")));
  EXPECT_TRUE(contains(*body, testiso::text("Someone")));

  ParsedFixture phone("clip.3gp");
  ASSERT_TRUE(phone.parsed);
  MediaDataWriter phoneWriter(phone.parser, false);
  const std::optional<std::vector<uint8_t>> phoneBody = buildMetaDataMessage(phoneWriter);
  ASSERT_TRUE(phoneBody.has_value());
  for (const auto& [name, value] :
       std::vector<std::pair<std::string, std::string>>{{"titl-eng", "Clip title"},
                                                        {"auth-eng", "Someone"},
                                                        {"cprt-eng", "Nobody"},
                                                        {"dscp-eng", "A clip"}})
    EXPECT_TRUE(contains(*phoneBody, stringProperty(name, value))) << name;
}

// MJPEG pictures of a MOV ('jpeg' sample entries) are image samples: onImageData carries only the track id
// in AMF0, and the picture's bytes in AMF3.
TEST(IsoBoxFixtures, MjpegPicturesBecomeImageMessages) {
  ASSERT_FALSE(mp4Fixtures().empty()) << "the fixture script failed";
  ParsedFixture movie("mjpeg.mov");
  ASSERT_TRUE(movie.parsed);
  EXPECT_TRUE(movie.parser.hasImageTrack());
  size_t images = 0;
  for (const SampleInfo& info : movie.samples()) {
    if (info.kind != SampleInfo::kImage) continue;
    ++images;
    ASSERT_LE(info.offset + info.size, static_cast<int64_t>(movie.file.size()));
    const uint8_t* picture = movie.file.data() + info.offset;
    ASSERT_GT(info.size, 2u);
    EXPECT_EQ(picture[0], 0xFF);
    EXPECT_EQ(picture[1], 0xD8);
    MediaDataWriter amf0(movie.parser, false);
    const std::optional<std::vector<uint8_t>> plain =
        buildImageDataMessage(amf0, info.track, picture, info.size);
    ASSERT_TRUE(plain.has_value());
    EXPECT_FALSE(contains(*plain, testiso::text("data")));
    EXPECT_TRUE(contains(*plain, testiso::text("trackid")));
    MediaDataWriter amf3(movie.parser, true);
    const std::optional<std::vector<uint8_t>> full =
        buildImageDataMessage(amf3, info.track, picture, info.size);
    ASSERT_TRUE(full.has_value());
    EXPECT_TRUE(contains(*full, std::vector<uint8_t>(picture, picture + info.size)));
  }
  EXPECT_EQ(std::to_string(images), probe(mp4Fixtures() + "mjpeg.mov", "v", "nb_frames"));
}

}  // namespace
}  // namespace coreplayer
