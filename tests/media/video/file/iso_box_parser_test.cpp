// The box parser over hand-written movies: when a movie is complete, which files can never be, and the model
// values it reads (displayed sizes, AAC configurations, tags, table counts, the message count).
#include "media/video/file/iso_box_parser.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/iso_box_writer.h"

namespace coreplayer {
namespace {

using namespace testiso;

const Bytes kFtyp = box("ftyp", cat({text("isom"), be(512, 4), text("isomavc1")}));

Bytes avcTrack(uint32_t samples = 10, bool sync = true, const Bytes& avcConfig = avcC()) {
  return simpleTrack(visualEntry("avc1", 640, 480, avcConfig), samples, 100, 3, 1000, sync);
}
Bytes aacTrack(const Bytes& config = {0x11, 0x90}, uint32_t samples = 5) {
  return simpleTrack(mp4aEntry(config), samples, 50, 5, 5000, false, 48000, 1024);
}
Bytes movie(std::initializer_list<Bytes> children) {
  return box("moov", cat({mvhd(1000), cat(children)}));
}

struct Parsed {
  std::unique_ptr<IsoBoxParser> parser = std::make_unique<IsoBoxParser>();
  bool result = false;
};

Parsed parseBytes(const Bytes& file, bool lengthKnown = true) {
  Parsed out;
  MemoryChunkSource source;
  source.write(file.data(), static_cast<int64_t>(file.size()));
  std::atomic<bool> abort{false};
  out.result = out.parser->parse(source, abort, lengthKnown ? static_cast<int64_t>(file.size()) : -1);
  return out;
}

// Fed as it arrives, a movie is "not yet" until its movie box is whole, wherever the box stands.
TEST(IsoBoxParser, AMovieIsCompleteOnceItsMovieBoxHasArrived) {
  const Bytes moov = movie({avcTrack()});
  const Bytes mdat = box("mdat", zeros(3000));
  const struct {
    const char* name;
    Bytes file;
    size_t moovEnd;
  } cases[] = {
      {"faststart", cat({kFtyp, moov, mdat}), kFtyp.size() + moov.size()},
      {"movie box at the end", cat({kFtyp, mdat, moov}), kFtyp.size() + mdat.size() + moov.size()},
  };
  for (const auto& c : cases) {
    MemoryChunkSource source;
    IsoBoxParser parser;
    std::atomic<bool> abort{false};
    size_t fed = 0;
    while (fed < c.file.size()) {
      const size_t piece = std::min<size_t>(97, c.file.size() - fed);
      int64_t at = 0;
      source.seek(0, MediaByteSource::kFromEnd, &at);
      source.write(c.file.data() + fed, static_cast<int64_t>(piece));
      fed += piece;
      const bool done = parser.parse(source, abort, static_cast<int64_t>(c.file.size()));
      EXPECT_EQ(done, fed >= c.moovEnd) << c.name << " at " << fed;
      EXPECT_FALSE(parser.structureBroken()) << c.name << " at " << fed;
    }
    EXPECT_EQ(parser.trackCount(), 1u) << c.name;
    EXPECT_EQ(parser.moovPosition(), static_cast<int64_t>(c.moovEnd - moov.size() + 8)) << c.name;
  }
}

TEST(IsoBoxParser, FilesThatCanNeverPlayAreBroken) {
  Bytes smallBox = cat({be(4, 4), text("free")});
  Bytes tooManyTracks;
  for (int i = 0; i < 65; ++i) tooManyTracks = cat({tooManyTracks, box("trak", Bytes{})});
  const Bytes spherical = box("uuid", cat({Bytes{0xFF, 0xCC, 0x82, 0x63, 0xF8, 0x55, 0x4A, 0x93, 0x88, 0x14,
                                                 0x58, 0x7A, 0x02, 0x52, 0x1F, 0xDD},
                                           text("<rdf/>"), zeros(1)}));
  const Bytes pdin = fullBox("pdin", 0, cat({be(1000, 4), be(2, 4)}));
  const struct {
    const char* name;
    Bytes file;
    bool result;
    bool broken;
  } cases[] = {
      {"no movie box in a file of known length", cat({kFtyp, box("free", zeros(20))}), false, true},
      {"a size-0 free before the movie box",
       cat({kFtyp, be(0, 4), text("free"), zeros(30), movie({avcTrack()})}), false, false},
      {"a size-0 mdat before the movie box",
       cat({kFtyp, be(0, 4), text("mdat"), zeros(30), movie({avcTrack()})}), false, false},
      {"a 64-bit size is skipped whole", cat({kFtyp, box("free", zeros(40), true), movie({avcTrack()})}),
       true, false},
      {"a second mvhd", cat({kFtyp, movie({mvhd(600), avcTrack()})}), false, true},
      {"an mdhd in a track whose duration is set",
       cat({kFtyp, movie({box("trak", cat({mdhd(1000, 400), mdhd(1000, 400)}))})}), false, true},
      {"a tkhd outside a track", cat({kFtyp, movie({tkhd(), avcTrack()})}), false, true},
      {"a box smaller than its header", cat({kFtyp, smallBox, movie({avcTrack()})}), false, true},
      {"an avcC of version 2", cat({kFtyp, movie({avcTrack(10, true, avcC(2))})}), false, true},
      {"a second pdin", cat({kFtyp, pdin, pdin, movie({avcTrack()})}), false, true},
      {"a spherical uuid before any track", cat({kFtyp, movie({spherical, avcTrack()})}), false, true},
      {"a 65th trak is refused without the mark", cat({kFtyp, movie({tooManyTracks})}), false, false},
  };
  for (const auto& c : cases) {
    const Parsed parsed = parseBytes(c.file);
    EXPECT_EQ(parsed.result, c.result) << c.name;
    EXPECT_EQ(parsed.parser->structureBroken(), c.broken) << c.name;
  }
}

// An oversized or repeated table is skipped: the track counts the tables it could use.
TEST(IsoBoxParser, OversizedAndRepeatedTablesAreSkipped) {
  const Bytes oversized = fullBox("stts", 0, cat({be(1398102, 4), zeros(16)}));
  const Bytes stbl = cat({stsd({visualEntry("avc1", 640, 480, avcC())}), oversized,
                          table("stsc", {{1, 1, 1}}), stsz(100, {100}), table("stco", {{2000}})});
  const Bytes track =
      box("trak", cat({tkhd(), box("mdia", cat({mdhd(1000, 40), box("minf", box("stbl", stbl))}))}));
  Parsed parsed = parseBytes(cat({kFtyp, movie({track})}));
  ASSERT_TRUE(parsed.result);
  EXPECT_EQ(parsed.parser->track(0).tableCount, 5u);
  EXPECT_TRUE(parsed.parser->track(0).timeToSample.empty());

  // Two sample descriptions: the second is skipped and counted once.
  const Bytes twice =
      cat({stsd({visualEntry("avc1", 320, 240, avcC())}), stsd({visualEntry("avc1", 640, 480, avcC())}),
           table("stts", {{1, 40}}), table("stsc", {{1, 1, 1}}), stsz(100, {100}), table("stco", {{2000}})});
  const Bytes track2 =
      box("trak", cat({tkhd(), box("mdia", cat({mdhd(1000, 40), box("minf", box("stbl", twice))}))}));
  parsed = parseBytes(cat({kFtyp, movie({track2})}));
  ASSERT_TRUE(parsed.result);
  EXPECT_EQ(parsed.parser->track(0).tableCount, 6u);
  ASSERT_EQ(parsed.parser->track(0).sampleEntries.size(), 1u);
  EXPECT_EQ(parsed.parser->track(0).displayWidth, 320);
}

TEST(IsoBoxParser, TheMatrixTurnsTheDisplayedSize) {
  const struct {
    std::vector<int32_t> matrix;
    int32_t width, height;
  } cases[] = {
      {{0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000}, 640, 480},
      {{0, 0x10000, 0, -0x10000, 0, 0, 0, 0, 0x40000000}, -479, 640},
  };
  for (const auto& c : cases) {
    const Bytes stbl = cat({stsd({visualEntry("avc1", 640, 480, avcC())}), table("stts", {{1, 40}}),
                            table("stsc", {{1, 1, 1}}), stsz(100, {100}), table("stco", {{2000}})});
    const Bytes track = box(
        "trak", cat({tkhd(c.matrix), box("mdia", cat({mdhd(1000, 40), box("minf", box("stbl", stbl))}))}));
    const Parsed parsed = parseBytes(cat({kFtyp, movie({track})}));
    ASSERT_TRUE(parsed.result);
    EXPECT_EQ(parsed.parser->track(0).displayWidth, c.width);
    EXPECT_EQ(parsed.parser->track(0).displayHeight, c.height);
    EXPECT_EQ(parsed.parser->track(0).sampleEntries[0].displayWidth, c.width);
    EXPECT_TRUE(parsed.parser->hasAvc());
    EXPECT_EQ(parsed.parser->track(0).avcProfile, 66u);
    EXPECT_EQ(parsed.parser->track(0).avcLevel, 30u);
  }
}

TEST(IsoBoxParser, AacConfigurationsGiveRateAndChannels) {
  const uint32_t explicitRate = 7350;
  const struct {
    Bytes config;
    double rate;
    uint32_t channels;
  } cases[] = {
      {{0x11, 0x90}, 48000, 2},  // index 3, configuration 2
      {{0x16, 0x10}, 0, 2},      // index 12
      {{0x17, static_cast<uint8_t>(0x80 | (explicitRate >> 17)), static_cast<uint8_t>(explicitRate >> 9),
        static_cast<uint8_t>(explicitRate >> 1), static_cast<uint8_t>((explicitRate & 1) << 7 | 1 << 3)},
       7350,
       1},  // index 15: the explicit 24-bit rate
  };
  for (const auto& c : cases) {
    const Parsed parsed = parseBytes(cat({kFtyp, movie({aacTrack(c.config)})}));
    ASSERT_TRUE(parsed.result);
    const SampleEntryRecord& entry = parsed.parser->track(0).sampleEntries.at(0);
    EXPECT_EQ(entry.sampleRate, c.rate);
    EXPECT_EQ(entry.channelCount, c.channels);
    EXPECT_EQ(parsed.parser->track(0).aacObjectType, 2u);
    EXPECT_EQ(parsed.parser->audioKind(), 10);
    EXPECT_TRUE(parsed.parser->track(0).isPlayable);
  }
}

TEST(IsoBoxParser, ItemListTagsAreRead) {
  const Bytes trkn = box("trkn", box("data", cat({be(0, 4), be(0, 4), Bytes{0, 0, 0, 3, 0, 12, 0, 0}})));
  const Bytes name = box("\xA9nam", box("data", cat({be(1, 4), be(0, 4), text("Clip")})));
  const Bytes meta = box("meta", cat({be(0, 4), box("hdlr", zeros(25)), box("ilst", cat({trkn, name}))}));
  const Parsed parsed = parseBytes(cat({kFtyp, movie({avcTrack(), box("udta", meta)})}));
  ASSERT_TRUE(parsed.result);
  ASSERT_EQ(parsed.parser->tags().size(), 2u);
  EXPECT_EQ(parsed.parser->tags()[0].name, fourCC("trkn"));
  EXPECT_EQ(parsed.parser->tags()[0].values, std::vector<int32_t>({3, 12}));
  EXPECT_EQ(parsed.parser->tags()[1].dataType, 1);
  EXPECT_EQ(parsed.parser->tags()[1].text, "Clip");
}

TEST(IsoBoxParser, TheMessageCountAddsSamplesAndConfigurations) {
  const struct {
    const char* name;
    Bytes moov;
    int64_t count;
  } cases[] = {
      // Without 'stss' whole chunks are counted: 4 chunks of 3 for 10 samples, + 2 for the AVC track.
      {"avc without stss", movie({avcTrack(10, false)}), 12 + 2},
      // With it the samples are visited, chunk by chunk as well while the tables last.
      {"avc with stss", movie({avcTrack(10, true)}), 12 + 2},
      {"avc and aac", movie({avcTrack(10, false), aacTrack()}), 12 + 2 + 5 + 1},
  };
  for (const auto& c : cases) {
    const Parsed parsed = parseBytes(cat({kFtyp, c.moov}));
    ASSERT_TRUE(parsed.result) << c.name;
    EXPECT_EQ(parsed.parser->messageCount(), c.count) << c.name;
  }
  // With sync records the walk ends at the first sample past the time or the size table, and it stops at the
  // limit however many samples a constant size and the chunk map declare.
  const auto track = [](const Bytes& stts, const Bytes& sizes, uint32_t perChunk, uint32_t chunks) {
    std::vector<std::vector<uint32_t>> offsets(chunks, std::vector<uint32_t>{1000});
    const Bytes tables =
        cat({stsd({visualEntry("avc1", 640, 480, avcC())}), stts, table("stsc", {{1, perChunk, 1}}), sizes,
             table("stco", offsets), table("stss", {{1}})});
    return box("trak", cat({tkhd(), box("mdia", cat({mdhd(1000, 400), box("minf", box("stbl", tables))}))}));
  };
  const struct {
    const char* name;
    Bytes trak;
    int64_t count;
  } walks[] = {
      {"the time table covers 7 of 10", track(table("stts", {{3, 40}, {4, 40}}), stsz(100, {}), 5, 2), 8 + 2},
      {"a time record of count 0 covers one", track(table("stts", {{0, 40}, {2, 40}}), stsz(100, {}), 5, 2),
       4 + 2},
      {"the size table holds 5 of 10", track(table("stts", {{10, 40}}), stsz(0, {1, 2, 3, 4, 5}), 5, 2),
       6 + 2},
      {"two chunks of 16 777 215 samples", track(table("stts", {{1, 40}}), stsz(100, {}), 16777215, 2),
       IsoBoxParser::kMaxMessages + 2},
  };
  for (const auto& w : walks) {
    const Parsed parsed = parseBytes(cat({kFtyp, movie({w.trak})}));
    EXPECT_EQ(parsed.parser->messageCount(), w.count) << w.name;
  }
  // The sync records get their decode times and offsets.
  const Parsed parsed = parseBytes(cat({kFtyp, movie({avcTrack(10, true)})}));
  ASSERT_EQ(parsed.parser->track(0).syncSamples.size(), 1u);
  EXPECT_EQ(parsed.parser->track(0).syncSamples[0].fileOffset, 1000);
}

// A stop request ends the parse at the next box or table entry, without the mark; a later call starts over.
TEST(IsoBoxParser, AStopRequestEndsTheParse) {
  const Bytes file = cat({kFtyp, movie({avcTrack(), aacTrack()})});
  MemoryChunkSource source;
  source.write(file.data(), static_cast<int64_t>(file.size()));
  IsoBoxParser parser;
  std::atomic<bool> abort{true};
  EXPECT_FALSE(parser.parse(source, abort, static_cast<int64_t>(file.size())));
  EXPECT_FALSE(parser.structureBroken());
  abort = false;
  EXPECT_TRUE(parser.parse(source, abort, static_cast<int64_t>(file.size())));
  EXPECT_EQ(parser.trackCount(), 2u);
}

TEST(BoundedByteSource, AReadPastThePayloadMovesOnAndGivesNothing) {
  MemoryChunkSource source;
  const Bytes ten = zeros(10);
  source.write(ten.data(), 10);
  int64_t at = 0;
  source.seek(2, MediaByteSource::kFromStart, &at);
  BoundedByteSource outer(source, 6);
  BoundedByteSource view(outer, 3);
  EXPECT_TRUE(view.isView());
  EXPECT_EQ(&view.inner(), &source);
  EXPECT_EQ(view.limit(), 5);
  uint8_t out[8];
  uint32_t got = 9;
  EXPECT_TRUE(view.read(out, 3, &got));
  EXPECT_EQ(got, 3u);
  view.seek(2, MediaByteSource::kFromStart, &at);
  EXPECT_FALSE(view.read(out, 4, &got));
  EXPECT_EQ(got, 0u);
  source.position(&at);
  EXPECT_EQ(at, 6);
}

}  // namespace
}  // namespace coreplayer
