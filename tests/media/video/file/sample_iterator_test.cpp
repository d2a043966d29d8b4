// The sample iterator over hand-written movies: ties between tracks, sync classes without a sync table, the
// size cap of a file of unknown length and samples of unknown formats.
#include <gtest/gtest.h>

#include <memory>

#include "media/video/file/iso_box_parser.h"
#include "tests/support/iso_box_writer.h"

namespace coreplayer {
namespace {

using namespace testiso;

const Bytes kIteratorFtyp = box("ftyp", cat({text("isom"), be(512, 4)}));

std::vector<SampleInfo> walk(const Bytes& moov, int64_t total,
                             std::unique_ptr<IsoBoxParser>* keep = nullptr) {
  const Bytes file = cat({kIteratorFtyp, moov});
  MemoryChunkSource source;
  source.write(file.data(), static_cast<int64_t>(file.size()));
  auto parser = std::make_unique<IsoBoxParser>();
  std::atomic<bool> abort{false};
  std::vector<SampleInfo> out;
  if (!parser->parse(source, abort, total == 0 ? static_cast<int64_t>(file.size()) : total)) return out;
  SampleInfo info;
  while (out.size() < 1000 && parser->nextSample(&info)) out.push_back(info);
  if (keep) *keep = std::move(parser);
  return out;
}

Bytes walkedMovie(std::initializer_list<Bytes> tracks) {
  return box("moov", cat({mvhd(1000), cat(tracks)}));
}
Bytes avc(uint32_t samples, uint32_t size, bool sync, uint32_t timescale = 1000, uint32_t delta = 500) {
  return simpleTrack(visualEntry("avc1", 64, 48, avcC()), samples, size, samples, 100, sync, timescale,
                     delta);
}

std::vector<std::pair<int32_t, int>> kindsAndTracks(const std::vector<SampleInfo>& samples) {
  std::vector<std::pair<int32_t, int>> out;
  for (const SampleInfo& s : samples) out.emplace_back(s.kind, s.track);
  return out;
}

// At equal times the lower track goes first; each finished video track ends with one end of sequence.
TEST(SampleIterator, EqualTimesGiveTheLowerTrackFirst) {
  // Track 0 at 1000 units a second, track 1 at 2000: both tracks' samples fall at 0 s and 0.5 s.
  const Bytes aac = simpleTrack(mp4aEntry({0x11, 0x90}), 2, 10, 2, 500, false, 2000, 1000);
  const auto samples = walk(walkedMovie({avc(2, 10, true), aac}), 0);
  const std::vector<std::pair<int32_t, int>> expected = {{6, 0}, {5, 0},  {9, 1}, {10, 1},
                                                         {5, 0}, {10, 1}, {7, 0}};
  EXPECT_EQ(kindsAndTracks(samples), expected);
  ASSERT_EQ(samples.size(), expected.size());
  EXPECT_EQ(samples[4].time, 500);
  EXPECT_EQ(samples[5].time, 500);
  EXPECT_EQ(samples[6].time, 1000);
  EXPECT_EQ(samples[0].flags, 1);  // the AVC configuration
  EXPECT_EQ(samples[2].flags, 2);  // the AAC configuration
}

TEST(SampleIterator, WithoutASyncTableOnlyTheFirstPictureIsSync) {
  const auto samples = walk(walkedMovie({avc(4, 10, false)}), 0);
  std::vector<int> classes;
  for (const SampleInfo& s : samples)
    if (s.kind == SampleInfo::kAvc) classes.push_back(s.flags & 3);
  EXPECT_EQ(classes, std::vector<int>({1, 0, 0, 0}));
}

// A sample is given at most 16 MiB of bytes when the file's length is unknown, and at most the declared
// length otherwise; the walk still moves past its full size.
TEST(SampleIterator, SizesAreCappedByTheFileLength) {
  const Bytes stbl =
      cat({stsd({visualEntry("avc1", 64, 48, avcC())}), table("stts", {{2, 500}}), table("stsc", {{1, 2, 1}}),
           stsz(0, {20000000, 10}), table("stco", {{100}}), table("stss", {{1}})});
  const Bytes large = walkedMovie(
      {box("trak", cat({tkhd(), box("mdia", cat({mdhd(1000, 1000), box("minf", box("stbl", stbl))}))}))});
  const auto unknown = walk(large, -1);
  ASSERT_GE(unknown.size(), 3u);
  EXPECT_EQ(unknown[1].size, 16777216u);
  EXPECT_EQ(unknown[2].offset, 100 + 20000000);
  const auto known = walk(large, 50000);
  ASSERT_GE(known.size(), 2u);
  EXPECT_EQ(known[1].size, 50000u);
}

// Chunks described by an entry of an unknown format are walked over within the call that meets them.
TEST(SampleIterator, UnknownFormatsAreWalkedOver) {
  // Entry 1 is the picture format, entry 2 (data reference index 2) one nobody knows; chunk 2 uses it.
  Bytes odd = box("zzzz", cat({zeros(6), be(2, 2)}));
  const Bytes stbl = cat({fullBox("stsd", 0, cat({be(2, 4), visualEntry("avc1", 64, 48, avcC()), odd})),
                          table("stts", {{4, 500}}), table("stsc", {{1, 1, 1}, {2, 2, 2}, {3, 1, 1}}),
                          stsz(10, std::vector<uint32_t>(4, 10)), table("stco", {{100}, {110}, {130}}),
                          table("stss", {{1}})});
  const Bytes track =
      box("trak", cat({tkhd(), box("mdia", cat({mdhd(1000, 2000), box("minf", box("stbl", stbl))}))}));
  const auto samples = walk(walkedMovie({track}), 0);
  std::vector<int64_t> offsets;
  for (const SampleInfo& s : samples)
    if (s.kind == SampleInfo::kAvc) offsets.push_back(s.offset);
  EXPECT_EQ(offsets, std::vector<int64_t>({100, 130}));
  ASSERT_FALSE(samples.empty());
  EXPECT_EQ(samples.back().kind, SampleInfo::kAvcEndOfSequence);
  EXPECT_EQ(samples.back().time, 2000);
}

}  // namespace
}  // namespace coreplayer
