// The data messages of an MP4 file: onTextData for timed-text samples and onImageData for image samples,
// built as script-value message bodies from the box parser's model and the sample bytes. A body is the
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

  MediaDataWriter(const IsoBoxParser& parser, bool amf3) : parser_(parser), amf3_(amf3) {}

  const IsoBoxParser& parser() const { return parser_; }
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

  size_t length() const { return buffer_.size(); }

 private:
  const IsoBoxParser& parser_;
  bool amf3_;
  std::vector<uint8_t> buffer_;
};

// onTextData of one timed-text sample of `track`: "trackid", "text" and one property per modifier box.
// None when the track is not one of the parser's, or a modifier box is cut short or smaller than its header.
std::optional<std::vector<uint8_t>> buildTextDataMessage(MediaDataWriter& writer, size_t track,
                                                         const uint8_t* sample, size_t length);
// onImageData of one image sample of `track`: "trackid" and, in AMF3 mode, the sample as "data".
std::optional<std::vector<uint8_t>> buildImageDataMessage(MediaDataWriter& writer, size_t track,
                                                          const uint8_t* sample, size_t length);

}  // namespace coreplayer
