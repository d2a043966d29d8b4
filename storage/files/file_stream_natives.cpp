// The natives of vexil.filesystem::FileStream over either stream: open and openAsync with their mode checks
// and access rules, the listener flags the asynchronous stream's hold depends on, the position and read-ahead
// settings, the byte order and object encoding (copied into an open stream), and the typed reads and writes
// of the data streams behind the read and write tests (IOError 2029 without an open stream of that
// direction).
#include <cmath>
#include <memory>
#include <string>

#include "natives/events/event_dispatch.h"
#include "natives/instance_glue.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_constant_strings.h"
#include "player/core/player/core_player.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "storage/files/async_file_stream.h"
#include "storage/files/file_natives.h"
#include "storage/files/file_objects.h"
#include "storage/files/file_stream.h"
#include "storage/files/file_stream_object.h"
#include "vm/core/toplevel.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr int32_t kInvalidParameter = 2004;
constexpr int32_t kIndexOutOfBounds = 2006;
constexpr int32_t kNoStream = 2029;

FileStreamBase* openStream(FileStreamObject* self, uint32_t direction) {
  FileStreamBase* s = self->stream.get();
  if (!s || s->closed() || !(s->flags() & direction)) self->toplevel()->throwIOError(kNoStream);
  return s;
}

FileStreamBase* reader(FileStreamObject* self) {
  return openStream(self, kStreamRead);
}

FileStreamBase* writer(FileStreamObject* self) {
  return openStream(self, kStreamWrite);
}

// A script Number as a stream offset: negative or NaN is 2006, infinity and 2^64 on are -1.
int64_t offsetOf(korvex::ScriptObject* self, double value) {
  if (std::isnan(value) || value < 0) self->toplevel()->throwArgumentError(kIndexOutOfBounds);
  if (std::isinf(value) || value >= 18446744073709551616.0) return -1;
  if (value >= 9223372036854775807.0) return INT64_MAX;
  return int64_t(value);
}

void* nonNull(korvex::ScriptObject* self, void* value, const char* name) {
  if (!value) self->toplevel()->throwNullArgumentError(name);
  return value;
}

}  // namespace

FileStreamObject::FileStreamObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

FileStreamObject::~FileStreamObject() = default;

void FileStreamObject::onListenerAdded(korvex::String* type) {
  listenersChangedFor(type);
}

void FileStreamObject::onListenerRemoved(korvex::String* type) {
  listenersChangedFor(type);
}

void FileStreamObject::listenersChangedFor(korvex::String* type) {
  PlayerAvmCore* core = playerCoreOf(this);
  const bool any = hasListenersFor(type, false);
  if (type == core->constantString(kConstIOError))
    listensIOError = any;
  else if (type == core->constantString(kConstProgress))
    listensProgress = any;
  else if (type == core->constantString(kConstComplete))
    listensComplete = any;
  else if (type == core->constantString(kConstClose))
    listensClose = any;
  else if (type == core->constantString(kConstOutputProgress))
    listensOutputProgress = any;
  else
    return;
  if (stream) stream->listenersChanged();
}

