#include "media/video/file/media_data_messages.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

#include "player/core/util/utf16.h"

namespace coreplayer {

namespace {

constexpr uint8_t kAmf0Number = 0x00;
constexpr uint8_t kAmf0Object = 0x03;
constexpr uint8_t kAmf0String = 0x02;
constexpr uint8_t kAmf0EcmaArray = 0x08;
constexpr uint8_t kAmf0ObjectEnd = 0x09;
constexpr uint8_t kAmf0StrictArray = 0x0A;
constexpr uint8_t kAmf0LongString = 0x0C;
constexpr uint8_t kAmf0SwitchToAmf3 = 0x11;
constexpr uint8_t kAmf3ByteArray = 0x0C;

void appendCodePoint(std::string& out, uint32_t codePoint) {
  char bytes[4];
  out.append(bytes, static_cast<size_t>(encodeUtf8CodePoint(codePoint, bytes)));
}

// The text a string value carries, by the rules of MediaDataWriter::putString.
std::string valueText(std::string_view text) {
  if (text.size() >= 2 && static_cast<uint8_t>(text[0]) == 0xFF && static_cast<uint8_t>(text[1]) == 0xFF) {
    return {};
  }
  if (text.size() >= 2 && static_cast<uint8_t>(text[0]) == 0xFE && static_cast<uint8_t>(text[1]) == 0xFF) {
    std::string out;
    for (size_t i = 2; i + 1 < text.size(); i += 2) {
      const uint32_t unit =
          static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << 8 | static_cast<uint8_t>(text[i + 1]);
      if (unit == 0) break;
      appendCodePoint(out, unit);
    }
    return out;
  }
  return std::string(text.substr(0, text.find('\0')));
}

// Big-endian fields of one sample, each read only when it lies inside the current box.
class SampleCursor {
 public:
  SampleCursor(const uint8_t* bytes, size_t length) : bytes_(bytes), limit_(length) {}
  size_t position() const { return position_; }
  void moveTo(size_t position) { position_ = position; }
  void limitTo(size_t limit) { limit_ = limit; }
  size_t remaining() const { return position_ < limit_ ? limit_ - position_ : 0; }
  bool has(size_t count) const { return remaining() >= count; }
  uint64_t read(int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes_[position_++];
    return value;
  }
  std::string_view text(size_t count) {
    std::string_view out(reinterpret_cast<const char*>(bytes_ + position_), count);
    position_ += count;
    return out;
  }

