// The movie model of an MP4, MOV or 3GP file and the parser that builds it from the file's box tree. The
// parser is restartable rather than incremental: each top-level parse starts over at byte 0 and answers true
// once the movie box is complete; false means "not yet" unless `structureBroken` says it never will be. Boxes
// after the movie box are never read. Every table, text and image is bounded, and tables grow with the bytes
// actually read, so a hostile count costs nothing until its entries arrive.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/video/file/byte_source.h"

namespace coreplayer {

// A view that limits another source to one box's payload. Positions are the inner source's own; a read that
// would pass the payload's end moves past it and reads nothing.
class BoundedByteSource final : public MediaByteSource {
 public:
  // Looks through views to the innermost source; the limit is its position now plus `payload`.
  BoundedByteSource(MediaByteSource& inner, int64_t payload);
  bool open() override { return inner_.open(); }
  bool seek(int64_t offset, int whence, int64_t* position) override {
    return inner_.seek(offset, whence, position);
  }
  bool read(void* destination, int64_t count, uint32_t* got) override;
  bool write(const void* source, int64_t count) override { return inner_.write(source, count); }
  bool position(int64_t* out) override { return inner_.position(out); }
  bool length(int64_t* out) override { return inner_.length(out); }
  bool isOpen() override { return inner_.isOpen(); }
  bool isView() const override { return true; }
  MediaByteSource& inner() const { return inner_; }
  int64_t limit() const { return limit_; }

 private:
  static MediaByteSource& innermost(MediaByteSource& source);
  MediaByteSource& inner_;
  int64_t limit_;
};

// A font of a timed-text sample entry (its own name: the movie's font record is another type).
struct SampleFontRecord {
  uint32_t fontId = 0;
  std::string name;  // at most 255 bytes
};

struct SampleEntryRecord {
  uint32_t format = 0;
  // The 16 reserved bits and the data reference index: a chunk's description index is matched against it.
  uint32_t dataReferenceIndex = 0;
  uint32_t channelCount = 0;
  uint32_t sampleSize = 0;
  double sampleRate = 0;
  int32_t displayWidth = 0;
  int32_t displayHeight = 0;
  int64_t configOffset = 0;  // the 'avcC' payload or the AAC decoder-specific information
  uint32_t configLength = 0;
  // Timed-text entries.
  uint32_t displayFlags = 0;
  uint32_t horizontalJustification = 0;
  uint32_t verticalJustification = 0;
  uint32_t backgroundColor = 0;               // RGBA
  std::array<uint32_t, 4> textBox = {};       // top, left, right, bottom
  std::array<uint32_t, 6> defaultStyle = {};  // start char, end char, font id, face flags, size, RGBA
  std::vector<SampleFontRecord> fonts;
};

struct SampleToChunkRecord {
  int32_t firstChunk = 0;  // 0-based; -1 in the sentinel that ends the map
  uint32_t samplesPerChunk = 0;
  uint32_t descriptionIndex = 0;
};

struct TimeToSampleRecord {
  uint32_t sampleCount = 0;
  uint32_t delta = 0;
};

struct CompositionOffsetRecord {
  uint32_t sampleCount = 0;
  int32_t offset = 0;
};

struct SyncSampleRecord {
  uint32_t sampleNumber = 0;  // 1-based
  int64_t decodeTime = 0;     // track units, filled by indexSamples
  int64_t fileOffset = 0;
};

struct TrackRecord {
  static constexpr std::array<int32_t, 9> kIdentity = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
  // 'mdhd', 'stsd', 'stts', 'stsc', 'stsz' and 'stco' or 'co64' read: the track is complete.
  static constexpr uint32_t kRequiredTables = 6;

