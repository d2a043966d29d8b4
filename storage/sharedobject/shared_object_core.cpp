// The record's life on the device. The store never deletes the target before the new image is on storage:
// the image goes to the ".sxx" temporary file, which is synced and renamed over the target, and the
// directory is synced after the rename, so a crash or a full disk leaves the old file or the new one, never
// none and never a torn one. A ".sxx" left by a crash is removed at load and never read.
#include "storage/sharedobject/shared_object_core.h"
#include "storage/sharedobject/shared_object_remote.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "legacy/object/script_object.h"
#include "net/rtmp/legacy_amf0_serializer.h"
#include "net/rtmp/script_value_codec.h"
#include "platform/host/files/file_manager.h"
#include "platform/host/files/file_replace.h"
#include "player/core/legacy/legacy_bridge.h"
#include "storage/sharedobject/shared_object_file.h"
#include "storage/sharedobject/shared_object_list.h"
#include "storage/sharedobject/shared_object_paths.h"
#include "vm/core/avm_core.h"
#include "vm/core/exceptions.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/lib/amf_value_kinds.h"

namespace coreplayer::storage {

namespace {

// The ".sxx" companion of a target ending in ".sol" (and likewise for the other extensions).
std::string temporaryPathOf(const std::string& target) {
  return target.size() < 2 ? target + "xx" : target.substr(0, target.size() - 2) + "xx";
}

std::string directoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

SharedObjectCore::SharedObjectCore(SharedObjectList& list, LegacyBridge* bridge)
    : list_(list), bridge_(bridge) {}

ScriptObject* SharedObjectCore::legacyData() {
  if (!bridge_ || !scriptObject) return nullptr;
  PropertyEntry* slot =
      scriptObject->findOwn(bridge_->cstringToNameAtom("data", bridge_->host().contentVersion()), true);
  ScriptAtom value = slot ? slot->plainValue() : kUndefinedValue;
  return atomKind(value) == kKindObject ? atomObject(value) : nullptr;
}

void SharedObjectCore::resetData(bool fresh) {
  if (!bridge_ || !scriptObject) return;
  setSharedDataRecord(scriptObject, this);
  unlinkChildren(scriptObject);
  ScriptObject* data = bridge_->createScriptObject();
  bridge_->attachClassByName(data, "Object", false);
  data->kind = kObjectSharedObjectData;
  scriptObject->setSlot(bridge_->cstringToNameAtom("data", bridge_->host().contentVersion()),
                        objectAtom(data), uint32_t{kStoreOverride} | kPropDontDelete | kPropReadOnly);
  linkOwner(scriptObject, data);
}

void SharedObjectCore::afterLoad() {
  ScriptObject* data = legacyData();
  if (!data) return;
  PropertyIterator it;
  ScriptObject::initPropertyIterator(it, data, false);
  while (PropertyEntry* slot = ScriptObject::nextProperty(it)) {
    if (slot->attributes() & kPropDontEnum) continue;
    ScriptObject* value = atomObject(slot->plainValue());
    if (value && !value->isFunction()) linkOwner(data, value);
  }
}

void SharedObjectCore::markProperty(const std::string& name) {
  if (!isLocal()) syncStates[name] |= 1;
}

void SharedObjectCore::markChanged() {
  if (isPersistentHere()) dirty = true;
  if (!isLocal()) needsSync = true;
}

bool SharedObjectCore::writeBody(ScriptValueWriter& out, int32_t flags) {
  ScriptObject* data = legacyData();
  if (!data) return false;
  out.stream.writeU32(version);
  LegacyAmf0Serializer serializer(*bridge_, out.stream, false);
  return serializer.writePropertyRecords(data, [&](const std::string& name) -> uint8_t {
    if (isLocal()) return 0;
    auto it = syncStates.find(name);
    return it == syncStates.end() ? 0 : it->second;
  });
}

void SharedObjectCore::readBody(ScriptValueReader& in, int32_t end, int32_t flags) {
  ScriptObject* data = legacyData();
  if (!data) return;
  version = in.stream.readU32();
  LegacyAmf0Serializer serializer(*bridge_, in.stream, false);
  serializer.readPropertyRecords(data, end, [&](const std::string& name, uint8_t state) {
    if (isLocal()) return;
    if (state & 1) needsSync = true;
    syncStates[name] = state ? 1 : 0;
  });
}

SharedObjectCore::~SharedObjectCore() {
  if (scriptObject && bridge_ && sharedDataRecordOf(scriptObject) == this)
    setSharedDataRecord(scriptObject, nullptr);
  if (linked) list_.unlink(this);
}

void SharedObjectCore::detach() {
  if (linked) list_.unlink(this);
}

void SharedObjectCore::load(const std::string& oldestPath) {
  host::CTFileManager& files = list_.files();
  if (!loadedPath.empty()) {
    std::string leftover = temporaryPathOf(loadedPath);
    if (files.exists(leftover)) files.deleteFile(leftover);
  }
  std::string from = loadedPath;
  bool migrate = false;
  if (from.empty()) {
    from = oldestPath;
    migrate = true;
  }
  if (from.empty() || !files.exists(from)) return;
  std::vector<uint8_t> bytes;
  uint32_t length = 0;
  if (!files.readEntireFile(from, &bytes, &length) || length > uint32_t(INT32_MAX)) return;
  if (parseSharedObjectImage(*this, bytes.data(), int32_t(length)) == ImageParse::kRefused) return;
  if (migrate) {
    dirty = true;
    if (flush(false, 0)) files.deleteFile(from);
  }
  // The image just loaded becomes the reference: loading alone does not make the object dirty.
  bool wasDirty = dirty;
  compareImage();
  builtImage_.reset();
  dirty = wasDirty;
}

bool SharedObjectCore::flush(bool force, double minimumBytes) {
  if (!isPersistentHere()) return false;
  compareImage();
  std::unique_ptr<ScriptValueWriter> built = std::move(builtImage_);
  if (!dirty && minimumBytes == 0) return true;
  int32_t limit = force ? -2 : list_.settings.storageLimit;
  if (!dirty && (limit == -2 || minimumBytes < limit)) return true;
  // The image compareImage just built is the current one: it is not built a second time.
  std::unique_ptr<ScriptValueWriter> writer = std::move(built);
  bool empty = builtEmpty_;
  int32_t length = builtLength_;
  if (!writer) {
    writer = std::make_unique<ScriptValueWriter>(toplevel(), 0);
    length = writeSharedObjectFile(*this, *writer, &empty);
  }
  if (path.empty()) return false;
  if (limit != -2) {
    double room =
        double(limit == -1 ? 0 : limit) - double(sharedObjectDiskUsageOf(list_, domainDir, loadedPath));
    double needed = minimumBytes > 0 ? std::max(double(length), minimumBytes) : double(length);
    if (room < needed) return false;
  }
  if (!store(writer->stream.data, length, empty)) return false;
  dirty = false;
  return true;
}

bool SharedObjectCore::store(const uint8_t* bytes, int32_t length, bool empty) {
  host::CTFileManager& files = list_.files();
  const std::string& target = path;
  if (target.empty()) return false;
  const std::string temporary = temporaryPathOf(target);
  const std::string directory = directoryOf(target);
  if (empty) {
    // An object without properties leaves no file, at either location.
    if (files.exists(target)) files.deleteFile(target);
    if (files.exists(temporary)) files.deleteFile(temporary);
    if (!legacyPath.empty() && files.exists(legacyPath)) files.deleteFile(legacyPath);
    return true;
  }
  if (directory.empty() || !files.createDirectory(directory)) return false;
  {
    std::unique_ptr<host::VexilFile> file =
        files.openFile(temporary, host::kOpenWrite | host::kOpenCreate | host::kOpenTruncate);
    bool written = file && file->writeWithSpaceCheck(bytes, size_t(length)) && file->sync();
    if (!written) {
      if (file) files.setLastError(file->getLastError());
      file.reset();
      int32_t error = files.getLastError();
      files.deleteFile(temporary);
      files.setLastError(error);
      return false;
    }
  }
  if (!host::replaceFile(files, temporary, target)) {
    files.deleteFile(temporary);
    return false;
  }
  host::syncDirectory(files, directory);
  loadedPath = target;
  return true;
}

void SharedObjectCore::close() {
  if (isPersistentHere()) flush(false, 0);
  if (connection) releaseSharedObject(*this);
}

SharedObjectCoreAS3::SharedObjectCoreAS3(SharedObjectList& list, SharedObjectOwner& owner)
    : SharedObjectCore(list), owner_(owner) {}

korvex::Toplevel* SharedObjectCoreAS3::toplevel() {
  return owner_.toplevel();
}

void SharedObjectCoreAS3::resetData(bool fresh) {
  if (fresh) owner_.resetData();
  owner_.setImage(nullptr, 0);
}

bool SharedObjectCoreAS3::writeBody(ScriptValueWriter& out, int32_t flags) {
  uint32_t encoding = owner_.objectEncoding();
  out.stream.writeU32(encoding);
  korvex::Toplevel* tl = owner_.toplevel();
  korvex::AvmCore* core = tl->core();
  korvex::ScriptObject* data = owner_.data();
  ScriptValueEncoder encoder(out, encoding);
  bool wrote = false;
  for (int32_t i = data->nextNameIndex(0); i; i = data->nextNameIndex(i)) {
    korvex::Atom value = data->nextValue(i);
    if (korvex::amfIsFunction(tl, value)) continue;
    korvex::String* name = core->atomToString(data->nextName(i));
    // A name too long for its u16 byte count is refused, not cut.
    if (!encoder.writeName(name)) continue;
    encoder.writeValue(value);
    out.stream.writeU8(isLocal() ? 0 : owner_.pendingState(name));
    wrote = true;
  }
  return wrote;
}

void SharedObjectCoreAS3::readBody(ScriptValueReader& in, int32_t end, int32_t flags) {
  BigEndianStream& s = in.stream;
  uint32_t encoding = s.readU32();
  version = 0;
  korvex::Toplevel* tl = owner_.toplevel();
  korvex::AvmCore* core = tl->core();
  korvex::ScriptObject* data = owner_.data();
  ScriptValueDecoder decoder(in, encoding);
  // A damaged body ends the loop where the damage is: what was read before it stays applied.
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kHandle);
  try {
    while (!s.overrun && s.position < end) {
      korvex::String* name = decoder.readName();
      if (decoder.takeObjectEnd()) break;
      // The writer never puts an unknown marker or a state above 3 here: either is damage (a length that
      // no longer frames its bytes), and nothing from it on is applied.
      if (!decoder.isAmf3() && s.position < s.size && s.data[s.position] > korvex::kAmf0SwitchToAmf3) break;
      korvex::Atom value = decoder.readValue();
      uint8_t state = s.readU8();
      if (s.overrun || state > 3) break;
      tl->setPublicProperty(data, name, value);
      if (!isLocal()) {
        owner_.setPendingState(name, state ? 1 : 0);
        if (state) needsSync = true;
      }
    }
    frame.endTry();
  } catch (const korvex::ScriptThrow& t) {
    frame.beginCatch();
    if (!t.exception->isCatchableByScript()) throw;
  }
}

void SharedObjectCoreAS3::compareImage() {
  auto writer = std::make_unique<ScriptValueWriter>(owner_.toplevel(), 0);
  bool empty = false;
  int32_t length = writeSharedObjectFile(*this, *writer, &empty);
  const bool same = owner_.image() && owner_.imageLength() == length &&
                    std::memcmp(owner_.image(), writer->stream.data, size_t(length)) == 0;
  if (!same) {
    owner_.setImage(writer->stream.data, length);
    dirty = true;
  }
  builtImage_ = std::move(writer);
  builtLength_ = length;
  builtEmpty_ = empty;
}

}  // namespace coreplayer::storage
