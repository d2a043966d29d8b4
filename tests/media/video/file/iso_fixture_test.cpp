// The box parser over movies that ffmpeg wrote (data/make_mp4_fixtures.sh), with ffprobe as the oracle of
// the values the model must hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "media/video/file/iso_box_parser.h"
#include "tests/support/audio_fixtures.h"

namespace coreplayer {
namespace {

const std::string& mp4Fixtures() {
  static testaudio::ScratchDir dir;
  static const bool made =
      dir.ok() && testaudio::run(std::string("sh ") + TARRO_FILE_TEST_DATA + "/data/make_mp4_fixtures.sh " + dir.file(""));
  static const std::string path = made ? dir.file("") : std::string();
  return path;
}

// One field of ffprobe's report on the first stream of `kind` ("v" or "a").
std::string probe(const std::string& file, const std::string& kind, const std::string& field) {
  const std::string command = "ffprobe -v error -select_streams " + kind + ":0 -show_entries stream=" + field +
                              " -of default=noprint_wrappers=1:nokey=1 '" + file + "'";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Fed in pieces, both layouts answer "not yet" with no mark until the movie box is whole, then true; the model
// then holds ffprobe's size, profile, level, rate and channels.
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
    const int64_t moovEnd = parser.moovPosition() - 8 +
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
    EXPECT_EQ(std::to_string(static_cast<int>(audio.sampleEntries[0].sampleRate)), probe(path, "a", "sample_rate"));
    EXPECT_EQ(std::to_string(audio.sampleEntries[0].channelCount), probe(path, "a", "channels")) << name;
    EXPECT_EQ(audio.aacObjectType, 2u) << name;
    EXPECT_EQ(parser.audioKind(), 10) << name;
    EXPECT_EQ(video.syncSamples.size(), 3u) << name;  // frames 0, 4 and 8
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
  EXPECT_EQ(parser.messageCount(), 3);  // the AVC configuration, its end of sequence and the AAC configuration
}

}  // namespace
}  // namespace coreplayer