  bool isVideo = false;
  bool isAudio = false;
  bool isText = false;
  bool isPlayable = false;
  std::array<int32_t, 9> matrix = kIdentity;  // a, b, u, c, d, v, x, y, w
  uint32_t tableCount = 0;
  std::vector<SampleEntryRecord> sampleEntries;
  std::vector<SampleToChunkRecord> chunkMap;  // with its sentinel once complete
  // One element and `constantSampleSize` when every sample has the same size.
  std::vector<uint32_t> sampleSizes;
  bool constantSampleSize = false;
  std::vector<int64_t> chunkOffsets;
  std::vector<TimeToSampleRecord> timeToSample;
  std::vector<CompositionOffsetRecord> compositionOffsets;
  std::vector<SyncSampleRecord> syncSamples;
  uint32_t timescale = 0;
  int64_t duration = 0;
  uint16_t language = 0;  // three 5-bit letters, each letter - 0x60
  uint32_t avcProfile = 0;
  uint32_t avcLevel = 0;
  uint32_t aacObjectType = 0;
  int32_t displayWidth = 0;
  int32_t displayHeight = 0;
  std::optional<std::string> sphericalXml;
  // The sample iterator's walking state (sample_iterator.cpp); a new parse starts it over.
  int32_t currentDescriptionIndex = -1;
  int64_t walkDecodeTime = 0;  // track units
  int64_t walkOffset = 0;      // the next sample's file offset
  uint32_t walkChunk = 0;
  uint32_t walkSampleInChunk = 0;
  uint32_t walkSampleNumber = 0;
  uint32_t walkMapPosition = 0;
  uint32_t walkSamplesInChunk = 0;
  uint32_t walkTimePosition = 0;
  uint32_t walkTimeUsed = 0;
  uint32_t walkCompositionPosition = 0;
  uint32_t walkCompositionUsed = 0;
  uint32_t walkSyncPosition = 0;
  int32_t walkKind = 0;
  bool walkPicture = false;
};

// One step of the sample iterator: a sample, or a configuration or end-of-sequence message.
struct SampleInfo {
  // The kinds of sample and message.
  enum Kind : int32_t {
    kUnknown = 0,
    kAmf0 = 1,
    kAmf3 = 2,
    kVp6 = 3,
    kVp6Alpha = 4,
    kAvc = 5,
    kAvcConfiguration = 6,
    kAvcEndOfSequence = 7,
    kMp3 = 8,
    kAacConfiguration = 9,
    kAac = 10,
    kText = 11,
    kImage = 12,
  };
  int64_t offset = 0;
  uint32_t size = 0;  // capped; the walk advances by the full size
  int32_t time = 0;   // decode time, ms
  int32_t compositionOffset = 0;
  int32_t kind = 0;
  uint8_t track = 0;
  uint8_t flags =
      0;  // bits 0-1: 1 a sync picture or AVC configuration, 2 another sync sample or AAC configuration
};

struct TagRecord {
  static constexpr size_t kMaxValues = 64;
  uint32_t name = 0;
  int32_t dataType = 0;  // 1 text, 0 or 21 integers, 13 JPEG, 14 PNG
  std::vector<int32_t> values;
  std::optional<std::string> text;
  std::vector<uint8_t> binary;
  uint32_t language = 0;  // packed; 0 none
};

struct ChapterRecord {
  int64_t time = 0;
  std::string title;  // at most 255 bytes
};

struct DownloadRateRecord {
  uint32_t rate = 0;
  uint32_t initialDelay = 0;
};

constexpr uint32_t fourCC(const char (&code)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8 | static_cast<uint8_t>(code[3]);
}

class IsoBoxParser {
 public:
  static constexpr size_t kMaxTracks = 64;
  static constexpr size_t kMaxTags = 256;
  static constexpr int64_t kMaxMessages = 16777216;  // messageCount stays below

  IsoBoxParser();

  // A top-level call (end -1) rebuilds the model from byte 0 and answers whether the movie box is parsed.
  // `totalLength` is the file's length when known, -1 otherwise. `abort` is the caller's stop request,
  // tested before every box and inside every table loop.
  bool parse(MediaByteSource& source, const std::atomic<bool>& abort, int64_t totalLength, int64_t end = -1);
  void reset();
  // The next sample in decode order across the playable tracks, or a message; false once the walk is over.
  bool nextSample(SampleInfo* out);