 private:
  const uint8_t* bytes_;
  size_t limit_;
  size_t position_ = 0;
};

// A time in seconds; 0 for a timescale of 0.
double perTrackUnit(int64_t value, uint32_t timescale) {
  return timescale == 0 ? 0.0 : static_cast<double>(value) / timescale;
}

double perMovieUnit(const MediaDataWriter& writer, uint32_t value) {
  return perTrackUnit(value, writer.parser()->movieTimescale());
}

void putRange(MediaDataWriter& writer, SampleCursor& in) {
  writer.putNumberProperty("startchar", static_cast<double>(in.read(2)));
  writer.putNumberProperty("endchar", static_cast<double>(in.read(2)));
}

// One modifier box's properties; false when its fields are cut short.
bool putModifier(MediaDataWriter& writer, uint32_t type, SampleCursor& in) {
  switch (type) {
    case fourCC("blnk"):
    case fourCC("hlit"):
      if (!in.has(4)) return false;
      writer.beginObjectProperty(type == fourCC("blnk") ? "blink" : "highlight");
      putRange(writer, in);
      writer.endObject();
      return true;
    case fourCC("dlay"):
      if (!in.has(4)) return false;
      writer.putNumberProperty("scrolldelay", perMovieUnit(writer, static_cast<uint32_t>(in.read(4))));
      return true;
    case fourCC("drpo"):
      if (!in.has(4)) return false;
      writer.putNumberProperty("dropshadowoffsetx", static_cast<int16_t>(in.read(2)));
      writer.putNumberProperty("dropshadowoffsety", static_cast<int16_t>(in.read(2)));
      return true;
    case fourCC("drpt"):
      if (!in.has(2)) return false;
      writer.putNumberProperty("dropshadowalpha", static_cast<double>(in.read(2)));
      return true;
    case fourCC("hclr"):
      if (!in.has(4)) return false;
      writer.putNumberProperty("highlightcolor", static_cast<double>(in.read(4)));
      return true;
    case fourCC("href"): {
      if (!in.has(5)) return false;
      const size_t mark = in.position();
      in.moveTo(mark + 4);
      const size_t urlLength = in.read(1);
      if (!in.has(urlLength + 1)) return false;
      const std::string_view url = in.text(urlLength);
      const size_t altLength = in.read(1);
      if (!in.has(altLength)) return false;
      const std::string_view alt = in.text(altLength);
      in.moveTo(mark);
      writer.beginObjectProperty("hypertext");
      putRange(writer, in);
      writer.putStringProperty("url", url);
      writer.putStringProperty("alt", alt);
      writer.endObject();
      return true;
    }
    case fourCC("krok"): {
      if (!in.has(6)) return false;
      const uint32_t start = static_cast<uint32_t>(in.read(4));
      const uint32_t count = static_cast<uint32_t>(in.read(2));
      if (!in.has(static_cast<size_t>(count) * 8)) return false;
      writer.beginObjectProperty("karaoke");
      writer.putNumberProperty("starttime", perMovieUnit(writer, start));
      writer.beginStrictArrayProperty("highlight", count);
      for (uint32_t i = 0; i < count; ++i) {
        writer.beginObject();
        writer.putNumberProperty("endtime", perMovieUnit(writer, static_cast<uint32_t>(in.read(4))));
        putRange(writer, in);
        writer.endObject();
      }
      writer.endObject();
      return true;
    }
    case fourCC("styl"): {
      if (!in.has(2)) return false;
      const uint32_t count = static_cast<uint32_t>(in.read(2));
      if (!in.has(static_cast<size_t>(count) * 12)) return false;
      writer.beginStrictArrayProperty("style", count);
      for (uint32_t i = 0; i < count; ++i) {
        writer.beginObject();
        putRange(writer, in);
        writer.putNumberProperty("fontid", static_cast<double>(in.read(2)));
        writer.putNumberProperty("facestyleflags", static_cast<double>(in.read(1)));
        writer.putNumberProperty("fontsize", static_cast<double>(in.read(1)));
        writer.putNumberProperty("textcolor", static_cast<double>(in.read(4)));
        writer.endObject();
      }
      return true;
    }
    case fourCC("tbox"):
      if (!in.has(8)) return false;
      writer.beginObjectProperty("textbox");
      for (const char* side : {"top", "left", "bottom", "right"}) {
        writer.putNumberProperty(side, static_cast<double>(in.read(2)));
      }
      writer.endObject();
      return true;
    case fourCC("twrp"):
      if (!in.has(1)) return false;
      writer.putNumberProperty("wrapflag", static_cast<double>(in.read(1)));
      return true;
    default:
      return true;
  }
}

}  // namespace

std::string fourCCToText(uint32_t code) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) appendCodePoint(out, (code >> shift) & 0xFF);
  return out;
}

std::string languageToText(uint32_t packed) {
  std::string out;
  for (int shift = 10; shift >= 0; shift -= 5) {
    const uint32_t field = (packed >> shift) & 0x1F;
    out.push_back(field == 0 ? ' ' : static_cast<char>(field + 0x60));
  }
  return out;
}

void MediaDataWriter::begin() {
  buffer_.clear();
  buffer_.reserve(kInitialCapacity);
}

void MediaDataWriter::beginMessage(std::string_view name) {
  begin();
  if (amf3_) putByte(0x00);
  putString(name);
  putByte(kAmf0EcmaArray);
  putBigEndian(0, 4);
}

std::vector<uint8_t> MediaDataWriter::finish() {
  putName({});
  putByte(kAmf0ObjectEnd);
  return std::move(buffer_);
}

void MediaDataWriter::putByte(uint8_t value) {
  buffer_.push_back(value);
}

void MediaDataWriter::putBigEndian(uint64_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) putByte(static_cast<uint8_t>(value >> shift));
}

void MediaDataWriter::putName(std::string_view name) {
  name = name.substr(0, std::min<size_t>(name.size(), 0xFFFF));
  putBigEndian(name.size(), 2);
  buffer_.insert(buffer_.end(), name.begin(), name.end());
}

void MediaDataWriter::putString(std::string_view text) {
  const std::string value = valueText(text);
  if (value.size() < 0x10000) {
    putByte(kAmf0String);
    putBigEndian(value.size(), 2);
  } else {
    putByte(kAmf0LongString);
    putBigEndian(value.size(), 4);
  }
  buffer_.insert(buffer_.end(), value.begin(), value.end());
}

