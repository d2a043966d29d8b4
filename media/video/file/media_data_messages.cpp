#include "media/video/file/media_data_messages.h"

#include <algorithm>
#include <bit>
#include <climits>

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

double perMovieUnit(const MediaDataWriter& writer, uint32_t value) {
  const uint32_t timescale = writer.parser()->movieTimescale();
  return timescale == 0 ? 0.0 : static_cast<double>(value) / timescale;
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
  putByte(kAmf0SwitchToAmf3);
  putByte(kAmf3ByteArray);
  putU29(static_cast<uint32_t>(length * 2 + 1));
  if (length > 0) buffer_.insert(buffer_.end(), bytes, bytes + length);
  return true;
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
