// The box walk of IsoBoxParser: the header loop, the containers, the headers, the sample descriptions with
// their codec configurations, the sample tables, the metadata boxes, and the index that counts the messages.
#include "media/video/file/iso_box_parser.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace coreplayer {

// BoundedByteSource

MediaByteSource& BoundedByteSource::innermost(MediaByteSource& source) {
  MediaByteSource* at = &source;
  while (at->isView()) at = &static_cast<BoundedByteSource*>(at)->inner_;
  return *at;
}

BoundedByteSource::BoundedByteSource(MediaByteSource& inner, int64_t payload) : inner_(innermost(inner)) {
  int64_t start = 0;
  inner_.position(&start);
  if (__builtin_add_overflow(start, std::max<int64_t>(payload, 0), &limit_))
    limit_ = std::numeric_limits<int64_t>::max();
}

bool BoundedByteSource::read(void* destination, int64_t count, uint32_t* got) {
  int64_t at = 0;
  inner_.position(&at);
  if (at >= 0 && count > limit_ - at) {
    int64_t moved = 0;
    inner_.seek(count, kFromCurrent, &moved);
    *got = 0;
    return false;
  }
  return inner_.read(destination, count, got);
}

// Reading rules

uint64_t IsoBoxParser::readBigEndian(MediaByteSource& source, int bytes, bool* error) {
  uint8_t buffer[8];
  uint32_t got = 0;
  if (bytes < 1 || bytes > 8 || !source.read(buffer, bytes, &got) || got != static_cast<uint32_t>(bytes)) {
    *error = true;
    return 0;
  }
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | buffer[i];
  return value;
}

std::optional<std::string> IsoBoxParser::readTerminatedString(MediaByteSource& source, int64_t maximum,
                                                              bool* error, int64_t* consumed) {
  *consumed = 0;
  if (maximum < 1) return std::string();
  // Read in blocks rather than byte by byte; the text and the bytes consumed are the same.
  std::string text;
  char block[4096];
  while (static_cast<int64_t>(text.size()) < maximum) {
    const int64_t want = std::min<int64_t>(sizeof block, maximum - static_cast<int64_t>(text.size()));
    uint32_t got = 0;
    if (!source.read(block, want, &got) || got != static_cast<uint32_t>(want)) {
      *error = true;
      return std::nullopt;
    }
    if (const void* nul = std::memchr(block, 0, static_cast<size_t>(want))) {
      const int64_t used = static_cast<const char*>(nul) - block + 1;
      int64_t at = 0;
      source.seek(used - want, MediaByteSource::kFromCurrent, &at);
      text.append(block, static_cast<size_t>(used - 1));
      *consumed = static_cast<int64_t>(text.size()) + 1;
      return text;
    }
    text.append(block, static_cast<size_t>(want));
  }
  *consumed = maximum;
  return text;
}

// The box walk