void MediaDataWriter::putNumber(double value) {
  putByte(kAmf0Number);
  putBigEndian(std::bit_cast<uint64_t>(value), 8);
}

void MediaDataWriter::putNumberProperty(std::string_view name, double value) {
  putName(name);
  putNumber(value);
}

void MediaDataWriter::putStringProperty(std::string_view name, std::string_view text) {
  putName(name);
  putString(text);
}

void MediaDataWriter::beginObjectProperty(std::string_view name) {
  putName(name);
  putByte(kAmf0Object);
}

void MediaDataWriter::endObject() {
  putName({});
  putByte(kAmf0ObjectEnd);
}

void MediaDataWriter::beginStrictArrayProperty(std::string_view name, uint32_t count) {
  putName(name);
  putByte(kAmf0StrictArray);
  putBigEndian(count, 4);
}

bool MediaDataWriter::putU29(uint32_t value) {
  if (value > kMaxU29) return false;
  if (value < 0x80) {
    putByte(static_cast<uint8_t>(value));
  } else if (value < 0x4000) {
    putByte(static_cast<uint8_t>(value >> 7 | 0x80));
    putByte(static_cast<uint8_t>(value & 0x7F));
  } else if (value < 0x200000) {
    putByte(static_cast<uint8_t>(value >> 14 | 0x80));
    putByte(static_cast<uint8_t>((value >> 7 & 0x7F) | 0x80));
    putByte(static_cast<uint8_t>(value & 0x7F));
  } else {
    putByte(static_cast<uint8_t>(value >> 22 | 0x80));
    putByte(static_cast<uint8_t>((value >> 15 & 0x7F) | 0x80));
    putByte(static_cast<uint8_t>((value >> 8 & 0x7F) | 0x80));
    putByte(static_cast<uint8_t>(value & 0xFF));
  }
  return true;
}

bool MediaDataWriter::putByteArrayProperty(std::string_view name, const uint8_t* bytes, size_t length) {
  if (!amf3_ || length > (kMaxU29 - 1) / 2) return false;
  putName(name);
  return putByteArray(bytes, length);
}

bool MediaDataWriter::putByteArray(const uint8_t* bytes, size_t length) {
  if (!amf3_ || length > (kMaxU29 - 1) / 2) return false;
  putByte(kAmf0SwitchToAmf3);
  putByte(kAmf3ByteArray);
  putU29(static_cast<uint32_t>(length * 2 + 1));
  if (length > 0) buffer_.insert(buffer_.end(), bytes, bytes + length);
  return true;
}

