// The natives of URLStream: load, the typed reads of the data input (IOError 2029 without an open stream),
// close, the byte order and object encoding (checked, and copied into the data input of a running load),
// and the members that only answer (position, length, diskCacheEnabled, stop).
#include <string>

#include "natives/net/url_request_object.h"
#include "natives/net/url_stream_object.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/toplevel.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::natives {

using coreplayer::URLStreamObject;
using korvex::Atom;

namespace {

// Lowers the readObject depth when the read ends, also by an error.
class ReadObjectScope {
 public:
  explicit ReadObjectScope(URLStreamObject* self) : self_(self) { self_->readObjectDepth++; }
  ~ReadObjectScope() { self_->readObjectDepth--; }
  ReadObjectScope(const ReadObjectScope&) = delete;
  ReadObjectScope& operator=(const ReadObjectScope&) = delete;

 private:
  URLStreamObject* self_;
};

}  // namespace

void URLStream_load(URLStreamObject* self, coreplayer::URLRequestObject* request) {
  self->load(request);
}

void URLStream_readBytes(URLStreamObject* self, korvex::ByteArrayObject* bytes, uint32_t offset,
                         uint32_t length) {
  coreplayer::URLStreamDataInput* in = self->openInput();
  if (!bytes) self->toplevel()->throwNullArgumentError("bytes");
  in->readBytes(bytes->array(), offset, length);
}
bool URLStream_readBoolean(URLStreamObject* self) {
  return self->openInput()->readBoolean();
}
int32_t URLStream_readByte(URLStreamObject* self) {
  return int8_t(self->openInput()->readUnsignedByte());
}
uint32_t URLStream_readUnsignedByte(URLStreamObject* self) {
  return self->openInput()->readUnsignedByte();
}
int32_t URLStream_readShort(URLStreamObject* self) {
  return int16_t(self->openInput()->readUnsignedShort());
}
uint32_t URLStream_readUnsignedShort(URLStreamObject* self) {
  return self->openInput()->readUnsignedShort();
}
uint32_t URLStream_readUnsignedInt(URLStreamObject* self) {
  return self->openInput()->readUnsignedInt();
}
int32_t URLStream_readInt(URLStreamObject* self) {
  return int32_t(self->openInput()->readUnsignedInt());
}
double URLStream_readFloat(URLStreamObject* self) {
  return self->openInput()->readFloat();
}
double URLStream_readDouble(URLStreamObject* self) {
  return self->openInput()->readDouble();
}
korvex::String* URLStream_readMultiByte(URLStreamObject* self, uint32_t length, korvex::String* charSet) {
  if (!charSet) self->toplevel()->throwNullArgumentError("charSet");
  return self->openInput()->readMultiByte(length, charSet);
}
korvex::String* URLStream_readUTF(URLStreamObject* self) {
  return self->openInput()->readUTF();
}
korvex::String* URLStream_readUTFBytes(URLStreamObject* self, uint32_t length) {
  return self->openInput()->readUTFBytes(length);
}
Atom URLStream_readObject(URLStreamObject* self) {
  coreplayer::URLStreamDataInput* in = self->openInput();
  ReadObjectScope scope(self);
  return in->readObject();
}

// Refused while a readObject runs (a readExternal may call it) and when no stream is open.
void URLStream_close(URLStreamObject* self) {
  if (!self->dataInput || self->readObjectDepth != 0)
    self->toplevel()->throwIOError(URLStreamObject::kNotOpenError);
  self->closeStream();
}
void URLStream_stop(URLStreamObject*) {}

bool URLStream_get_connected(URLStreamObject* self) {
  return self->dataInput != nullptr;
}
uint32_t URLStream_get_bytesAvailable(URLStreamObject* self) {
  return self->openInput()->available();
}

uint32_t URLStream_get_objectEncoding(URLStreamObject* self) {
  return self->objectEncoding;
}
void URLStream_set_objectEncoding(URLStreamObject* self, uint32_t version) {
  if (version != 0 && version != 3)
    self->toplevel()->throwArgumentError(korvex::kInvalidEnumError,
                                         self->core()->internStringLatin1("objectEncoding"));
  self->objectEncoding = version;
  if (self->loader && self->dataInput) self->dataInput->setObjectEncoding(version);
}

korvex::String* URLStream_get_endian(URLStreamObject* self) {
  korvex::AvmCore* core = self->core();
  return core->constant(self->endian == korvex::DataIOBase::kLittleEndian
                            ? korvex::ConstantString::littleEndian
                            : korvex::ConstantString::bigEndian);
}
void URLStream_set_endian(URLStreamObject* self, korvex::String* type) {
  if (!type) self->toplevel()->throwNullArgumentError("String");
  korvex::AvmCore* core = self->core();
  korvex::String* interned = core->internString(type);
  uint32_t endian;
  if (interned == core->constant(korvex::ConstantString::bigEndian))
    endian = korvex::DataIOBase::kBigEndian;
  else if (interned == core->constant(korvex::ConstantString::littleEndian))
    endian = korvex::DataIOBase::kLittleEndian;
  else
    self->toplevel()->throwArgumentError(korvex::kInvalidEnumError, core->internStringLatin1("type"));
  self->endian = endian;
  if (self->loader && self->dataInput) self->dataInput->setEndian(endian);
}

// Nothing selects the file-backed data input on this system.
bool URLStream_get_diskCacheEnabled(URLStreamObject*) {
  return false;
}
double URLStream_get_position(URLStreamObject*) {
  return 0;
}
void URLStream_set_position(URLStreamObject*, double) {}
double URLStream_get_length(URLStreamObject*) {
  return 0;
}

}  // namespace scripts_platform::natives