namespace {

struct BoxReader {
  MediaByteSource& source;
  bool error = false;
  uint64_t u(int bytes) { return IsoBoxParser::readBigEndian(source, bytes, &error); }
  int32_t s32() { return static_cast<int32_t>(static_cast<uint32_t>(u(4))); }
  bool skip(int64_t bytes) {
    int64_t at = 0;
    return source.seek(bytes, MediaByteSource::kFromCurrent, &at);
  }
  bool seekTo(int64_t offset) {
    int64_t at = 0;
    return source.seek(offset, MediaByteSource::kFromStart, &at) && at == offset;
  }
  int64_t position() {
    int64_t at = -1;
    if (!source.position(&at)) error = true;
    return at;
  }
  int64_t length() {
    int64_t at = -1;
    return source.length(&at) ? at : -1;
  }
  // A full box's version, with its 24 bits of flags skipped; -1 when they have not arrived.
  int fullBoxVersion() {
    const uint64_t version = u(1);
    return !error && skip(3) ? static_cast<int>(version) : -1;
  }
};

// Containers nest at most this deep; a deeper one is skipped, so a hostile file cannot exhaust the stack.
constexpr int kMaxBoxDepth = 16;
constexpr uint32_t kMaxTableEntries = 1398101;
constexpr uint32_t kMaxSampleEntries = 149796;
constexpr uint32_t kMaxSampleSizes = 4194304;
constexpr uint64_t kMaxSamplesPerChunkSum = 16777215;
constexpr int64_t kMaxTagText = 65535;
constexpr int64_t kMaxTagImage = 4194304;
constexpr int64_t kMaxSphericalBox = 67108887;
constexpr uint8_t kSphericalUuid[16] = {0xFF, 0xCC, 0x82, 0x63, 0xF8, 0x55, 0x4A, 0x93,
                                        0x88, 0x14, 0x58, 0x7A, 0x02, 0x52, 0x1F, 0xDD};

int32_t displayedSize(int32_t first, int32_t second, uint32_t width, uint32_t height) {
  const int64_t value =
      (static_cast<int64_t>(first) * width + static_cast<int64_t>(second) * height + 32768) / 65536;
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool isVisualFormat(uint32_t format) {
  static constexpr uint32_t kFormats[] = {fourCC("avc1"), fourCC("H264"), fourCC("h264"), fourCC("VP60"),
                                          fourCC("VP61"), fourCC("VP62"), fourCC("VP6A"), fourCC("VP6F")};
  return std::find(std::begin(kFormats), std::end(kFormats), format) != std::end(kFormats);
}

}  // namespace

struct IsoBoxParser::Box {
  uint32_t type = 0;
  int64_t start = 0;
  int64_t end = 0;
  int64_t size = 0;
  int64_t payload = 0;
};

IsoBoxParser::IsoBoxParser() {
  reset();
}

void IsoBoxParser::reset() {
  for (size_t i = 0; i < trackCount_; ++i) tracks_[i] = TrackRecord();
  trackCount_ = 0;
  tags_.clear();
  chapters_.clear();
  downloadRates_.clear();
  videoTrackIndex_ = audioTrackIndex_ = audioKind_ = 0;
  structureBroken_ = moovParsed_ = hasAvc_ = hasDataTrack_ = hasTextTrack_ = hasImageTrack_ = false;
  movieTimescale_ = 0;
  messageCount_ = moovPosition_ = 0;
  declaredLength_ = totalLength_ = -1;
  pdinBoxes_ = 0;
  depth_ = 0;
  currentSampleEntry_ = nullptr;
}

bool IsoBoxParser::parse(MediaByteSource& source, const std::atomic<bool>& abort, int64_t totalLength,
                         int64_t end) {
  const bool top = end == -1;
  BoxReader in{source};
  if (top) {
    reset();
    if (!in.seekTo(0) || (end = in.length()) < 0) return false;
    declaredLength_ = totalLength_ = totalLength;
  }
  for (;;) {
    if (abort.load(std::memory_order_relaxed)) return false;
    const int64_t start = in.position();
    if (in.error) return false;
    if (totalLength_ >= 0 && moovPosition_ == 0 && start >= totalLength_ - 1) {
      structureBroken_ = true;
      return top ? moovParsed_ : true;
    }
    if (start == end) return top ? moovParsed_ : true;
    Box box;
    box.start = start;
    box.size = static_cast<int64_t>(in.u(4));
    if (in.error || box.size == 0) {
      const bool moved = in.seekTo(end);
      return top ? moved && moovParsed_ : moved;
    }
    box.type = static_cast<uint32_t>(in.u(4));
    int64_t header = 8;
    if (!in.error && box.size == 1) {
      box.size = static_cast<int64_t>(in.u(8));
      header = 16;
      if (!in.error && box.size < 0) {
        structureBroken_ = true;
        return false;
      }
    }
    if (in.error || abort.load(std::memory_order_relaxed)) return false;
    if (box.size < header || __builtin_add_overflow(start, box.size, &box.end)) {
      structureBroken_ = true;
      return false;
    }
    box.payload = box.size - header;
    BoundedByteSource view(source, box.payload);
    switch (handleBox(box, view, abort)) {
      case Step::kNext:
        break;
      case Step::kFail:
        return false;
      case Step::kBroken:
        structureBroken_ = true;
        return false;
      case Step::kEndTrue:
        return top ? moovParsed_ : true;
    }
    // A mark set on the way (a bad configuration, a second 'pdin') stands: the movie never plays.
    if (moovParsed_ && box.type == fourCC("moov")) return !(top && structureBroken_);
    const int64_t at = in.position();
    if (in.error || !in.skip(box.end - at)) return false;
  }
}

IsoBoxParser::Step IsoBoxParser::handleBox(const Box& box, BoundedByteSource& view,
                                           const std::atomic<bool>& abort) {
  switch (box.type) {
    case fourCC("moov"):
    case fourCC("trak"):
    case fourCC("mdia"):
    case fourCC("minf"):
    case fourCC("stbl"):
    case fourCC("udta"):
    case fourCC("meta"):
      return container(box, view, abort);
    case fourCC("mvhd"):
      return movieHeader(view);
    case fourCC("tkhd"):
      return trackHeader(view);
    case fourCC("mdhd"):
      return mediaHeader(view);
    case fourCC("stsd"):
      return sampleDescriptions(view, abort);
    case fourCC("avcC"):
      return avcConfiguration(box, view);
    case fourCC("esds"):
      return esDescriptor(view);
    case fourCC("stts"):
    case fourCC("stsc"):
    case fourCC("stco"):
    case fourCC("co64"):
    case fourCC("ctts"):
    case fourCC("stss"):
      return sampleTable(box, view, abort);
    case fourCC("stsz"):
      return sampleSizeTable(box, view, abort);
    case fourCC("titl"):
    case fourCC("cprt"):
    case fourCC("auth"):
    case fourCC("dscp"):
      return assetText(box, view);
    case fourCC("ilst"):
      return itemList(box, view, abort);
    case fourCC("chpl"):
      return chapterList(view);
    case fourCC("pdin"):
      return progressiveDownload(box, view);
    case fourCC("uuid"):
      return uuidBox(box, view);
    default:
      return Step::kNext;
  }
}

IsoBoxParser::Step IsoBoxParser::container(const Box& box, BoundedByteSource& view,
                                           const std::atomic<bool>& abort) {
  BoxReader in{view};
  if (depth_ >= kMaxBoxDepth) return Step::kNext;
  if (box.type == fourCC("meta") && !in.skip(4)) return Step::kFail;
  if (box.type == fourCC("moov")) {
    moovPosition_ = in.position();
    const int64_t available = in.length();
    if (available < box.end) {
      if (totalLength_ >= 0 && totalLength_ < box.end) return Step::kBroken;
      return Step::kFail;  // the rest has not arrived yet
    }
  }
  if (box.type == fourCC("trak")) {
    if (trackCount_ >= kMaxTracks) return Step::kFail;
    TrackRecord& track = tracks_[trackCount_++];
    track = TrackRecord();
    track.timescale = movieTimescale_;
  }
  ++depth_;
  const bool children = parse(view, abort, totalLength_, box.end);
  --depth_;
  if (!children || abort.load(std::memory_order_relaxed)) return Step::kFail;
  if (box.type == fourCC("moov")) {
    indexSamples(abort);
    if (abort.load(std::memory_order_relaxed) || messageCount_ >= kMaxMessages) return Step::kFail;
    moovParsed_ = true;
  }
  return Step::kNext;
}

IsoBoxParser::Step IsoBoxParser::movieHeader(BoundedByteSource& view) {
  if (movieTimescale_ != 0) return Step::kBroken;
  BoxReader in{view};
  const uint64_t version = in.u(1);
  if (in.error) return Step::kFail;
  if (version > 1) return Step::kNext;
  if (!in.skip(version == 0 ? 11 : 19)) return Step::kFail;
  const uint32_t timescale = static_cast<uint32_t>(in.u(4));
  if (in.error) return Step::kFail;
  movieTimescale_ = timescale;
  return Step::kNext;
}

IsoBoxParser::Step IsoBoxParser::trackHeader(BoundedByteSource& view) {
  TrackRecord* track = lastTrack();
  if (!track) return Step::kBroken;
  BoxReader in{view};
  const uint64_t version = in.u(1);
  if (in.error || !in.skip(3)) return Step::kFail;
  if (version > 1) return Step::kNext;
  if (!in.skip(version == 1 ? 32 : 20) || !in.skip(16)) return Step::kFail;
  std::array<int32_t, 9> matrix;
  for (int32_t& value : matrix) value = in.s32();
  if (in.error) return Step::kFail;
  track->matrix = matrix;
  return Step::kNext;
}

IsoBoxParser::Step IsoBoxParser::mediaHeader(BoundedByteSource& view) {
  TrackRecord* track = lastTrack();
  if (!track || track->duration != 0) return Step::kBroken;
  BoxReader in{view};
  const uint64_t version = in.u(1);
  if (in.error) return Step::kFail;
  if (version > 1) return Step::kNext;
  if (!in.skip(version == 0 ? 11 : 19)) return Step::kFail;
  const uint32_t timescale = static_cast<uint32_t>(in.u(4));
  if (in.error) return Step::kFail;
  if (timescale == 0) return Step::kNext;
  const int64_t duration = static_cast<int64_t>(in.u(version == 0 ? 4 : 8));
  if (in.error) return Step::kFail;
  if (duration < 0) return Step::kBroken;
  if (duration == 0) return Step::kNext;
  const uint16_t language = static_cast<uint16_t>(in.u(2));
  if (in.error) return Step::kFail;
  track->timescale = timescale;
  track->duration = duration;
  track->language = language;
  ++track->tableCount;
  return Step::kNext;
}

IsoBoxParser::Step IsoBoxParser::sampleDescriptions(BoundedByteSource& view, const std::atomic<bool>& abort) {
  TrackRecord* track = lastTrack();
  if (!track || !track->sampleEntries.empty()) return Step::kNext;
  BoxReader in{view};
  const int version = in.fullBoxVersion();
  if (version < 0) return Step::kFail;
  if (version != 0) return Step::kNext;
  const uint32_t count = static_cast<uint32_t>(in.u(4));
  if (in.error) return Step::kFail;
  if (count == 0 || count > kMaxSampleEntries) return Step::kNext;
  int64_t start = in.position();
  // Entries are added as they are read, so a hostile count costs nothing until its entries arrive.
  for (uint32_t i = 0; i < count; ++i) {
    if (abort.load(std::memory_order_relaxed) || in.error) return Step::kFail;
    const Step step = sampleEntry(view, abort, *track, start);
    currentSampleEntry_ = nullptr;
    if (step != Step::kNext) return step;
    start = in.position();
  }
  if (in.error) return Step::kFail;
  ++track->tableCount;
  return Step::kNext;
}

IsoBoxParser::Step IsoBoxParser::sampleEntry(BoundedByteSource& view, const std::atomic<bool>& abort,
                                             TrackRecord& track, int64_t start) {
  BoxReader in{view};
  track.sampleEntries.emplace_back();
  SampleEntryRecord& entry = track.sampleEntries.back();
  currentSampleEntry_ = &entry;
  const int64_t size = static_cast<int64_t>(in.u(4));
  entry.format = static_cast<uint32_t>(in.u(4));
  if (!in.skip(4)) return Step::kFail;
  entry.dataReferenceIndex = static_cast<uint32_t>(in.u(4));
  if (in.error) return Step::kFail;
  const int64_t entryEnd = start + size;
  const int32_t trackIndex = static_cast<int32_t>(trackCount_ - 1);
  auto finish = [&] { return in.seekTo(entryEnd) ? Step::kNext : Step::kFail; };
  const uint32_t format = entry.format;
  if (isVisualFormat(format)) {
    if (!in.skip(16)) return Step::kFail;
    videoTrackIndex_ = trackIndex;
    track.isVideo = true;
    const uint32_t width = static_cast<uint32_t>(in.u(2));
    const uint32_t height = static_cast<uint32_t>(in.u(2));
    if (in.error) return Step::kFail;
    const auto& m = track.matrix;
    entry.displayWidth = track.displayWidth = displayedSize(m[0], m[3], width, height);
    entry.displayHeight = track.displayHeight = displayedSize(m[1], m[4], width, height);
    if (!in.skip(8)) return Step::kFail;
    const uint64_t reserved = in.u(4);
    const uint64_t frames = in.u(2);
    if (!in.skip(34)) return Step::kFail;
    const uint64_t predefined = in.u(2);
    if (in.error) return Step::kFail;
    if (reserved != 0 || frames != 1 || predefined != 0xFFFF) return finish();
    const int64_t area = size - 86;
    if (format == fourCC("avc1")) {
      if (area >= 8) {
        const Step step = findConfiguration(view, abort, fourCC("avcC"), area);
        if (step != Step::kNext) return step;
      }
    } else {
      track.isPlayable = true;
    }
    return finish();
  }
  if (format == fourCC(".mp3") || format == fourCC("mp4a")) {
    track.isAudio = true;
    const uint64_t version = in.u(2);
    if (!in.skip(6)) return Step::kFail;
    entry.channelCount = static_cast<uint32_t>(in.u(2));
    entry.sampleSize = static_cast<uint32_t>(in.u(2));
    if (!in.skip(4)) return Step::kFail;
    entry.sampleRate = static_cast<double>(in.u(4)) / 65536.0;
    if (in.error) return Step::kFail;
    if (format == fourCC(".mp3") && audioKind_ == 0) {
      audioKind_ = 8;
      audioTrackIndex_ = trackIndex;
      track.isPlayable = true;
    }
    if (version == 1 && !in.skip(16)) return Step::kFail;
    const int64_t area = size - (version == 1 ? 52 : 36);
    if (format == fourCC("mp4a") && area > 0) {
      const Step step = findConfiguration(view, abort, fourCC("esds"), area);
      if (step != Step::kNext) return step;
    }
    return finish();
  }
  if (format == fourCC("amf0") || format == fourCC("amf3")) {
    if (!hasDataTrack_) {
      hasDataTrack_ = true;
      track.isPlayable = true;
    }
    return finish();
  }
  if (format == fourCC("text")) {
    track.isText = track.isPlayable = true;
    hasTextTrack_ = true;
    return finish();
  }
  if (format == fourCC("tx3g")) {
    track.isText = track.isPlayable = true;
    entry.displayFlags = static_cast<uint32_t>(in.u(4));
    entry.horizontalJustification = static_cast<uint32_t>(in.u(1));
    entry.verticalJustification = static_cast<uint32_t>(in.u(1));
    entry.backgroundColor = static_cast<uint32_t>(in.u(4));
    // Stored top, left, bottom, right; kept top, left, right, bottom.
    entry.textBox[0] = static_cast<uint32_t>(in.u(2));
    entry.textBox[1] = static_cast<uint32_t>(in.u(2));
    entry.textBox[3] = static_cast<uint32_t>(in.u(2));
    entry.textBox[2] = static_cast<uint32_t>(in.u(2));
    for (int i = 0; i < 3; ++i) entry.defaultStyle[i] = static_cast<uint32_t>(in.u(2));
    entry.defaultStyle[3] = static_cast<uint32_t>(in.u(1));
    entry.defaultStyle[4] = static_cast<uint32_t>(in.u(1));
    entry.defaultStyle[5] = static_cast<uint32_t>(in.u(4));
    if (!in.skip(8)) return Step::kFail;
    const uint64_t fonts = in.u(2);
    for (uint64_t i = 0; i < fonts && !in.error; ++i) {
      if (abort.load(std::memory_order_relaxed)) return Step::kFail;
      SampleFontRecord font;
      font.fontId = static_cast<uint32_t>(in.u(2));
      const uint64_t length = in.u(1);
      if (in.error) break;
      font.name.resize(static_cast<size_t>(length));
      uint32_t got = 0;
      if (length && (!view.read(font.name.data(), static_cast<int64_t>(length), &got) || got != length)) {
        in.error = true;
        break;
      }
      entry.fonts.push_back(std::move(font));
    }
    if (in.error) return Step::kFail;
    hasTextTrack_ = true;
    return finish();
  }
  if (format == fourCC("jpeg") || format == fourCC("png ") || format == fourCC("gif ")) {
    track.isPlayable = true;
    hasImageTrack_ = true;
  }
  return finish();
}

IsoBoxParser::Step IsoBoxParser::findConfiguration(BoundedByteSource& view, const std::atomic<bool>& abort,
                                                   uint32_t type, int64_t area) {
  BoxReader in{view};
  const int64_t from = in.position();
  if (in.error) return Step::kFail;
  const int64_t areaEnd = from + area;
  // Positions past the bytes held cannot begin a box: the search ends there instead of probing them all.
  const int64_t last = std::min(areaEnd, in.length()) - 4;
  for (int64_t q = from; q <= last; ++q) {
    if (abort.load(std::memory_order_relaxed)) return Step::kFail;
    bool missing = false;
    if (!in.seekTo(q)) return Step::kFail;
    if (static_cast<uint32_t>(IsoBoxParser::readBigEndian(view, 4, &missing)) != type || missing) continue;
    if (q - 4 < from || !in.seekTo(q - 4)) break;
    BoundedByteSource area(view, areaEnd - (q - 4));
    ++depth_;
    parse(area, abort, totalLength_, areaEnd);
    --depth_;
    break;
  }
  return in.seekTo(areaEnd) ? Step::kNext : Step::kFail;
}

IsoBoxParser::Step IsoBoxParser::avcConfiguration(const Box& box, BoundedByteSource& view) {
  if (!currentSampleEntry_) return Step::kEndTrue;
  BoxReader in{view};
  currentSampleEntry_->configOffset = in.position();
  if (in.error) return Step::kFail;
  currentSampleEntry_->configLength = static_cast<uint32_t>(std::min<int64_t>(box.payload, UINT32_MAX));
  uint8_t head[4];
  uint32_t got = 0;
  view.read(head, 4, &got);
  if (got != 4) return Step::kFail;
  if (head[0] != 1) return Step::kBroken;
  TrackRecord* track = lastTrack();
  if (!track) return Step::kBroken;
  track->avcProfile = head[1];
  track->avcLevel = head[3];
  if (!hasAvc_) {
    hasAvc_ = true;
    track->isPlayable = true;
  }
  return Step::kEndTrue;
}

IsoBoxParser::Step IsoBoxParser::esDescriptor(BoundedByteSource& view) {
  TrackRecord* track = lastTrack();
  if (!track) return Step::kBroken;
  if (!currentSampleEntry_) return Step::kNext;
  BoxReader in{view};
  auto skipLength = [&] {
    // Every byte with the top bit set, then one more (bounded by the descriptor's four length bytes).
    for (int i = 0; i < 4 && !in.error; ++i)
      if (!(in.u(1) & 0x80)) break;
  };
  if (in.u(1) != 0) return in.error ? Step::kFail : Step::kEndTrue;
  if (!in.skip(3)) return Step::kFail;
  const uint64_t tag = in.u(1);
  if (tag == 3) {
    skipLength();
    if (!in.skip(3)) return Step::kFail;
  } else if (!in.skip(2)) {
    return Step::kFail;
  }
  if (in.u(1) != 4) return in.error ? Step::kFail : Step::kEndTrue;
  skipLength();
  if (!in.skip(13)) return Step::kFail;
  if (in.u(1) != 5) return in.error ? Step::kFail : Step::kEndTrue;
  uint64_t length = 0;
  for (int i = 0; i < 4; ++i) {
    const uint64_t byte = in.u(1);
    length = length << 7 | (byte & 0x7F);
    if (!(byte & 0x80)) break;
  }
  if (in.error) return Step::kFail;
  if (length >= 1048576) return Step::kEndTrue;
  SampleEntryRecord& entry = *currentSampleEntry_;
  entry.configOffset = in.position();
  if (in.error) return Step::kFail;
  entry.configLength = static_cast<uint32_t>(length);
  const uint32_t b0 = static_cast<uint32_t>(in.u(1));
  const uint32_t b1 = static_cast<uint32_t>(in.u(1));
  if (in.error) return Step::kFail;
  track->aacObjectType = b0 >> 3;
  if (track->aacObjectType == 1 || track->aacObjectType == 2 || track->aacObjectType == 5) {
    static constexpr uint32_t kRates[15] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                            16000, 12000, 11025, 8000,  0,     0,     0};
    const uint32_t index = (b0 & 7) << 1 | b1 >> 7;
    uint32_t rate = 0;
    uint32_t channels = 0;
    if (index == 15) {
      const uint32_t b2 = static_cast<uint32_t>(in.u(1));
      const uint32_t b3 = static_cast<uint32_t>(in.u(1));
      const uint32_t b4 = static_cast<uint32_t>(in.u(1));
      if (in.error) return Step::kFail;
      rate = (b1 & 0x7F) << 17 | b2 << 9 | b3 << 1 | b4 >> 7;
      channels = (b4 >> 3) & 15;
    } else {
      rate = kRates[index];
      channels = (b1 >> 3) & 15;
    }
    entry.sampleRate = rate;
    entry.channelCount = channels;
  }
  if (audioKind_ == 0) {
    track->isPlayable = true;
    audioTrackIndex_ = static_cast<int32_t>(trackCount_ - 1);
    audioKind_ = 10;
  }
  return Step::kEndTrue;
}