namespace {

// A track the description counts: its six required tables read and a sample kind this player plays.
bool completeTrack(const TrackRecord& track) {
  return track.tableCount == TrackRecord::kRequiredTables && track.isPlayable;
}

// A seek point's time: whole milliseconds, as a 32-bit count, in seconds.
double seekPointSeconds(int64_t decodeTime, uint32_t timescale) {
  const double ms = std::rint(perTrackUnit(decodeTime, timescale) * 1000);
  return static_cast<double>(static_cast<int32_t>(std::clamp(ms, double(INT32_MIN), double(INT32_MAX)))) /
         1000;
}

void putTags(MediaDataWriter& writer, const std::vector<TagRecord>& tags) {
  writer.putName("tags");
  writer.putByte(kAmf0EcmaArray);
  writer.putBigEndian(tags.size(), 4);
  for (size_t i = 0; i < tags.size(); ++i) {
    const TagRecord& tag = tags[i];
    std::string name = fourCCToText(tag.name);
    if (tag.language != 0) {
      name += '-';
      name += languageToText(tag.language);
    }
    switch (tag.dataType) {
      case 0:
      case 21:
        if (tag.values.size() == 1) {
          writer.putNumberProperty(name, tag.values[0]);
        } else {
          writer.beginStrictArrayProperty(name, static_cast<uint32_t>(tag.values.size()));
          for (int32_t value : tag.values) writer.putNumber(value);
        }
        break;
      case 1:
        writer.putStringProperty(name, tag.text ? std::string_view(*tag.text) : std::string_view());
        break;
      case 13:
      case 14:
        if (writer.amf3()) {
          // The run of tags of this name and type becomes one array of byte arrays.
          size_t last = i;
          while (last + 1 < tags.size() && tags[last + 1].name == tag.name &&
                 tags[last + 1].dataType == tag.dataType)
            ++last;
          writer.beginStrictArrayProperty(name, static_cast<uint32_t>(last - i + 1));
          for (size_t j = i; j <= last; ++j)
            writer.putByteArray(tags[j].binary.data(), tags[j].binary.size());
          i = last;
        } else {
          writer.putNumberProperty(name, 0);
        }
        break;
      default:
        writer.putNumberProperty(name, 0);
        break;
    }
  }
  writer.endObject();
}

void putTextEntry(MediaDataWriter& writer, const SampleEntryRecord& entry) {
  writer.putNumberProperty("displayflags", entry.displayFlags);
  writer.putNumberProperty("horizontaljustification", entry.horizontalJustification);
  writer.putNumberProperty("verticaljustification", entry.verticalJustification);
  writer.putNumberProperty("backgroundcolor", entry.backgroundColor);
  writer.beginObjectProperty("defaulttextbox");
  // The record holds top, left, right, bottom.
  writer.putNumberProperty("top", entry.textBox[0]);
  writer.putNumberProperty("left", entry.textBox[1]);
  writer.putNumberProperty("bottom", entry.textBox[3]);
  writer.putNumberProperty("right", entry.textBox[2]);
  writer.endObject();
  writer.beginObjectProperty("defaultstyle");
  static constexpr const char* kStyle[] = {"startchar",      "endchar",  "fontid",
                                           "facestyleflags", "fontsize", "textcolor"};
  for (size_t k = 0; k < entry.defaultStyle.size(); ++k)
    writer.putNumberProperty(kStyle[k], entry.defaultStyle[k]);
  writer.endObject();
  if (!entry.fonts.empty()) {
    writer.beginStrictArrayProperty("fonttable", static_cast<uint32_t>(entry.fonts.size()));
    for (const SampleFontRecord& font : entry.fonts) {
      writer.beginObject();
      writer.putNumberProperty("fontid", font.fontId);
      writer.putStringProperty("fontname", font.name);
      writer.endObject();
    }
  }
}

void putTrackInfo(MediaDataWriter& writer, const IsoBoxParser& parser) {
  writer.beginStrictArrayProperty("trackinfo", static_cast<uint32_t>(parser.trackCount()));
  for (size_t t = 0; t < parser.trackCount(); ++t) {
    const TrackRecord& track = parser.track(t);
    writer.beginObject();
    writer.putNumberProperty("length", static_cast<double>(track.duration));
    writer.putNumberProperty("timescale", track.timescale);
    if (track.language != 0) writer.putStringProperty("language", languageToText(track.language));
    writer.beginStrictArrayProperty("sampledescription", static_cast<uint32_t>(track.sampleEntries.size()));
    for (const SampleEntryRecord& entry : track.sampleEntries) {
      writer.beginObject();
      writer.putStringProperty("sampletype", fourCCToText(entry.format));
      if (track.isText && completeTrack(track)) putTextEntry(writer, entry);
      writer.endObject();
    }
    writer.endObject();
  }
}

}  // namespace

