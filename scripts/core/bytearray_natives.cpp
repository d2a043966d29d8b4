// ByteArray's natives and compiled methods: typed reads and writes, strings, byte copies, the stream
// settings, compression by algorithm name, text conversion, the atomics and the shareable flag, all over the
// embedded byte-array record; the class object's creation and its default object encoding.
#include "scripts/core/builtin_glue.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/class_glue.h"

namespace scripts_core {

using korvex::ByteArray;
using korvex::ByteArrayObject;
using korvex::String;

namespace {

constexpr int32_t kShareableRefusedError = 3735;

ByteArray& bytesOf(ByteArrayObject* self) {
  return self->array();
}

void requireNonNull(korvex::ScriptObject* self, const void* value, const char* name) {
  if (!value) self->toplevel()->throwNullArgumentError(name);
}

korvex::CompressionAlgorithm algorithmOf(ByteArrayObject* self, String* name) {
  requireNonNull(self, name, "algorithm");
  korvex::StringUtf8Buffer utf8(name);
  korvex::CompressionAlgorithm algorithm;
  if (!korvex::compressionAlgorithmFromName(utf8.c_str(), &algorithm))
    self->toplevel()->throwIOError(korvex::kStreamDecompression);
  return algorithm;
}

}  // namespace

namespace glue {

korvex::ClassClosure* create_ByteArray(korvex::VTable* classVTable) {
  return korvex::createNativeClass<korvex::ByteArrayClass, ByteArrayObject::createInstance>(classVTable);
}

}  // namespace glue

namespace natives {

// ---- bytes
void ByteArray_readBytes(ByteArrayObject* self, ByteArrayObject* bytes, uint32_t offset, uint32_t length) {
  requireNonNull(self, bytes, "bytes");
  bytesOf(self).readBytes(bytesOf(bytes), offset, length);
}

void ByteArray_writeBytes(ByteArrayObject* self, ByteArrayObject* bytes, uint32_t offset, uint32_t length) {
  requireNonNull(self, bytes, "bytes");
  ByteArray& source = bytesOf(bytes);
  if (length == 0) length = source.length() - offset;
  bytesOf(self).writeBytes(source, offset, length);
}

// ---- typed writes
void ByteArray_writeBoolean(ByteArrayObject* self, bool value) {
  bytesOf(self).writeBoolean(value);
}
void ByteArray_writeByte(ByteArrayObject* self, int32_t value) {
  bytesOf(self).writeByte(value);
}
void ByteArray_writeShort(ByteArrayObject* self, int32_t value) {
  bytesOf(self).writeShort(value);
}
void ByteArray_writeInt(ByteArrayObject* self, int32_t value) {
  bytesOf(self).writeInt(value);
}
void ByteArray_writeUnsignedInt(ByteArrayObject* self, uint32_t value) {
  bytesOf(self).writeInt(int32_t(value));
}
void ByteArray_writeFloat(ByteArrayObject* self, double value) {
  bytesOf(self).writeFloat(float(value));
}
void ByteArray_writeDouble(ByteArrayObject* self, double value) {
  bytesOf(self).writeDouble(value);
}
void ByteArray_writeMultiByte(ByteArrayObject* self, String* value, String* charSet) {
  requireNonNull(self, value, "value");
  requireNonNull(self, charSet, "charSet");
  bytesOf(self).writeMultiByte(value, charSet);
}
void ByteArray_writeUTF(ByteArrayObject* self, String* value) {
  requireNonNull(self, value, "value");
  bytesOf(self).writeUTF(value);
}
void ByteArray_writeUTFBytes(ByteArrayObject* self, String* value) {
  requireNonNull(self, value, "value");
  bytesOf(self).writeUTFBytes(value);
}

// ---- typed reads
bool ByteArray_readBoolean(ByteArrayObject* self) {
  return bytesOf(self).readBoolean();
}
int32_t ByteArray_readByte(ByteArrayObject* self) {
  return int8_t(bytesOf(self).readUnsignedByte());
}
uint32_t ByteArray_readUnsignedByte(ByteArrayObject* self) {
  return bytesOf(self).readUnsignedByte();
}
int32_t ByteArray_readShort(ByteArrayObject* self) {
  return int16_t(bytesOf(self).readUnsignedShort());
}
uint32_t ByteArray_readUnsignedShort(ByteArrayObject* self) {
  return bytesOf(self).readUnsignedShort();
}
int32_t ByteArray_readInt(ByteArrayObject* self) {
  return int32_t(bytesOf(self).readUnsignedInt());
}
uint32_t ByteArray_readUnsignedInt(ByteArrayObject* self) {
  return bytesOf(self).readUnsignedInt();
}
double ByteArray_readFloat(ByteArrayObject* self) {
  return bytesOf(self).readFloat();
}
double ByteArray_readDouble(ByteArrayObject* self) {
  return bytesOf(self).readDouble();
}
String* ByteArray_readMultiByte(ByteArrayObject* self, uint32_t length, String* charSet) {
  requireNonNull(self, charSet, "charSet");
  return bytesOf(self).readMultiByte(length, charSet);
}
String* ByteArray_readUTF(ByteArrayObject* self) {
  return bytesOf(self).readUTF();
}
String* ByteArray_readUTFBytes(ByteArrayObject* self, uint32_t length) {
  return bytesOf(self).readUTFBytes(length);
}

// ---- objects
void ByteArray_writeObject(ByteArrayObject* self, korvex::Atom object) {
  bytesOf(self).writeObject(object);
}
korvex::Atom ByteArray_readObject(ByteArrayObject* self) {
  return bytesOf(self).readObject();
}

// ---- compression and text
void ByteArray_private__compress(ByteArrayObject* self, String* algorithm) {
  bytesOf(self).compress(algorithmOf(self, algorithm));
}
void ByteArray_private__uncompress(ByteArrayObject* self, String* algorithm) {
  bytesOf(self).uncompress(algorithmOf(self, algorithm));
}
String* ByteArray_private__toString(ByteArrayObject* self) {
  return self->toStringNative();
}

// ---- accessors
uint32_t ByteArray_get_length(ByteArrayObject* self) {
  return bytesOf(self).length();
}
void ByteArray_set_length(ByteArrayObject* self, uint32_t value) {
  bytesOf(self).setLengthFromScript(value);
}
uint32_t ByteArray_get_bytesAvailable(ByteArrayObject* self) {
  return bytesOf(self).available();
}
uint32_t ByteArray_get_position(ByteArrayObject* self) {
  return bytesOf(self).position();
}
void ByteArray_set_position(ByteArrayObject* self, uint32_t offset) {
  bytesOf(self).setPosition(offset);
}
uint32_t ByteArray_get_objectEncoding(ByteArrayObject* self) {
  return bytesOf(self).objectEncoding();
}
void ByteArray_set_objectEncoding(ByteArrayObject* self, uint32_t version) {
  bytesOf(self).setObjectEncodingChecked(version);
}
String* ByteArray_get_endian(ByteArrayObject* self) {
  return bytesOf(self).endianName();
}
void ByteArray_set_endian(ByteArrayObject* self, String* type) {
  bytesOf(self).setEndianName(type);
}
void ByteArray_clear(ByteArrayObject* self) {
  bytesOf(self).clear();
  bytesOf(self).setPosition(0);
}

// ---- sharing between workers
int32_t ByteArray_atomicCompareAndSwapIntAt(ByteArrayObject* self, int32_t byteIndex, int32_t expectedValue,
                                            int32_t newValue) {
  return bytesOf(self).compareAndSwapIntAt(byteIndex, expectedValue, newValue);
}
int32_t ByteArray_atomicCompareAndSwapLength(ByteArrayObject* self, int32_t expectedLength,
                                             int32_t newLength) {
  return bytesOf(self).compareAndSwapLength(expectedLength, newLength);
}
bool ByteArray_get_shareable(ByteArrayObject* self) {
  return bytesOf(self).isShareable();
}
// This core supports shareable arrays; an array the runtime has locked for its own use refuses, and a
// false value never clears the flag.
void ByteArray_set_shareable(ByteArrayObject* self, bool newValue) {
  if (bytesOf(self).nativeLock()) self->toplevel()->throwArgumentError(kShareableRefusedError);
  if (newValue) bytesOf(self).markShareable();
}

// ---- the class's default object encoding (stored unchecked; the toplevel decides what it means)
uint32_t ByteArray_static_get_defaultObjectEncoding(korvex::ByteArrayClass* self) {
  return self->defaultObjectEncoding;
}
void ByteArray_static_set_defaultObjectEncoding(korvex::ByteArrayClass* self, uint32_t version) {
  self->defaultObjectEncoding = version;
}

}  // namespace natives

namespace compiled {

void ByteArray_construct(ByteArrayObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(self->core(), env);
}

void CompressionAlgorithm_construct(korvex::ScriptObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(self->core(), env);
}

void ByteArray_compress(ByteArrayObject* self, String* algorithm, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(self->core(), env);
  natives::ByteArray_private__compress(self, algorithm);
}

void ByteArray_uncompress(ByteArrayObject* self, String* algorithm, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(self->core(), env);
  natives::ByteArray_private__uncompress(self, algorithm);
}

void ByteArray_deflate(ByteArrayObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(self->core(), env);
  bytesOf(self).compress(korvex::CompressionAlgorithm::kDeflate);
}

void ByteArray_inflate(ByteArrayObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(self->core(), env);
  bytesOf(self).uncompress(korvex::CompressionAlgorithm::kDeflate);
}

String* ByteArray_toString(ByteArrayObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(self->core(), env);
  return self->toStringNative();
}

}  // namespace compiled

}  // namespace scripts_core