IsoBoxParser::Step IsoBoxParser::sampleTable(const Box& box, BoundedByteSource& view,
                                             const std::atomic<bool>& abort) {
  TrackRecord* track = lastTrack();
  if (!track) return Step::kNext;
  BoxReader in{view};
  const int version = in.fullBoxVersion();
  if (version < 0) return Step::kFail;
  if (version != 0) return Step::kNext;
  const uint32_t count = static_cast<uint32_t>(in.u(4));
  if (in.error) return Step::kFail;
  const bool sync = box.type == fourCC("stss");
  if ((count == 0 && !sync) || count > kMaxTableEntries) return Step::kNext;
  auto stop = [&] { return abort.load(std::memory_order_relaxed) || in.error; };
  switch (box.type) {
    case fourCC("stco"):
    case fourCC("co64"): {
      if (!track->chunkOffsets.empty()) return Step::kNext;
      const bool wide = box.type == fourCC("co64");
      for (uint32_t i = 0; i < count; ++i) {
        const uint64_t offset = in.u(wide ? 8 : 4);
        if (stop()) return Step::kFail;
        if (offset >> 63) return Step::kNext;  // uncounted
        track->chunkOffsets.push_back(static_cast<int64_t>(offset));
      }
      ++track->tableCount;
      return Step::kNext;
    }
    case fourCC("stsc"): {
      if (!track->chunkMap.empty()) return Step::kNext;
      uint64_t samples = 0;
      for (uint32_t i = 0; i < count; ++i) {
        SampleToChunkRecord record;
        record.firstChunk = static_cast<int32_t>(static_cast<uint32_t>(in.u(4)) - 1);
        record.samplesPerChunk = static_cast<uint32_t>(in.u(4));
        record.descriptionIndex = static_cast<uint32_t>(in.u(4));
        if (stop()) return Step::kFail;
        samples += record.samplesPerChunk;
        if (samples > kMaxSamplesPerChunkSum) return Step::kNext;  // uncounted, no sentinel
        track->chunkMap.push_back(record);
      }
      track->chunkMap.push_back({-1, 0, 0});
      ++track->tableCount;
      return Step::kNext;
    }
    case fourCC("stts"): {
      if (!track->timeToSample.empty()) return Step::kNext;
      for (uint32_t i = 0; i < count; ++i) {
        TimeToSampleRecord record;
        record.sampleCount = static_cast<uint32_t>(in.u(4));
        record.delta = static_cast<uint32_t>(in.u(4));
        if (stop()) return Step::kFail;
        if (record.delta >> 31) record.delta = 0;
        track->timeToSample.push_back(record);
      }
      ++track->tableCount;
      return Step::kNext;
    }
    case fourCC("ctts"): {
      if (!track->compositionOffsets.empty()) return Step::kNext;
      for (uint32_t i = 0; i < count; ++i) {
        CompositionOffsetRecord record;
        record.sampleCount = static_cast<uint32_t>(in.u(4));
        record.offset = in.s32();
        if (stop()) return Step::kFail;
        track->compositionOffsets.push_back(record);
      }
      return Step::kNext;
    }
    default: {  // stss
      if (!track->syncSamples.empty()) return Step::kNext;
      for (uint32_t i = 0; i < count; ++i) {
        SyncSampleRecord record;
        record.sampleNumber = static_cast<uint32_t>(in.u(4));
        if (stop()) return Step::kFail;
        track->syncSamples.push_back(record);
      }
      return Step::kNext;
    }
  }
}