std::optional<std::vector<uint8_t>> buildMetaDataMessage(MediaDataWriter& writer) {
  const IsoBoxParser* parser = writer.parser();
  if (!parser) return std::nullopt;
  writer.beginMessage("onMetaData");
  double duration = 0;
  for (size_t t = 0; t < parser->trackCount(); ++t) {
    const TrackRecord& track = parser->track(t);
    if (completeTrack(track)) duration = std::max(duration, perTrackUnit(track.duration, track.timescale));
  }
  writer.putNumberProperty("duration", duration);
  writer.putNumberProperty("moovposition", static_cast<double>(parser->moovPosition()));
  for (size_t t = 0; t < parser->trackCount(); ++t) {
    const TrackRecord& track = parser->track(t);
    if (!completeTrack(track) || track.sampleEntries.empty()) continue;
    const SampleEntryRecord& entry = track.sampleEntries.front();
    if (entry.displayWidth != 0 && entry.displayHeight != 0) {
      writer.putNumberProperty("width", static_cast<uint32_t>(entry.displayWidth));
      writer.putNumberProperty("height", static_cast<uint32_t>(entry.displayHeight));
      writer.putStringProperty("videocodecid", fourCCToText(entry.format));
    } else if (entry.sampleRate > 0) {
      writer.putStringProperty("audiocodecid", fourCCToText(entry.format));
    }
  }
  const auto trackAt = [parser](int32_t index) -> const TrackRecord* {
    return index >= 0 && static_cast<size_t>(index) < parser->trackCount() ? &parser->track(index) : nullptr;
  };
  if (parser->hasAvc()) {
    if (const TrackRecord* video = trackAt(parser->videoTrackIndex())) {
      writer.putNumberProperty("avcprofile", video->avcProfile);
      writer.putNumberProperty("avclevel", video->avcLevel);
    }
  }
  if (parser->audioKind() == 10) {
    if (const TrackRecord* audio = trackAt(parser->audioTrackIndex()))
      writer.putNumberProperty("aacaot", audio->aacObjectType);
  }
  for (size_t t = 0; t < parser->trackCount(); ++t) {
    const TrackRecord& track = parser->track(t);
    if (!completeTrack(track)) continue;
    if (track.isVideo) {
      // A track without a first time step has no rate to give: 0 rather than an infinite one.
      const uint32_t delta = track.timeToSample.empty() ? 0 : track.timeToSample.front().delta;
      writer.putNumberProperty("videoframerate",
                               delta == 0 ? 0.0 : static_cast<double>(track.timescale) / delta);
      if (!track.syncSamples.empty()) {
        writer.beginStrictArrayProperty("seekpoints", static_cast<uint32_t>(track.syncSamples.size()));
        for (const SyncSampleRecord& sync : track.syncSamples) {
          writer.beginObject();
          writer.putNumberProperty("time", seekPointSeconds(sync.decodeTime, track.timescale));
          writer.putNumberProperty("offset", static_cast<double>(sync.fileOffset));
          writer.endObject();
        }
      }
    } else if (track.isAudio && !track.sampleEntries.empty()) {
      writer.putNumberProperty("audiosamplerate", track.sampleEntries.front().sampleRate);
      writer.putNumberProperty("audiochannels", track.sampleEntries.front().channelCount);
    }
  }
  if (!parser->tags().empty()) putTags(writer, parser->tags());
  if (!parser->chapters().empty()) {
    writer.beginStrictArrayProperty("chapters", static_cast<uint32_t>(parser->chapters().size()));
    for (const ChapterRecord& chapter : parser->chapters()) {
      writer.beginObject();
      writer.putNumberProperty("time", perTrackUnit(chapter.time, parser->movieTimescale()));
      writer.putStringProperty("title", chapter.title);
      writer.endObject();
    }
  }
  if (!parser->downloadRates().empty()) {
    writer.beginStrictArrayProperty("progressivedownloadinfo",
                                    static_cast<uint32_t>(parser->downloadRates().size()));
    for (const DownloadRateRecord& rate : parser->downloadRates()) {
      writer.beginObject();
      writer.putNumberProperty("rate", rate.rate);
      writer.putNumberProperty("initialdelay", rate.initialDelay);
      writer.endObject();
    }
  }
  putTrackInfo(writer, *parser);
  if (writer.amf3()) {
    std::vector<const std::string*> spherical;
    for (size_t t = 0; t < parser->trackCount(); ++t) {
      const TrackRecord& track = parser->track(t);
      if (track.isVideo && track.tableCount == TrackRecord::kRequiredTables && track.sphericalXml)
        spherical.push_back(&*track.sphericalXml);
    }
    if (!spherical.empty()) {
      writer.beginStrictArrayProperty("sphericalVideoInfo", static_cast<uint32_t>(spherical.size()));
      for (const std::string* xml : spherical) writer.putString(*xml);
    }
  }
  return writer.finish();
}

std::optional<std::vector<uint8_t>> buildTextDataMessage(MediaDataWriter& writer, size_t track,
                                                         const uint8_t* sample, size_t length) {
  if (!writer.parser() || track >= writer.parser()->trackCount()) return std::nullopt;
  writer.beginMessage("onTextData");
  writer.putNumberProperty("trackid", static_cast<double>(track));
  SampleCursor in(sample, length);
  if (length >= 2) {
    const size_t declared = in.read(2);
    writer.putStringProperty("text", in.text(std::min(declared, in.remaining())));
  } else {
    in.moveTo(length);
  }
  while (in.position() < length) {
    const size_t start = in.position();
    in.limitTo(length);
    if (!in.has(8)) return std::nullopt;
    uint64_t size = in.read(4);
    const uint32_t type = static_cast<uint32_t>(in.read(4));
    if (size == 0) break;
    if (size == 1) {
      if (!in.has(8)) return std::nullopt;
      size = in.read(8);
    }
    if (size < in.position() - start || size > length - start) return std::nullopt;
    in.limitTo(start + static_cast<size_t>(size));
    if (!putModifier(writer, type, in)) return std::nullopt;
    in.moveTo(start + static_cast<size_t>(size));
  }
  return writer.finish();
}

