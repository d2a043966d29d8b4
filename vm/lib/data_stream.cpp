// Typed reads and writes over the two stream primitives, the byte-order conversions, UTF-8 strings with a
// 16-bit length, byte copies between byte arrays, and the base toplevel's stream services.
#include "vm/lib/data_stream.h"

#include <cstdlib>
#include <cstring>

#include "vm/core/avm_core.h"
#include "vm/core/exceptions.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/lib/amf0_codec.h"
#include "vm/lib/amf_codec.h"
#include "vm/lib/bytearray_buffer.h"
#include "vm/lib/vm_string.h"

namespace korvex {

// ---- the base toplevel's services

void StreamToplevel::throwStreamError(StreamErrorClass cls, int32_t id, String* arg) {
  raiseStreamError(cls, id, arg);
  std::abort();
}

void StreamToplevel::raiseStreamError(StreamErrorClass cls, int32_t id, String* arg) {
  int32_t coreClass = kErrorClass;
  switch (cls) {
    case StreamErrorClass::kTypeError:
      coreClass = kTypeErrorClass;
      break;
    case StreamErrorClass::kRangeError:
      coreClass = kRangeErrorClass;
      break;
    case StreamErrorClass::kArgumentError:
      coreClass = kArgumentErrorClass;
      break;
    default:
      break;
  }
  core_->throwErrorOfClass(coreClass, id, arg);
}

void StreamToplevel::throwStreamError(StreamErrorClass cls, int32_t id, const char* arg) {
  throwStreamError(cls, id, arg ? core_->newStringLatin1(arg) : nullptr);
}

Atom StreamToplevel::readObject(uint32_t encoding, DataInput* in) {
  if (encoding < 3 && !amf0Enabled_)
    throwStreamError(StreamErrorClass::kArgumentError, kStreamInvalidArgument, "objectEncoding");
  if (!script_) throwStreamError(StreamErrorClass::kError, 1001, "readObject");
  return encoding < 3 ? amf0ReadValue(script_, in) : amfReadValue(script_, in);
}

void StreamToplevel::writeObject(uint32_t encoding, DataOutput* out, Atom value) {
  if (encoding < 3 && !amf0Enabled_)
    throwStreamError(StreamErrorClass::kArgumentError, kStreamInvalidArgument, "objectEncoding");
  if (!script_) throwStreamError(StreamErrorClass::kError, 1001, "writeObject");
  if (encoding < 3)
    amf0WriteValue(script_, out, value);
  else
    amfWriteValue(script_, out, value);
}

String* StreamToplevel::readMultiByte(int32_t, uint32_t, DataInput*) {
  return core_->emptyString();
}

// ---- errors

String* DataIOBase::endianName() const {
  return toplevel()->core()->constant(littleEndian() ? ConstantString::littleEndian
                                                     : ConstantString::bigEndian);
}

void DataIOBase::setEndianName(String* name) {
  StreamToplevel* t = toplevel();
  if (!name) t->throwStreamError(StreamErrorClass::kTypeError, kStreamNullArgument, "endian");
  AvmCore* core = t->core();
  String* interned = core->internString(name);
  if (interned == core->constant(ConstantString::bigEndian))
    setEndian(kBigEndian);
  else if (interned == core->constant(ConstantString::littleEndian))
    setEndian(kLittleEndian);
  else
    t->throwStreamError(StreamErrorClass::kArgumentError, kStreamInvalidEnum, "type");
}

void DataIOBase::setObjectEncodingChecked(uint32_t encoding) {
  if (encoding != 0 && encoding != 3)
    toplevel()->throwStreamError(StreamErrorClass::kArgumentError, kStreamInvalidEnum, "objectEncoding");
  setObjectEncoding(encoding);
}

void DataIOBase::throwEOFError() const {
  toplevel()->throwStreamError(StreamErrorClass::kEOFError, kStreamEndOfFile);
}

void DataIOBase::throwRangeError() const {
  toplevel()->throwStreamError(StreamErrorClass::kRangeError, kStreamIndexOutOfBounds);
}

void DataIOBase::throwMemoryError() const {
  toplevel()->throwStreamError(StreamErrorClass::kMemoryError, kStreamOutOfMemory);
}

// ---- input

bool DataInput::readBoolean() {
  return readUnsignedByte() != 0;
}

uint8_t DataInput::readUnsignedByte() {
  uint8_t b;
  read(&b, 1);
  return b;
}

uint16_t DataInput::readUnsignedShort() {
  uint16_t v;
  read(&v, 2);
  return order16(v);
}

uint32_t DataInput::readUnsignedInt() {
  uint32_t v;
  read(&v, 4);
  return order32(v);
}

float DataInput::readFloat() {
  uint32_t bits = readUnsignedInt();
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

double DataInput::readDouble() {
  uint64_t v;
  read(&v, 8);
  v = order64(v);
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}

void BytesInput::read(void* buffer, uint32_t count) {
  if (count > available()) throwEOFError();
  std::memcpy(buffer, data_ + position_, count);
  position_ += count;
}

void DataInput::checkAvailable(uint32_t count) {
  if (available() < count) throwEOFError();
}

String* DataInput::readUTFBytes(uint32_t count) {
  checkAvailable(count);
  if (count > 0xFFFFFFFDu) throwMemoryError();
  auto* text = static_cast<uint8_t*>(QZgc::systemAlloc(size_t{count} + 1, 2));
  if (!text) throwMemoryError();
  // The buffer is ours until the string exists: a throwing read must not leak it.
  struct Release {
    uint8_t* p;
    ~Release() { QZgc::systemFree(p); }
  } release{text};
  read(text, count);
  text[count] = 0;
  const uint8_t* start = text;
  if (count > 2 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF) start += 3;
  size_t n = std::strlen(reinterpret_cast<const char*>(start));
  if (n > size_t{INT32_MAX}) QZgc::abortTooLargeAllocation();
  return toplevel()->core()->newStringUTF8(start, static_cast<int32_t>(n), false);
}

String* DataInput::readUTF() {
  return readUTFBytes(readUnsignedShort());
}

String* DataInput::readMultiByte(uint32_t count, String* charset) {
  checkAvailable(count);
  StreamToplevel* t = toplevel();
  return t->readMultiByte(t->charsetCodePage(charset), count, this);
}

void DataInput::readBytes(ByteArray& target, uint32_t offset, uint32_t length) {
  uint32_t n = length ? length : available();
  if (available() < n) throwEOFError();
  uint64_t end = uint64_t{offset} + n;
  if (end > UINT32_MAX) throwRangeError();
  if (end >= target.length()) target.setLength(static_cast<uint32_t>(end));
  if (n) read(target.checkedBuffer() + offset, n);
}

Atom DataInput::readObject() {
  return toplevel()->readObject(objectEncoding(), this);
}

// ---- output

void DataOutput::writeBoolean(bool value) {
  uint8_t b = value ? 1 : 0;
  write(&b, 1);
}

void DataOutput::writeByte(int32_t value) {
  uint8_t b = static_cast<uint8_t>(value);
  write(&b, 1);
}

void DataOutput::writeShort(int32_t value) {
  uint16_t v = order16(static_cast<uint16_t>(value));
  write(&v, 2);
}

void DataOutput::writeInt(int32_t value) {
  uint32_t v = order32(static_cast<uint32_t>(value));
  write(&v, 4);
}

void DataOutput::writeFloat(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  writeInt(static_cast<int32_t>(bits));
}

void DataOutput::writeDouble(double value) {
  uint64_t v;
  std::memcpy(&v, &value, 8);
  v = order64(v);
  write(&v, 8);
}

void DataOutput::writeUTF(String* s) {
  StringUtf8Buffer utf8(s);
  if (utf8.length() > 65535) throwRangeError();
  uint16_t n = order16(static_cast<uint16_t>(utf8.length()));
  write(&n, 2);
  write(utf8.bytes(), static_cast<uint32_t>(utf8.length()));
}

void DataOutput::writeUTFBytes(String* s) {
  StringUtf8Buffer utf8(s);
  write(utf8.bytes(), static_cast<uint32_t>(utf8.length()));
}

void DataOutput::writeMultiByte(String* s, String* charset) {
  StreamToplevel* t = toplevel();
  t->writeMultiByte(t->charsetCodePage(charset), s, this);
}

void DataOutput::writeBytes(ByteArray& source, uint32_t offset, uint32_t length) {
  uint32_t sourceLength = source.length();
  if (offset > sourceLength) offset = sourceLength;
  uint32_t n = length ? length : sourceLength - offset;
  if (sourceLength - offset < n) throwRangeError();
  // When the source is this stream, write() keeps the old block alive until the copy is done.
  if (n) write(source.bytes() + offset, n);
}

void DataOutput::writeObject(Atom value) {
  toplevel()->writeObject(objectEncoding(), this, value);
}

}  // namespace korvex