IsoBoxParser::Step IsoBoxParser::sampleSizeTable(const Box& box, BoundedByteSource& view,
                                                 const std::atomic<bool>& abort) {
  TrackRecord* track = lastTrack();
  if (!track || !track->sampleSizes.empty()) return Step::kNext;
  BoxReader in{view};
  const int version = in.fullBoxVersion();
  if (version < 0) return Step::kFail;
  if (version != 0) return Step::kNext;
  const uint32_t size = static_cast<uint32_t>(in.u(4));
  uint32_t count = static_cast<uint32_t>(in.u(4));
  if (in.error) return Step::kFail;
  if (box.size < 20) return Step::kNext;
  count = static_cast<uint32_t>(std::min<int64_t>(count, (box.size - 20) / 4));
  if (count > kMaxSampleSizes || (size == 0 && count == 0) || (size >> 24) != 0) return Step::kNext;
  if (size != 0) {
    track->sampleSizes = {size};
    track->constantSampleSize = true;
  } else {
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t value = static_cast<uint32_t>(in.u(4));
      if (abort.load(std::memory_order_relaxed) || in.error) return Step::kFail;
      track->sampleSizes.push_back(value);
    }
  }
  ++track->tableCount;
  return Step::kNext;
}

IsoBoxParser::Step IsoBoxParser::assetText(const Box& box, BoundedByteSource& view) {
  if (tags_.size() >= kMaxTags) return Step::kNext;
  BoxReader in{view};
  const int version = in.fullBoxVersion();
  if (version < 0) return Step::kFail;
  if (version != 0) return Step::kNext;
  TagRecord tag;
  tag.name = box.type;
  tag.dataType = 1;
  tag.language = static_cast<uint32_t>(in.u(2));
  if (in.error) return Step::kFail;
  if (box.size < 14) return Step::kBroken;
  std::string text(static_cast<size_t>(std::min<int64_t>(box.size - 14, kMaxTagText)), '\0');
  uint32_t got = 0;
  if (!text.empty() &&
      (!view.read(text.data(), static_cast<int64_t>(text.size()), &got) || got != text.size()))
    return Step::kFail;
  tag.text = std::move(text);
  tags_.push_back(std::move(tag));
  return Step::kNext;
}

