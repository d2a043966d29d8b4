// The data messages of an MP4 file: onMetaData with the file's description, onTextData for timed-text
// samples, onImageData for image samples and onXMPData for the file's XMP packet, built as script-value
// message bodies from the box parser's model, the sample bytes and the `XmpScanner`'s find. A body is the
// message name, an ECMA array with a count of 0, its properties and the end marker; with the AMF3 flag (the
// message travels as type 15) it starts with a 0x00 byte and may carry byte arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/video/file/iso_box_parser.h"

namespace coreplayer {

// The four bytes of a code, most significant first, each taken as Latin-1 and written as UTF-8.
std::string fourCCToText(uint32_t code);
// The three 5-bit letters of a packed language, each + 0x60; a field of 0 gives a space.
std::string languageToText(uint32_t packed);

// One message body, grown in a single buffer that starts at 2048 bytes; `finish` hands the buffer itself
// to the caller and leaves the writer empty.
class MediaDataWriter {
 public:
  static constexpr size_t kInitialCapacity = 2048;
  // The largest value of the AMF3 variable-length integer: 29 bits.
  static constexpr uint32_t kMaxU29 = 0x1FFFFFFF;

  MediaDataWriter(const IsoBoxParser& parser, bool amf3) : parser_(&parser), amf3_(amf3) {}
  // A writer for a message that describes no movie (onXMPData).
  explicit MediaDataWriter(bool amf3) : amf3_(amf3) {}

  const IsoBoxParser* parser() const { return parser_; }
  bool amf3() const { return amf3_; }

  // A new buffer, length 0.
  void begin();
  // The frame's head: 0x00 in AMF3 mode, the name as a string value, and an ECMA array with a count of 0.
  void beginMessage(std::string_view name);
  // The end of the frame (an empty name and 0x09); answers the body and empties the writer.
  std::vector<uint8_t> finish();

  void putByte(uint8_t value);
  void putBigEndian(uint64_t value, int bytes);
  // A property name: a 16-bit length and the bytes (cut at 65535 bytes).
  void putName(std::string_view name);
  // A string value: 0x02 and a 16-bit length, or 0x0C and a 32-bit length from 65536 bytes on. The text
  // ends at its first NUL; one that starts 0xFF 0xFF is written empty; one that starts 0xFE 0xFF is
  // big-endian UTF-16 over its stored length (up to a NUL unit) and is written as UTF-8, one unit at a time.
  void putString(std::string_view text);
  void putNumber(double value);
  void putNumberProperty(std::string_view name, double value);
  void putStringProperty(std::string_view name, std::string_view text);
  void beginObjectProperty(std::string_view name);
  void beginObject() { putByte(0x03); }
  void endObject();
  void beginStrictArrayProperty(std::string_view name, uint32_t count);
  // The AMF3 variable-length integer, up to 0x1FFFFFFF; a larger value is refused and nothing is written.
  bool putU29(uint32_t value);
  // In AMF3 mode, the name and the bytes as a byte array (0x11, 0x0C, length × 2 + 1, bytes). Nothing is
  // written in AMF0 mode or when the length does not fit the variable-length integer.
  bool putByteArrayProperty(std::string_view name, const uint8_t* bytes, size_t length);
  // The same byte array as a value (an element of a strict array).
  bool putByteArray(const uint8_t* bytes, size_t length);

  size_t length() const { return buffer_.size(); }

 private:
  const IsoBoxParser* parser_ = nullptr;
  bool amf3_;
  std::vector<uint8_t> buffer_;
};

// Looks for the XMP packet among a file's top-level boxes: a 'uuid' box of the XMP kind before the movie
// box, or after it with only other 'uuid' boxes between. Every call with end -1 starts over at byte 0 and
// answers true once the packet is read whole; false without `finished` means the bytes are not there yet.
class XmpScanner {
 public:
  // The largest XMP box payload read.
  static constexpr int64_t kMaxPayload = 67108879;

  // `totalLength` is the file's length when known, -1 otherwise; `abort` is the caller's stop request.
  bool scan(MediaByteSource& source, const std::atomic<bool>& abort, int64_t totalLength, int64_t end = -1);

  bool finished() const { return finished_; }
  bool found() const { return found_; }
  // The packet followed by four NUL bytes; empty until found.
  const std::vector<uint8_t>& xmpData() const { return xmpData_; }

 private:
  bool finished_ = false;
  bool found_ = false;
  std::vector<uint8_t> xmpData_;
};

// onMetaData: the duration, the movie box's position, each complete track's codec, sizes, rates and seek
// points, the tags, chapters and download rates, and every track's description; in AMF3 mode also the
// spherical-video texts. None for a writer without a parser.
std::optional<std::vector<uint8_t>> buildMetaDataMessage(MediaDataWriter& writer);
// onTextData of one timed-text sample of `track`: "trackid", "text" and one property per modifier box.
// None when the track is not one of the parser's, or a modifier box is cut short or smaller than its header.
std::optional<std::vector<uint8_t>> buildTextDataMessage(MediaDataWriter& writer, size_t track,
                                                         const uint8_t* sample, size_t length);
// onImageData of one image sample of `track`: "trackid" and, in AMF3 mode, the sample as "data".
std::optional<std::vector<uint8_t>> buildImageDataMessage(MediaDataWriter& writer, size_t track,
                                                          const uint8_t* sample, size_t length);

// onXMPData: "data", the scanner's packet as a string value; none while it holds no packet.
std::optional<std::vector<uint8_t>> buildXmpDataMessage(const XmpScanner& scanner, bool amf3);

}  // namespace coreplayer
