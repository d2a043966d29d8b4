// The framing of script values over the big-endian stream; the value encodings are vm/lib's.
#include "net/rtmp/script_value_codec.h"

#include <cstring>

#include "vm/core/avm_core.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

ScriptValueWriter::ScriptValueWriter(korvex::Toplevel* toplevel, uint32_t flags)
    : toplevel(toplevel), strictArrays(flags != 0) {
  stream.initWriter();
}

ScriptValueReader::ScriptValueReader(korvex::Toplevel* toplevel, const uint8_t* bytes, int32_t length,
                                     uint32_t flags)
    : toplevel(toplevel), strictArrays(flags != 0) {
  stream.initReader(bytes, length);
}

void makeValueWriter(ValueWriterHolder& holder, korvex::Toplevel* toplevel, uint32_t flags) {
  holder.writer = std::make_unique<ScriptValueWriter>(toplevel, flags);
}

void makeValueReader(ValueReaderHolder& holder, korvex::Toplevel* toplevel, const uint8_t* bytes,
                     int32_t length, uint32_t flags) {
  holder.reader = std::make_unique<ScriptValueReader>(toplevel, bytes, length, flags);
}

void releaseValueHolder(ValueWriterHolder& holder) {
  holder.writer.reset();
}

void releaseValueHolder(ValueReaderHolder& holder) {
  holder.reader.reset();
}

StreamOutput::StreamOutput(BigEndianStream& stream, korvex::Toplevel* toplevel)
    : stream_(stream), streams_(toplevel->streams()) {}

StreamInput::StreamInput(BigEndianStream& stream, korvex::Toplevel* toplevel)
    : stream_(stream), streams_(toplevel->streams()) {}

uint32_t StreamInput::available() const {
  if (stream_.overrun || stream_.position >= stream_.size) return 0;
  return uint32_t(stream_.size - stream_.position);
}

void StreamInput::read(void* buffer, uint32_t count) {
  if (count > available()) throwEOFError();
  stream_.readBytes(buffer, count);
}

ScriptValueEncoder::ScriptValueEncoder(ScriptValueWriter& writer, uint32_t encoding)
    : encoding_(encoding),
      out_(writer.stream, writer.toplevel),
      amf3_(writer.toplevel, &out_),
      amf0_(writer.toplevel, &out_, writer.strictArrays),
      stream_(writer.stream) {}

bool ScriptValueEncoder::writeName(korvex::String* name) {
  if (isAmf3()) {
    amf3_.writeString(name);
    return true;
  }
  korvex::StringUtf8Buffer utf8(name);
  if (size_t(utf8.length()) > kMaxShortNameBytes) return false;
  stream_.writeU16(uint16_t(utf8.length()));
  stream_.writeBytes(utf8.c_str(), size_t(utf8.length()));
  return true;
}

void ScriptValueEncoder::writeValue(korvex::Atom value) {
  if (isAmf3()) {
    amf3_.writeAtom(value);
  } else {
    amf0_.writeAmf0(value);
  }
}

bool ScriptAmf3Reader::readHook(uint8_t marker, korvex::Atom* out) {
  if (contentVersion_ <= 9 && marker >= korvex::kAmfIntVector && marker <= korvex::kAmfDictionary) {
    throwRangeError();
  }
  return false;
}

ScriptValueDecoder::ScriptValueDecoder(ScriptValueReader& reader, uint32_t encoding)
    : encoding_(encoding),
      in_(reader.stream, reader.toplevel),
      amf3_(reader.toplevel, &in_, reader.contentVersion),
      amf0_(reader.toplevel, &in_),
      stream_(reader.stream),
      toplevel_(reader.toplevel) {}

korvex::String* ScriptValueDecoder::readName() {
  if (isAmf3()) return amf3_.readString();
  uint32_t length = stream_.readU16();
  korvex::AvmCore* core = toplevel_->core();
  if (stream_.overrun || length > in_.available()) {
    stream_.overrun = true;
    return core->emptyString();
  }
  const uint8_t* bytes = stream_.data + stream_.position;
  stream_.position += int32_t(length);
  if (length >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) {
    bytes += 3;
    length -= 3;
  }
  if (length == 0) return core->emptyString();
  return core->newStringUTF8(bytes, int32_t(length));
}

bool ScriptValueDecoder::takeObjectEnd() {
  if (isAmf3() || in_.available() == 0 || stream_.data[stream_.position] != korvex::kAmf0ObjectEnd)
    return false;
  stream_.position++;
  return true;
}

korvex::Atom ScriptValueDecoder::readValue() {
  return isAmf3() ? amf3_.readAtom() : amf0_.readAmf0();
}

}  // namespace coreplayer