IsoBoxParser::Step IsoBoxParser::itemList(const Box& box, BoundedByteSource& view,
                                          const std::atomic<bool>& abort) {
  BoxReader in{view};
  int64_t rest = box.payload;
  while (rest > 7 && tags_.size() < kMaxTags) {
    if (abort.load(std::memory_order_relaxed)) return Step::kFail;
    const int64_t itemStart = in.position();
    const int64_t itemSize = static_cast<int64_t>(in.u(4));
    const uint32_t itemType = static_cast<uint32_t>(in.u(4));
    if (in.error) return Step::kFail;
    if (itemSize < 1 || itemSize > rest) break;
    int64_t itemLeft = itemSize - 8;
    while (itemSize >= 16 && itemLeft >= 8 && tags_.size() < kMaxTags) {
      const int64_t childStart = in.position();
      int64_t childSize = in.s32();
      const uint32_t childType = static_cast<uint32_t>(in.u(4));
      if (in.error) return Step::kFail;
      if (childSize < 0 || childSize > itemLeft) break;
      if (childSize == 0) childSize = 8;
      if (childType == fourCC("data")) {
        const uint32_t indicator = static_cast<uint32_t>(in.u(4));
        if (!in.skip(4) || in.error) return Step::kFail;
        const int64_t payload = childSize - 16;
        TagRecord tag;
        tag.name = itemType;
        tag.dataType =
            itemType == fourCC("egid") || itemType == fourCC("purl") ? 1 : static_cast<int32_t>(indicator);
        bool keep = false;
        if (itemSize > 24) {
          if (tag.dataType == 1) {
            std::string text(static_cast<size_t>(std::clamp<int64_t>(payload, 0, kMaxTagText)), '\0');
            uint32_t got = 0;
            if (!text.empty() &&
                (!view.read(text.data(), static_cast<int64_t>(text.size()), &got) || got != text.size()))
              return Step::kFail;
            tag.text = std::move(text);
            keep = true;
          } else if (tag.dataType == 0 && (itemType == fourCC("disk") || itemType == fourCC("trkn")) &&
                     itemSize >= 30) {
            if (!in.skip(2)) return Step::kFail;
            tag.values.push_back(static_cast<int32_t>(in.u(2)));
            tag.values.push_back(static_cast<int32_t>(in.u(2)));
            if (in.error) return Step::kFail;
            keep = true;
          } else if (tag.dataType == 0 || tag.dataType == 21) {
            for (int64_t left = std::max<int64_t>(payload, 0);
                 left > 0 && tag.values.size() < TagRecord::kMaxValues; left -= 4) {
              tag.values.push_back(static_cast<int32_t>(
                  static_cast<uint32_t>(in.u(static_cast<int>(std::min<int64_t>(left, 4))))));
              if (in.error) return Step::kFail;
            }
            keep = true;
          } else if (tag.dataType == 13 || tag.dataType == 14) {
            tag.binary.resize(static_cast<size_t>(std::clamp<int64_t>(payload, 0, kMaxTagImage)));
            uint32_t got = 0;
            if (!tag.binary.empty() &&
                (!view.read(tag.binary.data(), static_cast<int64_t>(tag.binary.size()), &got) ||
                 got != tag.binary.size()))
              return Step::kFail;
            keep = true;
          }
        }
        if (keep) tags_.push_back(std::move(tag));
      }
      if (!in.seekTo(childStart + childSize)) return Step::kFail;
      itemLeft -= childSize;
    }
    if (!in.seekTo(itemStart + itemSize)) return Step::kFail;
    rest -= itemSize;
  }
  return Step::kNext;
}