std::optional<std::vector<uint8_t>> buildImageDataMessage(MediaDataWriter& writer, size_t track,
                                                          const uint8_t* sample, size_t length) {
  if (!writer.parser() || track >= writer.parser()->trackCount()) return std::nullopt;
  writer.beginMessage("onImageData");
  writer.putNumberProperty("trackid", static_cast<double>(track));
  writer.putByteArrayProperty("data", sample, length);
  return writer.finish();
}

std::optional<std::vector<uint8_t>> buildXmpDataMessage(const XmpScanner& scanner, bool amf3) {
  if (!scanner.found()) return std::nullopt;
  const std::vector<uint8_t>& data = scanner.xmpData();
  MediaDataWriter writer(amf3);
  writer.beginMessage("onXMPData");
  writer.putStringProperty("data", std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  return writer.finish();
}

bool XmpScanner::scan(MediaByteSource& source, const std::atomic<bool>& abort, int64_t totalLength,
                      int64_t end) {
  static constexpr uint8_t kXmpUuid[16] = {0xBE, 0x7A, 0xCF, 0xCB, 0x97, 0xA9, 0x42, 0xE8,
                                           0x9C, 0x71, 0x99, 0x94, 0x91, 0xE3, 0xAF, 0xAC};
  if (finished_) return false;
  if (end == -1) {
    xmpData_.clear();
    found_ = false;
    int64_t at = 0;
    if (!source.seek(0, MediaByteSource::kFromStart, &at) || !source.length(&end)) return false;
  }
  bool afterMovie = false;
  while (true) {
    if (abort.load(std::memory_order_relaxed)) return false;
    if (found_) return true;
    int64_t start = 0;
    if (!source.position(&start) || (totalLength >= 0 && start >= totalLength - 1)) {
      finished_ = true;
      return found_;
    }
    bool error = false;
    uint64_t size = IsoBoxParser::readBigEndian(source, 4, &error);
    const uint32_t type = static_cast<uint32_t>(IsoBoxParser::readBigEndian(source, 4, &error));
    if (error) return false;
    int64_t header = 8;
    if (size == 0) {
      int64_t at = 0;
      return source.seek(end, MediaByteSource::kFromStart, &at) && found_;
    }
    if (size == 1) {
      size = IsoBoxParser::readBigEndian(source, 8, &error);
      if (error) return false;
      header = 16;
    }
    // A negative size, or one smaller than its header, leaves nothing to walk on to.
    if (size > static_cast<uint64_t>(INT64_MAX) || static_cast<int64_t>(size) < header ||
        start > INT64_MAX - static_cast<int64_t>(size)) {
      finished_ = true;
      return false;
    }
    const int64_t boxEnd = start + static_cast<int64_t>(size);
    const int64_t payload = static_cast<int64_t>(size) - header;
    if (type == fourCC("moov")) {
      afterMovie = true;
    } else if (type == fourCC("uuid")) {
      int64_t available = 0;
      source.length(&available);
      if (available < boxEnd) {
        if (totalLength >= 0 && totalLength < boxEnd) finished_ = true;
        return false;
      }
      uint8_t uuid[16];
      uint32_t got = 0;
      if (payload < 16) {
        finished_ = true;
        return false;
      }
      if (!source.read(uuid, 16, &got) || got != 16) return false;
      if (payload <= kMaxPayload && std::equal(uuid, uuid + 16, kXmpUuid)) {
        const int64_t packet = payload - 16;
        xmpData_.assign(static_cast<size_t>(packet) + 4, 0);
        if (!source.read(xmpData_.data(), packet, &got) || got != packet) {
          xmpData_.clear();
          return false;
        }
        found_ = true;
        continue;
      }
    } else if (afterMovie) {
      finished_ = true;
      return false;
    }
    int64_t at = 0;
    if (!source.seek(boxEnd, MediaByteSource::kFromStart, &at) || at != boxEnd) return false;
  }
}

}  // namespace coreplayer
