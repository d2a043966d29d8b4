// Script values on network objects and in shared-object images: a writer and a reader that own a
// BigEndianStream and know the script toplevel whose values travel, and the encoder and decoder that put
// one value after another onto that stream in AMF0 or AMF3 (object encoding below 3 or not). The codecs
// themselves are vm/lib's (AmfWriter/Amf0Writer, AmfReader/Amf0Reader); this layer frames them: names in
// the encoding's form, an end-of-object marker seen before its value is read, and one set of reference
// tables for everything one encoder or decoder carries (a shared-object body shares its tables from its
// first property to its last).
//
// ScriptValueEncoder and ScriptValueDecoder live on the native stack only: the codecs' reference tables are
// kept alive by the collector's stack scan.
#pragma once

#include <cstdint>
#include <memory>

#include "net/rtmp/big_endian_stream.h"
#include "vm/core/atom.h"
#include "vm/lib/amf0_codec.h"
#include "vm/lib/amf_codec.h"
#include "vm/lib/data_stream.h"

namespace korvex {
class String;
class Toplevel;
}  // namespace korvex

namespace coreplayer {

// The most bytes a name with a u16 byte count can have.
inline constexpr size_t kMaxShortNameBytes = 0xFFFF;

class ScriptValueWriter {
 public:
  // flags: when not 0, arrays whose other dynamic names are all indexes go out as AMF0 strict arrays.
  ScriptValueWriter(korvex::Toplevel* toplevel, uint32_t flags);
  BigEndianStream stream;
  korvex::Toplevel* toplevel;
  bool strictArrays;
};

class ScriptValueReader {
 public:
  // A reader over bytes that outlive it.
  ScriptValueReader(korvex::Toplevel* toplevel, const uint8_t* bytes, int32_t length, uint32_t flags);
  BigEndianStream stream;
  korvex::Toplevel* toplevel;
  bool strictArrays;
  // The SWF version of the content that reads: AMF3 vectors and dictionaries are RangeError 2006 in
  // content of version 9 or lower, which had neither.
  int32_t contentVersion = 10;
};

// The AMF3 reader of script values: the version rule above.
class ScriptAmf3Reader final : public korvex::AmfReader {
 public:
  ScriptAmf3Reader(korvex::Toplevel* toplevel, korvex::DataInput* source, int32_t contentVersion)
      : AmfReader(toplevel, source), contentVersion_(contentVersion) {}
  bool readHook(uint8_t marker, korvex::Atom* out) override;

 private:
  int32_t contentVersion_;
};

// The value holders: each owns one writer or reader; reset or destruction releases it.
struct ValueWriterHolder {
  std::unique_ptr<ScriptValueWriter> writer;
};
struct ValueReaderHolder {
  std::unique_ptr<ScriptValueReader> reader;
};
void makeValueWriter(ValueWriterHolder& holder, korvex::Toplevel* toplevel, uint32_t flags);
void makeValueReader(ValueReaderHolder& holder, korvex::Toplevel* toplevel, const uint8_t* bytes,
                     int32_t length, uint32_t flags);
void releaseValueHolder(ValueWriterHolder& holder);
void releaseValueHolder(ValueReaderHolder& holder);

// A script data stream onto the writer's bytes.
class StreamOutput final : public korvex::DataOutput {
 public:
  StreamOutput(BigEndianStream& stream, korvex::Toplevel* toplevel);
  void write(const void* buffer, uint32_t count) override { stream_.writeBytes(buffer, count); }
  korvex::StreamToplevel* toplevel() const override { return streams_; }

 private:
  BigEndianStream& stream_;
  korvex::StreamToplevel* streams_;
};

// A script data stream over the reader's bytes up to its size; reading past it is EOFError 2030 (the
// codecs check sizes against available() before they allocate).
class StreamInput final : public korvex::DataInput {
 public:
  StreamInput(BigEndianStream& stream, korvex::Toplevel* toplevel);
  uint32_t available() const override;
  void read(void* buffer, uint32_t count) override;
  korvex::StreamToplevel* toplevel() const override { return streams_; }

 private:
  BigEndianStream& stream_;
  korvex::StreamToplevel* streams_;
};

class ScriptValueEncoder {
 public:
  ScriptValueEncoder(ScriptValueWriter& writer, uint32_t encoding);
  ScriptValueEncoder(const ScriptValueEncoder&) = delete;
  ScriptValueEncoder& operator=(const ScriptValueEncoder&) = delete;

  bool isAmf3() const { return encoding_ >= 3; }
  // AMF0: u16 byte count and UTF-8; a name of more than 65535 bytes is refused (false, nothing written).
  // AMF3: an AMF3 string (references to strings written before allowed).
  bool writeName(korvex::String* name);
  void writeValue(korvex::Atom value);

 private:
  uint32_t encoding_;
  StreamOutput out_;
  korvex::AmfWriter amf3_;
  korvex::Amf0Writer amf0_;
  BigEndianStream& stream_;
};

class ScriptValueDecoder {
 public:
  ScriptValueDecoder(ScriptValueReader& reader, uint32_t encoding);
  ScriptValueDecoder(const ScriptValueDecoder&) = delete;
  ScriptValueDecoder& operator=(const ScriptValueDecoder&) = delete;

  bool isAmf3() const { return encoding_ >= 3; }
  // AMF0: u16 byte count and UTF-8, a leading byte-order mark skipped; AMF3: an AMF3 string.
  korvex::String* readName();
  // AMF0 only: the next byte is the object-end marker (it is consumed).
  bool takeObjectEnd();
  korvex::Atom readValue();

 private:
  uint32_t encoding_;
  StreamInput in_;
  ScriptAmf3Reader amf3_;
  korvex::Amf0Reader amf0_;
  BigEndianStream& stream_;
  korvex::Toplevel* toplevel_;
};

}  // namespace coreplayer