IsoBoxParser::Step IsoBoxParser::chapterList(BoundedByteSource& view) {
  if (!lastTrack() || !chapters_.empty()) return Step::kNext;
  BoxReader in{view};
  const int version = in.fullBoxVersion();
  if (version < 0) return Step::kFail;
  if (version != 0) return Step::kNext;
  const uint64_t count = in.u(1);
  if (in.error) return Step::kFail;
  for (uint64_t i = 0; i < count; ++i) {
    ChapterRecord chapter;
    const uint64_t time = in.u(8);
    if (in.error) return Step::kFail;
    if (time >> 63) return Step::kBroken;
    chapter.time = static_cast<int64_t>(time);
    const uint64_t length = in.u(1);
    if (in.error) return Step::kBroken;
    chapter.title.resize(static_cast<size_t>(length));
    uint32_t got = 0;
    if (length && (!view.read(chapter.title.data(), static_cast<int64_t>(length), &got) || got != length))
      return Step::kBroken;
    chapters_.push_back(std::move(chapter));
  }
  return Step::kNext;
}

IsoBoxParser::Step IsoBoxParser::progressiveDownload(const Box& box, BoundedByteSource& view) {
  if (++pdinBoxes_ > 1) {
    structureBroken_ = true;
    return Step::kNext;
  }
  BoxReader in{view};
  const int version = in.fullBoxVersion();
  if (version < 0) return Step::kFail;
  if (version != 0) return Step::kNext;
  if (box.size <= 12) return Step::kBroken;
  if ((box.size - 12) % 8 != 0) return Step::kNext;
  const int64_t count = (box.size - 12) / 8;
  if (count == 0 || count >= 2097152) return Step::kBroken;
  for (int64_t i = 0; i < count; ++i) {
    DownloadRateRecord record;
    record.rate = static_cast<uint32_t>(in.u(4));
    record.initialDelay = static_cast<uint32_t>(in.u(4));
    if (in.error) return Step::kFail;
    downloadRates_.push_back(record);
  }
  return Step::kNext;
}