korvex::ScriptObject* createFileStreamInstance(korvex::ScriptObject* classObject) {
  checkPrivilege(static_cast<PlayerAvmCore*>(classObject->core()), privilege::kFile);
  return korvex::createInstanceOf<FileStreamObject>(classObject);
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::BufferedFileStream;
using coreplayer::FileStreamBase;
using coreplayer::FileStreamObject;

namespace {

// The mode checks of both opens, in their order, with the access rules of the mode; then the current
// stream is released without events. The stream's flags.
uint32_t prepareOpen(FileStreamObject* self, coreplayer::FileObject* file, korvex::String* fileMode) {
  if (!file) self->toplevel()->throwNullArgumentError("file");
  file->requirePath();
  std::string mode;
  if (fileMode) {
    korvex::StringUtf8Buffer b(fileMode);
    mode.assign(b.c_str(), size_t(b.length()));
  }
  const uint32_t flags = coreplayer::fileStreamFlagsOf(fileMode ? mode.c_str() : nullptr);
  if (!flags || mode.find('\0') != std::string::npos)
    self->toplevel()->throwArgumentError(coreplayer::kInvalidParameter);
  coreplayer::checkPrivilege(coreplayer::playerCoreOf(self), coreplayer::privilege::kFile);
  if (flags & coreplayer::kStreamRead) file->checkReadAccess();
  if (flags & coreplayer::kStreamWrite) file->checkWriteAccess();
  self->stream.reset();
  return flags;
}

void attach(FileStreamObject* self, FileStreamBase* stream) {
  stream->setEndian(self->endian);
  stream->setObjectEncoding(self->objectEncoding);
  self->stream.reset(stream);
}

}  // namespace

void FileStream_open(FileStreamObject* self, coreplayer::FileObject* file, korvex::String* fileMode) {
  const bool preventBackup = file && file->preventBackup;
  const uint32_t flags = prepareOpen(self, file, fileMode);
  host::CTFileManager& files = *coreplayer::playerCoreOf(self)->player()->fileManager();
  auto stream = std::make_unique<BufferedFileStream>(self->toplevel()->streams(), files, flags);
  if (!stream->open(file->path()))
    self->toplevel()->throwIOError(files.getLastError() ? files.getLastError() : 2038);
  attach(self, stream.release());
  // The file may have been created: it gets its backup mark again.
  if (preventBackup) files.setExcludedFromBackup(file->path(), true);
}

// The stream's thread opens the file; the object hears of the result through events.
void FileStream_openAsync(FileStreamObject* self, coreplayer::FileObject* file, korvex::String* fileMode) {
  const bool preventBackup = file && file->preventBackup;
  const uint32_t flags = prepareOpen(self, file, fileMode);
  coreplayer::CorePlayer* player = coreplayer::playerCoreOf(self)->player();
  host::CTFileManager& files = *player->fileManager();
  auto* stream =
      new coreplayer::AsyncFileStream(player, self, file->path(), flags, files.makeThreadManager());
  attach(self, stream);
  stream->start(self->readAhead);
  if (preventBackup) files.setExcludedFromBackup(file->path(), true);
}

void FileStream_close(FileStreamObject* self) {
  if (self->stream) self->stream->close();
}

void FileStream_truncate(FileStreamObject* self) {
  coreplayer::writer(self)->truncate();
}

double FileStream_get_position(FileStreamObject* self) {
  FileStreamBase* s = self->stream.get();
  if (!s || s->closed()) self->toplevel()->throwIOError(coreplayer::kNoStream);
  return double(s->position());
}

void FileStream_set_position(FileStreamObject* self, double value) {
  const int64_t offset = coreplayer::offsetOf(self, value);
  FileStreamBase* s = self->stream.get();
  if (!s || s->closed()) self->toplevel()->throwIOError(coreplayer::kNoStream);
  s->setPosition(offset);
}

double FileStream_get_readAhead(FileStreamObject* self) {
  return self->readAhead < 0 ? INFINITY : double(self->readAhead);
}

void FileStream_set_readAhead(FileStreamObject* self, double value) {
  self->readAhead = coreplayer::offsetOf(self, value);
  if (self->stream) self->stream->setReadAhead(self->readAhead);
}

uint32_t FileStream_get_bytesAvailable(FileStreamObject* self) {
  return coreplayer::reader(self)->available();
}

korvex::String* FileStream_get_endian(FileStreamObject* self) {
  return self->core()->internStringLatin1(self->endian ? "littleEndian" : "bigEndian");
}

void FileStream_set_endian(FileStreamObject* self, korvex::String* type) {
  // The data streams' own check: null is 2007 naming "endian", other texts 2008 naming "type".
  BufferedFileStream probe(self->toplevel()->streams(),
                           *coreplayer::playerCoreOf(self)->player()->fileManager(), 0);
  probe.setEndianName(type);
  self->endian = probe.endian();
  if (self->stream) self->stream->setEndian(self->endian);
}

uint32_t FileStream_get_objectEncoding(FileStreamObject* self) {
  return self->objectEncoding;
}

void FileStream_set_objectEncoding(FileStreamObject* self, uint32_t version) {
  BufferedFileStream probe(self->toplevel()->streams(),
                           *coreplayer::playerCoreOf(self)->player()->fileManager(), 0);
  probe.setObjectEncodingChecked(version);
  self->objectEncoding = version;
  if (self->stream) self->stream->setObjectEncoding(version);
}

// ---- reads

bool FileStream_readBoolean(FileStreamObject* self) {
  return coreplayer::reader(self)->readBoolean();
}
int32_t FileStream_readByte(FileStreamObject* self) {
  return int8_t(coreplayer::reader(self)->readUnsignedByte());
}
uint32_t FileStream_readUnsignedByte(FileStreamObject* self) {
  return coreplayer::reader(self)->readUnsignedByte();
}
int32_t FileStream_readShort(FileStreamObject* self) {
  return int16_t(coreplayer::reader(self)->readUnsignedShort());
}
uint32_t FileStream_readUnsignedShort(FileStreamObject* self) {
  return coreplayer::reader(self)->readUnsignedShort();
}
int32_t FileStream_readInt(FileStreamObject* self) {
  return int32_t(coreplayer::reader(self)->readUnsignedInt());
}
uint32_t FileStream_readUnsignedInt(FileStreamObject* self) {
  return coreplayer::reader(self)->readUnsignedInt();
}
double FileStream_readFloat(FileStreamObject* self) {
  return coreplayer::reader(self)->readFloat();
}
double FileStream_readDouble(FileStreamObject* self) {
  return coreplayer::reader(self)->readDouble();
}
korvex::String* FileStream_readUTF(FileStreamObject* self) {
  return coreplayer::reader(self)->readUTF();
}
korvex::String* FileStream_readUTFBytes(FileStreamObject* self, uint32_t length) {
  return coreplayer::reader(self)->readUTFBytes(length);
}
korvex::String* FileStream_readMultiByte(FileStreamObject* self, uint32_t length, korvex::String* charSet) {
  FileStreamBase* s = coreplayer::reader(self);
  coreplayer::nonNull(self, charSet, "charSet");
  return s->readMultiByte(length, charSet);
}
Atom FileStream_readObject(FileStreamObject* self) {
  return coreplayer::reader(self)->readObject();
}
void FileStream_readBytes(FileStreamObject* self, korvex::ByteArrayObject* bytes, uint32_t offset,
                          uint32_t length) {
  FileStreamBase* s = coreplayer::reader(self);
  coreplayer::nonNull(self, bytes, "bytes");
  s->readBytes(bytes->array(), offset, length);
}

// ---- writes

void FileStream_writeBoolean(FileStreamObject* self, bool value) {
  coreplayer::writer(self)->writeBoolean(value);
}
void FileStream_writeByte(FileStreamObject* self, int32_t value) {
  coreplayer::writer(self)->writeByte(value);
}
void FileStream_writeShort(FileStreamObject* self, int32_t value) {
  coreplayer::writer(self)->writeShort(value);
}
void FileStream_writeInt(FileStreamObject* self, int32_t value) {
  coreplayer::writer(self)->writeInt(value);
}
void FileStream_writeUnsignedInt(FileStreamObject* self, uint32_t value) {
  coreplayer::writer(self)->writeInt(int32_t(value));
}
void FileStream_writeFloat(FileStreamObject* self, double value) {
  coreplayer::writer(self)->writeFloat(float(value));
}
void FileStream_writeDouble(FileStreamObject* self, double value) {
  coreplayer::writer(self)->writeDouble(value);
}
void FileStream_writeUTF(FileStreamObject* self, korvex::String* value) {
  FileStreamBase* s = coreplayer::writer(self);
  s->writeUTF(static_cast<korvex::String*>(coreplayer::nonNull(self, value, "value")));
}
void FileStream_writeUTFBytes(FileStreamObject* self, korvex::String* value) {
  FileStreamBase* s = coreplayer::writer(self);
  s->writeUTFBytes(static_cast<korvex::String*>(coreplayer::nonNull(self, value, "value")));
}
void FileStream_writeMultiByte(FileStreamObject* self, korvex::String* value, korvex::String* charSet) {
  FileStreamBase* s = coreplayer::writer(self);
  coreplayer::nonNull(self, value, "value");
  coreplayer::nonNull(self, charSet, "charSet");
  s->writeMultiByte(value, charSet);
}
void FileStream_writeObject(FileStreamObject* self, Atom object) {
  coreplayer::writer(self)->writeObject(object);
}
void FileStream_writeBytes(FileStreamObject* self, korvex::ByteArrayObject* bytes, uint32_t offset,
                           uint32_t length) {
  FileStreamBase* s = coreplayer::writer(self);
  coreplayer::nonNull(self, bytes, "bytes");
  s->writeBytes(bytes->array(), offset, length);
}

}  // namespace scripts_platform::natives