  bool structureBroken() const { return structureBroken_; }
  bool moovParsed() const { return moovParsed_; }
  int32_t videoTrackIndex() const { return videoTrackIndex_; }
  int32_t audioTrackIndex() const { return audioTrackIndex_; }
  int32_t audioKind() const { return audioKind_; }  // 0 none, 8 MP3, 10 AAC
  bool hasAvc() const { return hasAvc_; }
  bool hasDataTrack() const { return hasDataTrack_; }
  bool hasTextTrack() const { return hasTextTrack_; }
  bool hasImageTrack() const { return hasImageTrack_; }
  uint32_t movieTimescale() const { return movieTimescale_; }
  int64_t messageCount() const { return messageCount_; }
  int64_t moovPosition() const { return moovPosition_; }
  int64_t declaredLength() const { return declaredLength_; }
  size_t trackCount() const { return trackCount_; }
  const TrackRecord& track(size_t index) const { return tracks_[index]; }
  TrackRecord& track(size_t index) { return tracks_[index]; }
  const std::vector<TagRecord>& tags() const { return tags_; }
  const std::vector<ChapterRecord>& chapters() const { return chapters_; }
  const std::vector<DownloadRateRecord>& downloadRates() const { return downloadRates_; }

  // Reading rules shared with the sample iterator and the message builders. readBigEndian composes 1 to 8
  // bytes; a failed or short read (or a count above 8) sets `error` and yields 0.
  static uint64_t readBigEndian(MediaByteSource& source, int bytes, bool* error);
  // Up to the first NUL (kept) or `maximum` bytes with a NUL added; `consumed` is the bytes used up. A failed
  // read sets `error` and yields none.
  static std::optional<std::string> readTerminatedString(MediaByteSource& source, int64_t maximum,
                                                         bool* error, int64_t* consumed);

 private:
  enum class Step { kNext, kFail, kBroken, kEndTrue };
  struct Box;

  Step handleBox(const Box& box, BoundedByteSource& view, const std::atomic<bool>& abort);
  Step container(const Box& box, BoundedByteSource& view, const std::atomic<bool>& abort);
  Step movieHeader(BoundedByteSource& view);
  Step trackHeader(BoundedByteSource& view);
  Step mediaHeader(BoundedByteSource& view);
  Step sampleDescriptions(BoundedByteSource& view, const std::atomic<bool>& abort);
  Step sampleEntry(BoundedByteSource& view, const std::atomic<bool>& abort, TrackRecord& track,
                   int64_t start);
  Step findConfiguration(BoundedByteSource& view, const std::atomic<bool>& abort, uint32_t type,
                         int64_t area);
  Step avcConfiguration(const Box& box, BoundedByteSource& view);
  Step esDescriptor(BoundedByteSource& view);
  Step sampleTable(const Box& box, BoundedByteSource& view, const std::atomic<bool>& abort);
  Step sampleSizeTable(const Box& box, BoundedByteSource& view, const std::atomic<bool>& abort);
  Step assetText(const Box& box, BoundedByteSource& view);
  Step itemList(const Box& box, BoundedByteSource& view, const std::atomic<bool>& abort);
  Step chapterList(BoundedByteSource& view);
  Step progressiveDownload(const Box& box, BoundedByteSource& view);
  Step uuidBox(const Box& box, BoundedByteSource& view);
  void indexSamples(const std::atomic<bool>& abort);
  uint32_t sizeCap() const;
  TrackRecord* lastTrack() { return trackCount_ ? &tracks_[trackCount_ - 1] : nullptr; }

  int32_t videoTrackIndex_ = 0;
  int32_t audioTrackIndex_ = 0;
  std::vector<DownloadRateRecord> downloadRates_;
  std::vector<ChapterRecord> chapters_;
  bool structureBroken_ = false;
  bool moovParsed_ = false;
  int32_t audioKind_ = 0;
  bool hasAvc_ = false;
  bool hasDataTrack_ = false;
  bool hasTextTrack_ = false;
  bool hasImageTrack_ = false;
  std::vector<TagRecord> tags_;
  std::array<TrackRecord, kMaxTracks> tracks_;
  size_t trackCount_ = 0;
  uint32_t movieTimescale_ = 0;
  int64_t messageCount_ = 0;
  int64_t moovPosition_ = 0;
  int64_t declaredLength_ = -1;
  int64_t totalLength_ = -1;
  int pdinBoxes_ = 0;
  int depth_ = 0;
  // The entry being read: the 'avcC' and 'esds' boxes attach to it. Only the last track's entry table holds
  // it, and that table does not grow while it is set.
  SampleEntryRecord* currentSampleEntry_ = nullptr;
};

}  // namespace coreplayer