IsoBoxParser::Step IsoBoxParser::uuidBox(const Box& box, BoundedByteSource& view) {
  BoxReader in{view};
  if (in.length() < box.end) {
    if (totalLength_ >= 0 && totalLength_ < box.end) return Step::kBroken;
    return Step::kFail;
  }
  uint8_t uuid[16];
  uint32_t got = 0;
  if (!view.read(uuid, 16, &got) || got != 16) return Step::kFail;
  if (box.size > kMaxSphericalBox || std::memcmp(uuid, kSphericalUuid, 16) != 0) return Step::kNext;
  TrackRecord* track = lastTrack();
  if (!track) return Step::kBroken;
  int64_t consumed = 0;
  bool error = false;
  std::optional<std::string> xml = readTerminatedString(view, box.payload - 16, &error, &consumed);
  if (error) return Step::kFail;
  track->sphericalXml = std::move(xml);
  return Step::kNext;
}

void IsoBoxParser::indexSamples(const std::atomic<bool>& abort) {
  messageCount_ = 0;
  for (size_t t = 0; t < trackCount_ && messageCount_ < kMaxMessages; ++t) {
    TrackRecord& track = tracks_[t];
    if (track.tableCount != TrackRecord::kRequiredTables || !track.isPlayable || track.chunkOffsets.empty())
      continue;
    const auto& map = track.chunkMap;
    size_t j = 0;
    uint64_t perChunk = 0;
    uint64_t k = 0;
    size_t ttsIndex = 0;
    uint64_t ttsUsed = 0;
    int64_t decodeTime = 0;
    size_t nextSync = 0;
    bool ended = false;
    // The sample that ends the walk (counted, then the walk stops): the first past the time table (unless
    // one record covers every sample; a record of count 0 still covers one) or past the size table.
    uint64_t walkEnd = UINT64_MAX;
    if (track.timeToSample.size() != 1) {
      uint64_t covered = 0;
      for (const TimeToSampleRecord& r : track.timeToSample) covered += std::max<uint64_t>(r.sampleCount, 1);
      walkEnd = covered + 1;
    }
    if (!track.constantSampleSize) walkEnd = std::min<uint64_t>(walkEnd, track.sampleSizes.size() + 1);
    // The walk stops once the count passes the limit: such a movie is refused, and a constant sample size
    // would otherwise let a few table bytes declare billions of samples to visit.
    for (size_t c = 0; c < track.chunkOffsets.size() && !ended && messageCount_ < kMaxMessages; ++c) {
      if (abort.load(std::memory_order_relaxed)) return;
      while (j + 1 < map.size() && map[j].firstChunk == map[j + 1].firstChunk) ++j;
      if (j < map.size() && map[j].firstChunk == static_cast<int64_t>(c)) perChunk = map[j++].samplesPerChunk;
      if (track.syncSamples.empty()) {
        messageCount_ += static_cast<int64_t>(perChunk);
        continue;
      }
      int64_t offset = track.chunkOffsets[c];
      for (uint64_t s = 0; s < perChunk && !ended && messageCount_ < kMaxMessages; ++s) {
        if (nextSync >= track.syncSamples.size() || k >= track.syncSamples.back().sampleNumber) {
          // No sync record is left to place: the rest of the chunk counts at once.
          uint64_t rest = perChunk - s;
          if (k + rest >= walkEnd) {
            rest = walkEnd - k;
            ended = true;
          }
          rest = std::min<uint64_t>(rest, static_cast<uint64_t>(kMaxMessages - messageCount_));
          messageCount_ += static_cast<int64_t>(rest);
          k += rest;
          break;
        }
        uint32_t delta = 0;
        if (track.timeToSample.size() == 1) {
          delta = track.timeToSample[0].delta;
        } else if (ttsIndex < track.timeToSample.size()) {
          delta = track.timeToSample[ttsIndex].delta;
          if (++ttsUsed >= track.timeToSample[ttsIndex].sampleCount) {
            ++ttsIndex;
            ttsUsed = 0;
          }
        } else {
          ended = true;
        }
        if (k < track.syncSamples.back().sampleNumber && nextSync < track.syncSamples.size() &&
            k + 1 == track.syncSamples[nextSync].sampleNumber) {
          track.syncSamples[nextSync].decodeTime = decodeTime;
          track.syncSamples[nextSync].fileOffset = offset;
          ++nextSync;
        }
        uint32_t size = 0;
        if (track.constantSampleSize) {
          size = track.sampleSizes[0];
        } else if (k < track.sampleSizes.size()) {
          size = track.sampleSizes[k];
        } else {
          ended = true;
        }
        offset += size;
        ++messageCount_;
        decodeTime += delta;
        ++k;
      }
    }
  }
  if (hasAvc_) messageCount_ += 2;
  if (audioKind_ == 10) messageCount_ += 1;
}

}  // namespace coreplayer
